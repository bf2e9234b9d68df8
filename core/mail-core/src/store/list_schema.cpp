// What the message list and local search need beyond the base schema: the
// indexes their pages walk in order, the per-(account, folder) tally with the
// triggers that keep it current, and the full-text table in time order with
// its prefix index. Everything here is an addition: no table or column of the
// base schema changes, so a file written by an earlier build opens, gets
// these at its first open with this build, and stays readable by any
// SQLCipher 4 reader.
#include <fmt/format.h>

#include <array>
#include <string>

#include "mail_base/try.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_core/store/schema.hpp"
#include "mail_sqlcipher/vfs.hpp"
#include "store/sql_steps.hpp"

using mail_records::CoreError;

namespace mail_core {
namespace {

#define OV_DB_TRY_TX(name, db)                                                                    \
  auto name##_begun = (db).begin();                                                               \
  if (!name##_begun) return std::unexpected(::mail_core::db_storage_error(name##_begun.error())); \
  auto& name = *name##_begun

// The list's sort key for every row the inbox snooze rule keeps; equal to the
// query's key there, and usable by the planner because it names no time.
constexpr std::string_view kOrderIndexes =
    "CREATE INDEX IF NOT EXISTS idx_messages_order ON messages\n"
    " (account_id, folder, coalesce(resurfaced_at, snoozed_until, received_at) DESC, snoozed_until);\n"
    "CREATE INDEX IF NOT EXISTS idx_messages_starred ON messages\n"
    " (account_id, coalesce(resurfaced_at, snoozed_until, received_at) DESC) WHERE starred = 1;\n"
    "CREATE INDEX IF NOT EXISTS idx_messages_snoozed ON messages\n"
    " (account_id, folder, snoozed_until, unread) WHERE snoozed_until IS NOT NULL;\n"
    "CREATE INDEX IF NOT EXISTS idx_messages_label ON messages (label, account_id) WHERE label IS NOT NULL;\n"
    "CREATE INDEX IF NOT EXISTS idx_pending_ops_message ON pending_ops (message_id);\n"
    "CREATE TABLE IF NOT EXISTS message_search_rows (\n"
    "  fts_rowid INTEGER PRIMARY KEY,\n"
    "  message_id TEXT NOT NULL UNIQUE\n"
    ");\n";

// Indexes of the base schema that this build widens under the same name; an
// older file holds the narrower form, recognised by the column it lacks.
struct Widened {
  std::string_view name;
  std::string_view marker;
  std::string_view create;
};
constexpr std::array<Widened, 2> kWidened{{
    {"idx_messages_thread", "folder",
     "CREATE INDEX idx_messages_thread ON messages (account_id, thread_id, folder)"},
    {"idx_messages_from", "received_at",
     "CREATE INDEX idx_messages_from ON messages (account_id, from_addr COLLATE NOCASE, received_at DESC)"},
}};

constexpr std::string_view kTallyTable =
    "CREATE TABLE IF NOT EXISTS message_tally (\n"
    "  account_id TEXT NOT NULL,\n"
    "  folder TEXT NOT NULL,\n"
    "  total INTEGER NOT NULL DEFAULT 0,\n"
    "  unread INTEGER NOT NULL DEFAULT 0,\n"
    "  PRIMARY KEY (account_id, folder)\n"
    ")";

struct Trigger {
  std::string_view name;
  std::string_view create;
};
// Every change of a message's account, folder or unread flag moves its share
// of the tally in the same statement, so the tally commits with the change.
// No statement here carries a conflict clause and none can conflict: the
// clause of the statement that fires a trigger (INSERT OR REPLACE INTO
// messages) replaces those inside it, which would reset a tally row.
constexpr std::array<Trigger, 3> kTallyTriggers{{
    {"message_tally_insert",
     "CREATE TRIGGER message_tally_insert AFTER INSERT ON messages BEGIN\n"
     " INSERT INTO message_tally (account_id, folder) SELECT NEW.account_id, NEW.folder\n"
     "  WHERE NOT EXISTS (SELECT 1 FROM message_tally WHERE account_id = NEW.account_id AND folder = "
     "NEW.folder);\n"
     " UPDATE message_tally SET total = total + 1, unread = unread + NEW.unread\n"
     "  WHERE account_id = NEW.account_id AND folder = NEW.folder;\n"
     "END"},
    {"message_tally_delete",
     "CREATE TRIGGER message_tally_delete AFTER DELETE ON messages BEGIN\n"
     " UPDATE message_tally SET total = total - 1, unread = unread - OLD.unread\n"
     "  WHERE account_id = OLD.account_id AND folder = OLD.folder;\n"
     "END"},
    {"message_tally_update",
     "CREATE TRIGGER message_tally_update AFTER UPDATE OF account_id, folder, unread ON messages\n"
     " WHEN OLD.account_id IS NOT NEW.account_id OR OLD.folder IS NOT NEW.folder\n"
     "  OR OLD.unread IS NOT NEW.unread BEGIN\n"
     " UPDATE message_tally SET total = total - 1, unread = unread - OLD.unread\n"
     "  WHERE account_id = OLD.account_id AND folder = OLD.folder;\n"
     " INSERT INTO message_tally (account_id, folder) SELECT NEW.account_id, NEW.folder\n"
     "  WHERE NOT EXISTS (SELECT 1 FROM message_tally WHERE account_id = NEW.account_id AND folder = "
     "NEW.folder);\n"
     " UPDATE message_tally SET total = total + 1, unread = unread + NEW.unread\n"
     "  WHERE account_id = NEW.account_id AND folder = NEW.folder;\n"
     "END"},
}};

constexpr std::string_view kTallyFill =
    "INSERT INTO message_tally (account_id, folder, total, unread)\n"
    " SELECT account_id, folder, count(*), coalesce(sum(unread), 0) FROM messages GROUP BY account_id, "
    "folder";

[[nodiscard]] std::expected<std::optional<std::string>, CoreError> stored_sql(Database& db,
                                                                              std::string_view type,
                                                                              std::string_view name) {
  OV_DB_PREPARE(stmt, db, "SELECT sql FROM sqlite_master WHERE type = ?1 AND name = ?2");
  OV_DB_TRY(stmt.bind(1, type));
  OV_DB_TRY(stmt.bind(2, name));
  OV_DB_STEP(found, stmt);
  if (!found) return std::optional<std::string>();
  return std::optional<std::string>(stmt.column_is_null(0) ? std::string() : stmt.column_text(0));
}

[[nodiscard]] std::expected<void, CoreError> widen_indexes(Database& db) {
  for (const Widened& w : kWidened) {
    OV_TRY(sql, stored_sql(db, "index", w.name));
    // A file without the column at all keeps whatever the base schema made.
    if (!*sql || (*sql)->find(w.marker) != std::string::npos) continue;
    OV_DB_TRY(db.exec(fmt::format("DROP INDEX {}", w.name)));
    OV_DB_TRY(db.exec(w.create));
  }
  return {};
}

// The tally is rebuilt from the rows whenever it or one of its triggers is
// missing, in one transaction with the triggers' creation, so no change can
// fall between the count and the first trigger.
[[nodiscard]] std::expected<void, CoreError> ensure_tally(Database& db) {
  OV_TRY(table, stored_sql(db, "table", "message_tally"));
  bool complete = table->has_value();
  for (const Trigger& t : kTallyTriggers) {
    OV_TRY(sql, stored_sql(db, "trigger", t.name));
    complete = complete && sql->has_value();
  }
  if (complete) return {};
  OV_DB_TRY_TX(tx, db);
  OV_DB_TRY(db.exec(kTallyTable));
  OV_DB_TRY(db.exec("DELETE FROM message_tally"));
  OV_DB_TRY(db.exec(kTallyFill));
  for (const Trigger& t : kTallyTriggers) {
    OV_TRY(sql, stored_sql(db, "trigger", t.name));
    if (!*sql) OV_DB_TRY(db.exec(t.create));
  }
  OV_DB_TRY(tx.commit());
  return {};
}

// The full-text table as this build writes it: the prefix index, and every
// row at a time-ordered rowid with its entry in message_search_rows.
[[nodiscard]] std::expected<bool, CoreError> search_table_current(Database& db) {
  OV_TRY(sql, stored_sql(db, "table", "messages_fts"));
  if (!*sql || (*sql)->find("prefix") == std::string::npos) return false;
  OV_TRY(stale, search_rows_need_rebuild(db));
  return !*stale;
}

// The full-text index's leaves at most this long, so that each is one table
// row on one page. FTS5's own 4,050 bytes do not fit in the room a row has on
// a page of this file (the page less its reserved bytes, less SQLite's 35 of
// cell and page overhead), so every leaf read after a commit, when SQLite
// has dropped its pages, was a page and its overflow page: two page reads
// and two lookups where one does. The margin is for the record's header and
// the few bytes FTS5 writes past its target before it starts a new leaf.
constexpr int kSearchLeafBytes = mail_sqlcipher::page_size - mail_sqlcipher::reserve_bytes - 35 - 81;
static_assert(kSearchLeafBytes == 3900);

// Sets `table`'s leaf size. A value of the table's own config rows: the file
// format is unchanged, an older build writes leaves of this size too, and
// leaves written before keep theirs (any size reads the same) until a merge
// writes them again.
[[nodiscard]] std::expected<void, CoreError> keep_leaves_on_one_page(Database& db, std::string_view table) {
  OV_DB_PREPARE(stmt, db, fmt::format("SELECT v FROM {}_config WHERE k = 'pgsz'", table));
  OV_DB_STEP(found, stmt);
  if (found && stmt.column_type(0) == ColumnType::integer && stmt.column_int64(0) == kSearchLeafBytes)
    return {};
  stmt.reset();
  OV_DB_TRY(db.run(fmt::format("INSERT INTO {0} ({0}, rank) VALUES ('pgsz', ?1)", table),
                   std::int64_t{kSearchLeafBytes}));
  return {};
}

constexpr std::string_view kRebuildTable =
    "CREATE VIRTUAL TABLE search_rebuild USING fts5 (\n"
    "  message_id UNINDEXED, subject, people, snippet, body, tokenize = 'unicode61 remove_diacritics 0',\n"
    "  prefix = '1 2'\n"
    ")";

// Copies every row that still has its message into a new table at its time
// rowid, then puts the new table in the old one's place; one transaction, so
// an interrupted open leaves the old table as it was.
[[nodiscard]] std::expected<void, CoreError> rebuild_search_table(Database& db) {
  OV_DB_TRY_TX(tx, db);
  OV_DB_TRY(db.exec("DROP TABLE IF EXISTS search_rebuild"));
  OV_DB_TRY(db.exec(kRebuildTable));
  if (auto done = keep_leaves_on_one_page(db, "search_rebuild"); !done) return done;
  OV_DB_TRY(db.exec("DELETE FROM message_search_rows"));
  OV_DB_PREPARE(rows, db,
                "SELECT f.message_id, f.subject, f.people, f.snippet, f.body, m.received_at\n"
                " FROM messages_fts f JOIN messages m ON m.id = f.message_id");
  OV_DB_PREPARE(insert, db,
                "INSERT INTO search_rebuild (rowid, message_id, subject, people, snippet, body)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  for (;;) {
    OV_DB_STEP(more, rows);
    if (!more) break;
    const std::string id = rows.column_text(0);
    OV_TRY(rowid, claim_search_rowid_at_open(db, id, rows.column_int64(5), "search_rebuild"));
    OV_DB_TRY(insert.bind(1, *rowid));
    OV_DB_TRY(insert.bind(2, std::string_view(id)));
    for (int c = 1; c <= 4; ++c) OV_DB_TRY(insert.bind(c + 2, std::string_view(rows.column_text(c))));
    OV_DB_TRY(insert.run());
    insert.reset();
  }
  OV_DB_TRY(db.exec("DROP TABLE messages_fts"));
  OV_DB_TRY(db.exec("ALTER TABLE search_rebuild RENAME TO messages_fts"));
  OV_DB_TRY(tx.commit());
  return {};
}

// FTS5 merges its segments inside the commits of later writes unless told
// otherwise; the store's merger does that work between writes instead
// (store/search_merger.hpp). A value of the table's own config rows: the
// file's format is the same, and a file that a build which merged inside its
// commits made or opened last gets it here.
[[nodiscard]] std::expected<void, CoreError> keep_merges_off_commits(Database& db) {
  OV_DB_PREPARE(stmt, db, "SELECT v FROM messages_fts_config WHERE k = 'automerge'");
  OV_DB_STEP(found, stmt);
  if (found && stmt.column_type(0) == ColumnType::integer && stmt.column_int64(0) == 0) return {};
  stmt.reset();
  OV_DB_TRY(db.run("INSERT INTO messages_fts (messages_fts, rank) VALUES ('automerge', 0)"));
  return {};
}

}  // namespace

std::expected<void, CoreError> apply_list_schema(Database& db) {
  OV_DB_TRY(db.exec(kOrderIndexes));
  if (auto done = widen_indexes(db); !done) return done;
  if (auto done = ensure_tally(db); !done) return done;
  OV_TRY(current, search_table_current(db));
  if (!*current) {
    if (auto done = rebuild_search_table(db); !done) return done;
  }
  if (auto done = keep_leaves_on_one_page(db, "messages_fts"); !done) return done;
  return keep_merges_off_commits(db);
}

}  // namespace mail_core
