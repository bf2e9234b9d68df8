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

RpcResult m_sign_in(Engine& engine, const nlohmann::json& args) {
  OV_ARG(address, read_text_arg(args, "address"));
  OV_ARG(password, read_text_arg(args, "password"));
  OV_ARG(ask, read_opt_bool_arg(args, "askPassword"));
  auto account = sign_in(engine, *address, *password, ask->value_or(false));
  if (!account) return std::unexpected(std::move(account.error()));
  return write_account_json(*account);
}

RpcResult m_unlock(Engine& engine, const nlohmann::json& args) {
  OV_ARG(account_id, read_text_arg(args, "accountId"));
  OV_ARG(password, read_text_arg(args, "password"));
  auto account = unlock_account(engine, *account_id, *password);
  if (!account) return std::unexpected(std::move(account.error()));
  return write_account_json(*account);
}

RpcResult m_sign_out(Engine& engine, const nlohmann::json& args) {
  OV_ARG(account_id, read_text_arg(args, "accountId"));
  if (auto done = sign_out(engine, *account_id); !done) return std::unexpected(std::move(done.error()));
  return nullptr;
}

RpcResult m_devices(Engine& engine, const nlohmann::json& args) {
  OV_ARG(account_id, read_text_arg(args, "accountId"));
  auto devices = list_devices(engine, *account_id);
  if (!devices) return std::unexpected(std::move(devices.error()));
  return write_device_rows_json(*devices);
}

RpcResult m_revoke_device(Engine& engine, const nlohmann::json& args) {
  OV_ARG(account_id, read_text_arg(args, "accountId"));
  OV_ARG(device_id, read_text_arg(args, "deviceId"));
  if (auto done = revoke_device(engine, *account_id, *device_id); !done)
    return std::unexpected(std::move(done.error()));
  return nullptr;
}

RpcResult m_address_settings(Engine& engine, const nlohmann::json& args) {
  OV_ARG(account_id, read_text_arg(args, "accountId"));
  auto overview = address_settings(engine, *account_id);
  if (!overview) return std::unexpected(std::move(overview.error()));
  return write_address_overview_json(*overview);
}

RpcResult m_create_alias(Engine& engine, const nlohmann::json& args) {
  OV_ARG(account_id, read_text_arg(args, "accountId"));
  OV_ARG(local_part, read_text_arg(args, "localPart"));
  auto overview = create_alias(engine, *account_id, *local_part);
  if (!overview) return std::unexpected(std::move(overview.error()));
  return write_address_overview_json(*overview);
}

RpcResult m_remove_alias(Engine& engine, const nlohmann::json& args) {
  OV_ARG(account_id, read_text_arg(args, "accountId"));
  OV_ARG(alias_id, read_text_arg(args, "aliasId"));
  auto overview = remove_alias(engine, *account_id, *alias_id);
  if (!overview) return std::unexpected(std::move(overview.error()));
  return write_address_overview_json(*overview);
}

}  // namespace mail_core::rpc
