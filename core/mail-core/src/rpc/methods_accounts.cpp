// Accounts, the per-address switches, sender choices and settings.
#include "mail_core/diagnostics.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_core/store/settings.hpp"
#include "mail_records/records/account_answers.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

using mail_records::write_accounts_json;
using mail_records::write_sender_addresses_json;
using mail_records::write_string_map_json;

namespace mail_core::rpc {

RpcResult m_accounts(Engine& engine, const nlohmann::json&) {
  auto accounts = list_accounts(engine);
  if (!accounts) return std::unexpected(std::move(accounts.error()));
  return write_accounts_json(*accounts);
}

RpcResult m_unsent_for(Engine& engine, const nlohmann::json& args) {
  auto account_id = read_text_arg(args, "accountId");
  if (!account_id) return std::unexpected(std::move(account_id.error()));
  auto subjects = unsent_subjects(engine, *account_id);
  if (!subjects) return std::unexpected(std::move(subjects.error()));
  return nlohmann::json(*subjects);
}

RpcResult m_set_ask_password(Engine& engine, const nlohmann::json& args) {
  auto account_id = read_text_arg(args, "accountId");
  if (!account_id) return std::unexpected(std::move(account_id.error()));
  auto ask = read_bool_arg(args, "ask");
  if (!ask) return std::unexpected(std::move(ask.error()));
  if (auto done = set_ask_password(engine, *account_id, *ask); !done)
    return std::unexpected(std::move(done.error()));
  return nullptr;
}

RpcResult m_set_notify(Engine& engine, const nlohmann::json& args) {
  auto account_id = read_text_arg(args, "accountId");
  if (!account_id) return std::unexpected(std::move(account_id.error()));
  auto on = read_bool_arg(args, "on");
  if (!on) return std::unexpected(std::move(on.error()));
  if (auto done = set_account_notify(engine, *account_id, *on); !done)
    return std::unexpected(std::move(done.error()));
  return nullptr;
}

RpcResult m_from_options(Engine& engine, const nlohmann::json&) {
  auto options = list_from_options(engine);
  if (!options) return std::unexpected(std::move(options.error()));
  return write_sender_addresses_json(*options);
}

RpcResult m_google_wake(Engine& engine, const nlohmann::json&) {
  engine.sign_in_wake.notify();
  return nullptr;
}

RpcResult m_settings(Engine& engine, const nlohmann::json&) {
  auto settings = load_settings(engine);
  if (!settings) return std::unexpected(std::move(settings.error()));
  return write_string_map_json(*settings);
}

RpcResult m_set_setting(Engine& engine, const nlohmann::json& args) {
  auto key = read_text_arg(args, "key");
  if (!key) return std::unexpected(std::move(key.error()));
  auto value = read_text_arg(args, "value");
  if (!value) return std::unexpected(std::move(value.error()));
  if (auto done = set_setting(engine, *key, *value); !done) return std::unexpected(std::move(done.error()));
  return nullptr;
}

}  // namespace mail_core::rpc
