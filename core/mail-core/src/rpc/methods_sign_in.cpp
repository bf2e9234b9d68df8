// Sign-in, unlock, sign-out, device sessions and address settings.
#include "addresses/addresses.hpp"
#include "mail_core/auth.hpp"
#include "mail_records/records/account_answers.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

using mail_records::write_account_json;
using mail_records::write_address_overview_json;
using mail_records::write_device_rows_json;

namespace mail_core::rpc {

// Signs accounts in and out, unlocks them, and manages their device sessions and aliases. Signing
// in starts from an address and password and answers with an account; the other handlers name an
// existing account by "accountId", which they read first. The work is done by the engine call in
// each handler, and the record it returns is written as JSON, or null where there is nothing to
// report.
RpcResult m_sign_in(Engine& engine, const nlohmann::json& args) {
  OV_TRY(address, read_text_arg(args, "address"));
  OV_TRY(password, read_text_arg(args, "password"));
  OV_TRY(ask, read_opt_bool_arg(args, "askPassword"));
  // The password goes to the engine as read and is not part of what this handler writes back. A
  // missing "askPassword" counts as false.
  OV_TRY(account, sign_in(engine, *address, *password, ask->value_or(false)));
  return write_account_json(*account);
}

RpcResult m_unlock(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_text_arg(args, "accountId"));
  OV_TRY(password, read_text_arg(args, "password"));
  // Needs only the password, since the account is already known by its id; a failed unlock returns
  // the engine's error and no account.
  OV_TRY(account, unlock_account(engine, *account_id, *password));
  return write_account_json(*account);
}

RpcResult m_sign_out(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_text_arg(args, "accountId"));
  OV_TRY(done, sign_out(engine, *account_id));
  return nullptr;
}

RpcResult m_devices(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_text_arg(args, "accountId"));
  OV_TRY(devices, list_devices(engine, *account_id));
  return write_device_rows_json(*devices);
}

RpcResult m_revoke_device(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_text_arg(args, "accountId"));
  OV_TRY(device_id, read_text_arg(args, "deviceId"));
  // Both ids are needed, because a device is revoked within one account. The answer is null, so a
  // caller showing the list has to ask m_devices again.
  OV_TRY(done, revoke_device(engine, *account_id, *device_id));
  return nullptr;
}

RpcResult m_address_settings(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_text_arg(args, "accountId"));
  OV_TRY(overview, address_settings(engine, *account_id));
  return write_address_overview_json(*overview);
}

RpcResult m_create_alias(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_text_arg(args, "accountId"));
  // Only the part of the address before the @ is read here; no domain is taken from the caller.
  OV_TRY(local_part, read_text_arg(args, "localPart"));
  OV_TRY(overview, create_alias(engine, *account_id, *local_part));
  return write_address_overview_json(*overview);
}

RpcResult m_remove_alias(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_text_arg(args, "accountId"));
  OV_TRY(alias_id, read_text_arg(args, "aliasId"));
  // Removes by alias id, not by address text. The overview answered is the one remove_alias
  // returns, so the caller need not edit its own copy.
  OV_TRY(overview, remove_alias(engine, *account_id, *alias_id));
  return write_address_overview_json(*overview);
}

}  // namespace mail_core::rpc
