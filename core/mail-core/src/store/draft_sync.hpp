// The link of a device draft to its copy on the service (the draft_sync
// table), whether a push of it is pending, the sync state the web interface
// shows for a draft, and the list of device drafts that are not handed to the
// outbox. Every function takes the database lock itself; call them without a
// DbGuard. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/store/store.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/draft.hpp"

namespace mail_core {

// One draft_sync row.
struct DraftSyncRow {
  std::optional<std::string> server_id;
  std::optional<std::string> server_version;
  std::int64_t pushed_at = 0;  // Unix ms; 0 when never pushed
  std::optional<std::int64_t> replaced_at;
  std::optional<std::string> attempt_body;
  std::optional<std::string> attempt_key;

  bool operator==(const DraftSyncRow&) const = default;
};

// None when the draft has no row.
[[nodiscard]] std::expected<std::optional<DraftSyncRow>, mail_records::CoreError> load_draft_sync_row(
    Store& store, std::string_view draft_id);
[[nodiscard]] std::expected<std::optional<DraftSyncRow>, mail_records::CoreError> load_draft_sync_row(
    DbGuard& db, std::string_view draft_id);
// Inserts or replaces every column of the draft's row.
[[nodiscard]] std::expected<void, mail_records::CoreError> save_draft_sync_row(Store& store,
                                                                               std::string_view draft_id,
                                                                               std::string_view account_id,
                                                                               const DraftSyncRow& row);
[[nodiscard]] std::expected<void, mail_records::CoreError> save_draft_sync_row(DbGuard& db,
                                                                               std::string_view draft_id,
                                                                               std::string_view account_id,
                                                                               const DraftSyncRow& row);
// Whether a 'draft_push' operation for the draft is queued.
[[nodiscard]] std::expected<bool, mail_records::CoreError> has_pending_draft_push(Store& store,
                                                                                  std::string_view draft_id);
[[nodiscard]] std::expected<bool, mail_records::CoreError> has_pending_draft_push(DbGuard& db,
                                                                                  std::string_view draft_id);

// Fills the draft's serverDraftId from its link (linking a draft that carries
// a server id but has no row yet) and sets its sync: "saving", "device" or
// "synced".
[[nodiscard]] std::expected<void, mail_records::CoreError> draft_sync_state(Store& store,
                                                                            mail_records::Draft& draft);
[[nodiscard]] std::expected<void, mail_records::CoreError> draft_sync_state(DbGuard& db,
                                                                            mail_records::Draft& draft);

// The device drafts without a queued, sending or sent outbox row, newest
// first, each with its sync state; payloads that do not read are left out.
[[nodiscard]] std::expected<std::vector<mail_records::Draft>, mail_records::CoreError> list_drafts(
    Store& store);
[[nodiscard]] std::expected<std::vector<mail_records::Draft>, mail_records::CoreError> list_drafts(
    DbGuard& db);
// The same drafts without their sync state, which may write a link row: for
// readers that show only the payload (the list's Drafts rows).
[[nodiscard]] std::expected<std::vector<mail_records::Draft>, mail_records::CoreError> list_draft_payloads(
    DbHold& db);

}  // namespace mail_core
