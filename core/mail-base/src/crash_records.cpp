/*
 * Builds crash records, turns them into JSON and back, and keeps them as files in a logs
 * directory. new_crash_record scrubs the texts and fills in the circumstances; write_crash_record
 * puts the JSON in a hidden temporary file and renames it, so a reader meets the finished file
 * under its final name. list_crash_records reads the files back newest first, and
 * prune_crash_reports relies on that order to delete the oldest. Writing takes the process-wide
 * lock; listing and pruning do not.
 */
#include "mail_base/crash_records.hpp"

#include <fmt/format.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "mail_base/diagnostics.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/private_files.hpp"
#include "mail_base/runtime.hpp"
#include "mail_base/uuid.hpp"

namespace mail_base {

namespace {

// Writers of crash records in this process take turns, so two records (or two
// rewrites of one) never share a half-written temporary file. Recursive: a
// fault raised while this thread writes a record may still write its own.
std::recursive_mutex& writer_lock() {
  // Allocated and never freed, so a fault during static teardown still finds a live mutex.
  static auto* m = new std::recursive_mutex;
  return *m;
}

// A record's id is a UUID's 32 digits without the hyphens.
std::string random_uuid_hex() {
  std::string id = new_uuid_v4();
  std::erase(id, '-');
  return id;
}

std::optional<std::string> this_thread_name() {
  const std::string_view name = current_thread_name();
  if (!name.empty()) return std::string(name);
  // On Linux the main thread's id equals the process id, so an unnamed main thread can still be
  // told apart; other unnamed threads give none.
  if (::syscall(SYS_gettid) == ::getpid()) return std::string("main");
  return std::nullopt;
}

// The limit counts bytes. The cut moves back while it points at a continuation byte, so a
// character that straddles the limit is dropped whole: "aé" is 3 bytes, and with limit 2 the byte
// at index 2 continues "é", so the cut falls to 1 and "a" remains.
std::string cut_at_char_boundary(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

nlohmann::ordered_json optional_text(const std::optional<std::string>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

CrashRecord new_crash_record(std::string_view kind, std::optional<std::string_view> source,
                             std::string_view message, std::string_view backtrace) {
  CrashRecord r;
  r.id = random_uuid_hex();
  r.kind = std::string(kind);
  if (source) r.source = std::string(*source);
  r.at = real_clock().wall_ms();
  r.app_version = current_app_version();
  r.engine_version = std::string(kEngineVersion);
  r.os = std::string(os_name());
  r.arch = std::string(arch_name());
  r.thread = this_thread_name();
  r.message = scrub(message);
  // Scrubbed first and cut second, so the limit holds for the text that is stored.
  r.backtrace = cut_at_char_boundary(scrub(backtrace), kCrashBacktraceLimit);
  // The choice as it stands at the time of the crash; a later change does not alter this record.
  r.consent = crash_sharing.load();
  return r;
}

std::string crash_file_name(const CrashRecord& record) {
  // For example, at 1700000000000 with an id starting 1a2b3c4d gives
  // crash-1700000000000-1a2b3c4d.json. list_crash_records finds records by this prefix and suffix,
  // so the two must change together.
  return fmt::format("crash-{}-{}.json", record.at, std::string_view(record.id).substr(0, 8));
}

std::string write_crash_record_json(const CrashRecord& r) {
  // The ordered type keeps the keys in the order they are set here. record_signal in
  // diagnostics.cpp writes the same keys by hand, so a field added here that the reader requires
  // must be added there too.
  nlohmann::ordered_json j;
  j["id"] = r.id;
  j["kind"] = r.kind;
  j["source"] = optional_text(r.source);
  j["at"] = r.at;
  j["appVersion"] = r.app_version;
  j["engineVersion"] = r.engine_version;
  j["os"] = r.os;
  j["arch"] = r.arch;
  j["thread"] = optional_text(r.thread);
  j["message"] = r.message;
  j["location"] = optional_text(r.location);
  j["backtrace"] = r.backtrace;
  j["consent"] = r.consent;
  j["sent"] = r.sent;
  // The replace handler turns invalid UTF-8 into U+FFFD; the default one would throw, and the
  // record would be lost.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<CrashRecord> read_crash_record_json(std::string_view text) {
  std::set<std::string> seen;
  bool duplicate = false;
  // The parser would silently keep one of two equal keys, so the callback watches for them. Depth
  // 1 is the record's own keys; repeats inside nested objects are not looked at.
  auto on_event = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      if (!seen.insert(parsed.get<std::string>()).second) duplicate = true;
    }
    return true;
  };
  const nlohmann::json j =
      nlohmann::json::parse(text.begin(), text.end(), on_event, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object() || duplicate) return std::nullopt;

  auto text_of = [&](const char* key) -> std::optional<std::string> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  // Missing or null is none; a value of another type makes the record unreadable.
  bool bad = false;
  auto optional_of = [&](const char* key) -> std::optional<std::string> {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) {
      bad = true;
      return std::nullopt;
    }
    return it->get<std::string>();
  };
  auto bool_of = [&](const char* key) -> std::optional<bool> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
  };

  CrashRecord r;
  auto id = text_of("id"), kind = text_of("kind"), app = text_of("appVersion"),
       engine = text_of("engineVersion"), os = text_of("os"), arch = text_of("arch"),
       message = text_of("message"), backtrace = text_of("backtrace");
  auto consent = bool_of("consent"), sent = bool_of("sent");
  auto at = j.find("at");
  if (!id || !kind || !app || !engine || !os || !arch || !message || !backtrace || !consent || !sent)
    return std::nullopt;
  if (at == j.end()) return std::nullopt;
  // The parser stores non-negative integers as unsigned, so this branch takes the negative ones.
  // The next accepts values up to INT64_MAX; larger ones, and fractions such as 1.5, make the
  // record unreadable.
  if (at->is_number_integer() && !at->is_number_unsigned()) {
    r.at = at->get<std::int64_t>();
  } else if (at->is_number_unsigned() && at->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    r.at = static_cast<std::int64_t>(at->get<std::uint64_t>());
  } else {
    return std::nullopt;
  }
  r.source = optional_of("source");
  r.thread = optional_of("thread");
  r.location = optional_of("location");
  // Checked after all three optional_of calls, since each of them may set the flag.
  if (bad) return std::nullopt;
  r.id = std::move(*id);
  r.kind = std::move(*kind);
  r.app_version = std::move(*app);
  r.engine_version = std::move(*engine);
  r.os = std::move(*os);
  r.arch = std::move(*arch);
  r.message = std::move(*message);
  r.backtrace = std::move(*backtrace);
  r.consent = *consent;
  r.sent = *sent;
  return r;
}

std::expected<std::filesystem::path, std::error_code> write_crash_record(
    const CrashRecord& record, const std::filesystem::path& logs_dir) {
  std::lock_guard lock(writer_lock());
  std::error_code ec = create_private_directory(logs_dir);
  if (ec) return std::unexpected(ec);
  const std::string name = crash_file_name(record);
  // The leading dot keeps the name from starting with "crash-", so a temporary file left behind is
  // not listed as a record.
  const std::filesystem::path tmp = logs_dir / fmt::format(".{}.tmp", name);
  const std::filesystem::path final_path = logs_dir / name;
  {
    const int fd = open_private_file(tmp.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return std::unexpected(std::error_code(errno ? errno : EIO, std::generic_category()));
    const std::string text = write_crash_record_json(record);
    std::size_t done = 0;
    // One write may take just part of the text, so the loop goes on from what was accepted; an
    // interrupted call is repeated, and a write of 0 bytes counts as EIO.
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int error = n < 0 ? errno : EIO;
        ::close(fd);
        return std::unexpected(std::error_code(error, std::generic_category()));
      }
      done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so it is checked before the rename
    // gives the file its final name.
    if (::close(fd) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  }
  std::filesystem::rename(tmp, final_path, ec);
  if (ec) return std::unexpected(ec);
  return final_path;
}

std::vector<std::pair<std::filesystem::path, CrashRecord>> list_crash_records(
    const std::filesystem::path& logs_dir) {
  std::vector<std::pair<std::filesystem::path, CrashRecord>> records;
  std::error_code ec;
  std::filesystem::directory_iterator it(logs_dir, ec);
  // A directory that is missing or cannot be read gives an empty list, not an error.
  if (ec) return records;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!name.starts_with("crash-") || !name.ends_with(".json")) continue;
    std::ifstream in(it->path(), std::ios::binary);
    if (!in) continue;
    std::ostringstream buf;
    buf << in.rdbuf();
    if (auto record = read_crash_record_json(buf.str())) records.emplace_back(it->path(), std::move(*record));
  }
  // Stable, so records with the same time keep the order in which the directory gave them.
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.second.at > b.second.at; });
  return records;
}

void prune_crash_reports(const std::filesystem::path& logs_dir) {
  const auto records = list_crash_records(logs_dir);
  // Indexes from kCrashRecordsKept on are the oldest records. A file that did not parse is not in
  // the list, so it neither counts towards the limit nor gets deleted here. A failed removal is
  // passed over and the loop goes on.
  for (std::size_t i = kCrashRecordsKept; i < records.size(); ++i) {
    std::error_code ec;
    std::filesystem::remove(records[i].first, ec);
  }
}

}  // namespace mail_base
