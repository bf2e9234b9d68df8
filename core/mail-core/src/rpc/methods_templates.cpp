// Templates, signatures, a draft's template and recurring sends.
#include "mail_core/recurring.hpp"
#include "mail_core/templates.hpp"
#include "mail_records/records/draft.hpp"
#include "mail_records/records/template_answers.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

using mail_records::CoreError;
using mail_records::write_draft_json;
using mail_records::write_recurrence_preview_json;
using mail_records::write_recurring_deleted_json;
using mail_records::write_recurring_run_started_json;
using mail_records::write_recurring_send_detail_json;
using mail_records::write_recurring_send_json;
using mail_records::write_recurring_sends_json;
using mail_records::write_signature_json;
using mail_records::write_template_detail_json;
using mail_records::write_template_render_json;
using mail_records::write_template_summaries_json;

namespace mail_core::rpc {
namespace {

// The result's value through `write`, or its error unchanged.
template <typename T, typename Write>
RpcResult answer(std::expected<T, CoreError> result, Write&& write) {
  // The two expected types hold different values, so the error has to be taken out and wrapped
  // again. `result` is a by-value parameter, which makes moving from it harmless to the caller.
  if (!result) return std::unexpected(std::move(result.error()));
  return write(*result);
}

// The two texts every recurring call that names one send starts with.
struct AccountAndId {
  std::string account_id;
  std::string id;
};
// Reads accountId before id, so a call that lacks both is refused over accountId. The handlers
// below get the pair through OV_TRY and reach it as `a->account_id` and `a->id`.
Arg<AccountAndId> read_account_and_id(const nlohmann::json& args) {
  OV_TRY(account, read_text_arg(args, "accountId"));
  OV_TRY(id, read_text_arg(args, "id"));
  return AccountAndId{std::move(*account), std::move(*id)};
}

}  // namespace

// Shows the pattern of these handlers: OV_TRY ends the call with the argument's error before the
// engine is asked, then answer() turns the engine's value into JSON or passes its error on.
RpcResult m_templates(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account, read_text_arg(args, "accountId"));
  return answer(template_list(engine, *account), write_template_summaries_json);
}

RpcResult m_template(Engine& engine, const nlohmann::json& args) {
  OV_TRY(a, read_account_and_id(args));
  return answer(template_detail(engine, a->account_id, a->id), write_template_detail_json);
}

// Left-out variables become an empty TemplateValues, but a left-out subject stays an empty
// optional, so template_preview can tell "no subject given" from an empty one.
RpcResult m_template_preview(Engine& engine, const nlohmann::json& args) {
  OV_TRY(a, read_account_and_id(args));
  OV_TRY(values, read_variables_arg(args));
  OV_TRY(subject, read_opt_text_arg(args, "subject"));
  return answer(template_preview(engine, a->account_id, a->id, values->value_or(TemplateValues{}), *subject),
                write_template_render_json);
}

RpcResult m_signature_preview(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account, read_text_arg(args, "accountId"));
  OV_TRY(address, read_text_arg(args, "address"));
  return answer(signature_preview(engine, *account, *address), write_signature_json);
}

// Takes no accountId: the draft id alone names the draft. A missing templateId is no mistake here;
// it reaches set_draft_template as an empty optional.
RpcResult m_set_draft_template(Engine& engine, const nlohmann::json& args) {
  OV_TRY(draft_id, read_text_arg(args, "draftId"));
  OV_TRY(template_id, read_opt_text_arg(args, "templateId"));
  return answer(set_draft_template(engine, *draft_id, *template_id), write_draft_json);
}

RpcResult m_recurring_list(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account, read_text_arg(args, "accountId"));
  return answer(recurring_list(engine, *account), write_recurring_sends_json);
}

RpcResult m_recurring_get(Engine& engine, const nlohmann::json& args) {
  OV_TRY(a, read_account_and_id(args));
  return answer(recurring_get(engine, a->account_id, a->id), write_recurring_send_detail_json);
}

// The rule goes to recurring_preview as raw JSON, with no OV_TRY around it. A rule that is refused
// therefore comes back as the engine function's error, through answer().
RpcResult m_recurring_preview(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account, read_text_arg(args, "accountId"));
  return answer(recurring_preview(engine, *account, read_json_arg(args, "rule")),
                write_recurrence_preview_json);
}

// The new send has no id yet, so the account is read alone. "input" is handed on unchecked, like
// the rule of a preview.
RpcResult m_recurring_create(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account, read_text_arg(args, "accountId"));
  return answer(recurring_create(engine, *account, read_json_arg(args, "input")), write_recurring_send_json);
}

// Needs both ids to name an existing send, and answers with the same JSON shape as a create, so a
// caller can handle the two alike.
RpcResult m_recurring_update(Engine& engine, const nlohmann::json& args) {
  OV_TRY(a, read_account_and_id(args));
  return answer(recurring_update(engine, a->account_id, a->id, read_json_arg(args, "patch")),
                write_recurring_send_json);
}

RpcResult m_recurring_delete(Engine& engine, const nlohmann::json& args) {
  OV_TRY(a, read_account_and_id(args));
  return answer(recurring_delete(engine, a->account_id, a->id), write_recurring_deleted_json);
}

// Answers with the send itself, in the shape that create and update use, whereas delete and run
// each have a writer of their own.
RpcResult m_recurring_skip(Engine& engine, const nlohmann::json& args) {
  OV_TRY(a, read_account_and_id(args));
  return answer(recurring_skip(engine, a->account_id, a->id), write_recurring_send_json);
}

RpcResult m_recurring_run(Engine& engine, const nlohmann::json& args) {
  OV_TRY(a, read_account_and_id(args));
  return answer(recurring_run(engine, a->account_id, a->id), write_recurring_run_started_json);
}

}  // namespace mail_core::rpc
