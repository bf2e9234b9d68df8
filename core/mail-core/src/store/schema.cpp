/*
 * Brings a mail database up to the layout the store expects, whether the file is new or was made
 * with fewer columns. `apply_schema` runs `kSchemaSql`, adds the later columns that a probe finds
 * absent, makes the sender index, hands over to `apply_list_schema` and raises the stored version
 * last. The steps here look at the tables themselves rather than at the version, so a call after a
 * failure picks up at what is still absent.
 */
#include "mail_core/store/schema.hpp"

#include <fmt/format.h>

#include <array>
#include <string>

#include "mail_base/try.hpp"
#include "store/db_errors.hpp"

using mail_records::CoreError;

namespace mail_core {

// IF NOT EXISTS leaves a table that is already there as it is, so a column added to this text
// reaches new files only; old ones need an entry in `kColumnMigrations` too. An index here may
// name only columns that old files already have, since it runs before those are added. The same
// goes for the tokenizer and prefix lengths of `messages_fts`: a change here does not touch an
// existing index. No table declares a foreign key, so deleting an account row cascades to nothing
// by key.
const std::string_view kSchemaSql = R"sql(CREATE TABLE IF NOT EXISTS accounts (
  id TEXT PRIMARY KEY,
  address TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL DEFAULT '',
  color TEXT NOT NULL DEFAULT '#1795cf',
  state TEXT NOT NULL DEFAULT 'active',
  locked_since INTEGER,
  ask_password INTEGER NOT NULL DEFAULT 0,
  notify INTEGER NOT NULL DEFAULT 1,
  added_at INTEGER NOT NULL,
  position INTEGER NOT NULL DEFAULT 0,
  last_sync_at INTEGER,
  inbox_seeded INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS secrets (
  account_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (account_id, kind)
);
CREATE TABLE IF NOT EXISTS addresses (
  account_id TEXT NOT NULL,
  address TEXT NOT NULL,
  alias_id TEXT,
  PRIMARY KEY (account_id, address)
);
CREATE TABLE IF NOT EXISTS labels (
  account_id TEXT NOT NULL,
  name TEXT NOT NULL,
  color TEXT NOT NULL,
  PRIMARY KEY (account_id, name)
);
CREATE TABLE IF NOT EXISTS messages (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  folder TEXT NOT NULL,
  thread_id TEXT,
  from_addr TEXT NOT NULL DEFAULT '',
  from_name TEXT NOT NULL DEFAULT '',
  to_addr TEXT NOT NULL DEFAULT '',
  cc TEXT,
  bcc TEXT,
  subject TEXT NOT NULL DEFAULT '',
  snippet TEXT NOT NULL DEFAULT '',
  label TEXT,
  avatar_color TEXT,
  unread INTEGER NOT NULL DEFAULT 0,
  starred INTEGER NOT NULL DEFAULT 0,
  received_at INTEGER NOT NULL,
  status TEXT,
  has_attach INTEGER NOT NULL DEFAULT 0,
  auth_summary TEXT,
  auth_fail_chip TEXT,
  synced_at INTEGER NOT NULL DEFAULT 0,
  scheduled_at INTEGER,
  schedule_error TEXT,
  snoozed_until INTEGER,
  resurfaced_at INTEGER
);
CREATE INDEX IF NOT EXISTS idx_messages_list ON messages (account_id, folder, received_at DESC);
CREATE INDEX IF NOT EXISTS idx_messages_thread ON messages (account_id, thread_id, folder);
CREATE TABLE IF NOT EXISTS thread_facts (
  account_id TEXT NOT NULL,
  thread_id TEXT NOT NULL,
  message_count INTEGER NOT NULL,
  has_me INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, thread_id)
);
CREATE TABLE IF NOT EXISTS bodies (
  message_id TEXT PRIMARY KEY,
  html TEXT,
  text TEXT,
  blocked_images INTEGER NOT NULL DEFAULT 0,
  body_expired INTEGER NOT NULL DEFAULT 0,
  detail_json TEXT NOT NULL,
  fetched_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS parts (
  message_id TEXT NOT NULL,
  part_id TEXT NOT NULL,
  filename TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  cached_path TEXT,
  last_used INTEGER,
  PRIMARY KEY (message_id, part_id)
);
CREATE TABLE IF NOT EXISTS pending_ops (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id TEXT NOT NULL,
  message_id TEXT,
  kind TEXT NOT NULL,
  payload TEXT NOT NULL,
  idem_key TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  next_at INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS outbox (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  draft_id TEXT NOT NULL,
  payload TEXT NOT NULL,
  idem_key TEXT NOT NULL,
  state TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  send_after INTEGER NOT NULL,
  error_code TEXT,
  error_message TEXT,
  error_fields TEXT,
  created_at INTEGER NOT NULL,
  sent_message_id TEXT
);
CREATE TABLE IF NOT EXISTS drafts (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  payload TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS draft_sync (
  draft_id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  server_id TEXT,
  server_version TEXT,
  pushed_at INTEGER NOT NULL DEFAULT 0,
  replaced_at INTEGER,
  attempt_body TEXT,
  attempt_key TEXT
);
CREATE INDEX IF NOT EXISTS idx_draft_sync_server ON draft_sync (server_id);
CREATE TABLE IF NOT EXISTS sync_state (
  account_id TEXT NOT NULL,
  folder TEXT NOT NULL,
  last_sync INTEGER NOT NULL DEFAULT 0,
  older_cursor TEXT,
  has_more INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (account_id, folder)
);
CREATE TABLE IF NOT EXISTS feed_state (
  account_id TEXT PRIMARY KEY,
  cursor TEXT,
  unsupported_until INTEGER NOT NULL DEFAULT 0,
  last_feed_at INTEGER
);
CREATE TABLE IF NOT EXISTS reconcile_state (
  account_id TEXT NOT NULL,
  folder TEXT NOT NULL,
  run INTEGER NOT NULL,
  step INTEGER NOT NULL DEFAULT 0,
  cursor TEXT,
  below_ms INTEGER,
  below_id TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (account_id, folder)
);
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS allowed_senders (
  sender TEXT PRIMARY KEY
);
CREATE TABLE IF NOT EXISTS allowed_messages (
  message_id TEXT PRIMARY KEY
);
CREATE TABLE IF NOT EXISTS text_only_messages (
  message_id TEXT PRIMARY KEY
);
CREATE VIRTUAL TABLE IF NOT EXISTS messages_fts USING fts5 (
  message_id UNINDEXED, subject, people, snippet, body, tokenize = 'unicode61 remove_diacritics 0',
  prefix = '1 2'
);
)sql";

namespace {

// `type` is pasted after the column name in ALTER TABLE. The column must be one SQLite can add to
// a filled table: a NOT NULL one would need a default, while a plain nullable one reads as NULL in
// the old rows.
struct ColumnMigration {
  std::string_view table;
  std::string_view column;
  std::string_view type;
};

// Columns added after the first released schema, oldest first. The names are
// constants of this file, never input, so formatting them into the SQL is safe.
constexpr std::array<ColumnMigration, 4> kColumnMigrations{{
    {"messages", "scheduled_at", "INTEGER"},
    {"messages", "schedule_error", "TEXT"},
    {"messages", "snoozed_until", "INTEGER"},
    {"messages", "resurfaced_at", "INTEGER"},
}};

// True when the table has the column. A missing table lists no columns and so gives false, not an
// error. The name is compared case-sensitively, though SQLite's own column names are not: an entry
// spelled "Snoozed_Until" would count as absent, and adding it would then fail as a duplicate.
[[nodiscard]] std::expected<bool, CoreError> probe_column(Database& db, std::string_view table,
                                                          std::string_view column) {
  auto stmt = db.prepare(fmt::format("SELECT 1 FROM pragma_table_info('{}') WHERE name = ?1", table));
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  if (auto bound = stmt->bind(1, column); !bound) return std::unexpected(db_storage_error(bound.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(db_storage_error(row.error()));
  return *row;
}

}  // namespace

// Opens no transaction of its own and stops at the first error, so steps done before a failure may
// stay in the file unless the caller wraps the call in one.
std::expected<void, CoreError> apply_schema(Database& db) {
  if (auto done = db.exec(kSchemaSql); !done) return std::unexpected(db_storage_error(done.error()));

  // A new file has all four columns from `kSchemaSql` and skips each; one that ends at
  // `schedule_error` skips two and gains `snoozed_until` and `resurfaced_at`.
  for (const auto& m : kColumnMigrations) {
    OV_TRY(present, probe_column(db, m.table, m.column));
    // ADD COLUMN has no IF NOT EXISTS form and fails on a column already there.
    if (*present) continue;
    auto altered = db.exec(fmt::format("ALTER TABLE {} ADD COLUMN {} {}", m.table, m.column, m.type));
    if (!altered) return std::unexpected(db_storage_error(altered.error()));
  }

  // An old file may predate from_addr; the sender index needs it.
  OV_TRY(has_from, probe_column(db, "messages", "from_addr"));
  if (*has_from) {
    // SQLite uses this index for sender lookups only when they compare with NOCASE as well.
    auto made = db.exec(
        "CREATE INDEX IF NOT EXISTS idx_messages_from ON messages (account_id, from_addr COLLATE NOCASE, "
        "received_at DESC);");
    if (!made) return std::unexpected(db_storage_error(made.error()));
  }

  // Runs once the columns above are in place; if it fails, the version stays unwritten.
  if (auto added = apply_list_schema(db); !added) return added;

  auto version = db.prepare("PRAGMA user_version");
  if (!version) return std::unexpected(db_storage_error(version.error()));
  auto row = version->step();
  if (!row) return std::unexpected(db_storage_error(row.error()));
  const std::int64_t current = *row ? version->column_int64(0) : 0;
  // Only ever raised: a file marked with a higher version keeps its number. A new file reads 0.
  if (current < kSchemaVersion) {
    auto set = db.exec(fmt::format("PRAGMA user_version = {}", kSchemaVersion));
    if (!set) return std::unexpected(db_storage_error(set.error()));
  }
  return {};
}

}  // namespace mail_core
