// The change worker: replays pending operations to the service one at a time,
// in the order of next_at and id, and settles each by the answer: confirmed
// and removed, rescheduled with growing delays, or undone on this device with
// a notice.
//
// A run claims its row first (attempts -1 while it is being sent), so that a
// change the user makes meanwhile gets a row of its own instead of being
// merged into a payload that is already on its way and then deleted with it.
// A claim left behind by a stopped process reads as an unsent row.
#include <algorithm>
#include <limits>
#include <map>

#include "changes/change_support.hpp"
#include "compose/draft_links.hpp"
#include "due_queue.hpp"
#include "loops.hpp"
#include "mail_api/compose_endpoints.hpp"
#include "mail_api/message_endpoints.hpp"
#include "mail_api/wire.hpp"
#include "mail_base/log.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/try.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/changes.hpp"
#include "mail_core/draft_push.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_records/json_read.hpp"
#include "store/draft_sync.hpp"
#include "store/message_rows.hpp"
#include "store/sql_steps.hpp"
#include "store/unicode_text.hpp"
#include "sync/sync_helpers.hpp"

using mail_base::placeholder_for;
using mail_base::RedactKind;
using mail_base::register_secret;
using mail_base::SecretKind;
using mail_base::set_thread_name;
using mail_records::CoreError;
using mail_records::data_error;
using mail_records::Draft;
using mail_records::read_record;
namespace codes = mail_records::codes;

// Lets read_record rebuild a DraftRequest from the "create" member of a draft_delete payload, so
// that send_draft_delete can replay a first push. The JSON names are part of what queued rows
// hold: renaming one here leaves rows already on disk unreadable.
template <>
struct mail_records::RecordSpec<mail_api::DraftRequest> {
  using R = mail_api::DraftRequest;
  static constexpr std::string_view name = "DraftRequest";
  static constexpr auto members = std::make_tuple(
      field::required("to", &R::to), field::required("cc", &R::cc), field::required("bcc", &R::bcc),
      field::required("subject", &R::subject), field::required("body", &R::body),
      field::defaulted("replyToId", &R::reply_to_id), field::defaulted("fromAliasId", &R::from_alias_id),
      field::required("attachmentIds", &R::attachment_ids), field::defaulted("fileIds", &R::file_ids),
      field::defaulted("baseVersion", &R::base_version));
};

namespace mail_core {

namespace {

constexpr std::string_view kTarget = "mail_core::changes";
// Wait before a draft is pushed again because it changed during the last push; see settle_success.
constexpr std::int64_t kDraftPushAgainMs = 2'500;
// Mark of a row that is being sent for the first time. load_and_claim writes it and reads it back
// as 0 attempts; kSqlRelease repeats it as a literal, so the two must change together.
constexpr std::int64_t kClaimed = -1;

// Does not filter on time: a row that is not due yet is returned with its next_at, and the waiting
// is left to run_due_queue. The id settles ties, so changes due at the same moment go out in id
// order.
constexpr std::string_view kSqlNext = "SELECT id, next_at FROM pending_ops ORDER BY next_at, id LIMIT 1";
constexpr std::string_view kSqlLoad =
    "SELECT account_id, message_id, kind, payload, idem_key, attempts FROM pending_ops WHERE id = ?1";
// Matches only a row that never failed. One with 3 failed tries keeps its 3, and a claim left at
// -1 stays as it is, so neither loses what it says about earlier sends.
constexpr std::string_view kSqlClaim = "UPDATE pending_ops SET attempts = ?2 WHERE id = ?1 AND attempts = 0";
// Touches a row only while it is still claimed, so a row that was rescheduled or requeued in the
// meantime keeps its new count.
constexpr std::string_view kSqlRelease =
    "UPDATE pending_ops SET attempts = ?2 WHERE id = ?1 AND attempts = -1";
// Back to 0 attempts, so the row is open to merges and the next push starts without the delays of
// earlier failures.
constexpr std::string_view kSqlRequeuePush =
    "UPDATE pending_ops SET attempts = 0, created_at = ?2, next_at = ?3 WHERE id = ?1";
constexpr std::string_view kSqlRemove = "DELETE FROM pending_ops WHERE id = ?1";
// The parameters are numbered out of textual order: callers pass the id, the due time, then the
// attempts.
constexpr std::string_view kSqlReschedule =
    "UPDATE pending_ops SET attempts = ?3, next_at = ?2 WHERE id = ?1";
// Moves only the due time; a hold does not count as a failed try.
constexpr std::string_view kSqlHold = "UPDATE pending_ops SET next_at = ?2 WHERE id = ?1";

// What the service said to one run: nothing wrong, or its error.
using ServiceOutcome = std::expected<void, CoreError>;
// A run's sending step: the service's outcome, or why nothing could be sent.
using SendStep = std::expected<ServiceOutcome, CoreError>;

// A missing member, one of another type and a value that is no object all read as the empty
// string. Callers that must tell absent from empty use member_opt_text.
std::string member_text(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return {};
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// For members whose presence decides something, as "serverId" does in send_draft_delete.
std::optional<std::string> member_opt_text(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// An integer member inside the signed 64-bit range, else none.
std::optional<std::int64_t> member_i64(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  // Must be tested before is_number_integer, which is true for unsigned values too. Without the
  // range check 9223372036854775808 would wrap to a negative number; here it gives none.
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  // A number with a fraction or exponent, such as 1.5, is stored as a float and falls through to
  // none.
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

// Parses without exceptions: the last argument turns a syntax error into a discarded value. JSON
// that is not an object passes, so callers read members through the helpers above, which accept
// any value.
[[nodiscard]] std::expected<nlohmann::json, CoreError> parse_payload(const std::string& payload) {
  auto value = nlohmann::json::parse(payload, nullptr, false);
  if (value.is_discarded()) return std::unexpected(data_error("the operation's payload is not JSON"));
  return value;
}

// Drops the answer's value and keeps its error, so that calls with different answer types settle
// the same way.
template <typename T>
[[nodiscard]] ServiceOutcome outcome_of(std::expected<T, CoreError> answer) {
  if (!answer) return std::unexpected(std::move(answer.error()));
  return {};
}

// Used for draft deletes only. settle_refusal compares with kNotFound alone, so a missing draft is
// not taken for a missing message there.
bool is_missing_code(const std::string& code) {
  return code == codes::kNotFound || code == codes::kDraftNotFound;
}

// The service trusts a bulk answer as a whole; the messages it left out are
// still worth a line in the log.
void log_bulk_failures(const PendingOp& op, const mail_api::BulkResult& result) {
  // Also what makes front() below valid.
  if (result.failed.empty()) return;
  mail_base::log::warn(kTarget, "bulk change left messages out",
                       {{"op", op.id},
                        {"failed", result.failed.size()},
                        {"first", placeholder_for(RedactKind::key, result.failed.front().id)},
                        {"code", result.failed.front().code}});
}

// Deletes a draft at the service by what the payload knows of it: its server id, or the first push
// that may have made it. An unreadable payload is the outer error, which leaves the row in the
// queue; everything after that is a ServiceOutcome and gets retried or refused.
[[nodiscard]] SendStep send_draft_delete(Engine& engine, const PendingOp& op) {
  OV_TRY(payload, parse_payload(op.payload));
  auto delete_draft = [&](const std::string& server_id) -> ServiceOutcome {
    auto done = authorized_call(engine, op.account_id, [&](const std::string& token) {
      return mail_api::delete_server_draft(engine.api, token, server_id, op.idem_key);
    });
    // A draft the service no longer has is the wanted result. This also covers a repeat of a
    // delete whose first answer was lost.
    if (done || is_missing_code(done.error().code)) return {};
    return std::unexpected(std::move(done.error()));
  };
  // A known server id wins over a stored create request, which then need not be replayed.
  if (auto server_id = member_opt_text(*payload, "serverId")) return delete_draft(*server_id);
  if (auto create_key = member_opt_text(*payload, "createKey"); create_key && payload->contains("create")) {
    // A first push whose answer never came: replaying it under its own key
    // answers the server draft it made, if any, which is then deleted.
    auto request = read_record<mail_api::DraftRequest>((*payload)["create"]);
    // Wrapped as the service's outcome, unlike the parse error above, so the run settles it by its
    // code instead of handing it to run_pending_op as a failed step.
    if (!request) return ServiceOutcome(std::unexpected(data_error(request.error().text())));
    // The two requests carry different keys: the create goes under the key of the original push,
    // the delete under this row's own idem_key.
    auto created = authorized_call(engine, op.account_id, [&](const std::string& token) {
      return mail_api::post_draft(engine.api, token, *create_key, *request);
    });
    if (!created) return ServiceOutcome(std::unexpected(std::move(created.error())));
    return delete_draft(member_text(*created, "id"));
  }
  // With neither a server id nor a create request there is nothing to delete at the service. This
  // counts as success, so the row is removed.
  return ServiceOutcome{};
}

// Turns a row into its service call by kind. The outer error means the payload could not be read
// and nothing was sent; the inner one is the service's answer, which run_pending_op sorts into
// retry or refusal. An unknown kind counts as success, so settle_success removes its row.
[[nodiscard]] SendStep send_op(Engine& engine, const PendingOp& op) {
  const std::string message_id = op.message_id.value_or(std::string());
  auto with_token = [&](auto&& send) { return authorized_call(engine, op.account_id, send); };
  if (op.kind == "flags") {
    auto flags = read_flag_op(op.payload);
    if (!flags) return std::unexpected(data_error(flags.error()));
    return outcome_of(with_token([&](const std::string& token) {
      return mail_api::patch_message_flags(engine.api, token, message_id, op.idem_key, flags->unread,
                                           flags->starred, flags->folder);
    }));
  }
  if (op.kind == "snooze") {
    OV_TRY(payload, parse_payload(op.payload));
    const auto until = mail_api::datetime_from_millis(member_i64(*payload, "until"));
    return outcome_of(with_token([&](const std::string& token) {
      return mail_api::patch_snooze(engine.api, token, message_id, op.idem_key, until);
    }));
  }
  if (op.kind == "delete") {
    OV_TRY(payload, parse_payload(op.payload));
    // The id comes from the payload, not from op.message_id; settle_success reads it from the same
    // place.
    const std::string id = member_text(*payload, "id");
    return outcome_of(with_token([&](const std::string& token) {
      return mail_api::delete_server_message(engine.api, token, id, op.idem_key);
    }));
  }
  if (op.kind == "conv") {
    OV_TRY(payload, parse_payload(op.payload));
    const std::string seed = member_text(*payload, "seed");
    const std::string action = member_text(*payload, "action");
    const auto from = member_opt_text(*payload, "from");
    auto result = with_token([&](const std::string& token) {
      return mail_api::post_bulk_action(engine.api, token, op.idem_key, action, {seed}, from);
    });
    // Has to come before the next line moves the result away. Messages left out are only logged:
    // the operation still counts as confirmed.
    if (result) log_bulk_failures(op, *result);
    return outcome_of(std::move(result));
  }
  if (op.kind == "empty_trash") {
    return outcome_of(with_token([&](const std::string& token) {
      return mail_api::post_empty_trash(engine.api, token, op.idem_key);
    }));
  }
  // For this kind the row's message_id holds the draft's id, and the payload is not read.
  if (op.kind == "draft_push") return ServiceOutcome(push_draft_outcome(engine, message_id));
  if (op.kind == "draft_delete") return send_draft_delete(engine, op);
  return ServiceOutcome{};  // a kind this build does not know: nothing to send
}

// Takes the store for this single statement. The id is bound as ?1 and the further arguments
// follow as ?2, ?3, in the order given.
[[nodiscard]] std::expected<void, CoreError> run_statement(Engine& engine, std::string_view sql,
                                                           std::int64_t id, auto... more) {
  DbGuard guard(engine.store());
  OV_DB_TRY(guard->run(sql, id, more...));
  return {};
}

// Ends a change the service took: the row goes and the views are told. The exception is a draft
// push overtaken by newer edits, whose row stays for another round.
[[nodiscard]] std::expected<void, CoreError> settle_success(Engine& engine, const PendingOp& op) {
  if (op.kind == "draft_push") {
    OV_TRY(settled, is_draft_push_settled(engine, op.message_id.value_or(std::string())));
    if (!*settled) {
      const std::int64_t now = engine.clock.wall_ms();
      // The draft changed while it was being pushed. With now at 100'000 the row comes due again
      // at 102'500, unclaimed, and no event is published for this round.
      return run_statement(engine, kSqlRequeuePush, op.id, now, now + kDraftPushAgainMs);
    }
  }
  mail_base::log::info(kTarget, "change confirmed", {{"op", op.id}, {"kind", op.kind}});
  {
    // From here the service holds the change: an answer it gave before, still
    // on its way, must not put the old state back. Stamped under the same
    // hold as the removal, so no answer is stored between the two.
    DbGuard guard(engine.store());
    OV_DB_TRY(guard->run(kSqlRemove, op.id));
    if ((op.kind == "flags" || op.kind == "snooze") && op.message_id)
      note_message_written(engine.store(), *op.message_id);
    if (op.kind == "delete") {
      // A payload that does not parse gives a discarded value, which member_opt_text reads as
      // none. The removal then still succeeds, only without the stamp.
      auto payload = nlohmann::json::parse(op.payload, nullptr, false);
      if (auto id = member_opt_text(payload, "id")) note_message_written(engine.store(), *id);
    }
  }
  // Taken by the service on an earlier try, the change may be older than
  // what came after it there, which the answers stored meanwhile could not
  // show (the queued change kept its flags) and no later feed page repeats.
  if (op.sent_before && op.message_id && (op.kind == "flags" || op.kind == "snooze"))
    sync_detail::recheck_messages(engine, op.account_id, {*op.message_id});
  // Published after the block above has released the store.
  publish_event(engine, events::MessagesChanged{op.account_id});
  return {};
}

// Counts the failure and sets the next due time. op.attempts holds the failures before this one: a
// first failure stores 1 over the claim's -1, which also ends the claim, and a fourth turns 3 into
// 4.
[[nodiscard]] std::expected<void, CoreError> settle_retry(Engine& engine, const PendingOp& op,
                                                          const CoreError& error) {
  mail_base::log::warn(
      kTarget, "change will be retried",
      {{"op", op.id}, {"kind", op.kind}, {"code", error.code}, {"attempt", op.attempts + 1}});
  const std::int64_t due = retry_due_at(engine.clock.wall_ms(), op.attempts, error);
  return run_statement(engine, kSqlReschedule, op.id, due, op.attempts + 1);
}

// Puts the local state back as it was before a refused change, from the previous values kept in
// the payload. With missing set the service does not know the message, so the local copy is
// dropped rather than restored. Kinds not named here have nothing undone on the device.
[[nodiscard]] std::expected<void, CoreError> undo_refused(Engine& engine, const PendingOp& op, bool missing) {
  if (op.kind == "flags" || op.kind == "snooze") {
    if (!op.message_id) {
      // Nothing on the device to put back; the payload must still read.
      if (op.kind == "flags" && !read_flag_op(op.payload))
        return std::unexpected(data_error("flags payload"));
      return {};
    }
    if (missing) return delete_local_message(engine.store(), *op.message_id);
    if (op.kind == "flags") {
      auto flags = read_flag_op(op.payload);
      if (!flags) return std::unexpected(data_error(flags.error()));
      // Hands over a previous value only for the fields this change set. A change that only
      // starred a message passes none for unread and folder.
      return restore_message_flags(engine.store(), *op.message_id,
                                   flags->unread ? flags->prev_unread : std::nullopt,
                                   flags->starred ? flags->prev_starred : std::nullopt,
                                   flags->folder ? flags->prev_folder : std::nullopt);
    }
    OV_TRY(payload, parse_payload(op.payload));
    return restore_message_snooze(engine.store(), *op.message_id, member_i64(*payload, "prevUntil"),
                                  member_opt_text(*payload, "prevFolder"));
  }
  // If the message is missing at the service too, the local deletion already matches and stays.
  if (op.kind == "delete" && !missing) {
    OV_TRY(payload, parse_payload(op.payload));
    // The library's value() throws on anything but an object, hence the check. A payload without
    // "row" passes null on.
    const nlohmann::json row =
        payload->is_object() ? payload->value("row", nlohmann::json()) : nlohmann::json();
    return restore_deleted_message(engine, row);
  }
  return {};
}

// Undoes first and removes the row second, so a failed undo returns with the row, and the previous
// values in it, still in the queue.
[[nodiscard]] std::expected<void, CoreError> settle_refusal(Engine& engine, const PendingOp& op,
                                                            const CoreError& error) {
  mail_base::log::warn(kTarget, "change refused; undone on this device",
                       {{"op", op.id}, {"kind", op.kind}, {"code", error.code}, {"reason", error.message}});
  const bool missing = error.code == codes::kNotFound;
  if (auto undone = undo_refused(engine, op, missing); !undone) return undone;
  if (auto done = run_statement(engine, kSqlRemove, op.id); !done) return done;
  // No notice when the message was simply gone, nor for "conv", which undo_refused does not put
  // back. The change event below goes out in these cases too.
  if (!missing && op.kind != "conv") publish_event(engine, events::Notice{error.code, error.message});
  publish_event(engine, events::MessagesChanged{op.account_id});
  return {};
}

// Loads the row and claims it; none when it is gone.
[[nodiscard]] std::expected<std::optional<PendingOp>, CoreError> load_and_claim(Engine& engine,
                                                                                std::int64_t op_id) {
  // Held from the read to the claim. If it were released in between, a user's change could be
  // merged into the row after its payload was copied, and be deleted with it unsent.
  DbGuard guard(engine.store());
  Database& db = guard.db();
  PendingOp op;
  {
    OV_DB_PREPARE(load, db, kSqlLoad);
    OV_DB_TRY(load.bind(1, op_id));
    OV_DB_STEP(found, load);
    if (!found) return std::nullopt;
    op.id = op_id;
    op.account_id = load.column_text(0);
    op.message_id = load.column_optional_text(1);
    op.kind = load.column_text(2);
    op.payload = load.column_text(3);
    op.idem_key = load.column_text(4);
    // A claim left at -1 counts as no failures, while the next line still sees that the row may
    // have gone out. Stored 0 gives attempts 0 and not sent before; -1 gives 0 and sent before; 3
    // gives 3 and sent before.
    op.attempts = std::max<std::int64_t>(load.column_int64(5), 0);
    op.sent_before = load.column_int64(5) != 0;
  }
  if (op.attempts == 0) OV_DB_TRY(db.run(kSqlClaim, op_id, kClaimed));
  return op;
}

}  // namespace

// One full run of a row: claim, send, settle. A retry or a refusal that was recorded is a success
// here, as is a row already gone; an error means that the payload could not be read or the outcome
// could not be stored.
std::expected<void, CoreError> run_pending_op(Engine& engine, std::int64_t op_id) {
  OV_TRY(loaded, load_and_claim(engine, op_id));
  if (!*loaded) return {};
  const PendingOp& op = **loaded;
  register_secret(op.idem_key, SecretKind::idempotency_key);

  auto settle = [&]() -> std::expected<void, CoreError> {
    OV_TRY(sent, send_op(engine, op));
    // sent holds two layers: OV_TRY has taken off the outer error, and this tests the service's
    // own outcome.
    if (*sent) return settle_success(engine, op);
    if (is_retryable_change_error(sent->error())) return settle_retry(engine, op, sent->error());
    return settle_refusal(engine, op, sent->error());
  };
  auto done = settle();
  if (!done) {
    // The row stays as it was, open to merges again when it had never failed.
    (void)run_statement(engine, kSqlRelease, op.id, op.attempts);
  }
  return done;
}

// Rebuilds a message row from the snapshot stored in a "delete" payload. The member names are that
// snapshot's format. Absent or mistyped members become none, empty text or 0 by column, so even a
// null snapshot yields a row to hand to restore_message_row.
std::expected<void, CoreError> restore_deleted_message(Engine& engine, const nlohmann::json& snapshot) {
  auto opt_text = [&](const char* name) { return member_opt_text(snapshot, name); };
  auto text = [&](const char* name) { return member_text(snapshot, name); };
  auto number = [&](const char* name) { return member_i64(snapshot, name).value_or(0); };
  return restore_message_row(
      engine.store(),
      DeletedMessageRow{opt_text("id"), opt_text("account_id"), opt_text("folder"), opt_text("thread_id"),
                        text("from_addr"), text("from_name"), text("to_addr"), text("subject"),
                        text("snippet"), opt_text("label"), opt_text("avatar_color"), number("unread"),
                        number("starred"), number("received_at"), opt_text("status")});
}

bool is_draft_blank(const Draft& draft) {
  // An entry of white space only counts as no recipient, and an empty list passes as well.
  for (const auto* list : {&draft.to, &draft.cc, &draft.bcc})
    if (!std::ranges::all_of(*list, text::is_blank)) return false;
  if (!text::is_blank(draft.subject) || !draft.attachments.empty()) return false;
  if (text::is_blank(draft.body)) return true;
  // Nothing but the greeting line new drafts start with: "Hi {names} — ".
  constexpr std::string_view kDash = "\u2014";
  const std::string_view body = draft.body;
  const std::string tail = " " + std::string(kDash) + " ";
  // The size check keeps the opening and the ending from sharing a space. "Hi — " has 7 bytes,
  // starts and ends as required, but is shorter than 3 + 5; without the check the length computed
  // below would wrap around.
  if (!body.starts_with("Hi ") || body.size() < 3 + tail.size() || !body.ends_with(tail)) return false;
  // A second dash between greeting and ending means text was typed: "Hi Ana — " is blank, "Hi Ana
  // — see you — " is not.
  return body.substr(3, body.size() - 3 - tail.size()).find(kDash) == std::string_view::npos;
}

// Tells settle_success whether a draft needs no further push: it is gone, it is being sent, it is
// blank and unknown to the service, or its last push is as new as its last change.
std::expected<bool, CoreError> is_draft_push_settled(Engine& engine, std::string_view draft_id) {
  auto draft = load_draft(engine.store(), draft_id);
  if (!draft) return true;  // the draft is gone
  OV_TRY(sending, is_draft_being_sent(engine, draft_id));
  if (*sending) return true;
  OV_TRY(sync, load_draft_sync_row(engine.store(), draft_id));
  const DraftSyncRow row = sync->value_or(DraftSyncRow{});
  // Only while the service has no copy. Once it has one, emptying the draft is a change that must
  // be pushed like any other.
  if (!row.server_id && is_draft_blank(*draft)) return true;
  // Pushed at 5'000 and updated at 5'200 gives false, so the push is queued again; equal times
  // count as settled.
  return row.pushed_at >= draft->updated_at;
}

// Body of the worker thread. It holds the engine by shared_ptr because the callbacks below refer
// to it for as long as the loop runs.
void run_change_worker(std::shared_ptr<Engine> engine) {
  set_thread_name("ov-changes");
  // The callbacks in order: read the next row, run it, and push its due time back. The run
  // callback gives false only when the row could not be settled, since refusals and planned
  // retries are successes of run_pending_op.
  run_due_queue<std::int64_t>(
      *engine,
      DueQueue{kTarget, "the change queue could not be read", kPendingRetryCapMs, engine->change_wake},
      [&]() -> std::expected<std::optional<DueRow<std::int64_t>>, DbError> {
        // Held for the read alone; run_pending_op takes the store again by itself.
        DbGuard guard(engine->store());
        OV_TRY(stmt, guard->prepare(kSqlNext));
        OV_TRY(row, stmt->step());
        if (!*row) return std::nullopt;
        return DueRow<std::int64_t>{stmt->column_int64(0), stmt->column_int64(1)};
      },
      [&](std::int64_t id) { return bool(run_pending_op(*engine, id)); },
      [&](std::int64_t id, std::int64_t until) { return bool(run_statement(*engine, kSqlHold, id, until)); });
}

}  // namespace mail_core
