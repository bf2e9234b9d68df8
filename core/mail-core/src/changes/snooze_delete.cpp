// Snoozing, deleting for good and emptying Trash, locally first. Snoozing is
// all or nothing in one transaction; the deletions queue their operation
// first and then remove the message (which takes the lock itself), so a
// message never leaves the device without the operation that tells the
// service, and a refused deletion can be put back from its snapshot.
#include "changes/change_support.hpp"
#include "mail_base/try.hpp"
#include "mail_core/changes.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_records/ids.hpp"
#include "store/sql_steps.hpp"

using mail_records::core_error_text;
using mail_records::CoreError;
using mail_records::data_error;
using mail_records::new_idempotency_key;

namespace codes = mail_records::codes;

namespace mail_core {

namespace {

constexpr std::string_view kSqlSnoozeState =
    "SELECT account_id, folder, snoozed_until FROM messages WHERE id = ?1";
// Serves both directions. A time snoozes the message; NULL ends the snooze and records now as the
// moment it resurfaced. Either way the message ends up in the inbox, even if it was archived.
constexpr std::string_view kSqlSetSnooze =
    "UPDATE messages SET snoozed_until = ?2, folder = 'inbox',\n"
    "                       resurfaced_at = CASE WHEN ?2 IS NULL THEN ?3 ELSE resurfaced_at END\n"
    "                     WHERE id = ?1";
constexpr std::string_view kSqlDropUnsentSnooze =
    "DELETE FROM pending_ops WHERE message_id = ?1 AND kind = 'snooze' AND attempts = 0";
// The creation time is used for next_at as well, so a snooze is due at once, unlike the flag
// changes, which wait a little.
constexpr std::string_view kSqlQueueSnooze =
    "INSERT INTO pending_ops (account_id, message_id, kind, payload, idem_key, created_at, next_at)\n"
    "                     VALUES (?1, ?2, 'snooze', ?3, ?4, ?5, ?5)";
constexpr std::string_view kSqlPlace = "SELECT account_id, folder FROM messages WHERE id = ?1";
// The payload of a deletion carries this row, and it is all that is left of the message once it
// has been removed. A column missing from this list is not in the snapshot.
constexpr std::string_view kSqlSnapshot =
    "SELECT json_object('id', id, 'account_id', account_id, 'folder', folder, 'thread_id', thread_id,\n"
    "               'from_addr', from_addr, 'from_name', from_name, 'to_addr', to_addr, 'subject', subject, "
    "'snippet', snippet,\n"
    "               'label', label, 'avatar_color', avatar_color, 'unread', unread, 'starred', starred, "
    "'received_at', received_at,\n"
    "               'status', status) FROM messages WHERE id = ?1";
// The message_id column stays NULL because the message row is about to be removed; the id travels
// in the payload instead.
constexpr std::string_view kSqlQueueDelete =
    "INSERT INTO pending_ops (account_id, message_id, kind, payload, idem_key, created_at) VALUES (?1, NULL, "
    "'delete', ?2, ?3, ?4)";
constexpr std::string_view kSqlThreadPlace =
    "SELECT account_id, thread_id, folder FROM messages WHERE id = ?1";
constexpr std::string_view kSqlQueueConvDelete =
    "INSERT INTO pending_ops (account_id, message_id, kind, payload, idem_key, created_at) VALUES (?1, NULL, "
    "'conv', ?2, ?3, ?4)";
constexpr std::string_view kSqlTrashIds =
    "SELECT id FROM messages WHERE account_id = ?1 AND folder = 'trash'";
constexpr std::string_view kSqlQueueEmptyTrash =
    "INSERT INTO pending_ops (account_id, message_id, kind, payload, idem_key, created_at) VALUES (?1, NULL, "
    "'empty_trash', '{}', ?2, ?3)";

// Rolls back the call's transaction (by leaving it uncommitted) with a refusal.
[[nodiscard]] std::expected<void, CoreError> refuse(std::string_view code, std::string_view message) {
  return std::unexpected(core_error_text(code, message));
}

}  // namespace

std::expected<void, CoreError> snooze_messages(Engine& engine, const std::vector<std::string>& ids,
                                               std::optional<std::int64_t> until) {
  const std::int64_t now = engine.clock.wall_ms();
  // A time equal to now is refused too. The check runs before the store is touched.
  if (until && *until <= now) return refuse(codes::kSnoozeUntilInvalid, "Pick a snooze time in the future.");
  AccountNotes touched;
  {
    DbGuard guard(engine.store());
    Database& db = guard.db();
    auto tx = db.begin();
    if (!tx) return std::unexpected(db_storage_error(tx.error()));
    for (const auto& id : ids) {
      std::string account, folder;
      std::optional<std::int64_t> prev_until;
      {
        OV_DB_PREPARE(row, db, kSqlSnoozeState);
        OV_DB_TRY(row.bind(1, id));
        OV_DB_STEP(found, row);
        // Leaving here drops the uncommitted transaction, which also undoes the ids handled
        // earlier in this loop.
        if (!found) return refuse(codes::kNotFound, kNotOnThisDevice);
        account = row.column_text(0);
        folder = row.column_text(1);
        prev_until = row.column_optional_int64(2);
      }
      // The folder matters only when snoozing; a snooze can be ended from any folder.
      if (until && folder != "inbox" && folder != "archive")
        return refuse(codes::kSnoozeUnavailable,
                      "Only received mail in the Inbox or Archive can be snoozed.");
      // Ending a snooze that is not there changes nothing, so no operation is queued and the
      // account is not noted.
      if (!until && !prev_until) continue;
      OV_DB_TRY(db.run(kSqlSetSnooze, id, until, now));
      // Only the last choice is sent: snoozing to nine and then to ten before anything went out
      // leaves a single operation, for ten. One that was already attempted stays in the queue
      // beside the new one.
      OV_DB_TRY(db.run(kSqlDropUnsentSnooze, id));
      // The previous folder and time were read before the update above, which has overwritten both
      // in the row.
      nlohmann::json payload = {
          {"prevFolder", folder},
          {"prevUntil", prev_until ? nlohmann::json(*prev_until) : nlohmann::json(nullptr)},
          {"until", until ? nlohmann::json(*until) : nlohmann::json(nullptr)}};
      OV_DB_TRY(db.run(kSqlQueueSnooze, account, id, payload.dump(), new_idempotency_key(), now));
      touched.note(account);
    }
    OV_DB_TRY(tx->commit());
  }
  announce_changes(engine, touched);
  return {};
}

// Works in three steps that each take the lock anew: check the folder, queue the operation with
// its snapshot, then remove the message. The event goes out only when all of them succeed.
std::expected<void, CoreError> delete_forever(Engine& engine, std::string_view message_id) {
  std::string account;
  {
    DbGuard guard(engine.store());
    Database& db = guard.db();
    OV_DB_PREPARE(place, db, kSqlPlace);
    OV_DB_TRY(place.bind(1, message_id));
    OV_DB_STEP(found, place);
    if (!found) return refuse(codes::kNotFound, kNotOnThisDevice);
    account = place.column_text(0);
    const std::string folder = place.column_text(1);
    // Drafts are accepted as well as trash, although the refusal names only Trash.
    if (folder != "trash" && folder != "drafts")
      return refuse(codes::kNotInTrash, "Only messages in Trash can be deleted forever.");
  }
  {
    DbGuard guard(engine.store());
    Database& db = guard.db();
    OV_DB_PREPARE(snap, db, kSqlSnapshot);
    OV_DB_TRY(snap.bind(1, message_id));
    OV_DB_STEP(found, snap);
    // The lock was released after the first check, so the message may have gone in the meantime.
    if (!found) return refuse(codes::kNotFound, kNotOnThisDevice);
    // Parsing is asked not to throw; a bad text gives a discarded value, which the next test turns
    // into an error before anything is queued.
    auto row = nlohmann::json::parse(snap.column_text(0), nullptr, false);
    if (row.is_discarded() || !row.is_object())
      return std::unexpected(data_error("the row snapshot is not an object"));
    nlohmann::json payload = {{"id", std::string(message_id)}, {"row", std::move(row)}};
    OV_DB_TRY(
        db.run(kSqlQueueDelete, account, payload.dump(), new_idempotency_key(), engine.clock.wall_ms()));
  }
  if (auto gone = delete_local_message(engine.store(), message_id); !gone) return gone;
  AccountNotes touched;
  touched.note(account);
  announce_changes(engine, touched);
  return {};
}

std::expected<std::size_t, CoreError> delete_conversation_forever(Engine& engine,
                                                                  std::string_view message_id) {
  // Without a target the expansion returns the whole thread within the message's folder and makes
  // no groups.
  OV_TRY(expanded, expand_conversations(engine, {std::string(message_id)}, std::nullopt));
  {
    DbGuard guard(engine.store());
    Database& db = guard.db();
    OV_DB_PREPARE(place, db, kSqlThreadPlace);
    OV_DB_TRY(place.bind(1, message_id));
    OV_DB_STEP(found, place);
    // A conversation operation is queued only for a thread in trash. A message without a thread,
    // or one in drafts, relies on the single deletions below. This has to come before them, as it
    // reads the row of the starting message.
    if (found && !place.column_is_null(1) && place.column_text(2) == "trash") {
      nlohmann::json payload = {{"action", "delete"},
                                {"from", place.column_text(2)},
                                {"seed", std::string(message_id)},
                                {"thread", place.column_text(1)}};
      OV_DB_TRY(db.run(kSqlQueueConvDelete, place.column_text(0), payload.dump(), new_idempotency_key(),
                       engine.clock.wall_ms()));
    }
  }
  // Each message also gets its own operation and event. The loop stops at the first failure, and
  // the messages before it stay deleted.
  for (const auto& id : expanded->ids) OV_CHECK(delete_forever(engine, id));
  return expanded->ids.size();
}

// The ids are collected first because the deletions take the lock one at a time. With nothing in
// trash the operation is still queued and the result is 0.
std::expected<std::size_t, CoreError> queue_empty_trash(Engine& engine, std::string_view account_id) {
  std::vector<std::string> ids;
  {
    DbGuard guard(engine.store());
    Database& db = guard.db();
    OV_DB_PREPARE(rows, db, kSqlTrashIds);
    OV_DB_TRY(rows.bind(1, account_id));
    for (;;) {
      OV_DB_STEP(more, rows);
      if (!more) break;
      ids.push_back(rows.column_text(0));
    }
  }
  {
    DbGuard guard(engine.store());
    // One operation stands for the whole folder of the account, and it is stored before any
    // message is removed.
    OV_DB_TRY(guard->run(kSqlQueueEmptyTrash, account_id, new_idempotency_key(), engine.clock.wall_ms()));
  }
  // The messages are removed directly instead of through delete_forever, which would queue a
  // further operation for each of them.
  for (const auto& id : ids) OV_CHECK(delete_local_message(engine.store(), id));
  AccountNotes touched;
  touched.note(std::string(account_id));
  announce_changes(engine, touched);
  return ids.size();
}

}  // namespace mail_core
