#include "mail_core/store/messages.hpp"

#include <fmt/format.h>

#include "mail_base/masking.hpp"
#include "store/sql_steps.hpp"

namespace mail_core {
namespace {

constexpr std::string_view SQL_DRAFT_DELETE_QUEUED =
    "SELECT 1 FROM pending_ops WHERE message_id = ?1 AND kind = 'draft_delete' LIMIT 1";
constexpr std::string_view SQL_ANY_QUEUED = "SELECT 1 FROM pending_ops WHERE message_id = ?1 LIMIT 1";
constexpr std::string_view SQL_EXISTS = "SELECT 1 FROM messages WHERE id = ?1";
constexpr std::string_view SQL_STORED_STATUS = "SELECT status FROM messages WHERE id = ?1";

constexpr std::string_view SQL_INSERT =
    "INSERT INTO messages (id, account_id, folder, thread_id, from_addr, from_name, to_addr, cc, bcc,\n"
    " subject, snippet, label, avatar_color, unread, starred, received_at, status, synced_at,\n"
    " scheduled_at, schedule_error, snoozed_until, resurfaced_at)\n"
    " VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22)";

constexpr std::string_view SQL_FULL_UPDATE =
    "UPDATE messages SET folder = ?2, thread_id = ?3, subject = ?4, snippet = ?5, label = ?6,\n"
    " unread = ?7, starred = ?8, status = coalesce(?9, status), to_addr = ?10, cc = ?11, bcc = ?12,\n"
    " avatar_color = ?13, synced_at = ?14, scheduled_at = ?15, schedule_error = ?16,\n"
    " snoozed_until = ?17, resurfaced_at = ?18 WHERE id = ?1";

// While a local change is queued, the flags and placement the user set stay.
constexpr std::string_view SQL_SHORT_UPDATE =
    "UPDATE messages SET thread_id = ?2, subject = ?3, snippet = ?4, label = ?5, status = coalesce(?6, "
    "status),"
    " synced_at = ?7,\n scheduled_at = ?8, schedule_error = ?9 WHERE id = ?1";

constexpr std::string_view SQL_THREAD_FACTS =
    "INSERT INTO thread_facts (account_id, thread_id, message_count, has_me, updated_at)\n"
    " VALUES (?1, ?2, ?3, ?4, ?5)\n"
    " ON CONFLICT(account_id, thread_id) DO UPDATE SET message_count = excluded.message_count,\n"
    " has_me = excluded.has_me, updated_at = excluded.updated_at";

constexpr std::string_view SQL_BODY_TEXT = "SELECT text FROM bodies WHERE message_id = ?1";

constexpr std::string_view SQL_INVALIDATE =
    "UPDATE bodies SET fetched_at = 0 WHERE message_id = ?3\n"
    " OR message_id IN (SELECT t.id FROM messages t\n"
    " WHERE t.account_id = ?1 AND t.thread_id IS NOT NULL\n"
    " AND (t.thread_id = ?2 OR t.thread_id = (SELECT p.thread_id FROM messages p WHERE p.id = ?3)))";

constexpr std::string_view SQL_FTS_AT = "SELECT message_id FROM messages_fts WHERE rowid = ?1";
constexpr std::string_view SQL_FTS_DELETE_AT = "DELETE FROM messages_fts WHERE rowid = ?1";
constexpr std::string_view SQL_FTS_FALLBACK_FIND =
    "SELECT rowid FROM messages_fts WHERE rowid < ?2 AND message_id = ?1";
constexpr std::string_view SQL_FTS_FALLBACK_NEXT =
    "SELECT coalesce(max(rowid), 0) + 1 FROM messages_fts WHERE rowid < ?1";
constexpr std::string_view SQL_FTS_INSERT =
    "INSERT INTO messages_fts (rowid, message_id, subject, people, snippet, body) VALUES (?1, ?2, ?3, ?4, "
    "?5, ?6)";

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
auto bind_opt(Statement& stmt, int index, const std::optional<T>& value) {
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

std::expected<bool, CoreError> finds_row(Database& db, std::string_view sql, std::string_view id) {
  OV_DB_PREPARE(stmt, db, sql);
  OV_DB_TRY(stmt.bind(1, id));
  OV_DB_STEP(found, stmt);
  return found;
}

// Whether the conversation's cached bodies must be refetched: a new message,
// or a status the service changed (a stored NULL counts as changed).
std::expected<bool, CoreError> bodies_go_stale(Database& db, const MessageRow& row, bool exists) {
  if (!exists) return true;
  if (!row.status) return false;
  OV_DB_PREPARE(stmt, db, SQL_STORED_STATUS);
  OV_DB_TRY(stmt.bind(1, row.id));
  OV_DB_STEP(found, stmt);
  if (!found || stmt.column_is_null(0)) return true;
  return stmt.column_text(0) != *row.status;
}

std::expected<void, CoreError> insert_message(Database& db, std::string_view account_id,
                                              const MessageRow& row, const RowValues& v, std::int64_t batch) {
  OV_DB_PREPARE(stmt, db, SQL_INSERT);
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

std::expected<void, CoreError> full_update(Database& db, const MessageRow& row, const RowValues& v,
                                           std::int64_t batch) {
  OV_DB_PREPARE(stmt, db, SQL_FULL_UPDATE);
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

std::expected<void, CoreError> short_update(Database& db, const MessageRow& row, const RowValues& v,
                                            std::int64_t batch) {
  OV_DB_PREPARE(stmt, db, SQL_SHORT_UPDATE);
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

std::expected<void, CoreError> write_thread_facts(Database& db, std::string_view account_id,
                                                  const MessageRow& row, std::int64_t batch) {
  OV_DB_PREPARE(stmt, db, SQL_THREAD_FACTS);
  OV_DB_TRY(stmt.bind(1, account_id));
  OV_DB_TRY(stmt.bind(2, *row.thread_id));
  OV_DB_TRY(stmt.bind(3, static_cast<std::int64_t>(*row.thread_count)));
  OV_DB_TRY(stmt.bind(4, std::int64_t{row.thread_has_me.value_or(false) ? 1 : 0}));
  OV_DB_TRY(stmt.bind(5, batch));
  OV_DB_TRY(stmt.run());
  return {};
}

std::expected<std::string, CoreError> stored_body_text(Database& db, std::string_view message_id) {
  OV_DB_PREPARE(stmt, db, SQL_BODY_TEXT);
  OV_DB_TRY(stmt.bind(1, message_id));
  OV_DB_STEP(found, stmt);
  if (!found || stmt.column_is_null(0)) return std::string();
  return stmt.column_text(0);
}

// What sits at a full-text rowid: none when the slot is free.
std::expected<std::optional<std::string>, CoreError> fts_owner(Database& db, std::int64_t rowid) {
  OV_DB_PREPARE(stmt, db, SQL_FTS_AT);
  OV_DB_TRY(stmt.bind(1, rowid));
  OV_DB_STEP(found, stmt);
  if (!found) return std::optional<std::string>();
  return std::optional<std::string>(stmt.column_is_null(0) ? std::string() : stmt.column_text(0));
}

std::expected<void, CoreError> delete_fts_at(Database& db, std::int64_t rowid) {
  OV_DB_PREPARE(stmt, db, SQL_FTS_DELETE_AT);
  OV_DB_TRY(stmt.bind(1, rowid));
  OV_DB_TRY(stmt.run());
  return {};
}

std::expected<void, CoreError> upsert_one(Database& db, std::string_view account_id, const MessageRow& row,
                                          std::int64_t batch, std::vector<std::string>& inserted) {
  auto skipped = finds_row(db, SQL_DRAFT_DELETE_QUEUED, row.id);
  if (!skipped) return std::unexpected(skipped.error());
  if (*skipped) return {};

  register_personal_value(row.subject, PersonalKind::subject);
  register_personal_value(row.snippet, PersonalKind::snippet);
  register_personal_value(row.from_name, PersonalKind::name);

  auto pending = finds_row(db, SQL_ANY_QUEUED, row.id);
  if (!pending) return std::unexpected(pending.error());
  auto exists = finds_row(db, SQL_EXISTS, row.id);
  if (!exists) return std::unexpected(exists.error());

  RowValues v{row.received_at.unix_ms(), opt_ms(row.scheduled_at), opt_ms(row.snoozed_until),
              opt_ms(row.resurfaced_at), std::nullopt};
  if (row.schedule_error) v.schedule_error = row.schedule_error->message;

  auto stale = bodies_go_stale(db, row, *exists);
  if (!stale) return std::unexpected(stale.error());
  if (*stale) {
    if (auto done = invalidate_thread_bodies(db, account_id, row.thread_id, std::nullopt); !done) return done;
  }

  std::expected<void, CoreError> written;
  if (!*exists) {
    inserted.push_back(row.id);
    written = insert_message(db, account_id, row, v, batch);
  } else if (*pending) {
    written = short_update(db, row, v, batch);
  } else {
    written = full_update(db, row, v, batch);
  }
  if (!written) return written;

  if (row.thread_id && row.thread_count) {
    if (auto done = write_thread_facts(db, account_id, row, batch); !done) return done;
  }

  const std::string people = fmt::format("{} {} {} {}", row.from_name, row.from, row.to, row.cc.value_or(""));
  if (auto done = delete_fts_row(db, row.id); !done) return done;
  auto body = stored_body_text(db, row.id);
  if (!body) return std::unexpected(body.error());
  return write_fts_row(db, row.id, row.subject, people, row.snippet, *body);
}

}  // namespace

std::array<std::int64_t, FTS_ROWID_SLOTS> fts_rowid_slots(std::string_view message_id) {
  // Slots live in [2^32, 2^62) so they never meet the fallback rowids below.
  constexpr std::uint64_t base = static_cast<std::uint64_t>(FTS_FALLBACK_LIMIT);
  constexpr std::uint64_t span = (std::uint64_t{1} << 62) - base;
  const std::uint64_t h = fnv1a(message_id);
  std::array<std::int64_t, FTS_ROWID_SLOTS> slots{};
  for (std::size_t i = 0; i < FTS_ROWID_SLOTS; ++i)
    slots[i] = static_cast<std::int64_t>(base + (h + i) % span);
  return slots;
}

std::expected<void, CoreError> delete_fts_row(Database& db, std::string_view message_id) {
  // Every slot is looked at: a slot freed by another message's deletion does
  // not end the search.
  for (std::int64_t rowid : fts_rowid_slots(message_id)) {
    auto owner = fts_owner(db, rowid);
    if (!owner) return std::unexpected(owner.error());
    if (*owner && **owner == message_id) return delete_fts_at(db, rowid);
  }
  // Rows that met full slots, or that an older file stored without an
  // explicit rowid, sit below the limit; normally none are there.
  OV_DB_PREPARE(find, db, SQL_FTS_FALLBACK_FIND);
  OV_DB_TRY(find.bind(1, message_id));
  OV_DB_TRY(find.bind(2, FTS_FALLBACK_LIMIT));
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

std::expected<void, CoreError> write_fts_row(Database& db, std::string_view message_id,
                                             std::string_view subject, std::string_view people,
                                             std::string_view snippet, std::string_view body) {
  std::optional<std::int64_t> rowid;
  for (std::int64_t slot : fts_rowid_slots(message_id)) {
    auto owner = fts_owner(db, slot);
    if (!owner) return std::unexpected(owner.error());
    if (!*owner) {
      rowid = slot;
      break;
    }
  }
  if (!rowid) {
    OV_DB_PREPARE(next, db, SQL_FTS_FALLBACK_NEXT);
    OV_DB_TRY(next.bind(1, FTS_FALLBACK_LIMIT));
    OV_DB_STEP(got, next);
    rowid = got ? next.column_int64(0) : 1;
  }
  OV_DB_PREPARE(stmt, db, SQL_FTS_INSERT);
  OV_DB_TRY(stmt.bind(1, *rowid));
  OV_DB_TRY(stmt.bind(2, message_id));
  OV_DB_TRY(stmt.bind(3, subject));
  OV_DB_TRY(stmt.bind(4, people));
  OV_DB_TRY(stmt.bind(5, snippet));
  OV_DB_TRY(stmt.bind(6, body));
  OV_DB_TRY(stmt.run());
  return {};
}

std::expected<std::vector<std::string>, CoreError> upsert_server_message(
    Engine& engine, std::string_view account_id, const std::vector<MessageRow>& rows) {
  DbGuard guard(engine);
  Database& db = guard.db();
  auto tx = db.begin(TransactionKind::deferred);
  if (!tx) return std::unexpected(db_storage_error(tx.error()));
  const std::int64_t batch = engine.clock.wall_ms();
  std::vector<std::string> inserted;
  for (const auto& row : rows) {
    // The first failure ends the batch; the transaction rolls back as it goes.
    if (auto done = upsert_one(db, account_id, row, batch, inserted); !done)
      return std::unexpected(done.error());
  }
  OV_DB_TRY(tx->commit());
  return inserted;
}

std::expected<void, CoreError> delete_local_message(Engine& engine, std::string_view message_id) {
  DbGuard guard(engine);
  Database& db = guard.db();
  // One transaction: a message never loses its full-text row but keeps its row.
  auto tx = db.begin();
  if (!tx) return std::unexpected(db_storage_error(tx.error()));
  if (auto done = delete_fts_row(db, message_id); !done) return done;
  for (std::string_view sql : {std::string_view("DELETE FROM bodies WHERE message_id = ?1"),
                               std::string_view("DELETE FROM parts WHERE message_id = ?1"),
                               std::string_view("DELETE FROM messages WHERE id = ?1")}) {
    OV_DB_PREPARE(stmt, db, sql);
    OV_DB_TRY(stmt.bind(1, message_id));
    OV_DB_TRY(stmt.run());
  }
  OV_DB_TRY(tx->commit());
  return {};
}

std::expected<void, CoreError> invalidate_thread_bodies(Database& db, std::string_view account_id,
                                                        const std::optional<std::string>& thread_id,
                                                        const std::optional<std::string>& message_id) {
  if (!thread_id && !message_id) return {};
  OV_DB_PREPARE(stmt, db, SQL_INVALIDATE);
  OV_DB_TRY(stmt.bind(1, account_id));
  OV_DB_TRY(bind_opt(stmt, 2, thread_id));
  OV_DB_TRY(bind_opt(stmt, 3, message_id));
  OV_DB_TRY(stmt.run());
  return {};
}

std::set<std::string> collect_id_set(Statement& rows) {
  std::set<std::string> ids;
  for (;;) {
    auto more = rows.step();
    if (!more || !*more) break;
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
