// The handlers behind the method table, one per method, grouped by area in
// methods_*.cpp. Each reads its parameters from `args` in its own order (the
// first refusal wins), runs one engine operation and writes the answer.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <utility>

#include "mail_base/try.hpp"
#include "mail_core/rpc.hpp"

namespace mail_core::rpc {

using Handler = RpcResult (*)(Engine& engine, const nlohmann::json& args);

// Binds a method name to the function that answers it and declares those functions so that entries
// can point at them. A handler takes the engine and the JSON arguments and gives back either the
// JSON answer or an error, and a call is complete in itself: whatever must outlast it is kept
// through the engine, not in the handler. The groups below follow the methods_*.cpp files that
// define them. m_list_text is the exception in shape, since it answers with a string and so cannot
// be stored as a Handler.
struct MethodEntry {
  // A view that does not own its characters, so the text behind it must outlive the entry; a
  // string literal does.
  std::string_view name;
  bool awaits;
  // A plain function pointer, so a lambda with captures does not fit here. A handler that needs
  // state has to reach it through the engine argument.
  Handler handler;
};

// The answer of a method whose module this build does not have yet.
[[nodiscard]] RpcResult not_available(Engine& engine, const nlohmann::json& args);

// accounts and settings
[[nodiscard]] RpcResult m_accounts(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_unsent_for(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_set_ask_password(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_set_notify(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_from_options(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_google_wake(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_settings(Engine&, const nlohmann::json&);
// Key and value are both read as text arguments, so the caller has to put a number or a switch
// into text form first.
[[nodiscard]] RpcResult m_set_setting(Engine&, const nlohmann::json&);

// diagnostics
RpcResult m_diagnostics(Engine&, const nlohmann::json&);
RpcResult m_save_logs(Engine&, const nlohmann::json&);
// Requires the message alone; the source and the stack may be left out by the caller.
RpcResult m_report_error(Engine&, const nlohmann::json&);

// push
[[nodiscard]] RpcResult m_set_push_token(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_clear_push_token(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_push_received(Engine&, const nlohmann::json&);

// sign-in, devices and address settings
[[nodiscard]] RpcResult m_sign_in(Engine&, const nlohmann::json&);
// Takes the id of an account, where m_sign_in takes an address; both answer with the account
// record.
[[nodiscard]] RpcResult m_unlock(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_sign_out(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_devices(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_revoke_device(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_address_settings(Engine&, const nlohmann::json&);
// Answers with the same overview record as m_address_settings, as does m_remove_alias, so a caller
// can redraw from the answer without a second request.
[[nodiscard]] RpcResult m_create_alias(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_remove_alias(Engine&, const nlohmann::json&);

// unified, workspace and browser sign-in; inboxes; the contacts account
RpcResult m_sign_in_any(Engine&, const nlohmann::json&);
RpcResult m_sign_in_workspace(Engine&, const nlohmann::json&);
RpcResult m_google_start(Engine&, const nlohmann::json&);
RpcResult m_apple_start(Engine&, const nlohmann::json&);
RpcResult m_google_finish(Engine&, const nlohmann::json&);
RpcResult m_google_cancel(Engine&, const nlohmann::json&);
RpcResult m_inboxes(Engine&, const nlohmann::json&);
RpcResult m_create_inbox(Engine&, const nlohmann::json&);
RpcResult m_delete_address(Engine&, const nlohmann::json&);
RpcResult m_contacts_account(Engine&, const nlohmann::json&);

// workspace contacts and the workspace request pass-through
RpcResult m_contact_audiences(Engine&, const nlohmann::json&);
RpcResult m_contacts(Engine&, const nlohmann::json&);
RpcResult m_companies(Engine&, const nlohmann::json&);
RpcResult m_company(Engine&, const nlohmann::json&);
RpcResult m_workspace_request(Engine&, const nlohmann::json&);

// message list and search
[[nodiscard]] RpcResult m_list(Engine&, const nlohmann::json&);
// m_list's answer as its JSON text.
[[nodiscard]] std::expected<std::string, mail_records::CoreError> m_list_text(Engine&, const nlohmann::json&);
// The folder is optional here but required by m_load_older; the account may be left out in both.
[[nodiscard]] RpcResult m_refresh(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_load_older(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_set_view(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_search(Engine&, const nlohmann::json&);

// local-first changes
[[nodiscard]] RpcResult m_set_flags(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_snooze(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_delete_forever(Engine&, const nlohmann::json&);
// Answers with a number, unlike m_delete_forever, which answers null.
[[nodiscard]] RpcResult m_empty_trash(Engine&, const nlohmann::json&);
// Identified by a message id and answered with a message row, whereas m_cancel_send takes an
// outbox id and answers with the bare result of the removal.
[[nodiscard]] RpcResult m_cancel_scheduled(Engine&, const nlohmann::json&);

// sending
[[nodiscard]] RpcResult m_send(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_cancel_send(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_retry_send(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_attach(Engine&, const nlohmann::json&);
[[nodiscard]] RpcResult m_remove_attachment(Engine&, const nlohmann::json&);

// drafts and outbox
RpcResult m_drafts(Engine&, const nlohmann::json&);
RpcResult m_draft(Engine&, const nlohmann::json&);
RpcResult m_save_draft(Engine&, const nlohmann::json&);
RpcResult m_new_draft(Engine&, const nlohmann::json&);
RpcResult m_delete_draft(Engine&, const nlohmann::json&);
RpcResult m_continue_draft(Engine&, const nlohmann::json&);
// Carries the content itself as base64 text, where m_attach names a path that the engine can open.
// Both answer with the draft.
RpcResult m_attach_bytes(Engine&, const nlohmann::json&);
RpcResult m_outbox(Engine&, const nlohmann::json&);
// Works on its arguments alone and leaves the engine untouched, so it needs no account or saved
// draft.
RpcResult m_validate_recipients(Engine&, const nlohmann::json&);

// reading
RpcResult m_open_message(Engine&, const nlohmann::json&);
RpcResult m_allow_images(Engine&, const nlohmann::json&);
RpcResult m_allowed_senders(Engine&, const nlohmann::json&);
RpcResult m_remove_allowed_sender(Engine&, const nlohmann::json&);
RpcResult m_download(Engine&, const nlohmann::json&);
RpcResult m_search_remote(Engine&, const nlohmann::json&);

// files
RpcResult m_files_list(Engine&, const nlohmann::json&);
RpcResult m_files_open(Engine&, const nlohmann::json&);
RpcResult m_files_table(Engine&, const nlohmann::json&);
// Probes for the answer, while m_files_list also records the attachable flag that comes with its
// page.
RpcResult m_files_attachable(Engine&, const nlohmann::json&);
RpcResult m_attach_from_files(Engine&, const nlohmann::json&);

// mobile app updates
RpcResult m_app_update(Engine&, const nlohmann::json&);
// Takes no platform, unlike m_app_update, and answers with the path of the download.
RpcResult m_download_app_update(Engine&, const nlohmann::json&);

// templates, signatures and recurring sends
RpcResult m_templates(Engine&, const nlohmann::json&);
RpcResult m_template(Engine&, const nlohmann::json&);
RpcResult m_template_preview(Engine&, const nlohmann::json&);
RpcResult m_signature_preview(Engine&, const nlohmann::json&);
RpcResult m_set_draft_template(Engine&, const nlohmann::json&);
RpcResult m_recurring_list(Engine&, const nlohmann::json&);
RpcResult m_recurring_get(Engine&, const nlohmann::json&);
RpcResult m_recurring_preview(Engine&, const nlohmann::json&);
RpcResult m_recurring_create(Engine&, const nlohmann::json&);
RpcResult m_recurring_update(Engine&, const nlohmann::json&);
RpcResult m_recurring_delete(Engine&, const nlohmann::json&);
RpcResult m_recurring_skip(Engine&, const nlohmann::json&);
RpcResult m_recurring_run(Engine&, const nlohmann::json&);

}  // namespace mail_core::rpc
