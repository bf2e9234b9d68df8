// Workspace (operator) sessions: the mailbox sessions a workspace sign-in
// hands out and their renewal. Blocking; call without a DbGuard. Any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/account_answers.hpp"

namespace mail_core {

// A new access token for a workspace-managed mailbox, through its workspace
// session; called by renew_session while the account's renewal lock is held.
[[nodiscard]] std::expected<std::string, CoreError> renew_operator_session(Engine& engine,
                                                                           std::string_view account_id,
                                                                           std::string_view workspace_email);

// Signs a workspace account in (with its two-factor code when asked) and
// every mailbox it may use here; answers the signed-in accounts.
[[nodiscard]] std::expected<std::vector<Account>, CoreError> sign_in_workspace(
    Engine& engine, std::string_view email, const std::string& password,
    const std::optional<std::string>& code, bool ask_password);

}  // namespace mail_core
