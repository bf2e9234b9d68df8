#include "sync/refresh.hpp"

#include <vector>

#include "mail_base/try.hpp"
#include "mail_core/sync/account_sync.hpp"
#include "mail_core/sync/folder_sync.hpp"
#include "sync/sync_helpers.hpp"

using mail_records::CoreError;

namespace mail_core {

std::expected<void, CoreError> refresh_mail(Engine& engine, const std::optional<std::string>& account_id,
                                            std::string_view folder) {
  OV_TRY(accounts, given_or_active_account_ids(engine, account_id));
  std::optional<CoreError> failure;
  for (const auto& id : *accounts) {
    if (auto synced = sync_account(engine, id); !synced) failure = std::move(synced.error());
    // The inbox is the account sync's own; another folder needs its page
    // unless the feed covers it and it was listed before.
    if (folder == "inbox") continue;
    if (change_feed_active(engine, id) && has_sync_state(engine, id, folder)) continue;
    if (auto page = sync_folder_page(engine, id, folder); !page) failure = std::move(page.error());
  }
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

}  // namespace mail_core
