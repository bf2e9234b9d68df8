/*
 * Runs the diagnostics side of the engine: the sharing switch, its status, the recording of
 * interface errors and the export of logs for support. record_ui_error writes a record into the
 * logs folder, and send_crash_reports later picks it up from there. An export to a chosen place
 * needs grant_save_path first; save_logs_for_support then looks the grant up. Both put the path
 * through support_export_destination and resolved, so they arrive at the same map key.
 */
#include "mail_core/diagnostics.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "crash_reports.hpp"
#include "diagnostics_state.hpp"
#include "mail_base/background.hpp"
#include "mail_base/crash_records.hpp"
#include "mail_base/diagnostics.hpp"
#include "mail_base/log.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/runtime.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/sending.hpp"
#include "mail_core/store/settings.hpp"

using mail_base::arch_name;
using mail_base::crash_sharing;
using mail_base::CrashRecord;
using mail_base::current_app_version;
using mail_base::diagnostics_log_writer;
using mail_base::diagnostics_logs_dir;
using mail_base::kEngineVersion;
using mail_base::list_crash_records;
using mail_base::new_crash_record;
using mail_base::os_name;
using mail_base::prune_crash_reports;
using mail_base::real_clock;
using mail_base::scrub;
using mail_base::spawn_background_task;
using mail_base::write_crash_record;
using mail_base::write_crash_record_json;
using mail_records::CoreError;
using mail_records::file_error;

namespace mail_core {

namespace {

constexpr std::string_view kTarget = "mail_core::diagnostics";

std::filesystem::path logs_dir_of(const Engine& engine) { return engine.data_dir / "logs"; }

// Compares whole path components, so "/data/mail2" is not within "/data/mail", while a folder is
// within itself. It only looks at names, so both paths must have their links resolved beforehand.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& dir) {
  auto p = path.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++p)
    if (p == path.end() || *p != *d) return false;
  return true;
}

// The destination as the grant and the check see it: symbolic links of the
// folders (and of the file, when it exists) resolved.
std::optional<std::filesystem::path> resolved(const std::filesystem::path& path) {
  std::error_code ec;
  auto out = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  if (ec) return std::nullopt;
  return out;
}

bool inside_data_dir(const Engine& engine, const std::filesystem::path& resolved_path) {
  std::error_code ec;
  const auto data_dir = std::filesystem::weakly_canonical(engine.data_dir, ec);
  return !ec && is_within(resolved_path, data_dir);
}

CoreError save_not_granted() {
  return validation_error_from_fields({"Choose where to save the logs with the save dialog."});
}

std::expected<void, CoreError> check_save_granted(Engine& engine, const std::filesystem::path& destination) {
  auto refuse = [] { return std::unexpected(save_not_granted()); };
  auto path = resolved(destination);
  if (!path || inside_data_dir(engine, *path)) return refuse();
  auto grants = engine.diagnostics_state().save_grants.lock();
  auto it = grants->find(path->string());
  // A grant still holds in the millisecond it ends. It is looked up, not used up, so the same
  // destination can be saved again until then.
  if (it == grants->end() || it->second < engine.clock.wall_ms()) return refuse();
  return {};
}

std::uint64_t readable_records(const std::filesystem::path& logs_dir, std::uint64_t* pending) {
  const auto records = list_crash_records(logs_dir);
  if (pending) {
    *pending = 0;
    for (const auto& [path, r] : records) *pending += r.consent && !r.sent;
  }
  return records.size();
}

// Writes the whole text readable by the user alone, replacing what was there.
std::expected<void, CoreError> write_private_file(const std::filesystem::path& path, std::string_view text) {
  // O_NOFOLLOW makes the open fail when the last component is a symbolic link, so a link put there
  // after the path was resolved is not written through.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(file_error(std::error_code(errno, std::generic_category())));
  // A file that was there keeps its old mode through O_CREAT: set it.
  if (::fchmod(fd, 0600) != 0) {
    // close may overwrite errno, so the cause is saved first.
    const int err = errno;
    ::close(fd);
    return std::unexpected(file_error(std::error_code(err, std::generic_category())));
  }
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than offered: of 10 bytes, 6 taken means the next call starts at
    // byte 6 with 4 left. An interrupted call wrote nothing and is repeated.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return std::unexpected(file_error(std::error_code(err, std::generic_category())));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts as well.
  if (::close(fd) != 0) return std::unexpected(file_error(std::error_code(errno, std::generic_category())));
  return {};
}

std::string support_export_text(const std::filesystem::path& logs_dir, std::int64_t now) {
  const std::string stamp = mail_base::log::utc_time_text(now).substr(0, 19) + "Z";
  const auto records = list_crash_records(logs_dir);
  std::string text = "Ornevo Mail \u2014 logs for support\n";
  text += fmt::format("App {} \u00b7 engine {} \u00b7 {} {} \u00b7 saved {}\n", current_app_version(),
                      kEngineVersion, os_name(), arch_name(), stamp);
  text +=
      "Addresses, subjects, names, message text, passwords and tokens are replaced by placeholders such as "
      "<address#3f2a91>.\n";
  text +=
      fmt::format("Share diagnostics: {} \u00b7 crash service: {}\n\n", crash_sharing.load() ? "on" : "off",
                  configured_dsn() ? "configured" : "not configured");
  text += fmt::format("== Crash reports ({}) ==\n", records.size());
  for (const auto& [path, record] : records) {
    text += write_crash_record_json(record);
    text += '\n';
  }
  text += "\n== Log ==\n";
  // The running writer's files are read under its lock, so no line is torn.
  auto writer = diagnostics_log_writer();
  auto running = diagnostics_logs_dir();
  std::error_code ec;
  // equivalent compares the folders themselves, not their spelling. If it fails, or the running
  // writer logs elsewhere, the files are read through a reader of their own.
  if (writer && running && std::filesystem::equivalent(*running, logs_dir, ec)) {
    text += mail_base::log::read_log_files(*writer);
  } else {
    const mail_base::log::LogWriter reader(logs_dir, 0);
    text += mail_base::log::read_log_files(reader);
  }
  return scrub(text);
}

}  // namespace

std::expected<void, CoreError> set_setting(Engine& engine, std::string_view key, std::string_view value) {
  {
    // The block lets go of the database before the switch and the log line. A value that could not
    // be stored returns here, so the switch in memory does not get ahead of the stored one.
    DbGuard db(engine.store());
    if (auto stored = put_setting(db, key, value); !stored) return stored;
  }
  if (key == "share_diagnostics") {
    // Values other than "on" switch sharing off, as open_engine reads them at the next start.
    bool on = value == "on";
    crash_sharing.store(on);
    mail_base::log::info("mail_core", "share diagnostics changed", {{"on", on}});
  }
  return {};
}

DiagnosticsStatus diagnostics_status(Engine& engine) {
  DiagnosticsStatus status;
  status.share_diagnostics = crash_sharing.load();
  status.reporting_available = configured_dsn().has_value();
  status.app_version = current_app_version();
  status.engine_version = std::string(kEngineVersion);
  status.crash_reports = readable_records(logs_dir_of(engine), &status.pending_reports);
  return status;
}

std::expected<void, CoreError> record_ui_error(Engine& engine, std::optional<std::string_view> source,
                                               std::string_view message, std::string_view stack) {
  // The word ends up in the log and in the report's tags, so a source outside the three known ones
  // is replaced by "ui".
  const std::string_view word =
      source && (*source == "dart" || *source == "native" || *source == "javascript") ? *source : "ui";
  const CrashRecord record = new_crash_record("ui", word, message, stack);
  const auto logs_dir = logs_dir_of(engine);
  if (auto written = write_crash_record(record, logs_dir); !written)
    return std::unexpected(file_error(written.error()));
  mail_base::log::error(
      kTarget, "ui error recorded",
      {{"source", word}, {"crash", std::string_view(record.id).substr(0, 8)}, {"reason", record.message}});
  prune_crash_reports(logs_dir);
  // The task gets a copy of the path and no reference to the engine, so it may outlive it.
  // send_crash_reports checks the switch and the address again when it runs.
  if (crash_sharing.load() && configured_dsn())
    spawn_background_task("crash-reports", [logs_dir] { send_crash_reports(logs_dir); });
  return {};
}

// "Logs.TXT" stays, "report" becomes "report.txt" and "report.pdf" becomes "report.pdf.txt".
// Applying it twice changes nothing more, so the grant and the save can each call it.
std::filesystem::path support_export_destination(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  const std::string extension =
      dot == std::string::npos ? "" : mail_base::utf8::ascii_lowercase(name.substr(dot + 1));
  if (extension == "txt" || extension == "log") return path;
  return std::filesystem::path(path.string() + ".txt");
}

void grant_save_path(Engine& engine, const std::filesystem::path& path) {
  auto destination = resolved(support_export_destination(path));
  if (!destination || inside_data_dir(engine, *destination)) return;
  auto grants = engine.diagnostics_state().save_grants.lock();
  const std::int64_t now = engine.clock.wall_ms();
  // Clearing ended grants here keeps the map from growing. Choosing the same destination again
  // restarts its time.
  std::erase_if(*grants, [&](const auto& g) { return g.second < now; });
  (*grants)[destination->string()] = now + kSaveGrantMs;
}

std::expected<SavedFile, CoreError> save_logs_for_support(Engine& engine,
                                                          std::optional<std::string_view> path) {
  const std::int64_t now = real_clock().wall_ms();
  std::filesystem::path destination;
  std::error_code ec;
  if (path) {
    destination = support_export_destination(std::filesystem::path(std::string(*path)));
    OV_CHECK(check_save_granted(engine, destination));
    // The text is written to the resolved path, the form the grant was checked in, rather than to
    // the path as given.
    auto canonical = resolved(destination);
    if (!canonical) return std::unexpected(save_not_granted());
    destination = std::move(*canonical);
    std::filesystem::create_directories(destination.parent_path(), ec);
  } else {
    const std::string t = mail_base::log::utc_time_text(now);  // "YYYY-MM-DDTHH:MM:SS.mmmZ"
    // The offsets step over the separators, giving YYYYMMDD-HHMMSS. Two exports within one second
    // share a name, and the later replaces the earlier.
    const std::string stamp = t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2) + "-" + t.substr(11, 2) +
                              t.substr(14, 2) + t.substr(17, 2);
    // No grant is needed here: the folder and the name are chosen by the code, not by the caller.
    const auto folder = engine.data_dir / "export";
    std::filesystem::create_directories(folder, ec);
    if (!ec) std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    destination = folder / fmt::format("ornevo-mail-logs-{}.txt", stamp);
  }
  // Both branches leave their folder error in `ec`; permissions is skipped after a failure, so the
  // first error is the one returned.
  if (ec) return std::unexpected(file_error(ec));

  const std::string text = support_export_text(logs_dir_of(engine), now);
  OV_CHECK(write_private_file(destination, text));
  mail_base::log::info(kTarget, "logs saved for support", {{"bytes", text.size()}});
  return SavedFile{mail_base::utf8::make_valid(destination.string()), text.size()};
}

}  // namespace mail_core
