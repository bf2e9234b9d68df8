// One push of a device draft to the service, with its outcomes: linked to
// the answered server draft, re-created after the copy went away elsewhere,
// a conflict with an edit from another device resolved by keeping both
// versions, a service without drafts, a reply whose message is gone, and
// attachments the service no longer has.
#include "mail_core/draft_push.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "compose/draft_links.hpp"
#include "mail_api/wire.hpp"
#include "mail_base/log.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/changes.hpp"
#include "mail_core/draft_attachments.hpp"
#include "mail_core/drafts.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_records/ids.hpp"
#include "store/draft_sync.hpp"
#include "store/unicode_text.hpp"

using mail_records::AttachmentView;
using mail_records::core_error_text;
using mail_records::CoreError;
using mail_records::data_error;
using mail_records::Draft;
using mail_records::DraftAttachment;
using mail_records::MessageDetail;
using mail_records::new_idempotency_key;
using mail_records::read_message_detail;
using mail_records::to_core_error;
using mail_records::unexpected_response_error;
namespace codes = mail_records::codes;

namespace mail_core {

namespace {

constexpr std::string_view kTarget = "mail_core::compose";

// Held across a whole run, requests included: pushes of all drafts and
// accounts go one at a time.
std::mutex& draft_push_lock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::string> trimmed(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries)
    if (auto t = mail_base::utf8::trim(e); !t.empty()) out.emplace_back(t);
  return out;
}

std::vector<std::string> split_recipients(std::string_view list) {
  std::vector<std::string> out;
  for (;;) {
    const auto comma = list.find(',');
    if (auto piece = mail_base::utf8::trim(list.substr(0, comma)); !piece.empty()) out.emplace_back(piece);
    // Tested after the piece is taken, so the last address counts too. Without this break, npos +
    // 1 would wrap to 0 and the loop would never end.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return out;
}

// The version is the copy's received time as date-time text. It is kept in the sync row and goes
// out as base_version with the next push.
std::string server_version_of(const MessageDetail& copy) {
  return mail_api::datetime_from_millis(copy.row.received_at.unix_ms()).value_or(std::string());
}

std::string notice_label(std::string_view subject) {
  const std::string_view t = mail_base::utf8::trim(subject);
  return t.empty() ? std::string("A draft") : std::string(t);
}

// Whether the request holds the same content as the server copy.
bool same_content(const mail_api::DraftRequest& request, const MessageDetail& current) {
  // The device side is built from recipients, subject and body, with the subject trimmed at both
  // ends and the body at its end alone. Attachments are not compared here, since on_conflict
  // merges them whichever way this turns out.
  const DraftContent server = draft_content(current);
  const DraftContent device{split_recipients(request.to), request.cc, request.bcc,
                            std::string(mail_base::utf8::trim(request.subject)),
                            std::string(mail_base::utf8::trim_end(request.body))};
  return device == server;
}

// State of one run.
struct PushRun {
  // The draft as last read from the store. Its updated_at stands for the version being sent, so it
  // is read again whenever a helper has saved the stored draft.
  Draft draft;
  // Link to the server copy plus the body and key of the last attempt. It is written to the store
  // before each request.
  DraftSyncRow row;
  // Derived from draft and rebuilt when the draft's content or attachments change. base_version is
  // set on a copy for each attempt, not here.
  mail_api::DraftRequest request;
};

// "again" sends whatever the handler left in the run, and "done" ends the push as a success. An
// error in a Step ends it with that error.
enum class Next { again, done };
using Step = std::expected<Next, CoreError>;

// Needs the server's present copy in the error's detail, under "current". Without it there is
// nothing to compare, and the conflict goes back to the caller as it came.
Step on_conflict(Engine& engine, PushRun& run, const CoreError& conflict) {
  if (!conflict.detail || !conflict.detail->is_object() || !conflict.detail->contains("current"))
    return std::unexpected(conflict);
  auto read = read_message_detail((*conflict.detail)["current"]);
  if (!read) return std::unexpected(data_error(read.error().text()));
  const MessageDetail current = std::move(*read);

  // Files from an earlier attempt may already be attachments in the server copy. Taking those over
  // first makes the rebuilt request name them by attachment id instead of sending the file id
  // again. No file list is passed, because a refused request does not show that its files were
  // taken, so the matching is stricter.
  if (!run.request.file_ids.empty()) {
    OV_TRY(adopted, adopt_file_attachments(engine, run.draft.id, run.request.attachment_ids, std::nullopt,
                                           current.attachments));
    if (*adopted) {
      OV_TRY(reloaded, load_draft(engine.store(), run.draft.id));
      run.draft = std::move(*reloaded);
    }
  }

  // With this version as the base, the next attempt is made against the copy just read rather than
  // the one that caused the conflict.
  run.row.server_version = server_version_of(current);
  // Merged before either version wins, so attachments found on one side alone stay in the draft
  // whichever text is kept.
  std::vector<DraftAttachment> merged = merge_server_attachments(run.draft.attachments, current.attachments);

  // The text agrees and just the version was behind, so no second draft and no notice are needed.
  // The new base version is enough for another attempt.
  if (same_content(run.request, current)) {
    run.draft.attachments = std::move(merged);
    OV_CHECK(save_draft_sync_row(engine.store(), run.draft.id, run.draft.account_id, run.row));
    run.request = build_draft_request(run.draft);
    return Next::again;
  }

  // With a draft saved at 1000 and a server copy from 2000, the server copy wins. Equal times fall
  // through to the device's version below.
  if (run.draft.updated_at < current.row.received_at.unix_ms()) {
    // The server copy is newer: it becomes the draft, and the device's
    // version is kept as a draft of its own.
    OV_CHECK(save_draft_copy(engine, run.draft));
    // Must follow the saving of the copy: this overwrites the stored draft, and a failed copy
    // returns before the device's text is replaced.
    OV_TRY(adopted, adopt_server_draft(engine, run.draft, current));
    notify_draft_conflict(engine, adopted->subject);
    Draft draft = std::move(*adopted);
    draft.attachments = std::move(merged);
    // The adopted text is already on the server, so another push is due just for attachments it
    // lacks. With A on the server, a draft holding A and a ready B needs a push, while one holding
    // A alone is done. Entries that failed or are still uploading do not count.
    const bool needs_push = std::ranges::any_of(draft.attachments, [&](const DraftAttachment& a) {
      if (file_id_of_attachment(a)) return true;
      if (a.state != "ready" || !a.id) return false;
      return std::ranges::none_of(current.attachments,
                                  [&](const AttachmentView& s) { return s.id == *a.id; });
    });
    if (!needs_push) return Next::done;
    // Stores the merged attachments without waking another push, since this run goes on to send
    // them itself.
    OV_TRY(stored, save_draft(engine, std::move(draft), /*push=*/false));
    // adopt_server_draft has linked the draft anew in the store, so the row held in this run is
    // out of date.
    OV_TRY(row, load_draft_sync_row(engine.store(), stored->id));
    run.row = row->value_or(DraftSyncRow{});
    // save_draft compares an editor's updated_at with this time. An older one shows that the
    // editor still held the replaced text, and the stored content is then kept apart. The loop
    // writes the row before its next request.
    run.row.replaced_at = stored->updated_at;
    run.draft = std::move(*stored);
    run.request = build_draft_request(run.draft);
    return Next::again;
  }

  // The device's version is as new or newer: it goes over the server copy,
  // and the server's version is kept as a draft of its own.
  Draft server_version = run.draft;
  OV_CHECK(draft_from_server(engine.store(), server_version, current));
  OV_CHECK(save_draft_copy(engine, server_version));
  // save_draft_copy carries no attachments over, so the ones known to the server alone go on with
  // the device's draft.
  run.draft.attachments = std::move(merged);
  OV_CHECK(save_draft_sync_row(engine.store(), run.draft.id, run.draft.account_id, run.row));
  run.request = build_draft_request(run.draft);
  notify_draft_conflict(engine, run.draft.subject);
  return Next::again;
}

// attempt_time is the updated_at of the draft that was sent, not the time of the answer. If
// version 1000 was sent and the user saved 1500 meanwhile, pushed_at becomes 1000 and the next
// push still finds work.
Step on_success(Engine& engine, PushRun& run, const MessageDetail& server, std::int64_t attempt_time) {
  run.row.server_id = server.row.id;
  run.row.server_version = server_version_of(server);
  run.row.pushed_at = attempt_time;
  // The attempt is settled, so its key must not be used for a later request.
  run.row.attempt_body.reset();
  run.row.attempt_key.reset();
  if (!run.request.file_ids.empty()) {
    auto reloaded = load_draft(engine.store(), run.draft.id);
    // Has to be read before the files are adopted, because that save may change updated_at and
    // would then look like an edit by the user.
    const bool untouched = reloaded && reloaded->updated_at == attempt_time;
    OV_TRY(adopted, adopt_file_attachments(engine, run.draft.id, run.request.attachment_ids,
                                           run.request.file_ids, server.attachments));
    // This save only records what the service made of the files: it is no
    // edit of the user's that would need pushing again.
    if (*adopted && untouched) run.row.pushed_at = **adopted;
  }
  OV_CHECK(save_draft_sync_row(engine.store(), run.draft.id, run.draft.account_id, run.row));
  publish_event(engine, events::MessagesChanged{run.draft.account_id});
  return Next::done;
}

Step on_error(Engine& engine, PushRun& run, const CoreError& error, bool code_given,
              std::int64_t attempt_time) {
  // The link is dropped, so the next attempt carries no server id and creates the draft anew. The
  // check on server_id also keeps a second such answer from coming back here.
  if (error.code == codes::kDraftNotFound && run.row.server_id) {
    run.row.server_id.reset();
    run.row.server_version.reset();
    run.row.attempt_body.reset();
    run.row.attempt_key.reset();
    OV_CHECK(save_draft_sync_row(engine.store(), run.draft.id, run.draft.account_id, run.row));
    publish_event(engine,
                  events::Notice{"draft_recreated",
                                 fmt::format("\u201c{}\u201d was sent or discarded on another device. Your "
                                             "latest changes are kept as a draft.",
                                             notice_label(run.draft.subject))});
    return Next::again;
  }
  if (error.code == codes::kDraftConflict) return on_conflict(engine, run, error);
  // Asked just for drafts that were never linked, since a link shows that the service has drafts.
  // It has to come before the reply check below, which tests the same code.
  if (!run.row.server_id && is_drafts_route_missing(error, code_given)) {
    // A service without drafts: the draft stays on this device only.
    run.row.attempt_body.reset();
    run.row.attempt_key.reset();
    // While there is no server_id, push_draft_outcome does not look at pushed_at, so a later push
    // asks the service again.
    run.row.pushed_at = attempt_time;
    OV_CHECK(save_draft_sync_row(engine.store(), run.draft.id, run.draft.account_id, run.row));
    return Next::done;
  }
  if (error.code == codes::kNotFound && run.request.reply_to_id) {
    // The message this draft answers is gone: keep the draft, without the link.
    run.request.reply_to_id.reset();
    // Cleared in the draft as well as in the request, or building the request again from this
    // draft would bring the link back.
    run.draft.reply_to_id.reset();
    return Next::again;
  }
  OV_TRY(marked, mark_failed_attachments(engine, run.draft.id, run.request.attachment_ids,
                                         run.request.file_ids, error));
  // With no attachment marked, the next request would be the same as this one, so the error goes
  // to the caller instead of a further attempt.
  if (!*marked) return std::unexpected(error);
  OV_TRY(reloaded, load_draft(engine.store(), run.draft.id));
  run.draft = std::move(*reloaded);
  run.request = build_draft_request(run.draft);
  return Next::again;
}

}  // namespace

mail_api::DraftRequest build_draft_request(const Draft& draft) {
  mail_api::DraftRequest r;
  for (const auto& t : trimmed(draft.to)) {
    if (!r.to.empty()) r.to += ", ";
    r.to += t;
  }
  r.cc = trimmed(draft.cc);
  r.bcc = trimmed(draft.bcc);
  r.subject = draft.subject;
  r.body = draft.body;
  r.reply_to_id = draft.reply_to_id;
  r.from_alias_id = draft.from_alias_id;
  // Ready attachments go by id and entries that still stand for a file by file id. Others are left
  // out, so an unfinished upload does not hold back the text.
  for (const auto& a : draft.attachments) {
    if (a.state == "ready" && a.id) r.attachment_ids.push_back(*a.id);
    if (auto file = file_id_of_attachment(a)) r.file_ids.push_back(std::move(*file));
  }
  return r;
}

// Compact JSON with non-ASCII text left as it is. Invalid UTF-8 is replaced, where the default
// handler would throw. push_draft_outcome compares this text with the stored attempt, so equal
// requests must give equal bytes.
std::string write_draft_request_json(const mail_api::DraftRequest& request) {
  return mail_api::draft_request_json(request).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The device's entries stay first and unchanged: {A, file F} merged with {A, B} gives {A, F, B}.
std::vector<DraftAttachment> merge_server_attachments(const std::vector<DraftAttachment>& draft,
                                                      const std::vector<AttachmentView>& server) {
  std::vector<DraftAttachment> out = draft;
  for (auto& s : attachments_from_server_draft(server)) {
    const bool known = std::ranges::any_of(out, [&](const DraftAttachment& a) { return a.id == s.id; });
    if (!known) out.push_back(std::move(s));
  }
  return out;
}

// Works on the stored draft, so edits made while the request was under way survive. Returns the
// updated_at of its save, or nothing when no entry was replaced.
std::expected<std::optional<std::int64_t>, CoreError> adopt_file_attachments(
    Engine& engine, std::string_view draft_id, const std::vector<std::string>& attachment_ids_sent,
    const std::optional<std::vector<std::string>>& file_ids_sent, const std::vector<AttachmentView>& server) {
  auto draft = load_draft(engine.store(), draft_id);
  if (!draft) return std::nullopt;
  std::vector<DraftAttachment> candidates;
  // Candidates are server attachments that were neither sent by id nor are already in the draft;
  // these are taken to come from files.
  for (auto& s : attachments_from_server_draft(server, engine.clock.wall_ms())) {
    if (std::ranges::find(attachment_ids_sent, *s.id) != attachment_ids_sent.end()) continue;
    if (std::ranges::any_of(draft->attachments, [&](const DraftAttachment& a) { return a.id == s.id; }))
      continue;
    candidates.push_back(std::move(s));
  }
  bool replaced = false;
  for (auto& a : draft->attachments) {
    const auto file_id = file_id_of_attachment(a);
    if (!file_id || candidates.empty()) continue;
    if (file_ids_sent && std::ranges::find(*file_ids_sent, *file_id) == file_ids_sent->end()) continue;
    auto pick = std::ranges::find_if(candidates, [&](const DraftAttachment& c) {
      return c.filename == a.filename && c.size_bytes == a.size_bytes;
    });
    // No candidate has the same name and size. After an accepted request the first one left is
    // taken. After a conflict the size must point to exactly one: a 500-byte file matches among
    // sizes 500 and 700, but not among two of 500.
    if (pick == candidates.end()) {
      if (file_ids_sent) {
        pick = candidates.begin();
      } else if (std::ranges::count_if(candidates, [&](const DraftAttachment& c) {
                   return c.size_bytes == a.size_bytes;
                 }) == 1) {
        pick = std::ranges::find_if(candidates,
                                    [&](const DraftAttachment& c) { return c.size_bytes == a.size_bytes; });
      } else {
        continue;
      }
    }
    DraftAttachment taken = std::move(*pick);
    // Each candidate serves one entry, so two files cannot end up as the same attachment.
    candidates.erase(pick);
    taken.source_file_id = *file_id;
    a = std::move(taken);
    replaced = true;
  }
  if (!replaced) return std::nullopt;
  OV_TRY(saved, save_draft(engine, std::move(*draft), /*push=*/false));
  return std::optional<std::int64_t>(saved->updated_at);
}

// A missing route answers with plain text such as "Cannot POST /drafts" and no code of its own. A
// not-found that carries a code is about a draft or a message instead.
bool is_drafts_route_missing(const CoreError& error, bool code_given) {
  if (error.code != codes::kNotFound || code_given) return false;
  return error.message.size() >= 7 && error.message.starts_with("Cannot ");
}

// Also succeeds when there is nothing to do: the draft is gone, is being sent, has no newer edit,
// or is blank and was never linked.
std::expected<void, CoreError> push_draft_outcome(Engine& engine, std::string_view draft_id) {
  std::lock_guard push_lock(draft_push_lock());
  auto loaded = load_draft(engine.store(), draft_id);
  if (!loaded) return {};  // nothing left to push
  OV_TRY(sending, is_draft_being_sent(engine, loaded->id));
  if (*sending) return {};
  OV_TRY(stored_row, load_draft_sync_row(engine.store(), loaded->id));

  PushRun run{std::move(*loaded), stored_row->value_or(DraftSyncRow{}), {}};
  // A linked draft is judged by time and not by content, so one the user has emptied is still
  // pushed.
  if (run.row.server_id ? run.row.pushed_at >= run.draft.updated_at : is_draft_blank(run.draft)) return {};
  run.request = build_draft_request(run.draft);

  for (int attempt = 1;; ++attempt) {
    if (attempt > kMaxDraftPushAttempts) {
      mail_base::log::warn(kTarget, "draft push gave up", {{"draft", run.draft.id}});
      return std::unexpected(core_error_text(
          codes::kDraftSyncFailed, "This draft could not be saved to Ornevo. It is safe on this device."));
    }
    // Taken anew on each round, because the handlers may have put a later version into run.draft.
    const std::int64_t attempt_time = run.draft.updated_at;
    mail_api::DraftRequest sent = run.request;
    sent.base_version = run.row.server_version;
    // The key belongs to these exact bytes, baseVersion included: a repeat
    // of the same text is recognised by the service, and any other text (a
    // retry over a newer version after a conflict, too) gets a key of its own.
    const std::string body = write_draft_request_json(sent);
    const std::string key =
        run.row.attempt_body == body && run.row.attempt_key ? *run.row.attempt_key : new_idempotency_key();
    run.row.attempt_body = body;
    run.row.attempt_key = key;
    // Saved before the request goes out: if the process stops before the answer, the next run
    // builds the same body and finds its key.
    OV_CHECK(save_draft_sync_row(engine.store(), run.draft.id, run.draft.account_id, run.row));

    bool code_given = false;
    auto answer = authorized_call(engine, run.draft.account_id, [&](const std::string& token) {
      auto r = mail_api::push_draft(engine.api, token, run.row.server_id, key, sent);
      code_given = !r && r.error().code_given;
      return r;
    });
    Step step = std::unexpected(CoreError{});
    if (answer) {
      auto server = read_message_detail(*answer);
      if (!server) {
        // The stored attempt is left in place, so a repeat with an unchanged body uses the same
        // key.
        return std::unexpected(
            to_core_error(unexpected_response_error(server.error().text(), answer->dump())));
      }
      step = on_success(engine, run, *server, attempt_time);
    } else {
      mail_base::log::info(kTarget, "draft push answered with an error",
                           {{"draft", run.draft.id}, {"attempt", attempt}, {"code", answer.error().code}});
      step = on_error(engine, run, answer.error(), code_given, attempt_time);
    }
    if (!step) return std::unexpected(std::move(step.error()));
    if (*step == Next::done) return {};
  }
}

}  // namespace mail_core
