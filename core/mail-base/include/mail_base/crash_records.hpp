// Crash records: one JSON file per fault of the program or per error the web
// interface reports, kept in the logs folder ("crash-{at}-{id8}.json") until
// the crash-report sender and the support export have used them; the 20
// newest stay. Every function is thread-safe; writers of records are
// serialised by one process-wide lock.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace mail_base {

// The fields in the order of their keys in the file.
struct CrashRecord {
  std::string id;                     // 32 lower-case hex digits (a version-4 UUID without hyphens)
  std::string kind;                   // "panic" or "ui"
  std::optional<std::string> source;  // for "ui": "dart", "native", "javascript" or "ui"
  std::int64_t at = 0;                // Unix ms
  std::string app_version;
  std::string engine_version;
  std::string os;
  std::string arch;
  std::optional<std::string> thread;
  std::string message;                  // scrubbed
  std::optional<std::string> location;  // "file:line:column" of a fault, scrubbed
  std::string backtrace;                // scrubbed, at most kCrashBacktraceLimit bytes
  bool consent = false;                 // crash sharing was on when the record was made
  bool sent = false;
};

inline constexpr std::size_t kCrashBacktraceLimit = 65'536;
inline constexpr std::size_t kCrashRecordsKept = 20;

// A new record of this thread, now: message and backtrace scrubbed, the
// backtrace cut on a character boundary at the limit, consent from
// crash_sharing, location none, sent false.
CrashRecord new_crash_record(std::string_view kind, std::optional<std::string_view> source,
                             std::string_view message, std::string_view backtrace);

// "crash-{at}-{first 8 characters of id}.json"
std::string crash_file_name(const CrashRecord& record);

// The record as pretty JSON: two-space indent, keys in field order, no final line break.
std::string write_crash_record_json(const CrashRecord& record);

// Reads a record file's text: keys in any order, unknown keys ignored,
// source/thread/location may be missing or null; any other key missing, given
// twice or of the wrong type makes it unreadable (nullopt).
std::optional<CrashRecord> read_crash_record_json(std::string_view text);

// Writes the record through a temporary file and a rename, replacing a record
// of the same name; the final path or the file-system error.
[[nodiscard]] std::expected<std::filesystem::path, std::error_code> write_crash_record(
    const CrashRecord& record, const std::filesystem::path& logs_dir);

// Every readable record in the folder with its path, newest (largest `at`)
// first; unreadable and foreign files are skipped.
std::vector<std::pair<std::filesystem::path, CrashRecord>> list_crash_records(
    const std::filesystem::path& logs_dir);

// Deletes all but the 20 newest readable records; failures are ignored.
void prune_crash_reports(const std::filesystem::path& logs_dir);

}  // namespace mail_base
