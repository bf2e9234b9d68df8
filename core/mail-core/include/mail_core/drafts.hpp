// Drafts as the web interface and the compose code change them: a save that
// keeps a newer copy apart (the stale-copy rule), queues the push and wakes
// the pending-operations worker, a removal with the draft's outgoing folder,
// and the take-over of the service's copy, each telling the web interface
// what changed. The rows are the draft store's (store/drafts.hpp). Every
// function takes the db lock itself, one statement at a time; any thread,
// never while the caller holds a DbGuard.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "mail_core/engine.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/draft.hpp"
#include "mail_records/records/message_detail.hpp"

namespace mail_core {

// Saves the draft (a new id when it has none); with push on, also queues or
// moves its push operation and wakes the pending-operations worker. Answers
// the saved draft with its final id, updated_at, server_draft_id and sync.
[[nodiscard]] std::expected<mail_records::Draft, mail_records::CoreError> save_draft(
    Engine& engine, mail_records::Draft draft, bool push);

// Removes the draft's rows (in one transaction) and then its outgoing
// folder. A failed row delete is the storage error and leaves everything in
// place; a folder that cannot be removed is left for the next sweep.
[[nodiscard]] std::expected<void, mail_records::CoreError> delete_local_draft(
    Engine& engine, const mail_records::Draft& draft);

// Takes over the service's copy of a draft and links the draft to it.
[[nodiscard]] std::expected<mail_records::Draft, mail_records::CoreError> adopt_server_draft(
    Engine& engine, const mail_records::Draft& base, const mail_records::MessageDetail& server);

// Saves a separate copy of the draft (new id, mode "draft", no attachments).
[[nodiscard]] std::expected<mail_records::Draft, mail_records::CoreError> save_draft_copy(
    Engine& engine, const mail_records::Draft& draft);

// Publishes the "draft_conflict" notice naming the subject.
void notify_draft_conflict(Engine& engine, std::string_view subject);

// data_dir/outgoing/<account>/<draft>, each id made a safe path segment.
std::filesystem::path draft_outgoing_dir(const Engine& engine, std::string_view account_id,
                                         std::string_view draft_id);

}  // namespace mail_core
