/*
 * Reads and edits single stored messages, puts back rows and fields, and deletes draft rows, with
 * one SQL statement behind each function. A storage failure ends a function early with a
 * CoreError. An update or delete that matches no row still succeeds, so the result does not tell
 * whether anything changed. Edits of account, folder or unread also fire the tally triggers of
 * list_schema.cpp, which keep the folder counts in step within the same statement.
 */
#include "store/message_rows.hpp"

#include "store/db_errors.hpp"
#include "store/sql_steps.hpp"

using mail_records::CoreError;
using mail_records::MessageRow;

namespace mail_core {

std::expected<std::optional<std::optional<std::string>>, CoreError> stored_message_account(
    DbGuard& db, std::string_view message_id) {
  OV_DB_PREPARE(message, db.db(), "SELECT account_id FROM messages WHERE id = ?1");
  OV_DB_TRY(message.bind(1, message_id));
  OV_DB_STEP(known, message);
  if (!known) return std::nullopt;
  // The inner optional is built explicitly so that the outer one holds a value: a NULL account
  // must stay distinct from the nullopt returned above for an unknown message.
  if (message.column_is_null(0))
    return std::optional<std::optional<std::string>>(std::optional<std::string>());
  return std::optional<std::optional<std::string>>(message.column_text(0));
}

std::expected<bool, CoreError> account_has_message(Store& store, std::string_view account_id,
                                                   std::string_view message_id) {
  DbGuard db(store);
  OV_DB_PREPARE(stmt, db.db(), "SELECT 1 FROM messages WHERE id = ?1 AND account_id = ?2");
  OV_DB_TRY(stmt.bind_all(message_id, account_id));
  OV_DB_STEP(row, stmt);
  // Whether the step found a row is the whole answer; a message stored with a NULL account matches
  // no account_id.
  return row;
}

std::expected<void, CoreError> move_messages_to_account(Store& store, std::string_view account_id,
                                                        const std::vector<MessageRow>& rows) {
  DbGuard db(store);
  auto tx = db->begin();
  if (!tx) return std::unexpected(db_storage_error(tx.error()));
  // The account test skips rows already in place, so they cost no write; comparing NULL with != is
  // not true in SQL, so a message without an account is left alone too.
  OV_DB_PREPARE(move, db.db(), "UPDATE messages SET account_id = ?1 WHERE id = ?2 AND account_id != ?1");
  for (const auto& row : rows) {
    // A statement that has run must be reset before SQLite accepts new bindings.
    move.reset();
    OV_DB_TRY(move.bind_all(account_id, row.id));
    OV_DB_TRY(move.run());
  }
  // An early return above leaves without this commit, and the transaction rolls back, so either
  // all the rows move or none.
  OV_DB_TRY(tx->commit());
  return {};
}

std::expected<void, CoreError> restore_message_flags(Store& store, std::string_view message_id,
                                                     std::optional<bool> unread, std::optional<bool> starred,
                                                     const std::optional<std::string>& folder) {
  DbGuard guard(store);
  // A none binds NULL and coalesce falls back to the column: unread none, starred true, folder
  // none changes starred alone.
  OV_DB_TRY(
      guard->run("UPDATE messages SET unread = coalesce(?2, unread), starred = coalesce(?3, starred), "
                 "folder = coalesce(?4, folder) WHERE id = ?1",
                 message_id, unread, starred, folder));
  return {};
}

std::expected<void, CoreError> restore_message_snooze(Store& store, std::string_view message_id,
                                                      std::optional<std::int64_t> snoozed_until,
                                                      const std::optional<std::string>& folder) {
  DbGuard guard(store);
  // Unlike the folder, the snooze time has no coalesce: none clears it.
  OV_DB_TRY(guard->run("UPDATE messages SET snoozed_until = ?2, folder = coalesce(?3, folder) WHERE id = ?1",
                       message_id, snoozed_until, folder));
  return {};
}

std::expected<void, CoreError> restore_message_row(Store& store, const DeletedMessageRow& row) {
  DbGuard guard(store);
  // An ignored insert fires no trigger, so restoring a row twice counts it once in the tally.
  // Columns not listed, such as cc and snoozed_until, take their defaults.
  OV_DB_TRY(guard->run(
      "INSERT OR IGNORE INTO messages (id, account_id, folder, thread_id, from_addr, from_name, to_addr, "
      "subject, snippet, label, avatar_color, unread, starred, received_at, status) VALUES "
      "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15)",
      row.id, row.account_id, row.folder, row.thread_id, row.from_addr, row.from_name, row.to_addr,
      row.subject, row.snippet, row.label, row.avatar_color, row.unread, row.starred, row.received_at,
      row.status));
  return {};
}

std::expected<void, CoreError> set_message_has_attachments(DbGuard& db, std::string_view message_id,
                                                           bool has_attachments) {
  OV_DB_TRY(db->run("UPDATE messages SET has_attach = ?2 WHERE id = ?1", message_id, has_attachments));
  return {};
}

std::expected<void, CoreError> set_message_detail_facts(DbGuard& db, std::string_view message_id,
                                                        bool has_attachments,
                                                        const std::optional<std::string>& auth_summary,
                                                        const std::optional<std::string>& auth_fail_chip) {
  // None for the summary or the chip writes NULL over the stored value.
  OV_DB_TRY(
      db->run("UPDATE messages SET has_attach = ?2, auth_summary = ?3, auth_fail_chip = ?4 WHERE id = ?1",
              message_id, has_attachments, auth_summary, auth_fail_chip));
  return {};
}

std::expected<void, CoreError> allow_images_from_message_sender(DbGuard& db, std::string_view message_id) {
  OV_DB_TRY(
      db->run("INSERT OR IGNORE INTO allowed_senders (sender) SELECT lower(from_addr) FROM messages "
              "WHERE id = ?1",
              message_id));
  return {};
}

std::expected<void, CoreError> delete_draft_row(DbGuard& db, std::string_view draft_id) {
  // Opens no transaction, so a caller can run it inside its own.
  OV_DB_TRY(db->run("DELETE FROM drafts WHERE id = ?1", draft_id));
  return {};
}

}  // namespace mail_core
