// The rest of a device draft's link to its server copy: whether it is handed
// to the outbox, dropping its queued pushes, finding it by its server id,
// and retiring the link when the device deletes the draft. Every function
// takes the database lock itself: call them without a DbGuard. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/draft.hpp"

namespace mail_core {

// Whether the outbox holds the draft as queued, sending or sent.
std::expected<bool, CoreError> is_draft_being_sent(Engine& engine, std::string_view draft_id);
std::expected<void, CoreError> drop_pending_draft_push(Engine& engine, std::string_view draft_id);
// Whether the draft changed after `pushed_at`, or a push of it is queued.
std::expected<bool, CoreError> has_unpushed_draft_changes(Engine& engine, const Draft& draft,
                                                          std::int64_t pushed_at);
std::expected<std::optional<std::string>, CoreError> find_draft_by_server_id(Engine& engine,
                                                                             std::string_view server_id);
// Drops the draft's pushes and its link, and queues the deletion of its
// server copy (by id, or by replaying a create whose answer never came).
std::expected<void, CoreError> forget_server_draft(Engine& engine, const Draft& draft);

}  // namespace mail_core
