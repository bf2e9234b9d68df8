// The engine's side of diagnostics: the settings switch that turns crash
// sharing on and off, the status the settings dialog shows, errors the web
// interface reports (kept as crash records), and the support export of the
// masked logs. Each function takes what locks it needs itself; any thread.
//
//   grant_save_path(engine, chosen);              // the shell's save dialog
//   auto saved = save_logs_for_support(engine, chosen.string());
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

// Stores the setting; for "share_diagnostics" then switches crash sharing on
// when the value is exactly "on" and off otherwise.
[[nodiscard]] std::expected<void, mail_records::CoreError> set_setting(Engine& engine, std::string_view key,
                                                                       std::string_view value);

struct DiagnosticsStatus {
  bool share_diagnostics = false;
  bool reporting_available = false;  // a DSN is configured (valid or not)
  std::string app_version;
  std::string engine_version;
  std::uint64_t crash_reports = 0;    // readable records in the logs folder
  std::uint64_t pending_reports = 0;  // of them, consented and not yet sent
};

DiagnosticsStatus diagnostics_status(Engine& engine);

// Keeps an error of the web interface as a crash record ("ui"), logs it
// masked, prunes old records and, when sharing with a configured crash
// service, starts sending in the background. `source` other than "dart",
// "native" or "javascript" is kept as "ui".
std::expected<void, mail_records::CoreError> record_ui_error(Engine& engine,
                                                             std::optional<std::string_view> source,
                                                             std::string_view message,
                                                             std::string_view stack);

// How long a destination chosen by the user stays writable.
inline constexpr std::int64_t kSaveGrantMs = 5 * 60 * 1000;
// Records that the user chose this destination in a save dialog (or with
// mailctl's --grant): save_logs_for_support writes only there, for a few
// minutes. Paths inside the data directory are never granted.
void grant_save_path(Engine& engine, const std::filesystem::path& path);

// The file a chosen path saves to: unchanged when it ends in ".txt" or ".log"
// (any case), else with ".txt" appended.
std::filesystem::path support_export_destination(const std::filesystem::path& path);

struct SavedFile {
  std::string path;
  std::uint64_t bytes = 0;
};

// Writes the support export (header, crash records newest first, the log
// files oldest first, all scrubbed) with mode 0600: to the granted `path`, or
// without one to "export" in the data directory. A path nobody granted is
// refused; a file that cannot be written answers file_error.
std::expected<SavedFile, mail_records::CoreError> save_logs_for_support(Engine& engine,
                                                                        std::optional<std::string_view> path);

}  // namespace mail_core
