// The draft store: the drafts that exist on this device (one drafts row per
// draft, its payload the draft's stored text), written with a debounced push
// operation for the service, loaded with their sync state, deleted, and
// linked to the service's copy. Saving, removing and adopting a draft as the
// web interface sees it (the stale-copy rule, the events) is
// mail_core/drafts.hpp, above the store. Functions taking the Store take the
// db lock themselves, one statement at a time; any thread, never while the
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

#include "mail_core/store/database.hpp"
#include "mail_core/store/store.hpp"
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
    Store& store, std::string_view draft_id);
[[nodiscard]] std::expected<mail_records::Draft, mail_records::CoreError> load_draft(
    DbGuard& guard, std::string_view draft_id);
// The same draft without its sync state (which may write a link row), for
// readers that use only the payload.
[[nodiscard]] std::expected<mail_records::Draft, mail_records::CoreError> load_draft_payload(
    DbHold& guard, std::string_view draft_id);

// The drafts row id of a draft id or of its list id "draft:{id}".
std::string draft_row_id(std::string_view draft_id);

// Writes the draft's row: updated_at strictly later than the stored row's
// (and not before the clock), no sync state and no server draft id; with
// push on, also queues or moves its push operation. The draft keeps the
// stamped values.
[[nodiscard]] std::expected<void, mail_records::CoreError> write_draft(Store& store,
                                                                       mail_records::Draft& draft, bool push);

// Removes the draft's drafts and draft_sync rows in one transaction; a failed
// delete is the storage error and leaves both in place.
[[nodiscard]] std::expected<void, mail_records::CoreError> delete_draft_rows(Store& store,
                                                                             std::string_view draft_id);

// Ends the draft's stale-copy watch: its link row's replaced_at is cleared.
[[nodiscard]] std::expected<void, mail_records::CoreError> clear_draft_replaced(Store& store,
                                                                                std::string_view draft_id);

// Records that the saved draft now is the service's copy: its link row names
// the server draft and its version, replaced and pushed at the save.
[[nodiscard]] std::expected<void, mail_records::CoreError> link_draft_to_server(
    Store& store, const mail_records::Draft& saved, const mail_records::MessageDetail& server);

// Replaces the draft's recipients, subject, body, sender and attachments with
// the service's copy; every other member stays.
[[nodiscard]] std::expected<void, mail_records::CoreError> draft_from_server(
    Store& store, mail_records::Draft& draft, const mail_records::MessageDetail& server);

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

}  // namespace mail_core
