// The draft store: the drafts that exist on this device (one drafts row per
// draft, its payload the draft's stored text), saved with a debounced push
// operation for the service, loaded with their sync state, deleted, and
// replaced by the service's copy, with the stale-copy rule that keeps a
// newer copy apart as a separate draft. Every operation takes the Engine and
// the db lock itself, one statement at a time; any thread, never while the
// caller holds a DbGuard.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_core/store/database.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/ids.hpp"
#include "mail_records/records/draft.hpp"
#include "mail_records/records/message_detail.hpp"

namespace mail_core {

// A save moves the push operation this far after the save...
inline constexpr std::int64_t kDraftPushDelayMs = 2'500;
// ...but never later than this after the operation was made.
inline constexpr std::int64_t kDraftPushMaxDelayMs = 10'000;

// What the stale-copy rule compares of a draft.
struct DraftContent {
  std::vector<std::string> to, cc, bcc;
  std::string subject;
  std::string body;
  bool operator==(const DraftContent&) const = default;
};

// Accepts the list id "draft:{id}" too; "draft_not_found" when there is no row.
[[nodiscard]] std::expected<mail_records::Draft, mail_records::CoreError> load_draft(
    Engine& engine, std::string_view draft_id);
[[nodiscard]] std::expected<mail_records::Draft, mail_records::CoreError> load_draft(
    DbGuard& guard, std::string_view draft_id);
// The same draft without its sync state (which may write a link row), for
// readers that use only the payload.
[[nodiscard]] std::expected<mail_records::Draft, mail_records::CoreError> load_draft_payload(
    DbHold& guard, std::string_view draft_id);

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

// Replaces the draft's recipients, subject, body, sender and attachments with
// the service's copy; every other member stays.
[[nodiscard]] std::expected<void, mail_records::CoreError> draft_from_server(
    Engine& engine, mail_records::Draft& draft, const mail_records::MessageDetail& server);

// Saves a separate copy of the draft (new id, mode "draft", no attachments).
[[nodiscard]] std::expected<mail_records::Draft, mail_records::CoreError> save_draft_copy(
    Engine& engine, const mail_records::Draft& draft);

// Publishes the "draft_conflict" notice naming the subject.
void notify_draft_conflict(Engine& engine, std::string_view subject);
std::string draft_conflict_message(std::string_view subject);

DraftContent local_draft_content(const mail_records::Draft& draft);
DraftContent draft_content(const mail_records::MessageDetail& server);

// `now` is the uploadedAt of every attachment (the current time).
std::vector<mail_records::DraftAttachment> attachments_from_server_draft(
    const std::vector<mail_records::AttachmentView>& attachments, std::int64_t now = mail_records::now_ms());
// The Files id an attachment picked from Files still waits for.
std::optional<std::string> file_id_of_attachment(const mail_records::DraftAttachment& attachment);

// Runs a statement with exactly one parameter (?1) on the connection whose
// lock the caller holds; answers the number of changed rows.
[[nodiscard]] std::expected<std::int64_t, DbError> execute_statement(DbGuard& guard, std::string_view sql,
                                                                     std::string_view param);

// Removes a folder with everything in it; answers the failure, if any.
std::optional<std::error_code> remove_dir_tree(std::filesystem::path dir);

// data_dir/outgoing/<account>/<draft>, each id made a safe path segment.
std::filesystem::path draft_outgoing_dir(const Engine& engine, std::string_view account_id,
                                         std::string_view draft_id);

}  // namespace mail_core
