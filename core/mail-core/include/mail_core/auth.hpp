// Sign-in sessions: storing what a sign-in answer grants (tokens, expiry,
// refresh token or password, device id) and the follow-up work of a new
// sign-in. Called by the accounts store after it has written the account row;
// take the database lock themselves, so call them without a DbGuard. Any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/login.hpp"

namespace mail_core {

// Writes the account's session secrets in one transaction and caches the token.
std::expected<void, CoreError> store_session(Engine& engine, std::string_view account_id,
                                             const LoginResponse& login,
                                             const std::optional<std::string>& password, bool ask_password);

// Starts the detached follow-up of a new sign-in: address refresh, first sync,
// push registration. Nobody waits for it.
void spawn_account_followup(const std::shared_ptr<Engine>& engine, std::string_view account_id);

}  // namespace mail_core
