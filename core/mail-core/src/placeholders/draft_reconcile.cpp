// Until draft sync lands: the two checks refuse, so folder page sync skips
// every vanished server draft, and the hand-over of a changed one does nothing
// but say so in the log.
#include "mail_core/sync/draft_reconcile.hpp"

#include "mail_base/log.hpp"

namespace mail_core {

namespace {
CoreError draft_sync_missing() {
  return core_error("not_available", "Draft sync is not available in this build yet.");
}
}  // namespace

std::expected<bool, CoreError> has_unpushed_draft_changes(Engine&, const Draft&, std::int64_t) {
  return std::unexpected(draft_sync_missing());
}

std::expected<bool, CoreError> is_draft_being_sent(Engine&, std::string_view) {
  return std::unexpected(draft_sync_missing());
}

void sync_server_draft(Engine&, const Draft&) {
  log::debug("mail_core::sync", "server draft left alone: draft sync not available");
}

}  // namespace mail_core
