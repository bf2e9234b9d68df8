// The rest of a device draft's link to its server copy: whether it is handed
// to the outbox, dropping its queued pushes, finding it by its server id,
// and retiring the link when the device deletes the draft. Every function
// takes the database lock itself: call them without a DbGuard. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/draft.hpp"
#include "sync/draft_reconcile.hpp"

namespace mail_core {

// is_draft_being_sent, has_unpushed_draft_changes and sync_server_draft, which
// folder sync uses, are declared in sync/draft_reconcile.hpp.

[[nodiscard]] std::expected<void, mail_records::CoreError> drop_pending_draft_push(Engine& engine,
                                                                                   std::string_view draft_id);
[[nodiscard]] std::expected<std::optional<std::string>, mail_records::CoreError> find_draft_by_server_id(
    Engine& engine, std::string_view server_id);
// Drops the draft's pushes and its link, and queues the deletion of its
// server copy (by id, or by replaying a create whose answer never came).
[[nodiscard]] std::expected<void, mail_records::CoreError> forget_server_draft(
    Engine& engine, const mail_records::Draft& draft);

// Syncs one page of the account's Sent folder on a background task; its
// outcome is dropped. Started after a send whose answer carried no message.
void spawn_sent_folder_sync(const std::shared_ptr<Engine>& engine, std::string_view account_id);

}  // namespace mail_core
