// The outbox worker: sends due rows one at a time, refreshing stale uploads
// first, and settles each attempt on the row (sent, queued again later, or
// refused with a notice). A retry moves the row's due time; the worker never
// sleeps out a retry delay itself.
#include <map>

#include "compose/draft_links.hpp"
#include "due_queue.hpp"
#include "loops.hpp"
#include "mail_api/wire.hpp"
#include "mail_base/log.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/changes.hpp"
#include "mail_core/draft_attachments.hpp"
#include "mail_core/drafts.hpp"
#include "mail_core/markdown.hpp"
#include "mail_core/sending.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_records/ids.hpp"
#include "store/draft_sync.hpp"
#include "store/message_rows.hpp"
#include "store/outbox.hpp"
#include "store/sql_steps.hpp"
#include "store/unicode_text.hpp"

using mail_base::register_secret;
using mail_base::SecretKind;
using mail_base::set_thread_name;
using mail_records::CoreError;
using mail_records::data_error;
using mail_records::Draft;
using mail_records::DraftAttachment;
using mail_records::new_idempotency_key;
using mail_records::OutboxItem;
using mail_records::storage_error;
namespace codes = mail_records::codes;

namespace mail_core {

namespace {

constexpr std::string_view kTarget = "mail_core::compose";
constexpr std::int64_t kUploadFreshMs = 82'800'000;  // 23 hours
// Five minutes: the ceiling for the backoff between attempts on a row, also handed to the loop's
// own queue settings.
constexpr std::int64_t kOutboxRetryCapMs = 300'000;
// A chosen time closer than this is left out of the request, so the mail goes out at once instead
// of being scheduled.
constexpr std::int64_t kSendAtLeadMs = 5'000;

constexpr std::string_view kSqlDropPushes =
    "DELETE FROM pending_ops WHERE kind = 'draft_push' AND message_id = ?1";
constexpr std::string_view kSqlDropLink = "DELETE FROM draft_sync WHERE draft_id = ?1";

bool blank(std::string_view s) { return text::is_blank(s); }

// Parsing runs without exceptions, and a discarded result is no object, so broken JSON simply
// means no send time. So do a missing key, null and a fraction. An unsigned value above INT64_MAX
// is turned away because the conversion would make it negative.
std::optional<std::int64_t> payload_send_at(const std::string& payload) {
  auto value = nlohmann::json::parse(payload, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("sendAt");
  if (it == value.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return std::nullopt;
  return it->get<std::int64_t>();
}

// A failed load does not fail the caller; the event then goes out with a null item.
void publish_outbox_change(Engine& engine, std::string_view outbox_id) {
  auto item = load_outbox_item(engine.store(), outbox_id);
  publish_event(engine, events::OutboxChanged{item ? std::make_shared<const OutboxItem>(*item) : nullptr});
}

// Refreshes entries whose upload is missing or older than 23 hours; an upload
// failure is the attempt's failure.
[[nodiscard]] std::expected<std::expected<Draft, CoreError>, CoreError> refresh_uploads(Engine& engine,
                                                                                        Draft draft) {
  // The result has two levels. The outer error is a local one, such as a draft that cannot be
  // saved, and leaves send_outbox_item directly; the inner one is the upload's failure, which is
  // settled on the row like a refused send.
  for (std::size_t i = 0; i < draft.attachments.size(); ++i) {
    const DraftAttachment& a = draft.attachments[i];
    const std::int64_t now = engine.clock.wall_ms();
    // An entry without a local path has nothing to upload from and is left as it is. An upload
    // exactly 82'800'000 ms old still counts as fresh; one millisecond more and it is uploaded
    // again.
    if ((a.uploaded_at && now - *a.uploaded_at <= kUploadFreshMs) || !a.local_path) continue;
    if (!is_engine_file(engine, *a.local_path)) continue;  // never a path the web view made up
    const std::filesystem::path path = *a.local_path;
    // The old id is cleared and saved before the upload starts, so a failed upload does not leave
    // the stale id on the stored draft.
    draft.attachments[i].id.reset();
    OV_TRY(saved, save_draft(engine, draft, false));
    if (auto up = attach_local_file_to_draft(engine, draft.id, path, i); !up)
      return std::expected<Draft, CoreError>(std::unexpected(std::move(up.error())));
    // The upload was given only the draft's id and the index, so this copy does not know its
    // result. Reloading brings it in before the next entry is looked at; without it, the next save
    // would write the old state back.
    OV_TRY(again, load_draft(engine.store(), draft.id));
    draft = std::move(*again);
  }
  return std::expected<Draft, CoreError>(std::move(draft));
}

// Settles an accepted send in a fixed order: the message row, then the outbox row and draft, then
// the link to the server draft, then files and events. The draft passed in is a copy in memory, so
// its fields stay usable after its row is deleted.
[[nodiscard]] std::expected<void, CoreError> finish_sent(Engine& engine, std::string_view outbox_id,
                                                         const Draft& draft,
                                                         const mail_api::SendRequest& request,
                                                         const mail_api::SendReceipt& receipt) {
  // The receipt's own id wins, then the id of its message row; with neither, the id is an empty
  // string.
  const std::string sent_id = receipt.email_id ? *receipt.email_id
                              : receipt.row    ? receipt.row->id
                                               : std::string();
  mail_base::log::info(kTarget, "sent",
                       {{"outbox", outbox_id}, {"message_id", sent_id}, {"replayed", receipt.replayed}});
  if (receipt.row) OV_CHECK(upsert_server_message(engine.store(), draft.account_id, {*receipt.row}));
  std::optional<std::int64_t> scheduled;
  if (receipt.row && receipt.row->scheduled_at) scheduled = receipt.row->scheduled_at->unix_ms();
  {
    DbGuard guard(engine.store());
    Database& db = guard.db();
    // Marking the row sent and deleting the draft share one hold of the lock, so no other holder
    // of the guard sees a sent row whose draft can still be edited or sent.
    if (auto sent = mark_outbox_sent(guard, outbox_id, sent_id); !sent) return sent;
    // The flag follows what the request carried, uploads or file ids, not what the receipt says.
    if (auto marked = set_message_has_attachments(
            guard, sent_id, !request.attachment_ids.empty() || !request.file_ids.empty());
        !marked)
      return marked;
    // The thread may be known from the receipt, or only through the message replied to. With
    // neither, the mail starts a conversation of its own and no cached thread is out of date.
    const std::optional<std::string> thread = receipt.row ? receipt.row->thread_id : std::nullopt;
    if (thread || draft.reply_to_id)
      if (auto stale = invalidate_thread_bodies(guard, draft.account_id, thread, draft.reply_to_id); !stale)
        return stale;
    if (auto dropped = delete_draft_row(guard, draft.id); !dropped) return dropped;
    OV_DB_TRY(db.run(kSqlDropPushes, draft.id));
  }
  // The link outlives the draft row on purpose: it holds the body and key of a create that got no
  // answer. The queued delete carries both, so it can refer to that same create.
  OV_TRY(link, load_draft_sync_row(engine.store(), draft.id));
  if (*link && !(*link)->server_id && (*link)->attempt_body && (*link)->attempt_key) {
    // A first push whose answer never came may have left a server draft.
    auto body = nlohmann::json::parse(*(*link)->attempt_body, nullptr, false);
    if (body.is_discarded()) return std::unexpected(data_error("the stored draft push is not JSON"));
    nlohmann::json payload = {{"create", std::move(body)}, {"createKey", *(*link)->attempt_key}};
    if (auto queued = queue_draft_delete(engine, draft.account_id, payload, std::nullopt); !queued)
      return queued;
  }
  {
    DbGuard guard(engine.store());
    // The link goes only after the delete is queued. If queueing fails, the function returns
    // earlier and the stored body and key are still there.
    OV_DB_TRY(guard->run(kSqlDropLink, draft.id));
  }
  // Without a message row the sent copy comes with a sync of Sent.
  if (!receipt.row) spawn_sent_folder_sync(engine.shared_from_this(), draft.account_id);
  (void)remove_dir_tree(draft_outgoing_dir(engine, draft.account_id, draft.id));
  // The results of these last removals are ignored because the mail is already sent, and a
  // leftover must not turn it into a failed attempt.
  if (draft.server_draft_id) (void)delete_local_message(engine.store(), *draft.server_draft_id);
  publish_event(engine, events::Sent{draft.account_id, request.to, draft.from_address.value_or(std::string()),
                                     sent_id, scheduled});
  publish_outbox_change(engine, outbox_id);
  publish_event(engine, events::MessagesChanged{draft.account_id});
  return {};
}

}  // namespace

// Builds the request from the draft and the given time alone, without touching the store or the
// network. Blank entries and values are dropped or replaced here.
mail_api::SendRequest build_send_request(const Draft& draft, std::optional<std::int64_t> send_at,
                                         std::int64_t now) {
  mail_api::SendRequest r;
  bool first = true;
  // The request has room for one To address, so the first that is not blank takes it and the
  // others become Cc, ahead of the draft's own Cc. To {"", " a ", "b"} with Cc {"c"} gives to "a"
  // and cc {"b", "c"}.
  for (const auto& entry : draft.to) {
    const std::string_view trimmed = mail_base::utf8::trim(entry);
    if (trimmed.empty()) continue;
    if (first) {
      r.to = trimmed;
      first = false;
    } else {
      r.cc.emplace_back(trimmed);
    }
  }
  // Cc and Bcc go out as the draft request sends them: trimmed, blanks dropped.
  for (const auto& entry : draft.cc)
    if (auto t = mail_base::utf8::trim(entry); !t.empty()) r.cc.emplace_back(t);
  for (const auto& entry : draft.bcc)
    if (auto t = mail_base::utf8::trim(entry); !t.empty()) r.bcc.emplace_back(t);
  r.subject = blank(draft.subject) ? "(no subject)" : draft.subject;
  const bool templated = draft.template_id.has_value();
  // The body is a single space, not an empty string, when a template supplies the content or the
  // draft has no text.
  r.body = !templated && !blank(draft.body) ? draft.body : " ";
  // HTML already on the draft wins over converting its markdown. With a template no HTML is set at
  // all.
  if (!templated) r.html = draft.html ? draft.html : markdown_to_html(draft.body);
  r.reply_to_id = draft.reply_to_id;
  r.from_alias_id = draft.from_alias_id;
  r.draft_id = draft.server_draft_id;
  // An upload id takes precedence over the state. Without one, "file:abc" yields the file id
  // "abc", and a bare "file:" yields nothing. Entries with neither are left out of the request.
  for (const auto& a : draft.attachments) {
    if (a.id) {
      r.attachment_ids.push_back(*a.id);
    } else if (a.state.starts_with("file:") && a.state.size() > 5) {
      r.file_ids.push_back(a.state.substr(5));
    }
  }
  r.template_id = draft.template_id;
  // Blank variables are omitted rather than sent as empty text. A template whose variables are all
  // blank still sends an empty object, while a draft without a template leaves the field unset.
  if (templated) {
    nlohmann::json variables = nlohmann::json::object();
    for (const auto& [k, v] : draft.variables)
      if (!blank(v)) variables[k] = v;
    r.variables = std::move(variables);
  }
  // The time is compared with the clock at this attempt, not at queueing, since a row may have
  // waited or been retried. With now at 100'000, a send_at of 105'000 is dropped and 105'001 is
  // kept.
  if (send_at && *send_at > now + kSendAtLeadMs) r.send_at = mail_api::datetime_from_millis(*send_at);
  return r;
}

// No value means giving up: the caller then refuses the row.
std::optional<std::int64_t> outbox_retry_delay_ms(const CoreError& error, std::int64_t attempts) {
  // The hint is clamped to a year while still unsigned, so a huge value can neither turn negative
  // nor overflow when added to the clock.
  const auto hint =
      static_cast<std::int64_t>(std::min<std::uint64_t>(error.retry_after_ms.value_or(0), 31'536'000'000));
  // An earlier request under this key is still being worked on, so this is a short wait, not a
  // refusal. It is tested before the general retry rule and uses no backoff: the service's hint,
  // or one second.
  if (error.code == codes::kIdempotencyKeyInFlight) return error.retry_after_ms ? hint : 1'000;
  if (!is_retryable_change_error(error)) return std::nullopt;
  // The cap is applied to the backoff only. A hint of 600'000 ms is therefore kept whole, although
  // the backoff is held to 300'000.
  return std::max(retry_delay_ms(attempts, kOutboxRetryCapMs), hint);
}

// Success here means the failure has been recorded on the row, not that the mail went out. An
// error comes back only when the recording itself fails.
std::expected<void, CoreError> handle_send_failure(Engine& engine, std::string_view outbox_id,
                                                   const CoreError& error, std::int64_t attempts) {
  const auto delay = outbox_retry_delay_ms(error, attempts);
  mail_base::log::warn(kTarget, "send not accepted",
                       {{"outbox", outbox_id},
                        {"attempt", attempts + 1},
                        {"code", error.code},
                        {"reason", error.message},
                        {"retry", delay.has_value()}});
  if (delay) {
    DbGuard guard(engine.store());
    if (auto retried = schedule_outbox_retry(guard, outbox_id, engine.clock.wall_ms() + *delay, error.code);
        !retried)
      return retried;
  } else {
    const std::string fields = nlohmann::json(error.fields).dump();
    {
      DbGuard guard(engine.store());
      if (auto refused = refuse_outbox_row(guard, outbox_id, error.code, error.message, fields); !refused)
        return refused;
    }
    // Only a final refusal raises a notice; a row that will be retried changes quietly.
    publish_event(engine, events::Notice{error.code, error.message});
  }
  publish_outbox_change(engine, outbox_id);
  publish_event(engine, events::MessagesChanged{});
  return {};
}

// Makes one attempt at one row. Success covers every settled outcome: sent, due again later,
// refused, or queued under a new key. An error means something local went wrong before the outcome
// could be recorded, and the loop sees it as false.
std::expected<void, CoreError> send_outbox_item(Engine& engine, std::string_view outbox_id) {
  std::string draft_id, key, payload;
  std::int64_t attempts = 0;
  {
    DbGuard guard(engine.store());
    OV_TRY(row, load_outbox_send_row(guard, outbox_id));
    if (!*row) return std::unexpected(storage_error("the outbox row is gone"));
    // The fields are moved out so that the lock can be released before any upload or request;
    // holding it across the network would block the rest of the store.
    draft_id = std::move((*row)->draft_id);
    key = std::move((*row)->idem_key);
    attempts = (*row)->attempts;
    payload = std::move((*row)->payload);
  }
  const auto send_at = payload_send_at(payload);
  // The key must be registered for masking before the next statement writes it to the log.
  register_secret(key, SecretKind::idempotency_key);
  mail_base::log::info(kTarget, "sending",
                       {{"outbox", outbox_id}, {"attempt", attempts + 1}, {"idempotency_key", key}});
  {
    DbGuard guard(engine.store());
    // From here on cancel_send no longer matches the row, while queue_send still finds the draft
    // on its way and turns down a second send.
    if (auto sending = mark_outbox_sending(guard, outbox_id); !sending) return sending;
  }
  auto loaded = load_draft(engine.store(), draft_id);
  if (!loaded) {
    // A draft that is gone can never be sent: refuse the row rather than
    // leaving it on its way for ever.
    if (loaded.error().code == codes::kDraftNotFound)
      return handle_send_failure(engine, outbox_id, loaded.error(), attempts);
    return std::unexpected(std::move(loaded.error()));
  }
  OV_TRY(refreshed, refresh_uploads(engine, std::move(*loaded)));
  if (!*refreshed) return handle_send_failure(engine, outbox_id, refreshed->error(), attempts);
  Draft& draft = **refreshed;

  // The request is built once, outside the call, so however often the lambda runs it posts the
  // same content under the same key.
  const auto request = build_send_request(draft, send_at, engine.clock.wall_ms());
  auto receipt = authorized_call(engine, draft.account_id, [&](const std::string& token) {
    return mail_api::post_send(engine.api, token, key, request);
  });
  if (receipt) return finish_sent(engine, outbox_id, draft, request, *receipt);

  const CoreError& error = receipt.error();
  // The test on draft_id keeps this from repeating: the saved draft has lost its server id, so the
  // next attempt sends none, and a not-found answer then is an ordinary failure.
  if (error.code == codes::kNotFound && request.draft_id) {
    // The service no longer has the server draft this one continued: send it
    // as a new message, under a new key.
    {
      DbGuard guard(engine.store());
      OV_DB_TRY(guard->run(kSqlDropLink, draft.id));
    }
    Draft unlinked = draft;
    unlinked.server_draft_id.reset();
    OV_CHECK(save_draft(engine, std::move(unlinked), false));
    {
      DbGuard guard(engine.store());
      // The next request differs from the one the old key stood for, so it needs a key of its own.
      // The row is due immediately, and the wake below lets the loop pick it up.
      if (auto requeued =
              requeue_outbox_with_key(guard, outbox_id, new_idempotency_key(), engine.clock.wall_ms());
          !requeued)
        return requeued;
    }
    engine.outbox_wake.notify();
    return {};
  }
  // The attachments are marked before handle_send_failure publishes its events, so anyone who
  // reloads the draft on those events finds the marks.
  if (!request.file_ids.empty())
    OV_CHECK(mark_failed_attachments(engine, draft.id, {}, request.file_ids, error));
  return handle_send_failure(engine, outbox_id, error, attempts);
}

// The shared pointer is taken by value, which keeps the engine alive for as long as the loop and
// its lambdas refer to it.
void run_outbox_loop(std::shared_ptr<Engine> engine) {
  set_thread_name("ov-outbox");
  run_due_queue<std::string>(
      *engine, DueQueue{kTarget, "the outbox could not be read", kOutboxRetryCapMs, engine->outbox_wake},
      [&]() -> std::expected<std::optional<DueRow<std::string>>, DbError> {
        // The guard covers only the reading of the next row and is gone before the send lambda
        // takes its own.
        DbGuard guard(engine->store());
        return next_queued_outbox_row(guard);
      },
      [&](const std::string& id) { return bool(send_outbox_item(*engine, id)); },
      // A send that failed on this device keeps its row queued; the loop
      // sleeps out the hold.
      [](const std::string&, std::int64_t) { return false; });
}

}  // namespace mail_core
