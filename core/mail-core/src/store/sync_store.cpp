#include "store/sync_store.hpp"

#include <set>

#include "mail_core/store/messages.hpp"
#include "store/db_errors.hpp"
#include "store/sql_steps.hpp"

using mail_records::CoreError;

namespace mail_core::sync_detail {

std::expected<bool, CoreError> inbox_seeded(Store& store, std::string_view account_id) {
  DbGuard db(store);
  OV_DB_PREPARE(stmt, db.db(), "SELECT inbox_seeded FROM accounts WHERE id = ?1");
  OV_DB_TRY(stmt.bind_all(account_id));
  OV_DB_STEP(row, stmt);
  return row && stmt.column_int64(0) != 0;
}

std::expected<void, CoreError> record_folder_listing(Store& store, const FolderRecord& r) {
  DbGuard db(store);
  auto tx = db->begin();
  if (!tx) return std::unexpected(db_storage_error(tx.error()));
  OV_DB_TRY(
      db->run("INSERT INTO sync_state (account_id, folder, last_sync, older_cursor, has_more)"
              " VALUES (?1, ?2, ?3, ?4, ?5)\n"
              "ON CONFLICT(account_id, folder) DO UPDATE SET last_sync = excluded.last_sync,\n"
              "older_cursor = CASE WHEN sync_state.older_cursor IS NULL OR ?6"
              " THEN excluded.older_cursor ELSE sync_state.older_cursor END,\n"
              "has_more = CASE WHEN sync_state.older_cursor IS NULL OR ?6"
              " THEN excluded.has_more ELSE sync_state.has_more END",
              r.account_id, r.folder, r.now, r.next_cursor, r.has_more, r.deep));
  OV_DB_TRY(db->run("UPDATE accounts SET last_sync_at = ?2 WHERE id = ?1", r.account_id, r.now));
  if (r.seeding) OV_DB_TRY(db->run("UPDATE accounts SET inbox_seeded = 1 WHERE id = ?1", r.account_id));
  if (r.labels != nullptr && !r.labels->empty()) {
    OV_DB_PREPARE(label, db.db(),
                  "INSERT INTO labels (account_id, name, color) VALUES (?1, ?2, ?3)\n"
                  "ON CONFLICT(account_id, name) DO UPDATE SET color = excluded.color");
    for (const auto& l : *r.labels) {
      label.reset();
      OV_DB_TRY(label.bind_all(r.account_id, l.name, l.color));
      OV_DB_TRY(label.run());
    }
  }
  OV_DB_TRY(tx->commit());
  return {};
}

namespace {
// The folder's own condition of the window query. Virtual folders select by
// flag or time; a real folder never counts scheduled or still-snoozed mail.
std::string_view window_condition(std::string_view folder) {
  if (folder == "starred") return "starred = 1 AND folder != 'trash'";
  if (folder == "snoozed") return "folder = 'inbox' AND snoozed_until > ?4";
  if (folder == "scheduled") return "folder = 'drafts' AND scheduled_at IS NOT NULL";
  return "folder = ?3 AND scheduled_at IS NULL AND (snoozed_until IS NULL OR snoozed_until <= ?4)";
}
}  // namespace

std::expected<std::vector<std::string>, CoreError> missing_candidates(
    Store& store, std::string_view account_id, std::string_view folder, std::int64_t window_start,
    const std::vector<std::string>& listed, std::int64_t now) {
  const std::string sql =
      std::string("SELECT id FROM messages WHERE account_id = ?1 AND received_at >= ?2 AND ") +
      std::string(window_condition(folder)) + "\nAND ?3 IS NOT NULL AND ?4 IS NOT NULL";
  std::vector<std::string> local;
  std::set<std::string> pending;
  {
    DbGuard db(store);
    OV_DB_PREPARE(window, db.db(), sql);
    OV_DB_TRY(window.bind_all(account_id, window_start, folder, now));
    for (;;) {
      OV_DB_STEP(row, window);
      if (!row) break;
      local.push_back(window.column_text(0));
    }
    OV_DB_PREPARE(ops, db.db(), "SELECT message_id FROM pending_ops WHERE message_id IS NOT NULL");
    for (;;) {
      OV_DB_STEP(row, ops);
      if (!row) break;
      pending.insert(ops.column_text(0));
    }
  }
  return retain_ids_not_in(std::move(local), std::set<std::string>(listed.begin(), listed.end()), pending);
}

std::expected<void, CoreError> touch_last_sync(Store& store, std::string_view account_id, std::int64_t now) {
  DbGuard db(store);
  OV_DB_TRY(db->run("UPDATE accounts SET last_sync_at = ?2 WHERE id = ?1", account_id, now));
  return {};
}

}  // namespace mail_core::sync_detail
