#include "mail_core/store/messages.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

#include "mail_base/masking.hpp"
#include "mail_base/try.hpp"
#include "store/sql_steps.hpp"

using mail_base::PersonalKind;
using mail_base::register_personal_value;
using mail_records::CoreError;
using mail_records::DateTime;
using mail_records::MessageRow;

namespace mail_core {
namespace {

// Whether a local delete of the draft is queued, and whether any change is.
constexpr std::string_view kSqlQueued =
    "SELECT coalesce(max(kind = 'draft_delete'), 0), count(*) > 0 FROM pending_ops WHERE message_id = ?1";
// The stored row's receive time, status, place and flags, in one seek.
constexpr std::string_view kSqlStoredRow =
    "SELECT received_at, status, folder, unread, starred, snoozed_until FROM messages WHERE id = ?1";
// The messages deleted on this device whose deletion the service has not yet
// confirmed: an answer read before it still lists them.
constexpr std::string_view kSqlQueuedDeletes =
    "SELECT json_extract(payload, '$.id') FROM pending_ops WHERE kind = 'delete'";

constexpr std::string_view kSqlInsert =
    "INSERT INTO messages (id, account_id, folder, thread_id, from_addr, from_name, to_addr, cc, bcc,\n"
    " subject, snippet, label, avatar_color, unread, starred, received_at, status, synced_at,\n"
    " scheduled_at, schedule_error, snoozed_until, resurfaced_at)\n"
    " VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22)";

constexpr std::string_view kSqlFullUpdate =
    "UPDATE messages SET folder = ?2, thread_id = ?3, subject = ?4, snippet = ?5, label = ?6,\n"
    " unread = ?7, starred = ?8, status = coalesce(?9, status), to_addr = ?10, cc = ?11, bcc = ?12,\n"
    " avatar_color = ?13, synced_at = ?14, scheduled_at = ?15, schedule_error = ?16,\n"
    " snoozed_until = ?17, resurfaced_at = ?18 WHERE id = ?1";

// While a local change is queued, the flags and placement the user set stay.
constexpr std::string_view kSqlShortUpdate =
    "UPDATE messages SET thread_id = ?2, subject = ?3, snippet = ?4, label = ?5, status = coalesce(?6, "
    "status),"
    " synced_at = ?7,\n scheduled_at = ?8, schedule_error = ?9 WHERE id = ?1";

constexpr std::string_view kSqlThreadFacts =
    "INSERT INTO thread_facts (account_id, thread_id, message_count, has_me, updated_at)\n"
    " VALUES (?1, ?2, ?3, ?4, ?5)\n"
    " ON CONFLICT(account_id, thread_id) DO UPDATE SET message_count = excluded.message_count,\n"
    " has_me = excluded.has_me, updated_at = excluded.updated_at";

constexpr std::string_view kSqlBodyText = "SELECT text FROM bodies WHERE message_id = ?1";

// Two equality seeks of the thread index, one per thread id; an OR of the two
// inside one condition would walk every threaded message of the account.
constexpr std::string_view kSqlInvalidate =
    "UPDATE bodies SET fetched_at = 0 WHERE message_id = ?3\n"
    " OR message_id IN (SELECT t.id FROM messages t WHERE t.account_id = ?1 AND t.thread_id = ?2\n"
    " UNION ALL SELECT t.id FROM messages t WHERE t.account_id = ?1\n"
    " AND t.thread_id = (SELECT p.thread_id FROM messages p WHERE p.id = ?3))";

// The same for one conversation of a page: one seek of the thread index.
constexpr std::string_view kSqlInvalidateThread =
    "UPDATE bodies SET fetched_at = 0 WHERE message_id IN (SELECT t.id FROM messages t\n"
    " WHERE t.account_id = ?1 AND t.thread_id = ?2)";

constexpr std::string_view kSqlFtsDeleteAt = "DELETE FROM messages_fts WHERE rowid = ?1";
constexpr std::string_view kSqlSearchRowOf =
    "SELECT fts_rowid FROM message_search_rows WHERE message_id = ?1";
constexpr std::string_view kSqlSearchSlotTaken = "SELECT 1 FROM message_search_rows WHERE fts_rowid = ?1";
constexpr std::string_view kSqlSearchRowClaim =
    "INSERT OR REPLACE INTO message_search_rows (fts_rowid, message_id) VALUES (?1, ?2)";
constexpr std::string_view kSqlSearchRowDrop = "DELETE FROM message_search_rows WHERE fts_rowid = ?1";
// Rows an older build wrote (at rowids hashed from the id, or appended) and
// rows that found no time slot sit at rowids of 0 and above.
constexpr std::string_view kSqlFtsUntimedOf =
    "SELECT rowid FROM messages_fts WHERE rowid >= 0 AND message_id = ?1";
constexpr std::string_view kSqlStoredText =
    "SELECT f.subject, f.people, f.snippet, f.body FROM message_search_rows r\n"
    " JOIN messages_fts f ON f.rowid = r.fts_rowid WHERE r.message_id = ?1 AND f.message_id = ?1";

// FNV-1a, 64 bits: stable across builds and platforms, which the rowids stored
// in existing files rely on.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

template <typename T>
[[nodiscard]] auto bind_opt(Statement& stmt, int index, const std::optional<T>& value) {
  return value ? stmt.bind(index, *value) : stmt.bind_null(index);
}

std::optional<std::int64_t> opt_ms(const std::optional<DateTime>& t) {
  if (!t) return std::nullopt;
  return t->unix_ms();
}

struct RowValues {
  std::int64_t received_at;
  std::optional<std::int64_t> scheduled_at, snoozed_until, resurfaced_at;
  std::optional<std::string> schedule_error;
};

struct Queued {
  bool draft_delete = false;
  bool any = false;
};

[[nodiscard]] std::expected<Queued, CoreError> queued_changes(Database& db, std::string_view id) {
  OV_DB_PREPARE(stmt, db, kSqlQueued);
  OV_DB_TRY(stmt.bind(1, id));
  OV_DB_STEP(found, stmt);
  if (!found) return Queued{};
  return Queued{stmt.column_int64(0) != 0, stmt.column_int64(1) != 0};
}

// What the device holds of a message: none when it is not stored (a stored
// row always has a receive time: the column is NOT NULL).
struct StoredRow {
  std::int64_t received_at = 0;
  std::optional<std::string> status;
  std::string folder;
  bool unread = false, starred = false;
  std::optional<std::int64_t> snoozed_until;
};

[[nodiscard]] std::expected<std::optional<StoredRow>, CoreError> stored_row(Database& db,
                                                                            std::string_view id) {
  OV_DB_PREPARE(stmt, db, kSqlStoredRow);
  OV_DB_TRY(stmt.bind(1, id));
  OV_DB_STEP(found, stmt);
  if (!found) return std::optional<StoredRow>();
  return std::optional<StoredRow>(StoredRow{stmt.column_int64(0), stmt.column_optional_text(1),
                                            stmt.column_text(2), stmt.column_int64(3) != 0,
                                            stmt.column_int64(4) != 0, stmt.column_optional_int64(5)});
}

// Whether the answer's row would move the stored message or change its flags.
bool changes_place_or_flags(const MessageRow& row, const StoredRow& stored,
                            const std::optional<std::int64_t>& snoozed_until) {
  return row.folder != stored.folder || row.unread != stored.unread || row.starred != stored.starred ||
         snoozed_until != stored.snoozed_until;
}

// What one batch must know of the writes that crossed its read.
struct BatchOrder {
  std::map<std::string, std::uint64_t> later;  // message id -> stamp of a write after the read
  std::set<std::string> deleting;              // queued deletions
  std::vector<std::string> written;            // ids this batch moved, flagged, inserted
};

// Whether the conversation's cached bodies must be refetched: a new message,
// or a status the service changed (a stored NULL counts as changed).
bool bodies_go_stale(const MessageRow& row, const std::optional<StoredRow>& stored) {
  if (!stored) return true;
  if (!row.status) return false;
  return !stored->status || *stored->status != *row.status;
}

[[nodiscard]] std::expected<void, CoreError> insert_message(Database& db, std::string_view account_id,
                                                            const MessageRow& row, const RowValues& v,
                                                            std::int64_t batch) {
  OV_DB_PREPARE(stmt, db, kSqlInsert);
  OV_DB_TRY(stmt.bind(1, row.id));
  OV_DB_TRY(stmt.bind(2, account_id));
  OV_DB_TRY(stmt.bind(3, row.folder));
  OV_DB_TRY(bind_opt(stmt, 4, row.thread_id));
  OV_DB_TRY(stmt.bind(5, row.from));
  OV_DB_TRY(stmt.bind(6, row.from_name));
  OV_DB_TRY(stmt.bind(7, row.to));
  OV_DB_TRY(bind_opt(stmt, 8, row.cc));
  OV_DB_TRY(bind_opt(stmt, 9, row.bcc));
  OV_DB_TRY(stmt.bind(10, row.subject));
  OV_DB_TRY(stmt.bind(11, row.snippet));
  OV_DB_TRY(bind_opt(stmt, 12, row.label));
  OV_DB_TRY(bind_opt(stmt, 13, row.avatar_color));
  OV_DB_TRY(stmt.bind(14, std::int64_t{row.unread ? 1 : 0}));
  OV_DB_TRY(stmt.bind(15, std::int64_t{row.starred ? 1 : 0}));
  OV_DB_TRY(stmt.bind(16, v.received_at));
  OV_DB_TRY(bind_opt(stmt, 17, row.status));
  OV_DB_TRY(stmt.bind(18, batch));
  OV_DB_TRY(bind_opt(stmt, 19, v.scheduled_at));
  OV_DB_TRY(bind_opt(stmt, 20, v.schedule_error));
  OV_DB_TRY(bind_opt(stmt, 21, v.snoozed_until));
  OV_DB_TRY(bind_opt(stmt, 22, v.resurfaced_at));
  OV_DB_TRY(stmt.run());
  return {};
}

[[nodiscard]] std::expected<void, CoreError> full_update(Database& db, const MessageRow& row,
                                                         const RowValues& v, std::int64_t batch) {
  OV_DB_PREPARE(stmt, db, kSqlFullUpdate);
  OV_DB_TRY(stmt.bind(1, row.id));
  OV_DB_TRY(stmt.bind(2, row.folder));
  OV_DB_TRY(bind_opt(stmt, 3, row.thread_id));
  OV_DB_TRY(stmt.bind(4, row.subject));
  OV_DB_TRY(stmt.bind(5, row.snippet));
  OV_DB_TRY(bind_opt(stmt, 6, row.label));
  OV_DB_TRY(stmt.bind(7, std::int64_t{row.unread ? 1 : 0}));
  OV_DB_TRY(stmt.bind(8, std::int64_t{row.starred ? 1 : 0}));
  OV_DB_TRY(bind_opt(stmt, 9, row.status));
  OV_DB_TRY(stmt.bind(10, row.to));
  OV_DB_TRY(bind_opt(stmt, 11, row.cc));
  OV_DB_TRY(bind_opt(stmt, 12, row.bcc));
  OV_DB_TRY(bind_opt(stmt, 13, row.avatar_color));
  OV_DB_TRY(stmt.bind(14, batch));
  OV_DB_TRY(bind_opt(stmt, 15, v.scheduled_at));
  OV_DB_TRY(bind_opt(stmt, 16, v.schedule_error));
  OV_DB_TRY(bind_opt(stmt, 17, v.snoozed_until));
  OV_DB_TRY(bind_opt(stmt, 18, v.resurfaced_at));
  OV_DB_TRY(stmt.run());
  return {};
}

[[nodiscard]] std::expected<void, CoreError> short_update(Database& db, const MessageRow& row,
                                                          const RowValues& v, std::int64_t batch) {
  OV_DB_PREPARE(stmt, db, kSqlShortUpdate);
  OV_DB_TRY(stmt.bind(1, row.id));
  OV_DB_TRY(bind_opt(stmt, 2, row.thread_id));
  OV_DB_TRY(stmt.bind(3, row.subject));
  OV_DB_TRY(stmt.bind(4, row.snippet));
  OV_DB_TRY(bind_opt(stmt, 5, row.label));
  OV_DB_TRY(bind_opt(stmt, 6, row.status));
  OV_DB_TRY(stmt.bind(7, batch));
  OV_DB_TRY(bind_opt(stmt, 8, v.scheduled_at));
  OV_DB_TRY(bind_opt(stmt, 9, v.schedule_error));
  OV_DB_TRY(stmt.run());
  return {};
}

[[nodiscard]] std::expected<void, CoreError> write_thread_facts(Database& db, std::string_view account_id,
                                                                const MessageRow& row, std::int64_t batch) {
  OV_DB_PREPARE(stmt, db, kSqlThreadFacts);
  OV_DB_TRY(stmt.bind(1, account_id));
  OV_DB_TRY(stmt.bind(2, *row.thread_id));
  OV_DB_TRY(stmt.bind(3, static_cast<std::int64_t>(*row.thread_count)));
  OV_DB_TRY(stmt.bind(4, std::int64_t{row.thread_has_me.value_or(false) ? 1 : 0}));
  OV_DB_TRY(stmt.bind(5, batch));
  OV_DB_TRY(stmt.run());
  return {};
}

[[nodiscard]] std::expected<std::string, CoreError> stored_body_text(Database& db,
                                                                     std::string_view message_id) {
  OV_DB_PREPARE(stmt, db, kSqlBodyText);
  OV_DB_TRY(stmt.bind(1, message_id));
  OV_DB_STEP(found, stmt);
  if (!found || stmt.column_is_null(0)) return std::string();
  return stmt.column_text(0);
}

[[nodiscard]] std::expected<void, CoreError> delete_fts_at(Database& db, std::int64_t rowid) {
  OV_DB_PREPARE(stmt, db, kSqlFtsDeleteAt);
  OV_DB_TRY(stmt.bind(1, rowid));
  OV_DB_TRY(stmt.run());
  return {};
}

// Removes the row the message's search entry points at, with the entry.
[[nodiscard]] std::expected<void, CoreError> delete_mapped_fts_row(Database& db,
                                                                   std::string_view message_id) {
  OV_DB_PREPARE(find, db, kSqlSearchRowOf);
  OV_DB_TRY(find.bind(1, message_id));
  OV_DB_STEP(found, find);
  if (!found) return {};
  const std::int64_t rowid = find.column_int64(0);
  if (auto done = delete_fts_at(db, rowid); !done) return done;
  OV_DB_PREPARE(drop, db, kSqlSearchRowDrop);
  OV_DB_TRY(drop.bind(1, rowid));
  OV_DB_TRY(drop.run());
  return {};
}

// Whether the message's full-text row already holds exactly these texts, so
// a page that only changes flags re-tokenises nothing.
[[nodiscard]] std::expected<bool, CoreError> fts_text_unchanged(Database& db, std::string_view message_id,
                                                                std::string_view subject,
                                                                std::string_view people,
                                                                std::string_view snippet,
                                                                std::string_view body) {
  OV_DB_PREPARE(stmt, db, kSqlStoredText);
  OV_DB_TRY(stmt.bind(1, message_id));
  OV_DB_STEP(found, stmt);
  if (!found) return false;
  for (int c = 0; c < 4; ++c) {
    if (stmt.column_type(c) != ColumnType::text) return false;
  }
  return stmt.column_text(0) == subject && stmt.column_text(1) == people && stmt.column_text(2) == snippet &&
         stmt.column_text(3) == body;
}

// Marks the cached bodies of every conversation in `thread_ids` for refetch,
// once per conversation for the whole page (a page of new mail names the
// same conversation many times).
[[nodiscard]] std::expected<void, CoreError> invalidate_threads(Database& db, std::string_view account_id,
                                                                const std::set<std::string>& thread_ids) {
  if (thread_ids.empty()) return {};
  OV_DB_PREPARE(stmt, db, kSqlInvalidateThread);
  for (const auto& thread_id : thread_ids) {
    stmt.reset();
    OV_DB_TRY(stmt.bind_all(account_id, thread_id));
    OV_DB_TRY(stmt.run());
  }
  return {};
}

// The full-text work of one page, gathered while its message rows are
// written and run after them in two statements per chunk. A write statement
// that follows a full-text write in the same transaction makes the index flush
// its pending terms, so rows written interleaved cost a flush each.
struct SearchRowWrite {
  std::int64_t rowid = 0;
  std::string message_id, subject, people, snippet, body;
};
struct PageSearchRows {
  std::vector<std::int64_t> deletes;
  std::vector<SearchRowWrite> inserts;
  std::unordered_map<std::string, std::size_t> pending;  // message id -> its entry in `inserts`
};

// Moves the row the message's search entry points at to the page's deletes
// and drops the entry, so its slot is free for the page's claims.
[[nodiscard]] std::expected<void, CoreError> detach_mapped_fts_row(Database& db, std::string_view message_id,
                                                                   PageSearchRows& page) {
  OV_DB_PREPARE(find, db, kSqlSearchRowOf);
  OV_DB_TRY(find.bind(1, message_id));
  OV_DB_STEP(found, find);
  if (!found) return {};
  const std::int64_t rowid = find.column_int64(0);
  page.deletes.push_back(rowid);
  OV_DB_PREPARE(drop, db, kSqlSearchRowDrop);
  OV_DB_TRY(drop.bind(1, rowid));
  OV_DB_TRY(drop.run());
  return {};
}

[[nodiscard]] std::expected<void, CoreError> detach_untimed_fts_rows(Database& db,
                                                                     std::string_view message_id,
                                                                     PageSearchRows& page) {
  OV_DB_PREPARE(find, db, kSqlFtsUntimedOf);
  OV_DB_TRY(find.bind(1, message_id));
  for (;;) {
    OV_DB_STEP(more, find);
    if (!more) break;
    page.deletes.push_back(find.column_int64(0));
  }
  return {};
}

// "?,?,...": `per_row` placeholders in parentheses, `rows` times.
std::string value_rows(std::size_t rows, std::size_t per_row) {
  std::string one = "(?";
  for (std::size_t i = 1; i < per_row; ++i) one += ",?";
  one += ')';
  std::string all;
  for (std::size_t r = 0; r < rows; ++r) {
    if (r) all += ',';
    all += one;
  }
  return all;
}

// Chunks keep the statement texts few (each size is compiled once and kept)
// and far below SQLite's limit on parameters.
constexpr std::size_t kSearchChunk = 64;

// The page's full-text deletes, then its inserts: deletes first, since a
// slot freed by one message may have been claimed by another of the page.
[[nodiscard]] std::expected<void, CoreError> write_page_search_rows(Database& db, PageSearchRows& page) {
  std::sort(page.deletes.begin(), page.deletes.end());
  page.deletes.erase(std::unique(page.deletes.begin(), page.deletes.end()), page.deletes.end());
  for (std::size_t at = 0; at < page.deletes.size(); at += kSearchChunk) {
    const std::size_t n = std::min(kSearchChunk, page.deletes.size() - at);
    OV_DB_PREPARE(stmt, db, fmt::format("DELETE FROM messages_fts WHERE rowid IN {}", value_rows(1, n)));
    for (std::size_t i = 0; i < n; ++i) OV_DB_TRY(stmt.bind(static_cast<int>(i + 1), page.deletes[at + i]));
    OV_DB_TRY(stmt.run());
  }
  for (std::size_t at = 0; at < page.inserts.size(); at += kSearchChunk) {
    const std::size_t n = std::min(kSearchChunk, page.inserts.size() - at);
    OV_DB_PREPARE(stmt, db,
                  fmt::format("INSERT INTO messages_fts (rowid, message_id, subject, people, snippet, body)"
                              " VALUES {}",
                              value_rows(n, 6)));
    int index = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const SearchRowWrite& w = page.inserts[at + i];
      OV_DB_TRY(stmt.bind(++index, w.rowid));
      OV_DB_TRY(stmt.bind(++index, w.message_id));
      OV_DB_TRY(stmt.bind(++index, w.subject));
      OV_DB_TRY(stmt.bind(++index, w.people));
      OV_DB_TRY(stmt.bind(++index, w.snippet));
      OV_DB_TRY(stmt.bind(++index, w.body));
    }
    OV_DB_TRY(stmt.run());
  }
  return {};
}

// Stores one row of a page; the conversations whose cached bodies go stale
// are gathered in `stale_threads` for the page's one invalidation, its
// full-text row in `search` for the page's one full-text write.
[[nodiscard]] std::expected<void, CoreError> upsert_one(DbGuard& guard, std::string_view account_id,
                                                        const MessageRow& row, std::int64_t batch,
                                                        std::vector<std::string>& inserted,
                                                        std::set<std::string>& stale_threads,
                                                        PageSearchRows& search, BatchOrder& order,
                                                        ServiceRead& read) {
  Database& db = guard.db();
  if (order.deleting.contains(row.id)) return {};
  OV_TRY(queued, queued_changes(db, row.id));
  if (queued->draft_delete) return {};

  register_personal_value(row.subject, PersonalKind::subject);
  register_personal_value(row.snippet, PersonalKind::snippet);
  register_personal_value(row.from_name, PersonalKind::name);

  OV_TRY(stored, stored_row(db, row.id));
  const std::optional<std::int64_t> stored_received_at =
      *stored ? std::optional<std::int64_t>((*stored)->received_at) : std::nullopt;
  const bool exists = stored_received_at.has_value();

  RowValues v{row.received_at.unix_ms(), opt_ms(row.scheduled_at), opt_ms(row.snoozed_until),
              opt_ms(row.resurfaced_at), std::nullopt};
  if (row.schedule_error) v.schedule_error = row.schedule_error->message;

  // Written after this answer was read: the answer may tell what the
  // service held before, so what is stored stays and the message is looked
  // at afresh. An answer that agrees with the store changes nothing anyway.
  const bool crossed =
      order.later.contains(row.id) && (!exists || changes_place_or_flags(row, **stored, v.snoozed_until));
  if (crossed) read.note_crossed(row.id);
  if (crossed && !exists) return {};

  if (bodies_go_stale(row, *stored) && row.thread_id) stale_threads.insert(*row.thread_id);

  std::expected<void, CoreError> written;
  if (!exists) {
    inserted.push_back(row.id);
    order.written.push_back(row.id);
    written = insert_message(db, account_id, row, v, batch);
  } else if (queued->any || crossed) {
    written = short_update(db, row, v, batch);
  } else {
    if (changes_place_or_flags(row, **stored, v.snoozed_until)) order.written.push_back(row.id);
    written = full_update(db, row, v, batch);
  }
  if (!written) return written;

  if (row.thread_id && row.thread_count) {
    if (auto done = write_thread_facts(db, account_id, row, batch); !done) return done;
  }

  std::string people = fmt::format("{} {} {} {}", row.from_name, row.from, row.to, row.cc.value_or(""));
  OV_TRY(body, stored_body_text(db, row.id));
  if (auto again = search.pending.find(row.id); again != search.pending.end()) {
    // Named twice in one page: the later texts win, in the slot already claimed.
    SearchRowWrite& w = search.inserts[again->second];
    w.subject = row.subject;
    w.people = std::move(people);
    w.snippet = row.snippet;
    w.body = std::move(*body);
    return {};
  }
  if (stored_received_at) {
    OV_TRY(same, fts_text_unchanged(db, row.id, row.subject, people, row.snippet, *body));
    if (*same) return {};
    if (auto done = detach_mapped_fts_row(db, row.id, search); !done) return done;
    if (auto done = detach_untimed_fts_rows(db, row.id, search); !done) return done;
  } else if (auto done = detach_mapped_fts_row(db, row.id, search); !done) {
    return done;
  }
  // A stored message keeps its receive time, so its row keeps its place.
  OV_TRY(rowid, claim_search_rowid(guard, row.id, exists ? (*stored)->received_at : v.received_at));
  search.pending.emplace(row.id, search.inserts.size());
  search.inserts.push_back({*rowid, row.id, row.subject, std::move(people), row.snippet, std::move(*body)});
  return {};
}

}  // namespace

std::optional<std::int64_t> search_time_rowid(std::int64_t received_at, std::int64_t slot) {
  if (received_at < -kSearchTimeLimit || received_at >= kSearchTimeLimit || slot < 0 ||
      slot >= kSearchTimeSlots)
    return std::nullopt;
  return kSearchTimeBase + received_at * kSearchTimeSlots + slot;
}

std::expected<std::int64_t, CoreError> claim_search_rowid(DbGuard& guard, std::string_view message_id,
                                                          std::int64_t received_at) {
  return claim_search_rowid_at_open(guard.db(), message_id, received_at, "messages_fts");
}

std::expected<std::int64_t, CoreError> claim_search_rowid_at_open(Database& db, std::string_view message_id,
                                                                  std::int64_t received_at,
                                                                  std::string_view table) {
  std::optional<std::int64_t> rowid;
  if (search_time_rowid(received_at, 0)) {
    // Messages of one millisecond spread over its slots from a start taken
    // from the id, so the first probe is nearly always free.
    OV_DB_PREPARE(taken, db, kSqlSearchSlotTaken);
    const auto start = static_cast<std::int64_t>(fnv1a(message_id) % kSearchTimeSlots);
    for (std::int64_t i = 0; i < kSearchTimeSlots && !rowid; ++i) {
      const std::int64_t candidate = *search_time_rowid(received_at, (start + i) % kSearchTimeSlots);
      OV_DB_TRY(taken.bind(1, candidate));
      OV_DB_STEP(used, taken);
      taken.reset();
      if (!used) rowid = candidate;
    }
  }
  if (!rowid) {
    // The table name is one of this file's two constants, never input. The
    // claims count too: a page writes its full-text rows after all its claims.
    OV_DB_PREPARE(
        next, db,
        fmt::format("SELECT max(coalesce((SELECT max(rowid) FROM {} WHERE rowid >= 0 AND rowid < ?1), 0),\n"
                    " coalesce((SELECT max(fts_rowid) FROM message_search_rows\n"
                    " WHERE fts_rowid >= 0 AND fts_rowid < ?1), 0)) + 1",
                    table == "search_rebuild" ? "search_rebuild" : "messages_fts"));
    OV_DB_TRY(next.bind(1, kFtsFallbackLimit));
    OV_DB_STEP(got, next);
    rowid = got ? next.column_int64(0) : 1;
  }
  OV_DB_PREPARE(claim, db, kSqlSearchRowClaim);
  OV_DB_TRY(claim.bind(1, *rowid));
  OV_DB_TRY(claim.bind(2, message_id));
  OV_DB_TRY(claim.run());
  return *rowid;
}

std::expected<bool, CoreError> search_rows_need_rebuild(Database& db) {
  OV_DB_PREPARE(stmt, db,
                "SELECT 1 FROM messages_fts f WHERE f.rowid >= 0 AND NOT EXISTS\n"
                " (SELECT 1 FROM message_search_rows r WHERE r.fts_rowid = f.rowid) LIMIT 1");
  OV_DB_STEP(found, stmt);
  return found;
}

std::expected<bool, CoreError> search_rows_all_timed(DbHold& guard) {
  Database& db = guard.db();
  OV_DB_PREPARE(stmt, db, "SELECT 1 FROM messages_fts WHERE rowid >= 0 LIMIT 1");
  OV_DB_STEP(found, stmt);
  return !found;
}

std::expected<void, CoreError> delete_fts_row(DbGuard& guard, std::string_view message_id) {
  Database& db = guard.db();
  if (auto done = delete_mapped_fts_row(db, message_id); !done) return done;
  OV_DB_PREPARE(find, db, kSqlFtsUntimedOf);
  OV_DB_TRY(find.bind(1, message_id));
  std::vector<std::int64_t> found;
  for (;;) {
    OV_DB_STEP(more, find);
    if (!more) break;
    found.push_back(find.column_int64(0));
  }
  for (std::int64_t rowid : found) {
    if (auto done = delete_fts_at(db, rowid); !done) return done;
  }
  return {};
}

ServiceRead::ServiceRead(Store& store) : store_(store) {
  auto order = store_.answer_order.lock();
  stamp_ = order->clock;
  order->reading.insert(stamp_);
}

ServiceRead::~ServiceRead() {
  auto order = store_.answer_order.lock();
  order->reading.erase(order->reading.find(stamp_));
  // A write matters to the reads sent before it only.
  if (order->reading.empty()) {
    order->writes.clear();
    return;
  }
  const std::uint64_t oldest = *order->reading.begin();
  std::erase_if(order->writes, [&](const auto& entry) { return entry.second <= oldest; });
}

void note_message_written(Store& store, std::string_view message_id) {
  auto order = store.answer_order.lock();
  if (order->reading.empty()) return;
  order->writes.insert_or_assign(std::string(message_id), ++order->clock);
}

std::expected<std::vector<std::string>, CoreError> upsert_server_message(
    Store& store, std::string_view account_id, const std::vector<MessageRow>& rows) {
  ServiceRead now(store);
  return upsert_server_message(store, account_id, rows, now);
}

std::expected<std::vector<std::string>, CoreError> upsert_server_message(Store& store,
                                                                         std::string_view account_id,
                                                                         const std::vector<MessageRow>& rows,
                                                                         ServiceRead& read) {
  DbGuard guard(store);
  Database& db = guard.db();
  BatchOrder order;
  {
    // Every write that takes a stamp does so under the database lock, which
    // this batch holds from here to its end: the copy stays true.
    auto held = store.answer_order.lock();
    for (const auto& [id, stamp] : held->writes)
      if (stamp > read.stamp()) order.later.emplace(id, stamp);
  }
  {
    OV_DB_PREPARE(deleting, db, kSqlQueuedDeletes);
    OV_TRY(ids, collect_id_set(deleting));
    order.deleting = std::move(*ids);
  }
  auto tx = db.begin();
  if (!tx) return std::unexpected(db_storage_error(tx.error()));
  const std::int64_t batch = store.clock.wall_ms();
  std::vector<std::string> inserted;
  std::set<std::string> stale_threads;
  PageSearchRows search;
  for (const auto& row : rows) {
    // The first failure ends the batch; the transaction rolls back as it goes.
    OV_CHECK(upsert_one(guard, account_id, row, batch, inserted, stale_threads, search, order, read));
  }
  // After the rows: a conversation's bodies are found by its messages' thread
  // as stored now, which covers the page's own messages too.
  OV_CHECK(invalidate_threads(db, account_id, stale_threads));
  // Last, so no other write of the page follows a full-text one.
  OV_CHECK(write_page_search_rows(db, search));
  OV_DB_TRY(tx->commit());
  if (!order.written.empty()) {
    // Under the lock still, so no older answer slips in between. The batch's
    // own read needs none of it.
    auto held = store.answer_order.lock();
    if (held->reading.size() > 1) {
      const std::uint64_t stamp = ++held->clock;
      for (auto& id : order.written) held->writes.insert_or_assign(std::move(id), stamp);
    }
  }
  return inserted;
}

std::expected<void, CoreError> delete_local_message(Store& store, std::string_view message_id) {
  DbGuard guard(store);
  Database& db = guard.db();
  // One transaction: a message never loses its full-text row but keeps its row.
  auto tx = db.begin();
  if (!tx) return std::unexpected(db_storage_error(tx.error()));
  if (auto done = delete_fts_row(guard, message_id); !done) return done;
  for (std::string_view sql : {std::string_view("DELETE FROM bodies WHERE message_id = ?1"),
                               std::string_view("DELETE FROM parts WHERE message_id = ?1"),
                               std::string_view("DELETE FROM messages WHERE id = ?1")}) {
    OV_DB_PREPARE(stmt, db, sql);
    OV_DB_TRY(stmt.bind(1, message_id));
    OV_DB_TRY(stmt.run());
  }
  OV_DB_TRY(tx->commit());
  note_message_written(store, message_id);
  return {};
}

std::expected<void, CoreError> invalidate_thread_bodies(DbGuard& guard, std::string_view account_id,
                                                        const std::optional<std::string>& thread_id,
                                                        const std::optional<std::string>& message_id) {
  Database& db = guard.db();
  if (!thread_id && !message_id) return {};
  OV_DB_PREPARE(stmt, db, kSqlInvalidate);
  OV_DB_TRY(stmt.bind(1, account_id));
  OV_DB_TRY(bind_opt(stmt, 2, thread_id));
  OV_DB_TRY(bind_opt(stmt, 3, message_id));
  OV_DB_TRY(stmt.run());
  return {};
}

std::expected<std::set<std::string>, CoreError> collect_id_set(Statement& rows) {
  std::set<std::string> ids;
  for (;;) {
    auto more = rows.step();
    if (!more) return std::unexpected(db_storage_error(more.error()));
    if (!*more) break;
    if (rows.column_type(0) != ColumnType::text) continue;
    ids.insert(rows.column_text(0));
  }
  return ids;
}

std::vector<std::string> retain_ids_not_in(std::vector<std::string> ids, const std::set<std::string>& a,
                                           const std::set<std::string>& b) {
  std::erase_if(ids, [&](const std::string& id) { return a.contains(id) || b.contains(id); });
  return ids;
}

}  // namespace mail_core
