// The statement layer over accounts, secrets and addresses: the signed-in
// addresses as `Account` records, one secret at a time (handed to the log
// masking when read), the row of a newly signed-in address, the notify and
// ask-password switches, the check that an account may be used, the sender
// choices, the subjects of unsent mail, and the newMail event's items. Functions that
// take the Store take the database lock themselves and must not be called
// while the caller holds a DbGuard; those that take a DbGuard run under it.
// Any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/core_event.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_core/store/store.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/account_answers.hpp"
#include "mail_records/records/login.hpp"

namespace mail_core {

// In position order, then the order they were added. Rows that do not read
// are left out.
[[nodiscard]] std::expected<std::vector<mail_records::Account>, mail_records::CoreError> list_accounts(
    Store& store);
[[nodiscard]] std::expected<std::vector<mail_records::Account>, mail_records::CoreError> list_accounts(
    DbHold& db, std::int64_t now_ms);
// One account, read on its own; "account_not_found" when there is none.
[[nodiscard]] std::expected<mail_records::Account, mail_records::CoreError> find_account(
    Store& store, std::string_view account_id);
[[nodiscard]] std::expected<mail_records::Account, mail_records::CoreError> find_account(
    DbHold& db, std::string_view account_id, std::int64_t now_ms);

// The newMail event of the unread inbox messages among the ids, in the ids'
// order; no items when the account's notify switch is off.
[[nodiscard]] std::expected<events::NewMail, mail_records::CoreError> new_mail_event(
    Store& store, std::string_view account_id, const std::vector<std::string>& message_ids);
// The caller publishes accountsChanged after either switch.
[[nodiscard]] std::expected<void, mail_records::CoreError> set_account_notify(Store& store,
                                                                              std::string_view account_id,
                                                                              bool on);
// Switching asking on deletes the stored password and refresh token.
[[nodiscard]] std::expected<void, mail_records::CoreError> set_ask_password(Store& store,
                                                                            std::string_view account_id,
                                                                            bool ask);
// Subjects of the account's queued, sending and refused outbox rows.
[[nodiscard]] std::expected<std::vector<std::string>, mail_records::CoreError> unsent_subjects(
    Store& store, std::string_view account_id);
// Every active account's own address, then its aliases by address.
[[nodiscard]] std::expected<std::vector<mail_records::FromOption>, mail_records::CoreError> list_from_options(
    Store& store);
// "unexpected_response" when the service's account id is not one safe path
// segment (it names the account's folders on disk); nothing otherwise. Pure.
[[nodiscard]] std::optional<mail_records::CoreError> refuse_unsafe_account_id(
    const mail_records::LoginMailbox& mailbox);
// Writes (or brings back to active) the account row of a signed-in mailbox and
// its own address under the held lock; a new row goes to the end of the order.
// Answers whether the row is new.
[[nodiscard]] std::expected<bool, mail_records::CoreError> upsert_account_row(
    DbGuard& db, const mail_records::LoginMailbox& mailbox, bool ask_password, std::int64_t now_ms);
// Nothing when the account is active; "account_not_found" or "account_locked".
[[nodiscard]] std::expected<void, mail_records::CoreError> require_active_account(
    Store& store, std::string_view account_id);

}  // namespace mail_core
