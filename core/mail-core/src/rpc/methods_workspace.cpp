// The unified and workspace sign-ins, the browser sign-in, the inboxes of a
// domain and the workspace account that contacts use.
#include "mail_core/auth.hpp"
#include "mail_core/inboxes.hpp"
#include "mail_core/workspace.hpp"
#include "mail_records/records/account_answers.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

namespace mail_core::rpc {

#define OV_ARG(var, expr) \
  auto var = (expr);      \
  if (!var) return std::unexpected(std::move(var.error()))

namespace {
RpcResult accounts_answer(std::expected<std::vector<Account>, CoreError> accounts) {
  if (!accounts) return std::unexpected(std::move(accounts.error()));
  return write_accounts_json(*accounts);
}
}  // namespace

RpcResult m_sign_in_any(Engine& engine, const nlohmann::json& args) {
  OV_ARG(email, read_opt_text_arg(args, "email"));
  OV_ARG(password, read_opt_text_arg(args, "password"));
  OV_ARG(code, read_opt_text_arg(args, "code"));
  OV_ARG(ask, read_opt_bool_arg(args, "askPassword"));
  return accounts_answer(
      sign_in_any(engine, email->value_or(""), password->value_or(""), *code, ask->value_or(false)));
}

RpcResult m_sign_in_workspace(Engine& engine, const nlohmann::json& args) {
  OV_ARG(email, read_text_arg(args, "email"));
  OV_ARG(password, read_opt_text_arg(args, "password"));
  OV_ARG(code, read_opt_text_arg(args, "code"));
  OV_ARG(ask, read_opt_bool_arg(args, "askPassword"));
  return accounts_answer(
      sign_in_workspace(engine, *email, password->value_or(""), *code, ask->value_or(false)));
}

RpcResult m_google_start(Engine& engine, const nlohmann::json&) { return start_google_sign_in(engine); }

RpcResult m_apple_start(Engine& engine, const nlohmann::json&) { return start_apple_sign_in(engine); }

RpcResult m_google_finish(Engine& engine, const nlohmann::json& args) {
  OV_ARG(ask, read_opt_bool_arg(args, "askPassword"));
  return accounts_answer(finish_google_sign_in(engine, ask->value_or(false)));
}

RpcResult m_google_cancel(Engine& engine, const nlohmann::json&) {
  cancel_google_sign_in(engine);
  return nullptr;
}

RpcResult m_inboxes(Engine& engine, const nlohmann::json& args) {
  OV_ARG(account_id, read_text_arg(args, "accountId"));
  auto list = list_inboxes(engine, *account_id);
  if (!list) return std::unexpected(std::move(list.error()));
  return write_inboxes_json(*list);
}

RpcResult m_create_inbox(Engine& engine, const nlohmann::json& args) {
  OV_ARG(account_id, read_text_arg(args, "accountId"));
  OV_ARG(inbox, read_new_inbox_arg(args));
  auto created =
      create_inbox(engine, *account_id,
                   InboxRequest{inbox->local_part, inbox->display_name, inbox->password, inbox->add_to_app});
  if (!created) return std::unexpected(std::move(created.error()));
  return write_new_inbox_json(*created);
}

RpcResult m_delete_address(Engine& engine, const nlohmann::json& args) {
  OV_ARG(account_id, read_text_arg(args, "accountId"));
  OV_ARG(confirm, read_text_arg(args, "confirm"));
  if (auto done = delete_address(engine, *account_id, *confirm); !done)
    return std::unexpected(std::move(done.error()));
  return nullptr;
}

RpcResult m_contacts_account(Engine& engine, const nlohmann::json& args) {
  OV_ARG(account_id, read_opt_text_arg(args, "accountId"));
  auto email = contacts_account(engine, *account_id);
  if (!email) return std::unexpected(std::move(email.error()));
  return write_email_json(*email);
}

#undef OV_ARG

}  // namespace mail_core::rpc
