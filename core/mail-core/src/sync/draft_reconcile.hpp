// What folder page sync asks of draft sync when it lists the Drafts folder:
// whether a device draft has changes not yet pushed, whether the outbox holds
// it, and the hand-over of a draft whose server copy changed or vanished.
// Draft sync owns these; the sync only calls them. Take the database lock
// themselves; call without a DbGuard. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/draft.hpp"

namespace mail_core {

// Edited after `pushed_at` (Unix ms), or a draft_push operation is queued.
[[nodiscard]] std::expected<bool, mail_records::CoreError> has_unpushed_draft_changes(
    Engine& engine, const mail_records::Draft& draft, std::int64_t pushed_at);
// An outbox row of the draft is queued, sending or sent.
[[nodiscard]] std::expected<bool, mail_records::CoreError> is_draft_being_sent(Engine& engine,
                                                                               std::string_view draft_id);
// Fetches the server copy the draft continues and keeps, replaces or drops the
// device copy; its own failures stay inside it.
void sync_server_draft(Engine& engine, const mail_records::Draft& draft);

}  // namespace mail_core
