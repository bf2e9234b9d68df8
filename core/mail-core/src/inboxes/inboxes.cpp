// The inboxes of an address's domain.
#include "mail_core/inboxes.hpp"

#include <algorithm>

#include "mail_api/mailbox_endpoints.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/account_removal.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_core/store/accounts.hpp"

using mail_base::register_secret;
using mail_base::SecretKind;
using mail_records::Account;
using mail_records::AccountState;
using mail_records::CoreError;
using mail_records::InboxEntry;
using mail_records::InboxList;
using mail_records::InboxView;
using mail_records::NewInboxResult;

namespace mail_core {

// Reads the account list afresh on every call, so list_inboxes goes to the store once per inbox. A
// failed read fails the entry instead of reporting the inbox as absent from this device.
std::expected<InboxEntry, CoreError> make_inbox_entry(Engine& engine, const InboxView& inbox) {
  InboxEntry entry;
  entry.id = inbox.id;
  entry.address = mail_base::utf8::ascii_lowercase(inbox.address);
  OV_TRY(accounts, list_accounts(engine.store()));
  // Compares the lower-cased address with the account's address as stored; an account in any state
  // but active leaves this false.
  entry.on_this_device = std::any_of(accounts->begin(), accounts->end(), [&](const Account& a) {
    return a.address == entry.address && a.state == AccountState::active;
  });
  if (inbox.display_name && !inbox.display_name->empty()) entry.display_name = inbox.display_name;
  entry.login_enabled = inbox.login_enabled;
  entry.catch_all = inbox.catch_all;
  entry.is_me = inbox.is_me;
  return entry;
}

// One entry that can't be built fails the whole list, so a caller never gets a partial one.
std::expected<InboxList, CoreError> list_inboxes(Engine& engine, std::string_view account_id) {
  OV_TRY(account, find_account(engine.store(), account_id));
  OV_TRY(view, authorized_call(engine, account_id, [&](const std::string& token) {
           return mail_api::get_addresses(engine.api, token);
         }));
  InboxList list;
  list.account_id = std::string(account_id);
  for (const InboxView& inbox : view->inboxes) {
    OV_TRY(entry, make_inbox_entry(engine, inbox));
    list.inboxes.push_back(std::move(*entry));
  }
  // The addresses are already lower-cased here, so capitals in the service's answer don't affect
  // the order.
  std::stable_sort(list.inboxes.begin(), list.inboxes.end(),
                   [](const InboxEntry& a, const InboxEntry& b) { return a.address < b.address; });
  list.can_manage = view->can_manage;
  if (view->usage) {
    list.domain = view->usage->domain;
    list.used = view->usage->used;
    list.max = view->usage->max;
  } else {
    const auto at = account->address.rfind('@');
    list.domain = at == std::string::npos ? std::string() : account->address.substr(at + 1);
    list.used = list.inboxes.size();
  }
  return list;
}

// Input is checked before the request, so a validation error creates nothing. Once the inbox
// exists, a failed sign-in is returned inside the result, not as the call's error.
std::expected<NewInboxResult, CoreError> create_inbox(Engine& engine, std::string_view account_id,
                                                      const InboxRequest& inbox) {
  OV_TRY(account, find_account(engine.store(), account_id));
  // " Jobs " becomes "jobs"; white space alone ends up empty and is refused.
  const std::string local_part = mail_base::utf8::ascii_lowercase(mail_base::utf8::trim(inbox.local_part));
  if (local_part.empty())
    return std::unexpected(validation_error("Enter the part before the @ — for example jobs."));
  std::optional<std::string> display_name;
  if (inbox.display_name && !mail_base::utf8::trim(*inbox.display_name).empty())
    display_name = std::string(mail_base::utf8::trim(*inbox.display_name));
  std::optional<std::string> password;
  // Unlike the name, the password is not trimmed; only an empty one counts as missing.
  if (inbox.password && !inbox.password->empty()) password = inbox.password;
  // Guarantees that the password holds a value where the sign-in below dereferences it.
  if (inbox.add_to_app && !password)
    return std::unexpected(validation_error("Set a password to add the new inbox to this app."));
  if (password) register_secret(*password, SecretKind::password);

  const mail_api::NewInbox body{local_part, display_name, password};
  OV_TRY(created, authorized_call(engine, account_id, [&](const std::string& token) {
           return mail_api::post_inbox(engine.api, token, body);
         }));

  NewInboxResult result;
  if (inbox.add_to_app) {
    // Uses the address the service answered with, and takes over the ask_password choice of the
    // account that created the inbox.
    auto signed_in =
        sign_in(engine, mail_base::utf8::ascii_lowercase(created->address), *password, account->ask_password);
    if (signed_in) {
      result.account = std::move(*signed_in);
    } else {
      result.sign_in_error = std::move(signed_in.error());
    }
  }
  // Built after the sign-in, so on_this_device can count the account just added.
  OV_TRY(entry, make_inbox_entry(engine, *created));
  result.inbox = std::move(*entry);
  return result;
}

// The service deletes first: if it refuses, the local data stays untouched. If the local removal
// fails, its error is returned and neither event is published.
std::expected<void, CoreError> delete_address(Engine& engine, std::string_view account_id,
                                              std::string_view confirm) {
  OV_TRY(account, find_account(engine.store(), account_id));
  const std::string text(mail_base::utf8::trim(confirm));
  OV_TRY(deleted, authorized_call(engine, account_id, [&](const std::string& token) {
           return mail_api::delete_mailbox_address(engine.api, token, text);
         }));
  if (auto removed = remove_account_data(engine, account_id); !removed) return removed;
  publish_event(engine, events::AccountsChanged{});
  publish_event(engine, events::MessagesChanged{std::nullopt});
  return {};
}

}  // namespace mail_core
