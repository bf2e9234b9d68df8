// Read, star and move, for single messages and whole conversations: the store
// changes at once in one transaction, and what the service still has to learn
// is folded into the message's unsent 'flags' operation (or a 'conv' one), so
// quick changes send only their net effect and a change that undoes an unsent
// one sends nothing.
#include <algorithm>

#include "changes/change_support.hpp"
#include "mail_base/try.hpp"
#include "mail_core/changes.hpp"
#include "mail_records/ids.hpp"
#include "store/sql_steps.hpp"

using mail_records::core_error_text;
using mail_records::CoreError;
using mail_records::new_idempotency_key;
namespace codes = mail_records::codes;

namespace mail_core {

namespace {

// Added to the time of the first change to give next_at: a change at 10,000 ms is due at 11,500.
// Later changes folded into the same operation rewrite only its payload, so they do not push the
// sending back.
constexpr std::int64_t kFlagsDelayMs = 1'500;
constexpr std::int64_t kConversationMoveDelayMs = 6'000;

constexpr std::string_view kSqlMessagePlace =
    "SELECT account_id, thread_id, folder FROM messages WHERE id = ?1";
// Finds an unsent conversation move that is the opposite of the one asked for. With inbox to trash
// queued, a move from trash back to inbox looks for "from" inbox and "action" trash. Operations
// already attempted do not match, since the service may have acted on them.
constexpr std::string_view kSqlFindReverseConv =
    "SELECT 1 FROM pending_ops WHERE kind = 'conv' AND attempts = 0 AND account_id = ?1\n"
    "                           AND json_extract(payload, '$.thread') = ?2\n"
    "                           AND json_extract(payload, '$.from') = ?3 AND json_extract(payload, "
    "'$.action') = ?4";
constexpr std::string_view kSqlThreadBase =
    "SELECT id FROM messages WHERE account_id = ?1 AND thread_id = ?2 AND folder = ?3 ";
// Keeps only the messages whose unsent operation remembers the target as their earlier folder,
// which are those that came from there and have not been reported yet.
constexpr std::string_view kSqlOnlyBroughtHere =
    "AND EXISTS (SELECT 1 FROM pending_ops p WHERE p.message_id = messages.id AND p.kind = 'flags'\n"
    "                   AND p.attempts = 0 AND json_extract(p.payload, '$.prev_folder') = ?4)";
// Stands in for the condition above when no reverse move is queued. It is true for any bound text
// and exists so that both forms of the query take the same four parameters.
constexpr std::string_view kSqlAlways = "AND ?4 IS NOT NULL";
constexpr std::string_view kSqlNewestFirst = "\n                 ORDER BY received_at DESC";

constexpr std::string_view kSqlCancelReverseGroup =
    "DELETE FROM pending_ops WHERE kind = 'conv' AND attempts = 0 AND account_id = ?1\n"
    "                       AND json_extract(payload, '$.thread') = ?2\n"
    "                       AND json_extract(payload, '$.from') = ?3 AND json_extract(payload, '$.action') = "
    "?4";
constexpr std::string_view kSqlQueueConv =
    "INSERT INTO pending_ops (account_id, message_id, kind, payload, idem_key, created_at, next_at)\n"
    "                     VALUES (?1, NULL, 'conv', ?2, ?3, ?4, ?5)";
constexpr std::string_view kSqlFlagState =
    "SELECT account_id, unread, starred, folder FROM messages WHERE id = ?1";
// The conversation is found through the message itself. A message without a thread has NULL there,
// which equals nothing in SQL, so no operation is deleted for it.
constexpr std::string_view kSqlCancelReverseSingle =
    "DELETE FROM pending_ops WHERE kind = 'conv' AND attempts = 0 AND account_id = ?1\n"
    "                           AND json_extract(payload, '$.from') = ?2 AND json_extract(payload, "
    "'$.action') = ?3\n"
    "                           AND json_extract(payload, '$.thread') = (SELECT thread_id FROM messages "
    "WHERE id = ?4)";
constexpr std::string_view kSqlUnsentFlags =
    "SELECT id, payload FROM pending_ops WHERE message_id = ?1 AND kind = 'flags' AND attempts = 0";
constexpr std::string_view kSqlSetUnread = "UPDATE messages SET unread = ?2 WHERE id = ?1";
constexpr std::string_view kSqlSetStarred = "UPDATE messages SET starred = ?2 WHERE id = ?1";
constexpr std::string_view kSqlSetFolder =
    "UPDATE messages SET folder = ?2, unread = CASE WHEN ?3 THEN 1 ELSE unread END WHERE id = ?1";
constexpr std::string_view kSqlDropOp = "DELETE FROM pending_ops WHERE id = ?1";
constexpr std::string_view kSqlRewriteOp = "UPDATE pending_ops SET payload = ?2 WHERE id = ?1";
constexpr std::string_view kSqlQueueFlags =
    "INSERT INTO pending_ops (account_id, message_id, kind, payload, idem_key, created_at, next_at)\n"
    "                             VALUES (?1, ?2, 'flags', ?3, ?4, ?5, ?6)";

// Moves to other folders, such as spam, form no conversation group: set_flags then queues only the
// operations of the single messages.
bool is_conversation_target(const std::string& folder) {
  return folder == "trash" || folder == "archive" || folder == "inbox";
}

void append_unique(std::vector<std::string>& ids, const std::string& id) {
  if (std::ranges::find(ids, id) == ids.end()) ids.push_back(id);
}

// Folds one change into one message's row and its unsent 'flags' operation
// (caller holds the lock inside the call's transaction). None when the id
// names no stored message, else the message's account.
[[nodiscard]] std::expected<std::optional<std::string>, CoreError> apply_flag_change(Database& db,
                                                                                     const std::string& id,
                                                                                     const FlagChange& change,
                                                                                     std::int64_t now) {
  std::string account;
  // Read before any update below, because these values become the "previous" side of a new
  // operation.
  FlagOp current;
  {
    OV_DB_PREPARE(row, db, kSqlFlagState);
    OV_DB_TRY(row.bind(1, id));
    OV_DB_STEP(found, row);
    if (!found) return std::nullopt;
    account = row.column_text(0);
    current.prev_unread = row.column_int64(1) != 0;
    current.prev_starred = row.column_int64(2) != 0;
    current.prev_folder = row.column_text(3);
  }
  const std::string folder_now = *current.prev_folder;

  // Moving one message back takes the unsent conversation move out of the queue, since sending it
  // would move this message again. The operations of the other messages in the conversation are
  // left in place and still report their moves.
  if (change.folder && !change.conversation) {
    OV_DB_PREPARE(cancel, db, kSqlCancelReverseSingle);
    OV_DB_TRY(cancel.bind_all(account, *change.folder, folder_now, id));
    OV_DB_TRY(cancel.run());
  }

  std::optional<std::int64_t> op_id;
  FlagOp op = current;  // a new operation remembers the values of now
  {
    OV_DB_PREPARE(find, db, kSqlUnsentFlags);
    OV_DB_TRY(find.bind(1, id));
    OV_DB_STEP(found, find);
    // The previous values now come from the stored payload, not from the row, so further changes
    // are compared with the state before the first unsent one. An operation already attempted is
    // not found here, and the change then gets an operation of its own.
    if (found) {
      op_id = find.column_int64(0);
      // An unreadable payload counts as one with nothing in it.
      op = read_flag_op(find.column_text(1)).value_or(FlagOp{});
    }
  }

  if (change.unread) {
    OV_DB_TRY(db.run(kSqlSetUnread, id, *change.unread));
    op.unread = change.unread;
  }
  if (change.starred) {
    OV_DB_TRY(db.run(kSqlSetStarred, id, *change.starred));
    op.starred = change.starred;
  }
  if (change.folder) {
    op.folder = change.folder;
    const bool out_of_spam = folder_now == "spam" && *change.folder == "inbox";
    OV_DB_TRY(db.run(kSqlSetFolder, id, *change.folder, out_of_spam));
  }

  // Wishes that lead back to the starting value are dropped. If a message was unread, marking it
  // read gives unread=false; marking it unread again gives true, which equals prev_unread, so the
  // field is cleared. With an unreadable payload the previous value is absent, nothing matches,
  // and the change is kept for sending.
  if (op.unread && op.unread == op.prev_unread) op.unread.reset();
  if (op.starred && op.starred == op.prev_starred) op.starred.reset();
  if (op.folder && op.folder == op.prev_folder) op.folder.reset();
  // This tests whether the fields are present, not their values: unread=false is a real change and
  // counts.
  const bool net = op.unread || op.starred || op.folder;

  // An existing operation is deleted when nothing is left to report and rewritten otherwise; a
  // rewrite keeps its key and due time. Without one, a row is queued only for a real difference,
  // so starring a starred message queues nothing.
  if (op_id && !net) {
    OV_DB_TRY(db.run(kSqlDropOp, *op_id));
  } else if (op_id) {
    OV_DB_TRY(db.run(kSqlRewriteOp, *op_id, write_flag_op(op)));
  } else if (net) {
    OV_DB_TRY(db.run(kSqlQueueFlags, account, id, write_flag_op(op), new_idempotency_key(), now,
                     now + kFlagsDelayMs));
  }
  return account;
}

}  // namespace

// Each given id comes first, followed by the messages of its thread in the same folder, newest
// first, without duplicates. Copies of the conversation in other folders are left out. A group is
// reported only when a target is given and differs from the folder the message is in.
std::expected<ExpandedConversations, CoreError> expand_conversations(
    Engine& engine, const std::vector<std::string>& ids, const std::optional<std::string>& target) {
  ExpandedConversations out;
  DbGuard guard(engine.store());
  Database& db = guard.db();
  for (const auto& id : ids) {
    append_unique(out.ids, id);
    std::string account, thread, folder;
    {
      OV_DB_PREPARE(place, db, kSqlMessagePlace);
      OV_DB_TRY(place.bind(1, id));
      OV_DB_STEP(found, place);
      // The id is already in the list, so a message without a thread is still handled alone, and
      // an unknown id reaches set_flags, which refuses it.
      if (!found || place.column_is_null(1)) continue;
      account = place.column_text(0);
      thread = place.column_text(1);
      folder = place.column_text(2);
    }
    std::string_view condition = kSqlAlways;
    if (target) {
      OV_DB_PREPARE(reverse, db, kSqlFindReverseConv);
      OV_DB_TRY(reverse.bind_all(account, thread, *target, folder));
      OV_DB_STEP(reverses, reverse);
      // Undoing a move must not drag along messages that were there before. If A was already in
      // trash and B was moved there from inbox, a move back to inbox that starts from B takes B
      // and leaves A.
      if (reverses) condition = kSqlOnlyBroughtHere;
    }
    std::string sql = std::string(kSqlThreadBase);
    sql += condition;
    sql += kSqlNewestFirst;
    OV_DB_PREPARE(members, db, sql);
    OV_DB_TRY(members.bind_all(account, thread, folder, target.value_or(std::string())));
    for (;;) {
      OV_DB_STEP(more, members);
      if (!more) break;
      append_unique(out.ids, members.column_text(0));
    }
    if (target && *target != folder) {
      // Two selected messages of one thread in the same folder give a single group, and the first
      // of them becomes its seed.
      const bool known = std::ranges::any_of(out.groups, [&](const ConversationGroup& g) {
        return g.account_id == account && g.thread_id == thread && g.from == folder;
      });
      if (!known) out.groups.push_back({account, thread, id, folder, *target});
    }
  }
  return out;
}

std::expected<void, CoreError> set_flags(Engine& engine, const std::vector<std::string>& ids,
                                         const FlagChange& change) {
  std::vector<std::string> list = ids;
  std::vector<ConversationGroup> groups;
  if (change.conversation) {
    std::optional<std::string> target;
    if (change.folder && is_conversation_target(*change.folder)) target = change.folder;
    // The expansion takes and releases its own guard before the one below is opened, so the store
    // can change in between; the loop over the messages allows for that.
    OV_TRY(expanded, expand_conversations(engine, ids, target));
    list = std::move(expanded->ids);
    groups = std::move(expanded->groups);
  }

  AccountNotes touched;
  {
    DbGuard guard(engine.store());
    Database& db = guard.db();
    const std::int64_t now = engine.clock.wall_ms();
    auto tx = db.begin();
    if (!tx) return std::unexpected(db_storage_error(tx.error()));
    for (const auto& g : groups) {
      OV_DB_PREPARE(cancel, db, kSqlCancelReverseGroup);
      // Action and origin are swapped in the binding on purpose: the statement looks for the
      // operation that started where this move ends and ended where it starts.
      OV_DB_TRY(cancel.bind_all(g.account_id, g.thread_id, g.action, g.from));
      OV_DB_TRY(cancel.run());
      // Neither conversation move is sent. The messages themselves are still handled in the loop
      // below, where their own unsent operations fold back in the same way.
      if (db.changes() > 0) continue;  // the two moves cancel out
      nlohmann::json payload = {
          {"action", g.action}, {"from", g.from}, {"seed", g.seed}, {"thread", g.thread_id}};
      OV_DB_TRY(db.run(kSqlQueueConv, g.account_id, payload.dump(), new_idempotency_key(), now,
                       now + kConversationMoveDelayMs));
    }
    for (const auto& id : list) {
      OV_TRY(account, apply_flag_change(db, id, change, now));
      // An empty account means the message is not stored. An id that the expansion added is then
      // passed over, as it can have gone since; only an id the caller named is refused.
      if (*account) {
        touched.note(**account);
      } else if (std::ranges::find(ids, id) != ids.end()) {
        // A stale id, or one of a remote search: nothing here can change, and
        // the caller must not be told it did. The transaction is left
        // uncommitted, so no id of the call changes.
        return std::unexpected(core_error_text(codes::kNotFound, kNotOnThisDevice));
      }
    }
    OV_DB_TRY(tx->commit());
  }
  // Reached only after a commit, so a refused or failed call publishes nothing.
  announce_changes(engine, touched);
  return {};
}

}  // namespace mail_core
