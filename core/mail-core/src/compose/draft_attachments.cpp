/*
 * Moves a draft's attachments to the service and records the outcome in the stored draft. An
 * upload works on a snapshot of the draft, makes the network call, then loads the draft again and
 * finds its entry there, because the draft may be edited meanwhile. A send the service refused
 * over its attachments is mapped back to the entries that caused it, matched by the same key that
 * uploads report. Server copies are not deleted here directly: the deletion becomes a row in
 * pending_ops, and the waiting worker is woken.
 */
#include "mail_core/draft_attachments.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "mail_api/compose_endpoints.hpp"
#include "mail_base/try.hpp"
#include "mail_base/whole_file.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/drafts.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_records/ids.hpp"
#include "store/sql_steps.hpp"

using mail_records::core_error;
using mail_records::CoreError;
using mail_records::Draft;
using mail_records::DraftAttachment;
using mail_records::file_error;
using mail_records::new_idempotency_key;
using mail_records::to_core_error;
using mail_records::unexpected_response_error;
namespace codes = mail_records::codes;

namespace mail_core {

namespace {

// Reads the whole file into memory. A missing file or a denied permission is reported as not
// opened, every other failure as not read, so the text tells the two cases apart.
[[nodiscard]] std::expected<std::string, CoreError> read_attachment(const std::filesystem::path& path) {
  auto bytes = mail_base::read_whole_file(path);
  if (bytes) return std::move(*bytes);
  const bool not_opened =
      bytes.error() == std::errc::no_such_file_or_directory || bytes.error() == std::errc::permission_denied;
  return std::unexpected(file_error(not_opened ? "the attachment's file could not be opened"
                                               : "the attachment's file could not be read"));
}

// The uploaded entry in the draft as it is now: the one at its old place when
// it is still there, else the first other one that is the same file.
DraftAttachment* find_entry_again(Draft& draft, const DraftAttachment& uploaded, std::size_t position) {
  // An entry that already has an id never matches, so of two identical entries the one already
  // uploaded is passed over and the other receives the new id.
  auto same = [&](const DraftAttachment& a) {
    return !a.id && a.filename == uploaded.filename && a.local_path == uploaded.local_path &&
           a.size_bytes == uploaded.size_bytes && a.source_file_id == uploaded.source_file_id;
  };
  // The old place is tried first so that identical entries keep their own results. If entry 0 is
  // removed while entry 1 uploads, position 1 is out of range or holds another file, and the
  // search below finds the entry at 0.
  if (position < draft.attachments.size() && same(draft.attachments[position]))
    return &draft.attachments[position];
  auto it = std::ranges::find_if(draft.attachments, same);
  return it == draft.attachments.end() ? nullptr : &*it;
}

// Accepts the member as one string or as an array, and skips array elements that are not strings:
// ["a", 3] gives just "a". Missing detail or a missing member gives an empty list, which the
// caller reads as nothing named.
std::vector<std::string> detail_texts(const CoreError& error, const char* member) {
  std::vector<std::string> out;
  if (!error.detail || !error.detail->is_object()) return out;
  auto it = error.detail->find(member);
  if (it == error.detail->end()) return out;
  if (it->is_string()) out.push_back(it->get<std::string>());
  if (it->is_array())
    for (const auto& v : *it)
      if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

}  // namespace

// The upload's id wins over the source file's id; an entry with neither has no key and is left out
// of attached_keys.
std::optional<std::string> attached_key(const DraftAttachment& entry) {
  if (entry.id) return entry.id;
  return file_id_of_attachment(entry);
}

std::vector<std::string> attached_keys(const std::vector<DraftAttachment>& entries) {
  std::vector<std::string> keys;
  for (const auto& e : entries)
    if (auto key = attached_key(e)) keys.push_back(std::move(*key));
  return keys;
}

// Uploads the entry at `position` and writes the result into the draft. A failed upload is both
// stored on the entry and returned to the caller.
std::expected<void, CoreError> attach_local_file_to_draft(Engine& engine, std::string_view draft_id,
                                                          const std::filesystem::path& local_path,
                                                          std::size_t position) {
  OV_TRY(draft, load_draft(engine.store(), draft_id));
  if (position >= draft->attachments.size())
    return std::unexpected(core_error(codes::kAttachmentGone, "That file was removed."));
  // A copy, since it must still describe the entry as it was when the draft is loaded again after
  // the upload.
  const DraftAttachment entry = draft->attachments[position];
  OV_TRY(bytes, read_attachment(local_path));
  const auto attached = attached_keys(draft->attachments);

  auto answer = authorized_call(engine, draft->account_id, [&](const std::string& token) {
    return mail_api::post_attachment(engine.api, token, entry.filename, entry.content_type, *bytes, attached);
  });
  std::expected<std::string, CoreError> uploaded_id = std::unexpected(CoreError{});
  if (!answer) {
    // The error is held back instead of returned, so that the entry can first be marked as failed
    // and saved.
    uploaded_id = std::unexpected(std::move(answer.error()));
  } else if (auto id = answer->find("id"); id != answer->end() && id->is_string()) {
    uploaded_id = id->get<std::string>();
  } else {
    uploaded_id = std::unexpected(
        to_core_error(unexpected_response_error("the attachment answer has no id", answer->dump())));
  }

  // The upload can take long, and saving the first snapshot would overwrite edits made in the
  // meantime.
  OV_TRY(latest, load_draft(engine.store(), draft_id));
  if (DraftAttachment* again = find_entry_again(*latest, entry, position)) {
    if (uploaded_id) {
      again->id = *uploaded_id;
      again->uploaded_at = engine.clock.wall_ms();
      again->state = "ready";
      again->error.reset();
      again->local_path = local_path.string();
    } else {
      again->state = "failed";
      again->error = uploaded_id.error().message;
    }
  }
  OV_CHECK(save_draft(engine, std::move(*latest), true));
  if (!uploaded_id) return std::unexpected(std::move(uploaded_id.error()));
  return {};
}

// Returns true when at least one entry was marked and the draft saved, and false when the error
// names no entry of this draft or the draft cannot be loaded.
std::expected<bool, CoreError> mark_failed_attachments(Engine& engine, std::string_view draft_id,
                                                       const std::vector<std::string>& attachment_ids,
                                                       const std::vector<std::string>& file_ids,
                                                       const CoreError& error) {
  std::vector<std::string> names;
  const std::string& code = error.code;
  if (code == codes::kAttachmentNotFound) {
    names = detail_texts(error, "missing");
    // Without a list from the service any of the keys sent may be the missing one, so all of them
    // become candidates.
    if (names.empty()) {
      names = attachment_ids;
      names.insert(names.end(), file_ids.begin(), file_ids.end());
    }
  } else if (code == codes::kFileAttachmentMissing || code == codes::kAttachmentRegionMismatch) {
    names = detail_texts(error, "partId");
  } else if (code == codes::kMessageTooLarge || code == codes::kAttachmentTooLarge ||
             code == codes::kAttachmentsTooLarge || code == codes::kAttachmentCountExceeded) {
    // For size and count limits just the entries known by a file id are blamed; those with an
    // upload id stay as they are.
    names = file_ids;
  }
  if (names.empty()) return false;
  auto draft = load_draft(engine.store(), draft_id);
  if (!draft) return false;
  bool marked = false;
  for (auto& a : draft->attachments) {
    // Must follow the same order as attached_key, or the names would not match what was sent. With
    // names ["f2"], an entry whose id is "f2" fails and one without any key is skipped.
    const auto key = a.id ? a.id : file_id_of_attachment(a);
    if (!key || std::ranges::find(names, *key) == names.end()) continue;
    a.state = "failed";
    a.error = error.message;
    marked = true;
  }
  if (!marked) return false;
  OV_CHECK(save_draft(engine, std::move(*draft), false));
  return true;
}

std::expected<void, CoreError> queue_draft_delete(Engine& engine, std::string_view account_id,
                                                  const nlohmann::json& payload,
                                                  const std::optional<std::string>& message_id) {
  {
    // The guard ends with this block, so the worker woken below does not have to wait for this
    // thread to release the database.
    DbGuard guard(engine.store());
    // created_at and next_at both take ?5, the current time, so the deletion is due at once.
    OV_DB_TRY(
        guard->run("INSERT INTO pending_ops (account_id, message_id, kind, payload, idem_key, created_at, "
                   "next_at)\n             VALUES (?1, ?2, 'draft_delete', ?3, ?4, ?5, ?5)",
                   account_id, message_id, payload.dump(), new_idempotency_key(), engine.clock.wall_ms()));
  }
  engine.change_wake.notify();
  return {};
}

}  // namespace mail_core
