// Account rows below the Account record: one secret at a time (handed to the
// log masking when read), the lock texts, the agent-inbox rule, the ids of the
// accounts to serve, and the removal of an account with everything of it.
// Functions that take the Store take the database lock themselves and must
// not be called while the caller holds a DbGuard; those that take a DbGuard
// run under it. Any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/store/store.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

// One secret of an account; registered with the log masking before it is
// answered (see register_stored_secret). None when there is no row.
[[nodiscard]] std::expected<std::optional<std::string>, mail_records::CoreError> get_secret(
    DbHold& db, std::string_view account_id, std::string_view kind);
// Registers a stored secret with the log masking by its kind: tokens
// (token, refresh, operator_token, and the "token" member of the JSON kept
// under push_sent and push_token) and passwords (password, operator_password).
void register_stored_secret(std::string_view kind, std::string_view value);
// Registers every stored secret of every account the same way: the engine's
// open calls it, so that a secret is masked from the first log line on, also
// in text that did not come from the engine (an error the interface reports).
[[nodiscard]] std::expected<void, mail_records::CoreError> register_stored_secrets(DbGuard& db);
// Removes one secret; no row is no error.
[[nodiscard]] std::expected<void, mail_records::CoreError> delete_secret(DbGuard& db,
                                                                         std::string_view account_id,
                                                                         std::string_view kind);

// "{} was signed out on this device. ..." (signed_out) or "The password for
// {} was changed. ..." with the address.
std::string format_lock_message(std::string_view address, bool signed_out);
// "account_locked", kind Auth, with format_lock_message's text.
mail_records::CoreError account_locked_error(std::string_view address, bool signed_out);
// Trimmed and lower-cased, the local part (before the first "@") begins with
// "agent-" and the domain with "agents." and at least one more character.
bool is_agent_inbox_address(std::string_view address);

// The one folder name of an account under parts/, outgoing/ and files-cache/.
// An id that is already a safe segment is its own name; any other id is made
// safe and gets a short hash of the raw id, so two ids that make the same
// safe text ("a.b", "a_b") never share a folder.
std::string account_folder_segment(std::string_view account_id);
// Whether an account id from the service may name a folder at all: not
// empty, ".", ".." and free of separators and NUL.
bool is_single_path_segment(std::string_view account_id);
// Removes data_dir/files-cache/<account folder> and all in it; failures ignored.
void remove_files_cache_dir(const std::filesystem::path& data_dir, std::string_view account_id);

// The ids of every account that is not locked, in display order.
[[nodiscard]] std::expected<std::vector<std::string>, mail_records::CoreError> list_unlocked_account_ids(
    Store& store);
[[nodiscard]] std::expected<std::vector<std::string>, mail_records::CoreError> list_unlocked_account_ids(
    DbHold& db);
// The accounts to read: the unlocked ones, narrowed to `account_id` when one is
// given (an id that is not among them gives an empty list).
[[nodiscard]] std::expected<std::vector<std::string>, mail_records::CoreError> resolve_account_scope(
    Store& store, const std::optional<std::string>& account_id);
[[nodiscard]] std::expected<std::vector<std::string>, mail_records::CoreError> resolve_account_scope(
    DbHold& db, const std::optional<std::string>& account_id);

// The stored half of removing accounts (remove_accounts_data,
// mail_core/account_removal.hpp). What remove_accounts_rows answers: the
// cached part files of each account whose rows went, in the order asked, and
// the database failure that stopped it, if one did.
struct RemovedAccountRows {
  std::vector<std::vector<std::string>> part_files;
  std::expected<void, mail_records::CoreError> outcome;
};
// Removes each account's rows in a transaction of its own, then scrubs the
// freed pages (secure_delete, VACUUM) once for all. Stops at the first
// database failure; the accounts removed before it stay removed.
[[nodiscard]] RemovedAccountRows remove_accounts_rows(Store& store,
                                                      const std::vector<std::string>& account_ids);
// Deletes an account's cached part files and its parts, outgoing and
// files-cache folders (only paths inside the data directory); failures are
// ignored. After its rows are gone, without the database lock.
void remove_account_files(const std::filesystem::path& data_dir, std::string_view account_id,
                          const std::vector<std::string>& part_files);

}  // namespace mail_core
