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

[[nodiscard]] std::expected<void, mail_records::CoreError> touch_last_sync(Store& store,
                                                                           std::string_view account_id,
                                                                           std::int64_t now);

}  // namespace mail_core::sync_detail
