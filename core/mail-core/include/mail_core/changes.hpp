// Local-first changes: flags, moves, snooze, deleting for good and emptying
// Trash apply to the local store at once (one transaction, or one step at a
// time where noted) and are queued as pending operations (table pending_ops)
// that the change worker replays to the service later. Cancelling a scheduled
// send is the one change here that calls the service directly.
//
// Every function takes the database lock itself: call them without a DbGuard.
// Events are published and the worker woken only after the lock is released.
// Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/draft.hpp"
#include "mail_records/records/message_list.hpp"

namespace mail_core {

// ---- pending operations ----

// What `setFlags` asks for; an absent member leaves that attribute alone.
struct FlagChange {
  std::optional<bool> unread{};
  std::optional<bool> starred{};
  std::optional<std::string> folder{};
  bool conversation = false;
};

// The payload of a 'flags' operation: what the service still has to learn
// (unread, starred, folder) and the message's values before the first change
// the operation holds (the prev_ members, put back on a refusal).
struct FlagOp {
  std::optional<bool> unread;
  std::optional<bool> starred;
  std::optional<std::string> folder;
  std::optional<bool> prev_unread;
  std::optional<bool> prev_starred;
  std::optional<std::string> prev_folder;

  bool operator==(const FlagOp&) const = default;
};

// Six members in declaration order, null for an absent value, compact.
std::string write_flag_op(const FlagOp& op);
// The object form (any order, unknown members skipped, a repeated member an
// error) or the six-element array form; the reader's text on failure.
[[nodiscard]] std::expected<FlagOp, std::string> read_flag_op(std::string_view payload);

// One pending_ops row as the worker loads it.
struct PendingOp {
  std::int64_t id = 0;
  std::string account_id;
  std::optional<std::string> message_id;
  std::string kind;
  std::string payload;
  std::string idem_key;
  std::int64_t attempts = 0;
  // Sent before, by a run that failed or never settled (a stopped process
  // leaves its claim): the service may have taken it then.
  bool sent_before = false;
};

// ---- the retry and wait rules of queued work ----

// Network, RateLimited and Server errors, and "session_expired" and
// "account_locked" whatever their kind.
bool is_retryable_change_error(const mail_records::CoreError& error);
// min(2,000 ms × 2^min(attempts, 8), cap).
std::int64_t retry_delay_ms(std::int64_t attempts, std::int64_t cap_ms);
inline constexpr std::int64_t kPendingRetryCapMs = 600'000;
// When a retried operation is due again: now + max(delay, retryAfterMs).
std::int64_t retry_due_at(std::int64_t now, std::int64_t attempts, const mail_records::CoreError& error,
                          std::int64_t cap_ms = kPendingRetryCapMs);
// How long a worker waits for an item due at `due`: at least 50 ms, at most 60 s.
std::chrono::milliseconds queue_wait(std::int64_t due, std::int64_t now);

// ---- local-first changes ----

struct ConversationGroup {
  std::string account_id;
  std::string thread_id;
  std::string seed;
  std::string from;
  std::string action;

  bool operator==(const ConversationGroup&) const = default;
};

struct ExpandedConversations {
  std::vector<std::string> ids;  // no repeats, in the order found
  std::vector<ConversationGroup> groups;
};

// The given ids, each followed by the other messages of its thread in the same
// folder (newest first). With a target: the conversations to move, and when
// the move reverses an unsent conversation move, only the messages that move
// brought here.
[[nodiscard]] std::expected<ExpandedConversations, mail_records::CoreError> expand_conversations(
    Engine& engine, const std::vector<std::string>& ids, const std::optional<std::string>& target);

// Read, star and move, for messages or whole conversations. Ids that name no
// stored message are skipped.
[[nodiscard]] std::expected<void, mail_records::CoreError> set_flags(Engine& engine,
                                                                     const std::vector<std::string>& ids,
                                                                     const FlagChange& change);

// Snoozes until `until` (Unix ms), or unsnoozes when none. All or nothing.
[[nodiscard]] std::expected<void, mail_records::CoreError> snooze_messages(
    Engine& engine, const std::vector<std::string>& ids, std::optional<std::int64_t> until);

// Deletes one message in Trash or Drafts for good.
[[nodiscard]] std::expected<void, mail_records::CoreError> delete_forever(Engine& engine,
                                                                          std::string_view message_id);
// The same for the message's conversation in Trash; the number of messages.
[[nodiscard]] std::expected<std::size_t, mail_records::CoreError> delete_conversation_forever(
    Engine& engine, std::string_view message_id);
// Empties the account's Trash; the number of messages removed from the device.
[[nodiscard]] std::expected<std::size_t, mail_records::CoreError> queue_empty_trash(
    Engine& engine, std::string_view account_id);

// Takes a message off the service's schedule and answers its refreshed row.
[[nodiscard]] std::expected<mail_records::MessageRowView, mail_records::CoreError> cancel_scheduled(
    Engine& engine, std::string_view message_id);

// ---- the change worker ----

// Runs one operation by id and settles the service's answer (confirmed,
// rescheduled, or undone with a notice). An error means the run could not be
// carried through (database, unreadable payload, draft test) and the row was
// left for later.
[[nodiscard]] std::expected<void, mail_records::CoreError> run_pending_op(Engine& engine, std::int64_t op_id);

// Puts a deleted message's row back from the snapshot of its 'delete'
// operation; a message already stored under that id stays as it is.
[[nodiscard]] std::expected<void, mail_records::CoreError> restore_deleted_message(
    Engine& engine, const nlohmann::json& snapshot);

// Whether nothing of a draft would be worth keeping on the service.
bool is_draft_blank(const mail_records::Draft& draft);
// Whether a draft's last push covers its last edit (or no push is needed).
[[nodiscard]] std::expected<bool, mail_records::CoreError> is_draft_push_settled(Engine& engine,
                                                                                 std::string_view draft_id);

}  // namespace mail_core
