// Message parts and the parts cache: part bytes from a cached file or the
// service, downloads streamed into the cache, and the cache's trimming.
#include <unicode/uchar.h>

#include <algorithm>
#include <fstream>
#include <system_error>

#include "mail_api/message_endpoints.hpp"
#include "mail_base/log.hpp"
#include "mail_base/private_files.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/reading.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_records/ids.hpp"
#include "mail_records/safe_path.hpp"
#include "store/message_rows.hpp"
#include "store/sql_steps.hpp"

using mail_records::AccountState;
using mail_records::core_error_text;
using mail_records::CoreError;
using mail_records::file_error;
using mail_records::now_ms;
using mail_records::safe_path_segment;
using mail_records::to_core_error;

namespace codes = mail_records::codes;

namespace mail_core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "mail_core::reading";

// Decides which characters safe_part_name keeps. ASCII is settled by ranges alone, so a slash, a
// colon, a quote or a control character is refused before ICU is asked. Beyond ASCII, letters and
// the three number categories stay, so an accented letter or a superscript two survives while
// symbols and emoji do not. The caller passes only code points that decoded as valid.
bool kept_in_name(char32_t c) {
  if (c == '.' || c == '-' || c == '_' || c == ' ') return true;
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const std::int8_t type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The part id's first 8 bytes, never cutting a character in two.
std::string_view part_prefix(std::string_view part_id) {
  if (part_id.size() <= 8) return part_id;
  // Byte 8 is the first one left out, so the cut is clean unless that byte continues a character.
  // With a three-byte character at bytes 6 to 8, the loop steps from 8 to 7 to 6 and the prefix is
  // 6 bytes long.
  std::size_t end = 8;
  while (end > 0 && (static_cast<unsigned char>(part_id[end]) & 0xC0) == 0x80) --end;
  return part_id.substr(0, end);
}

fs::path parts_root(const Engine& engine) { return engine.data_dir / "parts"; }

std::string path_text(const fs::path& path) { return mail_base::utf8::make_valid(path.string()); }

// Used on clean-up paths, where the caller already has its own error to return or can carry on.
// The error_code overload keeps a failed removal from throwing, and a file that is already gone
// counts as no error.
void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// A snapshot of one cached part, taken under the store lock by prune_part_cache so that it can do
// its file work after letting the lock go.
struct CachedRow {
  std::string message_id;
  std::string part_id;
  std::string path;
  // The value at snapshot time. The later UPDATE compares against it to notice that the row
  // changed in between.
  std::int64_t last_used = 0;
};

}  // namespace

// Turns a sender-chosen filename into a single path component. It walks decoded characters, not
// bytes, so a kept multi-byte character is copied whole and a refused or undecodable one becomes a
// single underscore: "a/b?.pdf" gives "a_b_.pdf". An empty name stays empty, which part_cache_path
// tolerates because it puts a prefix and a dash in front.
std::string safe_part_name(std::string_view filename) {
  std::string out;
  for (std::size_t i = 0; i < filename.size();) {
    const mail_base::utf8::Decoded d = mail_base::utf8::decode(filename, i);
    const std::size_t len = d.len;
    if (d.valid && kept_in_name(d.cp))
      out.append(filename.substr(i, len));
    else
      out.push_back('_');
    i += len;
  }
  // "." and ".." would name a folder, not a file.
  if (!out.empty() && out.find_first_not_of('.') == std::string::npos) std::fill(out.begin(), out.end(), '_');
  return out;
}

// Builds parts/account/message/prefix-filename under the data folder. Account, message and part
// ids go through safe_path_segment and the filename through safe_part_name, because none of them
// may add folder levels of its own. The result is only a name: nothing is created here.
fs::path part_cache_path(const Engine& engine, std::string_view account_id, std::string_view message_id,
                         std::string_view part_id, std::string_view filename) {
  const std::string file = safe_path_segment(part_prefix(part_id)) + "-" + safe_part_name(filename);
  return parts_root(engine) / safe_path_segment(account_id) / safe_path_segment(message_id) / file;
}

// Guards each use of a cached_path read from the database, before the file is opened, measured or
// deleted. Both sides are canonicalised, so ".." steps and symbolic links are resolved before
// comparing, and a file that does not exist yet can still be judged. Any filesystem error counts
// as outside.
bool in_parts_folder(const Engine& engine, const fs::path& path) {
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(parts_root(engine), ec);
  if (ec) return false;
  const fs::path real = fs::weakly_canonical(path, ec);
  if (ec || !real.is_absolute()) return false;
  // Compares whole components, not characters: with the root /d/parts, the path /d/parts-old/a
  // fails at the second name, although its text begins the same way.
  auto r = root.begin();
  auto p = real.begin();
  for (; r != root.end(); ++r, ++p)
    if (p == real.end() || *p != *r) return false;
  return p != real.end();  // the folder itself is no cached file
}

// Returns the bytes in memory, from the cached file when it can be read and otherwise from the
// service. It neither stores what it fetched nor renews last_used; only download_part does that. A
// part without a row is still requested from the service, so callers that need it to be known
// locally go through fetch_shown_part.
std::expected<PartContent, CoreError> fetch_part_bytes(Engine& engine, std::string_view account_id,
                                                       std::string_view message_id,
                                                       std::string_view part_id) {
  std::optional<std::string> cached_path;
  std::string content_type;
  {
    DbGuard db(engine.store());
    OV_DB_PREPARE(stmt, db.db(),
                  "SELECT cached_path, content_type FROM parts WHERE message_id = ?1 AND part_id = ?2");
    OV_DB_TRY(stmt.bind_all(message_id, part_id));
    OV_DB_STEP(found, stmt);
    if (found) {
      cached_path = read_text(stmt, 0);
      content_type = stmt.column_text(1);
    }
  }
  // The guard has been released by now, so neither reading the file nor the network call below
  // holds up other users of the store.
  if (cached_path && in_parts_folder(engine, *cached_path)) {
    std::ifstream in(fs::path(*cached_path), std::ios::binary);
    if (in) {
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.bad()) return PartContent{std::move(bytes), std::move(content_type)};
    }
    // An unreadable copy is fetched again, as when nothing is cached.
  }
  OV_TRY(fetched, authorized_call(engine, account_id, [&](const std::string& token) {
           return mail_api::get_part(engine.api, token, message_id, part_id);
         }));
  return PartContent{std::move(fetched->bytes), std::move(fetched->content_type)};
}

// The stricter entry to fetch_part_bytes: the message must be stored with an account, the part
// must have a row under that very message, and the account must be active. All three are checked
// before any cached file is read, so a locked account does not get its cached parts either.
std::expected<PartContent, CoreError> fetch_shown_part(Engine& engine, std::string_view message_id,
                                                       std::string_view part_id) {
  const CoreError missing = core_error_text(codes::kNotFound, "That part is not on this device.");
  std::string account_id;
  {
    DbGuard db(engine.store());
    OV_TRY(stored, stored_message_account(db, message_id));
    // The outer optional is empty when the message is not stored, the inner one when it has no
    // account. Both give the same answer as an unknown part.
    if (!*stored || !**stored) return std::unexpected(missing);
    account_id = std::move(**stored).value();
    OV_DB_PREPARE(part, db.db(), "SELECT 1 FROM parts WHERE message_id = ?1 AND part_id = ?2");
    OV_DB_TRY(part.bind_all(message_id, part_id));
    OV_DB_STEP(own, part);
    if (!own) return std::unexpected(missing);
  }
  OV_TRY(account, find_account(engine.store(), account_id));
  // The flag passed on is worked out from the stored text: it is true when lock_message differs
  // from the wording format_lock_message gives for false.
  if (account->state != AccountState::active)
    return std::unexpected(account_locked_error(
        account->address, account->lock_message != format_lock_message(account->address, false)));
  return fetch_part_bytes(engine, account_id, message_id, part_id);
}

namespace {

// Streams the part from the service into `path` through a temporary file
// beside it, so that an interrupted or cut-short body never leaves a file
// that looks cached. A body that grows past `limit` bytes (the size the
// message declared, or the cache's own budget) is not the part the message
// named: the download stops there and leaves nothing behind.
std::expected<void, CoreError> stream_part_to(Engine& engine, std::string_view account_id,
                                              std::string_view message_id, std::string_view part_id,
                                              const fs::path& path, std::uint64_t limit) {
  // The request comes before any folder or file is made, so a refused or failed call leaves
  // nothing on disk.
  OV_TRY(opened, authorized_call(engine, account_id, [&](const std::string& token) {
           return mail_api::open_part(engine.api, token, message_id, part_id);
         }));

  std::error_code ec = mail_base::create_private_directories(path.parent_path());
  if (ec) return std::unexpected(file_error(ec));
  // concat appends to the filename itself, so "x.pdf" becomes "x.pdf.partial" in the same folder.
  // That keeps the final rename within one filesystem, where it does not have to copy.
  const fs::path partial = fs::path(path).concat(".partial");
  if (auto made = mail_base::create_private_file(partial))
    return std::unexpected(file_error("the part file could not be created"));
  // The private file already exists at this point; truncating it on open keeps its permissions,
  // whereas letting the stream create it would use the default ones.
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(file_error("the part file could not be created"));
  std::string chunk;
  std::uint64_t written = 0;
  for (;;) {
    chunk.clear();
    auto read = opened->body.read_some(chunk);
    if (!read) {
      out.close();
      remove_quietly(partial);
      return std::unexpected(to_core_error(mail_api::network_error_of(read.error())));
    }
    written += chunk.size();
    // Checked before the chunk is written, so the file never holds more than limit bytes. A body
    // of exactly limit bytes passes: with a limit of 100, chunks of 60 and 40 are accepted and one
    // byte more is refused.
    if (written > limit) {
      out.close();
      remove_quietly(partial);
      mail_base::log::warn(kTarget, "part larger than declared",
                           {{"message_id", std::string(message_id)}, {"limit", std::to_string(limit)}});
      CoreError error = core_error_text(
          codes::kPartTooLarge, "This attachment came larger than the message said, so it was not saved.");
      error.kind = mail_records::ErrorKind::Server;
      return std::unexpected(std::move(error));
    }
    // Written before the end marker is looked at, since the last read may still carry bytes.
    if (!chunk.empty()) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (!out) {
      out.close();
      remove_quietly(partial);
      return std::unexpected(file_error("the part file could not be written"));
    }
    if (*read == mail_api::BodyStream::Read::end) break;
  }
  // The stream buffers, so a full disk may only show when close flushes the rest. Testing the
  // stream after close keeps a truncated file from being renamed into place.
  out.close();
  if (!out) {
    remove_quietly(partial);
    return std::unexpected(file_error("the part file could not be written"));
  }
  fs::rename(partial, path, ec);
  if (ec) {
    remove_quietly(partial);
    return std::unexpected(file_error(ec));
  }
  return {};
}

}  // namespace

// Returns the path of a local copy, downloading it if needed. The order matters: the file is
// completed and renamed first, then the row is pointed at it, then the cache is trimmed. A failure
// before the row is written therefore never leaves a cached_path naming a half-written file.
std::expected<fs::path, CoreError> download_part(Engine& engine, std::string_view message_id,
                                                 std::string_view part_id) {
  std::string account_id;
  // Stands in when the part has no row yet, and is then also the filename inserted below.
  std::string filename = std::string(part_id) + ".bin";
  std::optional<std::string> cached_path;
  // Without a declared size (or with 0, as rows this cache wrote itself) the
  // cache's budget bounds the download.
  std::uint64_t limit = kPartCacheBudgetBytes;
  {
    DbGuard db(engine.store());
    OV_TRY(stored, stored_message_account(db, message_id));
    if (!*stored)
      return std::unexpected(core_error_text(codes::kNotFound, "This message is no longer on this device."));
    account_id = (*stored)->value_or(std::string());
    OV_DB_PREPARE(
        part, db.db(),
        "SELECT filename, cached_path, size_bytes FROM parts WHERE message_id = ?1 AND part_id = ?2");
    OV_DB_TRY(part.bind_all(message_id, part_id));
    OV_DB_STEP(found, part);
    if (found) {
      filename = part.column_text(0);
      cached_path = read_text(part, 1);
      // The declared size can only lower the limit, never raise it above the budget, so one
      // download cannot outgrow the whole cache.
      if (const std::int64_t declared = part.column_int64(2); declared > 0)
        limit = std::min(static_cast<std::uint64_t>(declared), kPartCacheBudgetBytes);
    }
  }
  if (cached_path && in_parts_folder(engine, *cached_path)) {
    std::error_code ec;
    if (fs::is_regular_file(fs::path(*cached_path), ec)) {
      // A cache hit counts as use: the newer last_used moves the part to the front of the order in
      // which prune_part_cache keeps files.
      DbGuard db(engine.store());
      OV_DB_TRY(db.db().run("UPDATE parts SET last_used = ?3 WHERE message_id = ?1 AND part_id = ?2",
                            message_id, part_id, now_ms()));
      return fs::path(*cached_path);
    }
  }

  const fs::path path = part_cache_path(engine, account_id, message_id, part_id, filename);
  OV_TRY(written, stream_part_to(engine, account_id, message_id, part_id, path, limit));
  {
    DbGuard db(engine.store());
    // For a part already known, only cached_path and last_used change; its filename, content type
    // and declared size stay as they were. The placeholder type and the size 0 are written only
    // for a part that had no row.
    OV_DB_TRY(db.db().run(
        "INSERT INTO parts (message_id, part_id, filename, content_type, size_bytes, cached_path, last_used) "
        "VALUES (?1, ?2, ?3, 'application/octet-stream', 0, ?4, ?5) ON CONFLICT(message_id, part_id) DO "
        "UPDATE "
        "SET cached_path = excluded.cached_path, last_used = excluded.last_used",
        message_id, part_id, filename, path_text(path), now_ms()));
  }
  mail_base::log::debug(kTarget, "part cached", {{"message_id", std::string(message_id)}});
  OV_TRY(pruned, prune_part_cache(engine));
  return path;
}

// Keeps the most recently used files within the budget in three steps: snapshot the rows under the
// lock, measure and delete files without it, then clear the evicted rows under it again. It also
// drops old message bodies.
std::expected<void, CoreError> prune_part_cache(Engine& engine) {
  std::vector<CachedRow> rows;
  {
    DbGuard db(engine.store());
    OV_DB_PREPARE(
        stmt, db.db(),
        "SELECT message_id, part_id, cached_path, last_used FROM parts WHERE cached_path IS NOT NULL "
        "ORDER BY last_used DESC");
    for (;;) {
      OV_DB_STEP(more, stmt);
      if (!more) break;
      auto path = read_text(stmt, 2);
      if (!path) continue;
      rows.push_back({stmt.column_text(0), stmt.column_text(1), std::move(*path), stmt.column_int64(3)});
    }
  }

  // The file work runs without the lock: a stat per cached file and the
  // deletions would otherwise hold up every other statement of the engine.
  std::vector<const CachedRow*> evicted;
  std::uint64_t total = 0;
  for (const CachedRow& row : rows) {
    std::error_code ec;
    const bool ours = in_parts_folder(engine, row.path);
    // A path outside the parts folder counts as 0 bytes and is never deleted; if it falls past the
    // budget, only its row is cleared.
    const std::uintmax_t size = ours ? fs::file_size(fs::path(row.path), ec) : 0;
    // On failure file_size returns the largest possible value, so adding it for a missing file
    // would wreck the total.
    if (!ec) total += size;
    // The total only grows, so once it passes the budget each older row is evicted too, however
    // small. With a budget of 100 and sizes 60, 50 and 10, newest first, the totals are 60, 110
    // and 120: the first file stays and the other two go.
    if (total <= kPartCacheBudgetBytes) continue;
    if (ours) remove_quietly(row.path);
    evicted.push_back(&row);
  }

  DbGuard db(engine.store());
  for (const CachedRow* row : evicted) {
    // A part downloaded again meanwhile has a newer last_used and keeps its row.
    OV_DB_TRY(
        db.db().run("UPDATE parts SET cached_path = NULL WHERE message_id = ?1 AND part_id = ?2 AND "
                    "COALESCE(last_used, 0) = ?3",
                    row->message_id, row->part_id, row->last_used));
  }
  OV_DB_TRY(
      db.db().run("DELETE FROM bodies WHERE fetched_at < ?1 AND message_id NOT IN (SELECT id FROM messages "
                  "WHERE starred = 1)",
                  now_ms() - kBodyRetentionMs));
  return {};
}

}  // namespace mail_core
