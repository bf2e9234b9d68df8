// Account rows below the Account record: one secret at a time (handed to the
// log masking when read), the lock texts, the agent-inbox rule, the ids of the
// accounts to serve, and the removal of an account with everything of it.
// Functions that take the Engine take the database lock themselves and must
// not be called while the caller holds a DbGuard; those that take a DbGuard
// run under it. Any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

// One secret of an account; registered with the log masking before it is
// answered (see register_stored_secret). None when there is no row.
std::expected<std::optional<std::string>, CoreError> get_secret(DbGuard& db, std::string_view account_id,
                                                                std::string_view kind);
// Registers a stored secret with the log masking by its kind: tokens
// (token, refresh, operator_token, and the "token" member of the JSON kept
// under push_sent and push_token) and passwords (password, operator_password).
void register_stored_secret(std::string_view kind, std::string_view value);
// Removes one secret; no row is no error.
std::expected<void, CoreError> delete_secret(DbGuard& db, std::string_view account_id, std::string_view kind);

// "{} was signed out on this device. ..." (signed_out) or "The password for
// {} was changed. ..." with the address.
std::string format_lock_message(std::string_view address, bool signed_out);
// "account_locked", kind Auth, with format_lock_message's text.
CoreError account_locked_error(std::string_view address, bool signed_out);
// Lower-cased, the local part begins with "agent-" and the domain with "agents.".
bool is_agent_inbox_address(std::string_view address);

// The ids of every account that is not locked, in display order.
std::expected<std::vector<std::string>, CoreError> list_unlocked_account_ids(Engine& engine);
// The accounts to read: the unlocked ones, narrowed to `account_id` when one is
// given (an id that is not among them gives an empty list).
std::expected<std::vector<std::string>, CoreError> resolve_account_scope(
    Engine& engine, const std::optional<std::string>& account_id);

// Removes the account and everything of it from this device in one
// transaction, then its cached part files and files-cache folder, then
// scrubs the freed pages (secure_delete, VACUUM).
std::expected<void, CoreError> remove_account_data(Engine& engine, std::string_view account_id);

}  // namespace mail_core
