#include "mail_core/rpc.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "mail_base/log.hpp"
#include "rpc/methods.hpp"

namespace mail_core {
namespace rpc {
namespace {

constexpr bool kInline = false;
constexpr bool kAwaits = true;

// Table order matters: it is the order the shell's allow-list shows.
const std::array<MethodEntry, 87> kMethods = {{
    {"accounts", kInline, m_accounts},
    {"signIn", kAwaits, m_sign_in},
    {"signInAny", kAwaits, not_available},
    {"signInWorkspace", kAwaits, not_available},
    {"googleStart", kInline, not_available},
    {"appleStart", kInline, not_available},
    {"googleFinish", kAwaits, not_available},
    {"googleCancel", kInline, not_available},
    {"googleWake", kInline, m_google_wake},
    {"unlock", kAwaits, m_unlock},
    {"signOut", kAwaits, m_sign_out},
    {"unsentFor", kInline, m_unsent_for},
    {"setAskPassword", kInline, m_set_ask_password},
    {"setNotify", kInline, m_set_notify},
    {"devices", kAwaits, m_devices},
    {"revokeDevice", kAwaits, m_revoke_device},
    {"setPushToken", kAwaits, m_set_push_token},
    {"clearPushToken", kAwaits, m_clear_push_token},
    {"pushReceived", kAwaits, m_push_received},
    {"fromOptions", kInline, m_from_options},
    {"addressSettings", kAwaits, m_address_settings},
    {"createAlias", kAwaits, m_create_alias},
    {"removeAlias", kAwaits, m_remove_alias},
    {"list", kInline, m_list},
    {"openMessage", kAwaits, m_open_message},
    {"refresh", kAwaits, m_refresh},
    {"loadOlder", kAwaits, m_load_older},
    {"setView", kInline, m_set_view},
    {"search", kInline, m_search},
    {"searchRemote", kAwaits, m_search_remote},
    {"setFlags", kInline, m_set_flags},
    {"snooze", kInline, m_snooze},
    {"deleteForever", kInline, m_delete_forever},
    {"emptyTrash", kInline, m_empty_trash},
    {"allowImages", kInline, m_allow_images},
    {"allowedSenders", kInline, m_allowed_senders},
    {"removeAllowedSender", kInline, m_remove_allowed_sender},
    {"download", kAwaits, m_download},
    {"drafts", kInline, m_drafts},
    {"draft", kInline, m_draft},
    {"newDraft", kAwaits, not_available},
    {"saveDraft", kInline, m_save_draft},
    {"deleteDraft", kAwaits, not_available},
    {"continueDraft", kAwaits, not_available},
    {"attach", kAwaits, m_attach},
    {"attachBytes", kAwaits, m_attach_bytes},
    {"removeAttachment", kAwaits, m_remove_attachment},
    {"send", kInline, m_send},
    {"cancelSend", kInline, m_cancel_send},
    {"cancelScheduled", kAwaits, m_cancel_scheduled},
    {"retrySend", kInline, m_retry_send},
    {"outbox", kInline, m_outbox},
    {"settings", kInline, m_settings},
    {"setSetting", kInline, m_set_setting},
    {"validateRecipients", kInline, m_validate_recipients},
    {"inboxes", kAwaits, not_available},
    {"createInbox", kAwaits, not_available},
    {"deleteAddress", kAwaits, not_available},
    {"templates", kAwaits, not_available},
    {"template", kAwaits, not_available},
    {"templatePreview", kAwaits, not_available},
    {"signaturePreview", kAwaits, not_available},
    {"contactsAccount", kInline, not_available},
    {"contactAudiences", kAwaits, not_available},
    {"contacts", kAwaits, not_available},
    {"companies", kAwaits, not_available},
    {"company", kAwaits, not_available},
    {"workspaceRequest", kAwaits, not_available},
    {"setDraftTemplate", kAwaits, not_available},
    {"recurringList", kAwaits, not_available},
    {"recurringGet", kAwaits, not_available},
    {"recurringPreview", kAwaits, not_available},
    {"recurringCreate", kAwaits, not_available},
    {"recurringUpdate", kAwaits, not_available},
    {"recurringDelete", kAwaits, not_available},
    {"recurringSkip", kAwaits, not_available},
    {"recurringRun", kAwaits, not_available},
    {"filesList", kAwaits, m_files_list},
    {"filesOpen", kAwaits, m_files_open},
    {"filesTable", kAwaits, m_files_table},
    {"filesAttachable", kAwaits, m_files_attachable},
    {"attachFromFiles", kAwaits, m_attach_from_files},
    {"diagnostics", kInline, not_available},
    {"saveLogs", kInline, not_available},
    {"reportError", kInline, not_available},
    {"appUpdate", kAwaits, not_available},
    {"downloadAppUpdate", kAwaits, not_available},
}};

const std::array<std::string_view, 87> kNames = [] {
  std::array<std::string_view, 87> names{};
  std::ranges::transform(kMethods, names.begin(), &MethodEntry::name);
  return names;
}();

const MethodEntry* find_method(std::string_view method) {
  auto it = std::ranges::find(kMethods, method, &MethodEntry::name);
  return it == kMethods.end() ? nullptr : &*it;
}

RpcResult dispatch(Engine& engine, std::string_view method, const nlohmann::json& args) {
  const MethodEntry* entry = find_method(method);
  if (entry == nullptr) {
    return std::unexpected(core_error("unknown_method", "No such call: " + std::string(method)));
  }
  return entry->handler(engine, args);
}

}  // namespace

std::span<const MethodEntry> method_table() { return kMethods; }

RpcResult not_available(Engine&, const nlohmann::json&) {
  return std::unexpected(
      core_error("not_available", "This part of Ornevo Mail is not available in this build yet."));
}

}  // namespace rpc

std::span<const std::string_view> method_names() { return rpc::kNames; }

bool is_method(std::string_view method) { return rpc::find_method(method) != nullptr; }

bool method_awaits(std::string_view method) {
  const rpc::MethodEntry* entry = rpc::find_method(method);
  return entry != nullptr && entry->awaits;
}

RpcResult rpc_call(Engine& engine, std::string_view method, nlohmann::json args) {
  auto started = std::chrono::steady_clock::now();
  RpcResult result = rpc::dispatch(engine, method, args);
  auto elapsed = std::chrono::steady_clock::now() - started;
  auto ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());

  constexpr std::string_view kTarget = "mail_core::rpc";
  if (result) {
    if (log::enabled(log::Level::debug)) log::debug(kTarget, "call", {{"method", method}, {"ms", ms}});
  } else {
    const CoreError& e = result.error();
    bool failed = e.kind == ErrorKind::Network || e.kind == ErrorKind::Server;
    log::Level level = failed ? log::Level::warn : log::Level::info;
    if (log::enabled(level)) {
      log::event(level, kTarget, failed ? "call failed" : "call refused",
                 {{"method", method}, {"ms", ms}, {"code", e.code}, {"reason", e.message}});
    }
  }
  return result;
}

bool rpc_call_async(Engine& engine, WorkerPool& pool, std::string method, nlohmann::json args,
                    std::move_only_function<void(RpcResult)> done) {
  Lane lane = method_awaits(method) ? Lane::blocking : Lane::quick;
  return pool.submit(
      lane, [&engine, method = std::move(method), args = std::move(args), done = std::move(done)]() mutable {
        done(rpc_call(engine, method, std::move(args)));
      });
}

}  // namespace mail_core
