// The sync's own statements: the inbox-seeded mark, the record of where a
// folder's listing stopped, the local messages a listing no longer shows, and
// the account's last sync time. Private to the sync code. Functions that take
// the Store take the lock themselves; call them without a DbGuard.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/store/store.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/list_response.hpp"

namespace mail_core::sync_detail {

// Whether the account's inbox was seeded; no row reads as not seeded.
[[nodiscard]] std::expected<bool, mail_records::CoreError> inbox_seeded(Store& store,
                                                                        std::string_view account_id);

// Where one folder listing stopped, and what it learnt on the way.
struct FolderRecord {
  std::string account_id;
  std::string folder;
  std::int64_t now = 0;
  std::optional<std::string> next_cursor;
  bool has_more = false;
  bool deep = false;  // seeding, or two or more pages: the new position replaces the stored one
  bool seeding = false;
  const std::vector<mail_records::LabelView>* labels = nullptr;
};

// sync_state, last_sync_at, the seeded mark and the labels, in one transaction.
[[nodiscard]] std::expected<void, mail_records::CoreError> record_folder_listing(Store& store,
                                                                                 const FolderRecord& record);

// The local ids in the folder received at or after `window_start` that are
// neither in `listed` nor named by a pending operation, in query order.
[[nodiscard]] std::expected<std::vector<std::string>, mail_records::CoreError> missing_candidates(
    Store& store, std::string_view account_id, std::string_view folder, std::int64_t window_start,
    const std::vector<std::string>& listed, std::int64_t now);

// One folder's check of everything the device holds in it against the
// service's listing, begun when the feed took a new starting point and moved
// on a page at a time: the listing goes on from `cursor` (from the newest when
// none), and the local messages still to be looked at are those before the
// key (`below_ms`, `below_id`), all of them when `below_ms` is none. `run`
// names the restart of the feed that asked for it and `step` counts its
// moves, so a pass moves it on only from where it read it.
struct ReconcileRow {
  std::string folder;
  std::int64_t run = 0;
  std::int64_t step = 0;
  std::optional<std::string> cursor;
  std::optional<std::int64_t> below_ms;
  std::string below_id;
};

// A local message the check looks at: its id and its time.
struct HeldMessage {
  std::string id;
  std::int64_t received_at = 0;
};

// Starts a check of every folder the account holds mail in (snoozed and
// scheduled mail each as a folder of its own), in one transaction, replacing
// every check under way.
[[nodiscard]] std::expected<void, mail_records::CoreError> begin_reconcile(Store& store,
                                                                           std::string_view account_id,
                                                                           std::int64_t now);

// The account's checks under way, the inbox first, then by folder name.
[[nodiscard]] std::expected<std::vector<ReconcileRow>, mail_records::CoreError> load_reconcile(
    Store& store, std::string_view account_id);

// Whether any check of the account is under way; a failing read answers false.
bool reconcile_pending(Store& store, std::string_view account_id);

// Moves the check on from `from` to `to`'s position (or ends it when `to` is
// none), only while it still stands at `from`'s run and step; false when
// another pass moved it meanwhile or a new restart replaced it.
[[nodiscard]] std::expected<bool, mail_records::CoreError> move_reconcile(
    Store& store, std::string_view account_id, const ReconcileRow& from,
    const std::optional<ReconcileRow>& to);

// The local messages of the check's folder received at or after `lower_ms`
// and before its key, newest first, that are not in `listed` and have no
// queued operation.
[[nodiscard]] std::expected<std::vector<HeldMessage>, mail_records::CoreError> reconcile_candidates(
    Store& store, std::string_view account_id, const ReconcileRow& row, std::int64_t lower_ms,
    const std::vector<std::string>& listed, std::int64_t now);

// Whether the device holds mail of the folder received before `lower_ms`.
[[nodiscard]] std::expected<bool, mail_records::CoreError> holds_older(Store& store,
                                                                       std::string_view account_id,
                                                                       std::string_view folder,
                                                                       std::int64_t lower_ms,
                                                                       std::int64_t now);

// Whether an operation of the message is queued.
[[nodiscard]] std::expected<bool, mail_records::CoreError> message_has_pending_op(
    Store& store, std::string_view message_id);

[[nodiscard]] std::expected<void, mail_records::CoreError> touch_last_sync(Store& store,
                                                                           std::string_view account_id,
                                                                           std::int64_t now);

}  // namespace mail_core::sync_detail
