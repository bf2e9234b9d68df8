// Diagnostics start and the fault hook. start_diagnostics switches on the
// logs folder, the placeholder salt, the log file and its level, the fault
// hook and the pruning of old crash records; the first call that creates the
// logs folder does the work, later calls only update the application version.
// fault() is how code reports a broken invariant: it records a crash record,
// writes one log line, prints a notice on stderr and ends the whole process.
// Every function is callable from any thread.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <system_error>

#include "mail_base/log.hpp"

namespace mail_base {

inline constexpr std::string_view kEngineVersion = "0.1.0";

// The operating-system and processor words of this build ("linux", "x86_64").
std::string_view os_name();
std::string_view arch_name();

// The device platform word for an operating-system name: "windows",
// "android", or "other" for anything else.
std::string_view platform_word(std::string_view os);

// On while the user allows crash reports to be sent; off at process start.
// Crash records take it as their consent.
extern std::atomic<bool> crash_sharing;

// Starts diagnostics for a data directory; `app_version` (may be empty) is
// stored on every call. Answers the error that kept "logs" from being created.
[[nodiscard]] std::expected<void, std::error_code> start_diagnostics(const std::filesystem::path& data_dir,
                                                                     std::string_view app_version);

// The stored application version, "0.1.0" when none was given.
std::string current_app_version();

// The logs folder and the log writer once diagnostics have started.
std::optional<std::filesystem::path> diagnostics_logs_dir();
std::shared_ptr<log::LogWriter> diagnostics_log_writer();

// Reports a broken invariant and ends the process abnormally, on any thread,
// without unwinding.
[[noreturn]] void fault(std::string_view message,
                        std::source_location where = std::source_location::current());

}  // namespace mail_base
