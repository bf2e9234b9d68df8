// The signed-in addresses as the call surface answers them: accounts, sender
// choices, device sign-ins, address settings with aliases, the inboxes of a
// domain, a new inbox, the contacts account and the settings map. The
// records are plain values filled by the store and the sign-in modules; the
// writers are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "mail_records/errors.hpp"

namespace mail_records {

// Stored as "active", "locked" and "session_expired"; answered as
// "active", "locked" and "sessionExpired".
enum class AccountState { active, locked, session_expired };

// The text the web interface receives for a state.
const char* account_state_answer_text(AccountState state);

struct AccountAlias {
  std::string id;  // the alias id
  std::string address;
  bool operator==(const AccountAlias&) const = default;
};

// One signed-in address as the engine reports it.
struct Account {
  std::string id;
  std::string address;
  std::string display_name;
  std::string color;
  AccountState state = AccountState::active;
  std::optional<std::int64_t> locked_since;  // Unix ms
  bool ask_password = false;
  bool notify = true;
  std::uint64_t unread = 0;
  std::optional<std::int64_t> last_sync_at;  // Unix ms
  std::vector<AccountAlias> aliases;         // ordered by address
  std::optional<std::string> lock_message;   // set only for a locked account
  std::optional<std::string> via_account;    // the managing workspace account's e-mail
  bool via_google = false;
  bool via_apple = false;
  bool operator==(const Account&) const = default;
};

// One sender choice; `alias_id` is none for the account's own address.
struct FromOption {
  std::string account_id;
  std::string address;
  std::string display_name;
  std::optional<std::string> alias_id;
  bool operator==(const FromOption&) const = default;
};

// One device sign-in of an address as the service lists it.
struct DeviceRow {
  std::string id;
  std::string name;
  std::optional<std::string> platform;
  std::int64_t created_at = 0;    // Unix ms
  std::int64_t last_used_at = 0;  // Unix ms
  bool current = false;           // this device
  bool operator==(const DeviceRow&) const = default;
};

struct AliasEntry {
  std::string id;
  std::string address;
  std::string local_part;
  bool active = false;
  bool operator==(const AliasEntry&) const = default;
};

struct AddressOverview {
  std::string account_id;
  std::string address;
  std::string domain;
  bool can_manage = false;
  std::vector<AliasEntry> aliases;
  std::optional<std::uint32_t> used;
  std::optional<std::uint32_t> max;
  bool operator==(const AddressOverview&) const = default;
};

struct InboxEntry {
  std::string id;
  std::string address;  // lower case
  std::optional<std::string> display_name;
  bool login_enabled = false;
  bool catch_all = false;
  bool is_me = false;
  bool on_this_device = false;
  bool operator==(const InboxEntry&) const = default;
};

struct InboxList {
  std::string account_id;
  std::string domain;
  bool can_manage = false;
  std::vector<InboxEntry> inboxes;
  std::uint64_t used = 0;
  std::optional<std::uint64_t> max;
  bool operator==(const InboxList&) const = default;
};

struct NewInboxResult {
  InboxEntry inbox;
  std::optional<Account> account;          // the new inbox, when signed in on this device
  std::optional<CoreError> sign_in_error;  // that sign-in's failure
};

nlohmann::json write_account_json(const Account& account);
nlohmann::json write_accounts_json(const std::vector<Account>& accounts);
nlohmann::json write_from_option_json(const FromOption& option);
nlohmann::json write_sender_addresses_json(const std::vector<FromOption>& options);
nlohmann::json write_device_rows_json(const std::vector<DeviceRow>& devices);
nlohmann::json write_address_overview_json(const AddressOverview& overview);
nlohmann::json write_inbox_json(const InboxEntry& inbox);
nlohmann::json write_inboxes_json(const InboxList& list);
nlohmann::json write_new_inbox_json(const NewInboxResult& result);
// {email} naming the workspace account used for contacts, or null.
nlohmann::json write_email_json(const std::optional<std::string>& email);
// One member per stored setting; defaults are not filled in.
nlohmann::json write_string_map_json(const std::map<std::string, std::string>& values);

}  // namespace mail_records
