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

// Answers for accounts, sender choices and settings, mostly by one call on the local store whose
// result a mail_records writer turns into JSON. OV_TRY runs each step and leaves the handler with
// the error if it fails, so later lines can dereference the bound name without a check. The two
// per-address switches also publish an event after the write, which is how listeners learn of the
// change, since the caller itself gets null.
RpcResult m_accounts(Engine& engine, const nlohmann::json&) {
  OV_TRY(accounts, list_accounts(engine.store()));
  return write_accounts_json(*accounts);
}

RpcResult m_unsent_for(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_text_arg(args, "accountId"));
  OV_TRY(subjects, unsent_subjects(engine.store(), *account_id));
  // The list converts straight to a JSON array, so no unsent subjects gives an empty array and not
  // null.
  return nlohmann::json(*subjects);
}

RpcResult m_set_ask_password(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_text_arg(args, "accountId"));
  OV_TRY(ask, read_bool_arg(args, "ask"));
  OV_TRY(done, set_ask_password(engine.store(), *account_id, *ask));
  // Must stay after the store call: a failed write has already returned by then, so listeners are
  // not told of a change that did not happen.
  publish_event(engine, events::AccountsChanged{});
  return nullptr;
}

RpcResult m_set_notify(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_text_arg(args, "accountId"));
  OV_TRY(on, read_bool_arg(args, "on"));
  OV_TRY(done, set_account_notify(engine.store(), *account_id, *on));
  publish_event(engine, events::AccountsChanged{});
  return nullptr;
}

RpcResult m_from_options(Engine& engine, const nlohmann::json&) {
  OV_TRY(options, list_from_options(engine.store()));
  return write_sender_addresses_json(*options);
}

// Reads no arguments and answers null, so the caller learns nothing about whether a sign-in was
// waiting for the signal.
RpcResult m_google_wake(Engine& engine, const nlohmann::json&) {
  engine.sign_in_wake.notify();
  return nullptr;
}

RpcResult m_settings(Engine& engine, const nlohmann::json&) {
  OV_TRY(settings, load_settings(engine.store()));
  return write_string_map_json(*settings);
}

RpcResult m_set_setting(Engine& engine, const nlohmann::json& args) {
  OV_TRY(key, read_text_arg(args, "key"));
  OV_TRY(value, read_text_arg(args, "value"));
  // Goes through the engine and not just its store, unlike the load in m_settings.
  OV_TRY(done, set_setting(engine, *key, *value));
  return nullptr;
}

}  // namespace mail_core::rpc
