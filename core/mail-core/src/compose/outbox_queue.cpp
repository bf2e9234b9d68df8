// Handing a draft to the outbox, taking it back, and queueing a refused send
// again. The worker that sends the rows is in outbox_worker.cpp.
#include <fmt/format.h>

#include "compose/compose.hpp"
#include "compose/draft_links.hpp"
#include "mail_base/log.hpp"
#include "mail_base/try.hpp"
#include "mail_core/sending.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_core/store/settings.hpp"
#include "mail_records/ids.hpp"
#include "store/outbox.hpp"
#include "store/sql_steps.hpp"

using mail_records::core_error;
using mail_records::CoreError;
using mail_records::Draft;
using mail_records::ErrorKind;
using mail_records::new_idempotency_key;
using mail_records::new_uuid_v4;
using mail_records::OutboxItem;

namespace codes = mail_records::codes;

namespace mail_core {

namespace {

constexpr std::string_view kTarget = "mail_core::compose";
// The check uses <=, so a time exactly 60'000 ms ahead is still refused; 60'001 ms ahead is the
// first one accepted.
constexpr std::int64_t kSoonestSendAtMs = 60'000;
// This is 365 days in milliseconds. It bounds the chosen send time and also serves as the ceiling
// for the undo window in queue_send.
constexpr std::int64_t kLatestSendAtMs = 31'536'000'000;

// Refused and sent rows do not count as on their way, so a draft whose earlier send was refused
// can get a fresh row.
constexpr std::string_view kSqlOnItsWay =
    "SELECT 1 FROM outbox WHERE draft_id = ?1 AND state IN ('queued', 'sending') LIMIT 1";
constexpr std::string_view kSqlInsert =
    "INSERT INTO outbox (id, account_id, draft_id, payload, idem_key, state, send_after, created_at)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, 'queued', ?6, ?7)";
// A queued row can be removed only while its due time still lies ahead; once send_after is reached
// the worker may already be taking it. A refused row can be removed at any time, and a row in
// state 'sending' matches neither branch.
constexpr std::string_view kSqlCancel =
    "DELETE FROM outbox WHERE id = ?1 AND ((state = 'queued' AND send_after > ?2) OR state = 'refused')";
// Only a refused row is queued again: a row on its way or already sent
// would otherwise be posted a second time.
constexpr std::string_view kSqlRetry =
    "UPDATE outbox SET state = 'queued', send_after = ?2, error_code = NULL, error_message = NULL WHERE id = "
    "?1"
    " AND state = 'refused'";

// "outbox:42" becomes "42", and an id without the prefix comes back unchanged. The result is a
// view into the caller's string, so that string must outlive it.
std::string_view without_list_prefix(std::string_view id) {
  constexpr std::string_view kPrefix = "outbox:";
  return id.starts_with(kPrefix) ? id.substr(kPrefix.size()) : id;
}

// The separator depends on whether anything has been written yet, not on the index: {"a", "b"}
// gives "a, b", while {"", "a"} gives just "a".
std::string joined(const std::vector<std::string>& entries) {
  std::string out;
  for (const auto& e : entries) {
    if (!out.empty()) out += ", ";
    out += e;
  }
  return out;
}

// There are two passes so that an unfinished upload is reported ahead of a failed one, whatever
// their order in the list. A "forward:" state counts as still uploading.
[[nodiscard]] std::expected<void, CoreError> check_attachments(const Draft& draft) {
  for (const auto& a : draft.attachments)
    if (a.state == "uploading" || a.state.starts_with("forward:"))
      return std::unexpected(core_error(codes::kAttachmentsUploading,
                                        "A file is still uploading \u2014 Send again in a moment."));
  for (const auto& a : draft.attachments)
    if (a.state == "failed")
      return std::unexpected(core_error(
          codes::kAttachmentFailed, fmt::format("{} could not be attached: {} Remove it or attach it again.",
                                                a.filename, a.error.value_or(std::string()))));
  return {};
}

}  // namespace

// The first field problem doubles as the message. It is copied before the list is moved into the
// error; swapping those two lines would read from an emptied vector.
CoreError validation_error_from_fields(std::vector<std::string> fields) {
  CoreError error;
  error.kind = ErrorKind::Validation;
  error.code = codes::kValidation;
  error.message = fields.empty() ? std::string() : fields.front();
  error.fields = std::move(fields);
  return error;
}

// The checks run from cheap to costly: time, then draft, recipients and attachments. The chosen
// send_at does not delay the row; it travels in the payload and the worker passes it on in the
// request. Only the undo window moves send_after.
std::expected<OutboxItem, CoreError> queue_send(Engine& engine, std::string_view draft_id,
                                                std::uint64_t undo_ms, std::optional<std::int64_t> send_at) {
  const std::int64_t now = engine.clock.wall_ms();
  if (send_at && *send_at <= now + kSoonestSendAtMs)
    return std::unexpected(core_error(codes::kSendAtInvalid, "Pick a send time at least a minute from now."));
  if (send_at && *send_at > now + kLatestSendAtMs)
    return std::unexpected(core_error(codes::kSendAtInvalid, "Pick a send time within a year from now."));
  OV_TRY(draft, load_draft(engine.store(), draft_id));
  if (auto problems = validate_recipients(draft->to, draft->cc, draft->bcc); !problems.empty())
    return std::unexpected(validation_error_from_fields(std::move(problems)));
  OV_CHECK(check_attachments(*draft));
  // This comes after the recipient and attachment checks, so a draft turned down by them keeps its
  // pending push.
  OV_CHECK(drop_pending_draft_push(engine, draft->id));

  const std::string id = new_uuid_v4();
  // A send without a chosen time stores an explicit null, which payload_send_at in the worker
  // reads as no time at all.
  nlohmann::json payload = {{"sendAt", send_at ? nlohmann::json(*send_at) : nlohmann::json(nullptr)},
                            {"subject", draft->subject},
                            {"to", joined(draft->to)}};
  // The key is stored with the row, so later attempts on that row post under the same key and the
  // service can recognise a repeat.
  const std::string key = new_idempotency_key();
  // The minimum is taken while the value is still unsigned; casting a huge undo_ms first could
  // give a negative delay. With undo_ms 10'000 at clock 1'000'000 the row is due at 1'010'000.
  const auto undo = static_cast<std::int64_t>(std::min<std::uint64_t>(undo_ms, kLatestSendAtMs));
  const std::int64_t send_after = engine.clock.wall_ms() + undo;
  const std::int64_t created_at = engine.clock.wall_ms();
  {
    // A second send of a draft already on its way would post it twice. The
    // check and the insert hold the lock together, so two sends of one draft
    // at once cannot both find it free.
    DbGuard guard(engine.store());
    OV_DB_PREPARE(busy, guard.db(), kSqlOnItsWay);
    OV_DB_TRY(busy.bind(1, draft->id));
    OV_DB_STEP(found, busy);
    if (found)
      return std::unexpected(core_error(codes::kAlreadySending, "This draft is already being sent."));
    OV_DB_TRY(guard->run(kSqlInsert, id, draft->account_id, draft->id, payload.dump(), key, send_after,
                         created_at));
  }
  {
    DbGuard guard(engine.store());
    OV_CHECK(put_setting(guard, "last_from_account", draft->account_id));
  }
  mail_base::log::info(kTarget, "queued for sending",
                       {{"outbox", id},
                        {"draft", draft->id},
                        {"recipient_count", draft->to.size() + draft->cc.size() + draft->bcc.size()},
                        {"attachments", draft->attachments.size()},
                        {"undo_ms", undo_ms}});
  // The row is read back so that the event and the caller both get the item as stored.
  OV_TRY(item, load_outbox_item(engine.store(), id));
  publish_event(engine, events::OutboxChanged{std::make_shared<const OutboxItem>(*item)});
  publish_event(engine, events::MessagesChanged{draft->account_id});
  // The outbox loop waits on this same wake object, so it looks at the queue again and learns the
  // new due time.
  engine.outbox_wake.notify();
  return item;
}

// Returns false, not an error, when nothing was removed: the id is unknown, or the row is already
// due, being sent or sent.
std::expected<bool, CoreError> cancel_send(Engine& engine, std::string_view outbox_id) {
  bool removed = false;
  {
    DbGuard guard(engine.store());
    OV_DB_TRY(guard->run(kSqlCancel, without_list_prefix(outbox_id), engine.clock.wall_ms()));
    // The count belongs to the last statement on this connection, so it is read before the guard
    // lets go.
    removed = guard->changes() > 0;
  }
  // The events go out even when nothing was removed, and carry no item.
  publish_event(engine, events::OutboxChanged{});
  publish_event(engine, events::MessagesChanged{});
  return removed;
}

// The row becomes due at once and keeps its idempotency key. An id that is unknown or not refused
// matches no row, and the call still succeeds.
std::expected<void, CoreError> retry_send(Engine& engine, std::string_view outbox_id) {
  {
    DbGuard guard(engine.store());
    OV_DB_TRY(guard->run(kSqlRetry, without_list_prefix(outbox_id), engine.clock.wall_ms()));
  }
  engine.outbox_wake.notify();
  return {};
}

}  // namespace mail_core
