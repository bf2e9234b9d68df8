// Workspace (operator) sessions: the mailbox sessions a workspace sign-in
// hands out and their renewal. Blocking; call without a DbGuard. Any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

// A new access token for a workspace-managed mailbox, through its workspace
// session; called by renew_session while the account's renewal lock is held.
std::expected<std::string, CoreError> renew_operator_session(Engine& engine, std::string_view account_id,
                                                             std::string_view workspace_email);

}  // namespace mail_core
