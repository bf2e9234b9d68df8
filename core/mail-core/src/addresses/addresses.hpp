// Address settings: an account's aliases and its domain's address quota, as
// the service has them, and creating and removing aliases. Each answer is the
// state after a fresh fetch (which also refreshes the local address rows).
// Blocking; call without a DbGuard. Any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/account_answers.hpp"

namespace mail_core {

[[nodiscard]] std::expected<mail_records::AddressOverview, mail_records::CoreError> address_settings(
    Engine& engine, std::string_view account_id);
// `typed` is the part before the "@" as the user typed it (an "@" and the
// account's own domain after it are dropped).
[[nodiscard]] std::expected<mail_records::AddressOverview, mail_records::CoreError> create_alias(
    Engine& engine, std::string_view account_id, std::string_view typed);
[[nodiscard]] std::expected<mail_records::AddressOverview, mail_records::CoreError> remove_alias(
    Engine& engine, std::string_view account_id, std::string_view alias_id);
// Trimmed, lower-cased, without a trailing "@" + `domain`.
std::string normalize_alias_local_part(std::string_view typed, std::string_view domain);

}  // namespace mail_core
