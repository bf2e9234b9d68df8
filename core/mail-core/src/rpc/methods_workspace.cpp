// The unified and workspace sign-ins, the browser sign-in, the inboxes of a
// domain and the workspace account that contacts use.
#include "mail_core/auth.hpp"
#include "mail_core/contacts.hpp"
#include "mail_core/inboxes.hpp"
#include "mail_records/records/account_answers.hpp"
#include "mail_records/records/workspace_answers.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"
#include "workspace/workspace.hpp"

using mail_records::Account;
using mail_records::core_error;
using mail_records::CoreError;
using mail_records::write_accounts_json;
using mail_records::write_audience_list_json;
using mail_records::write_company_detail_json;
using mail_records::write_company_list_json;
using mail_records::write_contact_page_json;
using mail_records::write_email_json;
using mail_records::write_inboxes_json;
using mail_records::write_new_inbox_json;
using mail_records::write_workspace_response_json;

namespace codes = mail_records::codes;

namespace mail_core::rpc {

namespace {
// The common end of the sign-ins that answer with accounts. The error is moved out and wrapped
// again because a vector of accounts and a JSON answer are different value types.
RpcResult accounts_answer(std::expected<std::vector<Account>, CoreError> accounts) {
  if (!accounts) return std::unexpected(std::move(accounts.error()));
  return write_accounts_json(*accounts);
}
}  // namespace

// No argument is required. A missing email or password becomes an empty string and a missing
// askPassword becomes false, but a missing code stays an empty optional, so sign_in_any can tell
// it from an empty code.
RpcResult m_sign_in_any(Engine& engine, const nlohmann::json& args) {
  OV_TRY(email, read_opt_text_arg(args, "email"));
  OV_TRY(password, read_opt_text_arg(args, "password"));
  OV_TRY(code, read_opt_text_arg(args, "code"));
  OV_TRY(ask, read_opt_bool_arg(args, "askPassword"));
  return accounts_answer(
      sign_in_any(engine, email->value_or(""), password->value_or(""), *code, ask->value_or(false)));
}

// Unlike m_sign_in_any, this refuses a call without an email. The other three arguments get the
// same defaults as there.
RpcResult m_sign_in_workspace(Engine& engine, const nlohmann::json& args) {
  OV_TRY(email, read_text_arg(args, "email"));
  OV_TRY(password, read_opt_text_arg(args, "password"));
  OV_TRY(code, read_opt_text_arg(args, "code"));
  OV_TRY(ask, read_opt_bool_arg(args, "askPassword"));
  return accounts_answer(
      sign_in_workspace(engine, *email, password->value_or(""), *code, ask->value_or(false)));
}

RpcResult m_google_start(Engine& engine, const nlohmann::json&) { return start_google_sign_in(engine); }

RpcResult m_apple_start(Engine& engine, const nlohmann::json&) { return start_apple_sign_in(engine); }

// The arguments carry nothing but askPassword, so what identifies the sign-in under way has to
// come from the engine, where m_google_start began it.
RpcResult m_google_finish(Engine& engine, const nlohmann::json& args) {
  OV_TRY(ask, read_opt_bool_arg(args, "askPassword"));
  return accounts_answer(finish_google_sign_in(engine, ask->value_or(false)));
}

// Has no failure to report: the answer is JSON null, which still counts as a success for the
// caller and the log.
RpcResult m_google_cancel(Engine& engine, const nlohmann::json&) {
  cancel_google_sign_in(engine);
  return nullptr;
}

RpcResult m_inboxes(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_text_arg(args, "accountId"));
  OV_TRY(list, list_inboxes(engine, *account_id));
  return write_inboxes_json(*list);
}

RpcResult m_create_inbox(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_text_arg(args, "accountId"));
  OV_TRY(inbox, read_new_inbox_arg(args));
  // InboxRequest is filled by position, so this order must follow the order of its fields.
  // Swapping two texts, such as the display name and the password, would still compile.
  OV_TRY(created, create_inbox(engine, *account_id,
                               InboxRequest{inbox->local_part, inbox->display_name, inbox->password,
                                            inbox->add_to_app}));
  return write_new_inbox_json(*created);
}

// The confirm text is required but not compared here; it goes to delete_address together with the
// account. `done` exists for its error alone, and success answers JSON null.
RpcResult m_delete_address(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_text_arg(args, "accountId"));
  OV_TRY(confirm, read_text_arg(args, "confirm"));
  OV_TRY(done, delete_address(engine, *account_id, *confirm));
  return nullptr;
}

// An absent accountId is passed on as an empty optional, as in the other contacts handlers below,
// which leaves the choice of account to the engine.
RpcResult m_contacts_account(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_opt_text_arg(args, "accountId"));
  OV_TRY(email, contacts_account(engine, *account_id));
  return write_email_json(*email);
}

RpcResult m_contact_audiences(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_opt_text_arg(args, "accountId"));
  OV_TRY(list, audience_list(engine, *account_id));
  return write_audience_list_json(*list);
}

RpcResult m_contacts(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_opt_text_arg(args, "accountId"));
  OV_TRY(query, read_contacts_query_arg(args));
  mail_api::ContactsQuery wanted;
  // The first `*` opens the expected, the second the optional inside it. Without a query, `wanted`
  // keeps its default values. The braces fill ContactsQuery by position, so the order of the four
  // fields matters.
  if (*query) wanted = {(*query)->audience_id, (*query)->q, (*query)->page, (*query)->page_size};
  OV_TRY(page, contact_list(engine, *account_id, wanted));
  return write_contact_page_json(*page);
}

RpcResult m_companies(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_opt_text_arg(args, "accountId"));
  OV_TRY(q, read_opt_text_arg(args, "q"));
  OV_TRY(list, company_list(engine, *account_id, *q));
  return write_company_list_json(*list);
}

RpcResult m_company(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_opt_text_arg(args, "accountId"));
  OV_TRY(id, read_text_arg(args, "id"));
  OV_TRY(detail, company_detail(engine, *account_id, *id));
  return write_company_detail_json(*detail);
}

// The steps run from cheap to costly: route, size of the encoded body, decoding, and then the
// request itself. A refusal at one step means that none of the later ones happen.
RpcResult m_workspace_request(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_opt_text_arg(args, "accountId"));
  OV_TRY(request, read_workspace_request_arg(args));
  // The route is checked before the body is even looked at.
  if (!workspace_route_allowed(request->method, request->path))
    return std::unexpected(core_error(codes::kWorkspaceRouteNotAllowed,
                                      "Ornevo Mail can't do that here. Open the dashboard to do it."));
  // The body starts as nullopt and stays so for a request without one. The initialiser goes by
  // position, so it must follow the field order of WorkspaceCall.
  WorkspaceCall call{request->method,          request->path, request->content_type, request->accept,
                     request->idempotency_key, std::nullopt};
  // Dividing first keeps the product from overflowing: 4000 characters give 1000 * 3 = 3000 bytes.
  // Padding characters are counted too, so the figure is an estimate from the length and not the
  // exact decoded size.
  if (request->body) {
    // Base64 is 4/3 of its bytes: refuse a body over the limit before decoding it.
    if (request->body->size() / 4 * 3 > kWorkspaceBodyLimit)
      return std::unexpected(core_error(codes::kWorkspaceRequestTooLarge,
                                        "That request is too big to pass through Ornevo Mail. Open the "
                                        "dashboard to do it."));
    // A failed decode gets a fixed text that names the member and does not quote the body, so
    // neither the answer nor the log repeats what was sent.
    auto bytes = decode_base64_arg(*request->body);
    if (!bytes) return std::unexpected(core_error(codes::kBadArgument, "body: not base64"));
    call.body = std::move(*bytes);
  }
  OV_TRY(answer, workspace_request(engine, *account_id, call));
  return write_workspace_response_json(*answer);
}

}  // namespace mail_core::rpc
