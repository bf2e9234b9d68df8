// Opening a file of the Files list through the on-disk cache: a fresh entry
// is reused without traffic; otherwise the file is streamed to a ".part" file
// and moved into its entry, under the entry's own lock.
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "files/files.hpp"
#include "files/files_cache.hpp"
#include "mail_api/compose_endpoints.hpp"
#include "mail_base/private_files.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_records/ids.hpp"

using mail_records::core_error;
using mail_records::CoreError;
using mail_records::file_error;
using mail_records::new_uuid_v4;
using mail_records::OpenedFile;
using mail_records::read_record_text;
using mail_records::to_core_error;
namespace codes = mail_records::codes;

namespace mail_core {
namespace {

namespace fs = std::filesystem;

// Counted after trimming: a 64-byte id passes, a 65-byte one is refused.
constexpr std::size_t kMaxIdBytes = 64;
constexpr std::size_t kMaxNameChars = 120;
// Counts the dot, so ".pdf" is 4 bytes; a longer ending is treated as part of the name and may be
// cut.
constexpr std::size_t kMaxExtensionBytes = 16;
// The longest name most file systems take for one segment.
constexpr std::size_t kMaxNameBytes = 255;

// The in-flight table: one lock per entry folder, for as long as an open of
// that entry runs or waits.
struct InFlight {
  // Guards `rows` only, and is held briefly: no thread waits for an entry's lock while holding it,
  // so one slow download doesn't hold up opens of other entries.
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<std::mutex>> rows;
};

InFlight& in_flight() {
  static InFlight table;
  return table;
}

// Holds one entry's lock from construction to destruction. A second open of the same file blocks
// in the constructor, then normally finds the entry the first one has just fetched.
class EntryLock {
 public:
  explicit EntryLock(std::string key) : key_(std::move(key)) {
    {
      std::lock_guard guard(in_flight().mutex);
      auto& row = in_flight().rows[key_];
      if (!row) row = std::make_shared<std::mutex>();
      // The copy is taken under the table mutex, so a waiter already counts in `use_count()`
      // before it blocks, and the destructor's test cannot erase a row somebody waits on.
      lock_ = row;
    }
    lock_->lock();
  }
  ~EntryLock() {
    // Released before the table mutex is taken, so the two are never held in the opposite order by
    // threads coming and going.
    lock_->unlock();
    std::lock_guard guard(in_flight().mutex);
    auto it = in_flight().rows.find(key_);
    // Only the table's reference and ours left: nobody else waits on it.
    if (it != in_flight().rows.end() && it->second.use_count() == 2) in_flight().rows.erase(it);
  }
  EntryLock(const EntryLock&) = delete;
  EntryLock& operator=(const EntryLock&) = delete;

 private:
  std::string key_;
  std::shared_ptr<std::mutex> lock_;
};

CoreError too_large_error() {
  return core_error(codes::kFileTooLarge, "This file is larger than 64 MB, too large to open here.");
}

// The missing-route test comes first, so such an error gets its own message even if its code is
// also kNotFound. Other errors pass through unchanged.
CoreError map_fetch_error(CoreError error) {
  if (route_missing(error))
    return core_error(codes::kFilesUnavailable, "Files isn't available on this server yet.");
  if (error.code == codes::kNotFound)
    return core_error(codes::kFileNotFound, "This file is no longer available.");
  return error;
}

// The result becomes a folder name, so only hex digits and hyphens pass: no separator or dot can
// lead out of the account's folder. Lower-casing gives both spellings of an id the same folder and
// lock.
std::optional<std::string> checked_file_id(std::string_view part_id) {
  const std::string_view id = mail_base::utf8::trim(part_id);
  if (id.empty() || id.size() > kMaxIdBytes) return std::nullopt;
  for (char c : id) {
    const bool ok = c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!ok) return std::nullopt;
  }
  return mail_base::utf8::ascii_lowercase(id);
}

std::string normalised_content_type(std::string_view type) {
  // Parameters are cut off: "Text/HTML; charset=utf-8" becomes "text/html". Without a semicolon,
  // `find` gives npos and the whole text is kept.
  return mail_base::utf8::ascii_lowercase(mail_base::utf8::trim(type.substr(0, type.find(';'))));
}

bool is_blank(std::string_view text) { return mail_base::utf8::trim(text).empty(); }

std::string path_text(const fs::path& path) { return mail_base::utf8::make_valid(path.string()); }

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Invisible formatting characters, among them zero-width marks and direction overrides that can
// make a name display in another order than it is stored. They vanish without a placeholder.
bool dropped_char(char32_t c) {
  return c == 0xAD || c == 0x61C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
         (c >= 0xFFF9 && c <= 0xFFFB);
}

// Control characters and those Windows forbids in names. Slashes are absent because
// cache_file_name has already cut the text after the last one.
bool replaced_char(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' ||
         c == '?' || c == '*';
}

// The first `count` characters of `text`, as bytes.
std::size_t char_prefix_bytes(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < text.size() && n < count; ++n) i += mail_base::utf8::decode(text, i).len;
  return i;
}

// A new file of mode 0600 (emptied when it exists) as a stream to write; null
// with errno set on failure. The cache holds the user's files, so no umask
// may make them readable to others.
std::FILE* open_private_for_writing(const fs::path& path) {
  if (std::error_code ec = mail_base::create_private_file(path)) {
    // Callers build their error from errno, so the code of the failed creation is handed on there.
    errno = ec.value();
    return nullptr;
  }
  return std::fopen(path.c_str(), "wb");  // an existing file keeps its mode
}

std::expected<void, CoreError> write_all(std::FILE* file, std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    return std::unexpected(file_error("write failed"));
  return {};
}

}  // namespace

// An entry counts as busy while an open waits for it, too. The text must be built just as the
// EntryLock key is, from `entry.string()`, or the lookup finds nothing.
bool files_cache_entry_busy(const fs::path& entry) {
  std::lock_guard guard(in_flight().mutex);
  return in_flight().rows.contains(entry.string());
}

// Turns a supplied name into one safe path segment: "C:\tmp\..a:b.txt. " gives "..a:b.txt. ", then
// "..a_b.txt. ", and finally "a_b.txt". It must stay deterministic, because read_cache_entry
// derives the payload's path from the recorded name again; changing a rule turns affected entries
// into misses.
std::string cache_file_name(std::string_view filename) {
  const auto sep = filename.find_last_of("/\\");
  if (sep != std::string_view::npos) filename.remove_prefix(sep + 1);
  std::string name;
  for (std::size_t i = 0; i < filename.size();) {
    const auto d = mail_base::utf8::decode(filename, i);
    i += d.len;
    if (dropped_char(d.cp)) continue;
    if (replaced_char(d.cp)) {
      name += '_';
    } else {
      mail_base::utf8::append(name, d.cp);
    }
  }
  std::string_view view = mail_base::utf8::trim(name);
  while (view.starts_with('.')) view.remove_prefix(1);
  while (!view.empty() && (view.back() == '.' || view.back() == ' ')) view.remove_suffix(1);
  std::string out = view.empty() ? std::string("file") : std::string(view);

  // Windows reserves device names whatever extension follows, so the stem ends at the first dot:
  // "con.tar.gz" becomes "_con.tar.gz", while "company.txt" stays. The prefix is added before the
  // cut, so it counts towards the limits.
  const std::string stem = mail_base::utf8::ascii_lowercase(std::string_view(out).substr(0, out.find('.')));
  const bool reserved = stem == "con" || stem == "prn" || stem == "aux" || stem == "nul" ||
                        (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
                         stem[3] >= '0' && stem[3] <= '9');
  if (reserved) out = "_" + out;

  // Shortens the body and keeps the extension. 150 ASCII characters ending in ".pdf" keep 116 + 4
  // = 120. With 130 three-byte characters before ".pdf", 116 characters are 348 bytes, so the loop
  // steps back to 249, and 249 + 4 = 253 bytes fit.
  const auto cut = [&](std::size_t max_chars, std::size_t max_bytes) {
    if (mail_base::utf8::count_chars(out) <= max_chars && out.size() <= max_bytes) return;
    std::string ext;
    if (const auto dot = out.rfind('.'); dot != std::string::npos && out.size() - dot <= kMaxExtensionBytes)
      ext = out.substr(dot);
    const std::string_view body(out.data(), out.size() - ext.size());
    std::size_t keep = char_prefix_bytes(body, max_chars - mail_base::utf8::count_chars(ext));
    // Also within the file system's limit for one name, at a character boundary.
    while (keep + ext.size() > max_bytes) {
      do --keep;
      while (keep > 0 && (static_cast<unsigned char>(body[keep]) & 0xC0) == 0x80);
    }
    out = std::string(body.substr(0, keep)) + ext;
  };
  cut(kMaxNameChars, kMaxNameBytes);
  return out;
}

// Every problem, from a missing or unreadable meta.json to a payload of another size, gives none,
// which the caller treats as a miss. Age is not judged here.
std::optional<CacheEntry> read_cache_entry(const fs::path& entry) {
  std::FILE* file = std::fopen((entry / "meta.json").c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
  // `fread` returns 0 both at the end and on an error; only `ferror` tells them apart.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  auto meta = read_record_text<CacheMeta>(text);
  if (!meta) return std::nullopt;
  fs::path payload = entry / "payload" / cache_file_name(meta->filename);
  std::error_code ec;
  const auto size = fs::file_size(payload, ec);
  // The size check catches a payload that was truncated or replaced after its metadata was
  // written.
  if (ec || size != meta->size_bytes) return std::nullopt;
  return CacheEntry{std::move(payload), std::move(*meta)};
}

std::expected<void, CoreError> write_cache_meta(const fs::path& entry, const CacheMeta& meta) {
  // Written beside its target so that the rename stays within one file system and replaces
  // meta.json in one step; a reader doesn't meet a half-written file.
  const fs::path temp = entry / ("." + std::string("meta.json") + "." + new_uuid_v4());
  nlohmann::ordered_json o;
  o["filename"] = meta.filename;
  o["contentType"] = meta.content_type;
  o["sizeBytes"] = meta.size_bytes;
  o["lastUsedMs"] = meta.last_used_ms;
  o["fetchedMs"] = meta.fetched_ms;
  // Invalid UTF-8 in a name is replaced, where the default handler would throw.
  const std::string text = o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::FILE* file = open_private_for_writing(temp);
  if (file == nullptr) return std::unexpected(file_error(std::error_code(errno, std::generic_category())));
  auto written = write_all(file, text);
  // Buffered bytes may fail only at close, so its result counts as well; an earlier write error is
  // kept as the one reported.
  if (std::fclose(file) != 0 && written) written = std::unexpected(file_error("close failed"));
  if (!written) {
    remove_quietly(temp);
    return written;
  }
  std::error_code ec;
  fs::rename(temp, entry / "meta.json", ec);
  if (ec) {
    remove_quietly(temp);
    return std::unexpected(file_error(ec));
  }
  return {};
}

// Returns a fresh cached copy or downloads a new one. The account is checked at the start, before
// the payload is moved in, and after the metadata is written, since its state can change during a
// long transfer.
std::expected<OpenedFile, CoreError> open_workspace_file(Engine& engine, std::string_view account_id,
                                                         std::string_view part_id,
                                                         const std::optional<std::string>& filename) {
  const auto id = checked_file_id(part_id);
  if (!id) return std::unexpected(core_error(codes::kBadArgument, "partId: not a file id"));
  OV_CHECK(require_active_account(engine.store(), account_id));

  const fs::path root = engine.data_dir / "files-cache";
  const fs::path account_dir = root / account_folder_segment(account_id);
  const fs::path entry = account_dir / *id;
  // Held until return, so checking, removing, fetching and recording this entry form one unit.
  EntryLock lock(entry.string());

  const std::int64_t now = engine.clock.wall_ms();
  if (auto cached = read_cache_entry(entry)) {
    // A fetch time in the future (the clock was put back) proves nothing about age.
    const std::int64_t age = now - cached->meta.fetched_ms;
    if (age >= 0 && age < kCacheFreshMs) {
      // Only the last use is renewed; `fetched_ms` stays, so frequent opening doesn't prolong
      // freshness. A failed write is ignored because the payload is still usable.
      CacheMeta meta = cached->meta;
      meta.last_used_ms = now;
      (void)write_cache_meta(entry, meta);
      return OpenedFile{path_text(cached->payload), meta.content_type, meta.filename, meta.size_bytes};
    }
  }
  // Clears stale, damaged and half-made entries alike. It happens before the request, so a failed
  // download doesn't fall back to an old copy.
  remove_quietly(entry);

  auto content = authorized_call(engine, account_id, [&](const std::string& token) {
    return mail_api::get_file_content(engine.api, token, *id);
  });
  if (!content) return std::unexpected(map_fetch_error(std::move(content.error())));
  // Refuses early on the announced length; when none is given or it is too low, the running total
  // below applies the same limit.
  if (content->length && *content->length > kMaxOpenBytes) return std::unexpected(too_large_error());

  // The server's name wins over the caller's. If the chosen one is blank, the result is "file",
  // without trying the other.
  const std::optional<std::string>& chosen = content->file_name ? content->file_name : filename;
  const std::string name = !chosen || is_blank(*chosen) ? std::string("file") : *chosen;
  const std::string content_type = normalised_content_type(content->content_type);

  const fs::path tmp_dir = root / ".tmp";
  std::error_code ec = mail_base::create_private_directories(tmp_dir);
  if (ec) return std::unexpected(file_error(ec));
  // Downloads of different entries share this folder, so each gets a unique name.
  const fs::path part = tmp_dir / (new_uuid_v4() + ".part");
  std::FILE* file = open_private_for_writing(part);
  if (file == nullptr) return std::unexpected(file_error(std::error_code(errno, std::generic_category())));

  std::uint64_t total = 0;
  // Stays empty until the entry's payload folder exists; the cleanup below uses that to decide
  // whether the entry must go too.
  fs::path payload;
  // The lambda gathers every failure into one result, so the stream is closed and leftovers are
  // removed in one place.
  auto streamed = [&]() -> std::expected<void, CoreError> {
    std::string chunk;
    while (true) {
      chunk.clear();
      auto read = content->body.read_some(chunk);
      if (!read) return std::unexpected(to_core_error(mail_api::network_error_of(read.error())));
      if (*read == mail_api::BodyStream::Read::end) break;
      if (*read != mail_api::BodyStream::Read::data)
        return std::unexpected(
            to_core_error(mail_api::network_error_of({mail_api::ExchangeError::Stage::body, "interrupted"})));
      // Counted before writing, so no more than the limit reaches the disk; a file of exactly
      // kMaxOpenBytes passes.
      total += chunk.size();
      if (total > kMaxOpenBytes) return std::unexpected(too_large_error());
      if (auto w = write_all(file, chunk); !w) return w;
    }
    // Flushed before the move, so that a full disk shows up while the data is still only a ".part"
    // file.
    if (std::fflush(file) != 0) return std::unexpected(file_error("write failed"));
    OV_CHECK(require_active_account(engine.store(), account_id));
    std::error_code dir_ec = mail_base::create_private_directories(entry / "payload");
    if (dir_ec) return std::unexpected(file_error(dir_ec));
    payload = entry / "payload" / cache_file_name(name);
    fs::rename(part, payload, dir_ec);
    if (dir_ec) return std::unexpected(file_error(dir_ec));
    return {};
  }();
  const bool closed = std::fclose(file) == 0;
  // A failed close fails the open even after the move, and the entry is then removed.
  if (streamed && !closed) streamed = std::unexpected(file_error("close failed"));
  if (!streamed) {
    remove_quietly(part);
    if (!payload.empty()) remove_quietly(entry);
    return std::unexpected(std::move(streamed.error()));
  }

  // Read again because the download took time: freshness runs from its end, not from `now`.
  const std::int64_t fetched = engine.clock.wall_ms();
  CacheMeta meta{name, content_type, total, fetched, fetched};
  // Written last: until meta.json exists the entry reads as a miss, so a run that stops before
  // this leaves nothing that could be served.
  auto recorded = write_cache_meta(entry, meta);
  if (recorded) recorded = require_active_account(engine.store(), account_id);
  if (!recorded) {
    remove_quietly(entry);
    fs::remove(account_dir, ec);  // only when it is now empty
    return std::unexpected(std::move(recorded.error()));
  }

  // Eviction runs only after a download, not on a cache hit. The busy test locks the table mutex,
  // which must therefore not be held here; this entry's own lock still is.
  evict_files_cache(root, entry, kDownloadProtectSeconds, engine.clock.wall_ms(), &files_cache_entry_busy);
  return OpenedFile{path_text(payload), content_type, name, total};
}

}  // namespace mail_core
