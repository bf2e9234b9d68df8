// The address settings of an account: its aliases and the domain's quota.
#include "addresses/addresses.hpp"
#include "mail_api/mailbox_endpoints.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/store/accounts.hpp"

using mail_records::AddressesView;
using mail_records::AddressOverview;
using mail_records::AliasEntry;
using mail_records::core_error_text;
using mail_records::CoreError;

namespace codes = mail_records::codes;

namespace mail_core {

namespace {

// Addresses and domain are lower-cased here because create_alias also works on lower-cased text.
// Without usage data, used and max keep their defaults.
AddressOverview overview_of(std::string_view account_id, const AddressesView& view) {
  AddressOverview out;
  out.account_id = std::string(account_id);
  out.address = mail_base::utf8::ascii_lowercase(view.mailbox.address);
  if (view.usage) {
    out.domain = mail_base::utf8::ascii_lowercase(view.usage->domain);
  } else if (auto at = out.address.find('@'); at != std::string::npos) {
    const std::string_view rest = std::string_view(out.address).substr(at + 1);
    out.domain = std::string(rest.substr(0, rest.find('@')));
  }
  out.can_manage = view.can_manage;
  for (const auto& alias : view.aliases) {
    AliasEntry entry;
    entry.id = alias.id;
    entry.address = mail_base::utf8::ascii_lowercase(alias.address);
    // A local part from the service is taken as it stands. Otherwise it is cut from the
    // lower-cased address; with no "@" there, find gives npos and the whole address is used.
    entry.local_part =
        alias.local_part ? *alias.local_part : entry.address.substr(0, entry.address.find('@'));
    // An alias that does not say whether it is active counts as active.
    entry.active = alias.active.value_or(true);
    out.aliases.push_back(std::move(entry));
  }
  if (view.usage) {
    out.used = static_cast<std::uint32_t>(view.usage->used);
    if (view.usage->max) out.max = static_cast<std::uint32_t>(*view.usage->max);
  }
  return out;
}

}  // namespace

std::string normalize_alias_local_part(std::string_view typed, std::string_view domain) {
  std::string text = mail_base::utf8::ascii_lowercase(mail_base::utf8::trim(typed));
  if (auto at = text.rfind('@'); at != std::string::npos && std::string_view(text).substr(at + 1) == domain)
    text.resize(at);
  return text;
}

std::expected<AddressOverview, CoreError> address_settings(Engine& engine, std::string_view account_id) {
  // The account is looked up first, so an unknown id ends here and never reaches the service.
  OV_CHECK(find_account(engine.store(), account_id));
  OV_TRY(view, refresh_addresses(engine, account_id));
  return overview_of(account_id, *view);
}

std::expected<AddressOverview, CoreError> create_alias(Engine& engine, std::string_view account_id,
                                                       std::string_view typed) {
  OV_TRY(account, find_account(engine.store(), account_id));
  const std::string lower = mail_base::utf8::ascii_lowercase(account->address);
  const auto at = lower.rfind('@');
  // An account address without "@" serves as the domain as a whole.
  const std::string domain = at == std::string::npos ? lower : lower.substr(at + 1);
  const std::string local = normalize_alias_local_part(typed, domain);
  // Typing only "@" and the domain also ends up empty, and is refused before any request is made.
  if (local.empty())
    return std::unexpected(core_error_text(codes::kAliasEmpty, "Type the part before the @ of the alias."));
  // The answer to the post is not used; the state returned comes from the fetch below. An error
  // from that fetch therefore does not mean that the alias was not created.
  OV_TRY(created, authorized_call(engine, account_id, [&](const std::string& token) {
           return mail_api::post_alias(engine.api, token, local);
         }));
  return address_settings(engine, account_id);
}

std::expected<AddressOverview, CoreError> remove_alias(Engine& engine, std::string_view account_id,
                                                       std::string_view alias_id) {
  OV_CHECK(find_account(engine.store(), account_id));
  OV_TRY(removed, authorized_call(engine, account_id, [&](const std::string& token) {
           return mail_api::delete_alias(engine.api, token, alias_id);
         }));
  return address_settings(engine, account_id);
}

}  // namespace mail_core
