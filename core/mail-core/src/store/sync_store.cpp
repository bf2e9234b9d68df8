/*
 * Keeps the database side of mail sync: it records what a folder listing returned, finds local
 * messages a listing did not name, and tracks a per-folder check that walks an account's mail page
 * by page. For that check, begin_reconcile writes one progress row per folder, load_reconcile
 * reads them back, reconcile_candidates and holds_older query the mail around a page, and
 * move_reconcile advances or removes the row. Every function that is given the store takes its own
 * DbGuard, so a caller must not already hold one on the same thread. Errors come back as
 * CoreError, except in reconcile_pending.
 */
#include "store/sync_store.hpp"

#include <algorithm>
#include <random>
#include <set>

#include "mail_core/store/messages.hpp"
#include "store/db_errors.hpp"
#include "store/sql_steps.hpp"

using mail_records::CoreError;

namespace mail_core::sync_detail {

// An unknown account gives no row and reads as false, just like an account whose flag is still 0.
std::expected<bool, CoreError> inbox_seeded(Store& store, std::string_view account_id) {
  DbGuard db(store);
  OV_DB_PREPARE(stmt, db.db(), "SELECT inbox_seeded FROM accounts WHERE id = ?1");
  OV_DB_TRY(stmt.bind_all(account_id));
  OV_DB_STEP(row, stmt);
  return row && stmt.column_int64(0) != 0;
}

// Writes the folder's sync state, the account's sync time, the seeded flag and the labels in one
// transaction, so the flag is never committed without the listing it belongs to.
std::expected<void, CoreError> record_folder_listing(Store& store, const FolderRecord& r) {
  DbGuard db(store);
  auto tx = db->begin();
  if (!tx) return std::unexpected(db_storage_error(tx.error()));
  // An ordinary refresh must not move the paging position back to the top. With "c3" stored, a
  // listing that is not deep and brings "c1" leaves "c3" and its has_more alone, while a deep one
  // bringing "c4" replaces both. Both CASEs see the cursor as it was before the update, so the two
  // columns change together or not at all.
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
    // One statement serves all labels. A known name only gets its new color, and labels absent
    // from the list stay in the table.
    OV_DB_PREPARE(label, db.db(),
                  "INSERT INTO labels (account_id, name, color) VALUES (?1, ?2, ?3)\n"
                  "ON CONFLICT(account_id, name) DO UPDATE SET color = excluded.color");
    for (const auto& l : *r.labels) {
      // SQLite refuses new bindings on a statement that has been stepped and not reset.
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
  // Snoozed mail returns to its folder at the exact moment it falls due: with snoozed_until 1000
  // and now 1000 it counts here and no longer as snoozed.
  return "folder = ?3 AND scheduled_at IS NULL AND (snoozed_until IS NULL OR snoozed_until <= ?4)";
}
}  // namespace

// Collects the local ids received at or after window_start, with no upper bound, then filters them
// against the listed ids and those with a pending operation.
std::expected<std::vector<std::string>, CoreError> missing_candidates(
    Store& store, std::string_view account_id, std::string_view folder, std::int64_t window_start,
    const std::vector<std::string>& listed, std::int64_t now) {
  // Four values are bound whichever condition is chosen, and SQLite rejects a binding above the
  // highest parameter in the text. The starred condition uses neither ?3 nor ?4, so the closing
  // tests, true for any bound value, keep both present.
  const std::string sql =
      std::string("SELECT id FROM messages WHERE account_id = ?1 AND received_at >= ?2 AND ") +
      std::string(window_condition(folder)) + "\nAND ?3 IS NOT NULL AND ?4 IS NOT NULL";
  std::vector<std::string> local;
  std::set<std::string> pending;
  {
    // Both reads share one guard, so no other writer can change messages or pending operations
    // between them.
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

namespace {

// The mail one check covers: a real folder never counts still-snoozed mail
// or the scheduled sends waiting in Drafts, which are checked as folders of
// their own, so every local message belongs to exactly one check. Each form
// reads an index of its own (the list's, the snoozed rows', the Drafts range),
// never the whole mailbox. ?3 is the folder, ?4 now.
std::string_view reconcile_condition(std::string_view folder) {
  // A scheduled draft that is also snoozed is left out here and falls under "scheduled" alone.
  if (folder == "snoozed")
    return "snoozed_until > ?4 AND NOT (folder = 'drafts' AND scheduled_at IS NOT NULL) AND ?3 IS NOT NULL";
  if (folder == "scheduled")
    return "folder = 'drafts' AND scheduled_at IS NOT NULL AND ?3 IS NOT NULL AND ?4 IS NOT NULL";
  return "folder = ?3 AND NOT (folder = 'drafts' AND scheduled_at IS NOT NULL)"
         " AND (snoozed_until IS NULL OR snoozed_until <= ?4)";
}

std::int64_t new_run_number() {
  // Joins two 32-bit draws and drops two bits, which leaves 0 to 2^62 - 1, so the signed result is
  // never negative.
  std::random_device random;
  return static_cast<std::int64_t>(((std::uint64_t{random()} << 32) | random()) >> 2);
}

}  // namespace

// Replaces any check under way with a fresh one. An account without messages gets no rows, so
// nothing is pending for it afterwards.
std::expected<void, CoreError> begin_reconcile(Store& store, std::string_view account_id, std::int64_t now) {
  DbGuard db(store);
  auto tx = db->begin();
  if (!tx) return std::unexpected(db_storage_error(tx.error()));
  // The account's folders, one index step each rather than a walk over every
  // message; a folder whose mail is all snoozed or scheduled costs its check
  // one page.
  std::vector<std::string> folders;
  {
    // Each step asks for the smallest folder name above the last. With mail in "archive" and
    // "inbox" it yields those two, then a null that ends the recursion and is filtered out.
    OV_DB_PREPARE(real, db.db(),
                  "WITH RECURSIVE f(name) AS (\n"
                  "  SELECT (SELECT min(folder) FROM messages WHERE account_id = ?1)\n"
                  "  UNION ALL\n"
                  "  SELECT (SELECT min(folder) FROM messages WHERE account_id = ?1 AND folder > f.name)\n"
                  "  FROM f WHERE f.name IS NOT NULL)\n"
                  "SELECT name FROM f WHERE name IS NOT NULL");
    OV_DB_TRY(real.bind_all(account_id));
    for (;;) {
      OV_DB_STEP(row, real);
      if (!row) break;
      folders.push_back(real.column_text(0));
    }
  }
  for (std::string_view folder : {"snoozed", "scheduled"}) {
    // The shared condition fixes the folder at ?3 and the time at ?4, so ?2 is just a placeholder
    // bound to zero.
    const std::string sql = "SELECT 1 FROM messages WHERE account_id = ?1 AND " +
                            std::string(reconcile_condition(folder)) + " AND ?2 IS NOT NULL LIMIT 1";
    OV_DB_PREPARE(any, db.db(), sql);
    OV_DB_TRY(any.bind_all(account_id, std::int64_t{0}, folder, now));
    OV_DB_STEP(held, any);
    // A stored folder may already carry this name, and it must not get a second row.
    if (held && std::ranges::find(folders, folder) == folders.end()) folders.emplace_back(folder);
  }
  OV_DB_TRY(db->run("DELETE FROM reconcile_state WHERE account_id = ?1", account_id));
  // All rows of this check share one number, so a move still holding a row of the previous check
  // matches nothing.
  const std::int64_t run = new_run_number();
  for (const auto& folder : folders)
    OV_DB_TRY(db->run("INSERT INTO reconcile_state (account_id, folder, run) VALUES (?1, ?2, ?3)", account_id,
                      folder, run));
  OV_DB_TRY(tx->commit());
  return {};
}

std::expected<std::vector<ReconcileRow>, CoreError> load_reconcile(Store& store,
                                                                   std::string_view account_id) {
  std::vector<ReconcileRow> rows;
  DbGuard db(store);
  // The comparison is 0 for the inbox and 1 otherwise, so the inbox comes first and the rest
  // follow by name.
  OV_DB_PREPARE(stmt, db.db(),
                "SELECT folder, run, step, cursor, below_ms, below_id FROM reconcile_state"
                " WHERE account_id = ?1 ORDER BY folder != 'inbox', folder");
  OV_DB_TRY(stmt.bind_all(account_id));
  for (;;) {
    OV_DB_STEP(row, stmt);
    if (!row) break;
    rows.push_back({stmt.column_text(0), stmt.column_int64(1), stmt.column_int64(2),
                    stmt.column_optional_text(3), stmt.column_optional_int64(4), stmt.column_text(5)});
  }
  return rows;
}

// A failed prepare, bind or step also answers false, so callers cannot tell an error from no
// pending check.
bool reconcile_pending(Store& store, std::string_view account_id) {
  DbGuard db(store);
  auto stmt = db->prepare_cached("SELECT 1 FROM reconcile_state WHERE account_id = ?1 LIMIT 1");
  if (!stmt || !(*stmt)->bind_all(account_id)) return false;
  auto row = (*stmt)->step();
  return row && *row;
}

// Changes the row only if its run and step still equal those in from. If step 3 is stored, the
// first move from 3 makes it 4, and a second move from 3 returns false. Of to, only the cursor and
// the below pair are used; no to at all means the folder is finished and its row is deleted.
std::expected<bool, CoreError> move_reconcile(Store& store, std::string_view account_id,
                                              const ReconcileRow& from,
                                              const std::optional<ReconcileRow>& to) {
  DbGuard db(store);
  if (!to) {
    OV_DB_TRY(db->run(
        "DELETE FROM reconcile_state WHERE account_id = ?1 AND folder = ?2 AND run = ?3 AND step = ?4",
        account_id, from.folder, from.run, from.step));
  } else {
    OV_DB_TRY(
        db->run("UPDATE reconcile_state SET step = step + 1, cursor = ?5, below_ms = ?6, below_id = ?7"
                " WHERE account_id = ?1 AND folder = ?2 AND run = ?3 AND step = ?4",
                account_id, from.folder, from.run, from.step, to->cursor, to->below_ms, to->below_id));
  }
  // The count belongs to the connection's latest write, so it is read before the guard is
  // released.
  return db->changes() > 0;
}

std::expected<std::vector<HeldMessage>, CoreError> reconcile_candidates(
    Store& store, std::string_view account_id, const ReconcileRow& row, std::int64_t lower_ms,
    const std::vector<std::string>& listed, std::int64_t now) {
  // Starts below the last position, using the id to split equal times. With below_ms 1000 and
  // below_id "m5", a message at 1000 with id "m4" is taken, but "m5" itself is not. A null
  // below_ms starts from the newest.
  const std::string sql = "SELECT id, received_at FROM messages WHERE account_id = ?1 AND " +
                          std::string(reconcile_condition(row.folder)) +
                          " AND received_at >= ?2\n"
                          "AND (?5 IS NULL OR received_at < ?5 OR (received_at = ?5 AND id < ?6))\n"
                          "ORDER BY received_at DESC, id DESC";
  std::vector<HeldMessage> held;
  std::set<std::string> pending;
  {
    DbGuard db(store);
    OV_DB_PREPARE(window, db.db(), sql);
    OV_DB_TRY(window.bind_all(account_id, lower_ms, row.folder, now, row.below_ms, row.below_id));
    for (;;) {
      OV_DB_STEP(found, window);
      if (!found) break;
      held.push_back({window.column_text(0), window.column_int64(1)});
    }
    if (held.empty()) return held;
    OV_DB_PREPARE(ops, db.db(), "SELECT message_id FROM pending_ops WHERE message_id IS NOT NULL");
    for (;;) {
      OV_DB_STEP(found, ops);
      if (!found) break;
      pending.insert(ops.column_text(0));
    }
  }
  const std::set<std::string> on_page(listed.begin(), listed.end());
  std::erase_if(held, [&](const HeldMessage& m) { return on_page.contains(m.id) || pending.contains(m.id); });
  return held;
}

std::expected<bool, CoreError> holds_older(Store& store, std::string_view account_id, std::string_view folder,
                                           std::int64_t lower_ms, std::int64_t now) {
  // Strictly below lower_ms, where reconcile_candidates includes it, so a message exactly on the
  // bound belongs to the page and not to the older mail.
  const std::string sql = "SELECT 1 FROM messages WHERE account_id = ?1 AND " +
                          std::string(reconcile_condition(folder)) + " AND received_at < ?2 LIMIT 1";
  DbGuard db(store);
  OV_DB_PREPARE(stmt, db.db(), sql);
  OV_DB_TRY(stmt.bind_all(account_id, lower_ms, folder, now));
  OV_DB_STEP(found, stmt);
  return found;
}

std::expected<bool, CoreError> message_has_pending_op(Store& store, std::string_view message_id) {
  DbGuard db(store);
  OV_DB_PREPARE(stmt, db.db(), "SELECT 1 FROM pending_ops WHERE message_id = ?1 LIMIT 1");
  OV_DB_TRY(stmt.bind_all(message_id));
  OV_DB_STEP(found, stmt);
  return found;
}

std::expected<void, CoreError> touch_last_sync(Store& store, std::string_view account_id, std::int64_t now) {
  DbGuard db(store);
  OV_DB_TRY(db->run("UPDATE accounts SET last_sync_at = ?2 WHERE id = ?1", account_id, now));
  return {};
}

}  // namespace mail_core::sync_detail
