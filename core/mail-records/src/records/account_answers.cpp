/*
 * Turns account, device, address and inbox records into JSON answers under camelCase keys. Small
 * writers each build one object, and the list writers run them or a local lambda over a vector
 * through array_of, so an account or inbox has the same shape alone and in a list. Optional
 * members go through or_null or an explicit null, which keeps their keys in the object. The
 * functions share no state and can be called in any order.
 */
#include "mail_records/records/account_answers.hpp"

#include "records/write_support.hpp"

namespace mail_records {

using nlohmann::json;
using write_support::array_of;
using write_support::or_null;

const char* account_state_answer_text(AccountState state) {
  switch (state) {
    case AccountState::locked:
      return "locked";
    case AccountState::session_expired:
      return "sessionExpired";
    case AccountState::active:
      // active leaves the switch for the final return, which also gives "active" for a value
      // outside the named states.
      break;
  }
  return "active";
}

json write_account_json(const Account& a) {
  json o = json::object();
  o["id"] = a.id;
  o["address"] = a.address;
  o["displayName"] = a.display_name;
  o["color"] = a.color;
  o["state"] = account_state_answer_text(a.state);
  o["lockedSince"] = or_null(a.locked_since);
  o["askPassword"] = a.ask_password;
  o["notify"] = a.notify;
  o["unread"] = a.unread;
  o["lastSyncAt"] = or_null(a.last_sync_at);
  o["aliases"] = array_of(a.aliases, [](const AccountAlias& alias) {
    // The braces become an object because each inner pair starts with a string; a pair without a
    // string first would turn the whole into nested arrays.
    return json{{"id", alias.id}, {"address", alias.address}};
  });
  o["lockMessage"] = or_null(a.lock_message);
  o["viaAccount"] = or_null(a.via_account);
  o["viaGoogle"] = a.via_google;
  o["viaApple"] = a.via_apple;
  return o;
}

json write_accounts_json(const std::vector<Account>& accounts) {
  return array_of(accounts, write_account_json);
}

json write_from_option_json(const FromOption& f) {
  json o = json::object();
  o["accountId"] = f.account_id;
  o["address"] = f.address;
  o["displayName"] = f.display_name;
  o["aliasId"] = or_null(f.alias_id);
  return o;
}

json write_sender_addresses_json(const std::vector<FromOption>& options) {
  return array_of(options, write_from_option_json);
}

json write_device_rows_json(const std::vector<DeviceRow>& devices) {
  return array_of(devices, [](const DeviceRow& d) {
    json o = json::object();
    o["id"] = d.id;
    o["name"] = d.name;
    o["platform"] = or_null(d.platform);
    o["createdAt"] = d.created_at;
    o["lastUsedAt"] = d.last_used_at;
    o["current"] = d.current;
    return o;
  });
}

json write_address_overview_json(const AddressOverview& a) {
  json o = json::object();
  o["accountId"] = a.account_id;
  o["address"] = a.address;
  o["domain"] = a.domain;
  o["canManage"] = a.can_manage;
  o["aliases"] = array_of(a.aliases, [](const AliasEntry& e) {
    json alias = json::object();
    alias["id"] = e.id;
    alias["address"] = e.address;
    alias["localPart"] = e.local_part;
    alias["active"] = e.active;
    return alias;
  });
  o["used"] = or_null(a.used);
  o["max"] = or_null(a.max);
  return o;
}

json write_inbox_json(const InboxEntry& i) {
  json o = json::object();
  o["id"] = i.id;
  o["address"] = i.address;
  o["displayName"] = or_null(i.display_name);
  o["loginEnabled"] = i.login_enabled;
  o["catchAll"] = i.catch_all;
  o["isMe"] = i.is_me;
  o["onThisDevice"] = i.on_this_device;
  return o;
}

json write_inboxes_json(const InboxList& l) {
  json o = json::object();
  o["accountId"] = l.account_id;
  o["domain"] = l.domain;
  o["canManage"] = l.can_manage;
  o["inboxes"] = array_of(l.inboxes, write_inbox_json);
  o["used"] = l.used;
  o["max"] = or_null(l.max);
  return o;
}

json write_new_inbox_json(const NewInboxResult& r) {
  json o = json::object();
  o["inbox"] = write_inbox_json(r.inbox);
  // Both arms of the conditional must be json, so the null is spelled json(nullptr). Account and
  // sign-in error are tested separately, so either, both or neither can be null.
  o["account"] = r.account ? write_account_json(*r.account) : json(nullptr);
  o["signInError"] = r.sign_in_error ? write_error_json(*r.sign_in_error) : json(nullptr);
  return o;
}

json write_email_json(const std::optional<std::string>& email) {
  // Without an address the whole answer is null, not an object with a null email.
  if (!email) return nullptr;
  return json{{"email", *email}};
}

json write_string_map_json(const std::map<std::string, std::string>& values) {
  // Starting from an object makes an empty map come out as {}; a default json would stay null.
  json o = json::object();
  for (const auto& [key, value] : values) o[key] = value;
  return o;
}

}  // namespace mail_records
