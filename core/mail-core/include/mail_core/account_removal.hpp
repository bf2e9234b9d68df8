// Removing an account and everything of it from this device, above the
// store: the store removes its rows and files (store/account_data.hpp), then
// each module that keeps something of it in memory forgets it. Any thread,
// never while the caller holds a DbGuard.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

// Removes the account and everything of it from this device: its rows in one
// transaction, the freed pages scrubbed (secure_delete, VACUUM), then its
// cached part files and its parts, outgoing and files-cache folders (only
// paths inside the data directory), its cached token and its fetched
// templates: each module forgets what it keeps of the account.
[[nodiscard]] std::expected<void, mail_records::CoreError> remove_account_data(Engine& engine,
                                                                               std::string_view account_id);
// The same for several accounts: one transaction each, one VACUUM for all,
// the files after the database lock is released. Stops at the first
// database failure; the accounts removed before it stay removed.
[[nodiscard]] std::expected<void, mail_records::CoreError> remove_accounts_data(
    Engine& engine, const std::vector<std::string>& account_ids);

}  // namespace mail_core
