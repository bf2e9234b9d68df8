/*
 * Routes a call, given as a method name and JSON arguments, to its handler through one constant
 * table. rpc_call answers with JSON and rpc_call_text with serialised text; both run on the
 * caller's thread inside logged_call, which times them and logs the outcome. rpc_call_async wraps
 * rpc_call in a job for the worker pool and picks the lane from the table's awaits flag. What goes
 * to the log is cut down first: long method names are shortened and quoted argument values
 * removed, while the caller still gets the full error.
 */
#include "mail_core/rpc.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "mail_base/log.hpp"
#include "mail_base/try.hpp"
#include "rpc/methods.hpp"

using mail_base::Lane;
using mail_base::WorkerPool;
using mail_records::core_error;
using mail_records::CoreError;
using mail_records::ErrorKind;
namespace codes = mail_records::codes;

namespace mail_core {
namespace rpc {
namespace {

// Names for the awaits flag of a table entry. kInline sends an async call to the quick lane and
// kAwaits to the blocking lane; rpc_call and rpc_call_text do not look at it. A handler that waits
// for the network but is marked kInline would hold up the quick lane.
constexpr bool kInline = false;
constexpr bool kAwaits = true;

// Table order matters: it is the order the shell's allow-list shows.
constexpr auto kMethods = std::to_array<MethodEntry>({
    {"accounts", kInline, m_accounts},
    {"signIn", kAwaits, m_sign_in},
    {"signInAny", kAwaits, m_sign_in_any},
    {"signInWorkspace", kAwaits, m_sign_in_workspace},
    {"googleStart", kInline, m_google_start},
    {"appleStart", kInline, m_apple_start},
    {"googleFinish", kAwaits, m_google_finish},
    {"googleCancel", kInline, m_google_cancel},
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
    {"newDraft", kAwaits, m_new_draft},
    {"saveDraft", kInline, m_save_draft},
    {"deleteDraft", kAwaits, m_delete_draft},
    {"continueDraft", kAwaits, m_continue_draft},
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
    {"inboxes", kAwaits, m_inboxes},
    {"createInbox", kAwaits, m_create_inbox},
    {"deleteAddress", kAwaits, m_delete_address},
    {"templates", kAwaits, m_templates},
    {"template", kAwaits, m_template},
    {"templatePreview", kAwaits, m_template_preview},
    {"signaturePreview", kAwaits, m_signature_preview},
    {"contactsAccount", kInline, m_contacts_account},
    {"contactAudiences", kAwaits, m_contact_audiences},
    {"contacts", kAwaits, m_contacts},
    {"companies", kAwaits, m_companies},
    {"company", kAwaits, m_company},
    {"workspaceRequest", kAwaits, m_workspace_request},
    {"setDraftTemplate", kAwaits, m_set_draft_template},
    {"recurringList", kAwaits, m_recurring_list},
    {"recurringGet", kAwaits, m_recurring_get},
    {"recurringPreview", kAwaits, m_recurring_preview},
    {"recurringCreate", kAwaits, m_recurring_create},
    {"recurringUpdate", kAwaits, m_recurring_update},
    {"recurringDelete", kAwaits, m_recurring_delete},
    {"recurringSkip", kAwaits, m_recurring_skip},
    {"recurringRun", kAwaits, m_recurring_run},
    {"filesList", kAwaits, m_files_list},
    {"filesOpen", kAwaits, m_files_open},
    {"filesTable", kAwaits, m_files_table},
    {"filesAttachable", kAwaits, m_files_attachable},
    {"attachFromFiles", kAwaits, m_attach_from_files},
    {"diagnostics", kInline, m_diagnostics},
    {"saveLogs", kInline, m_save_logs},
    {"reportError", kInline, m_report_error},
    {"appUpdate", kAwaits, m_app_update},
    {"downloadAppUpdate", kAwaits, m_download_app_update},
});

// Copies the names out of kMethods in table order, sized from the table, so a new entry needs no
// change here. It has static storage because method_names() hands out a span over it.
const std::array<std::string_view, kMethods.size()> kNames = [] {
  std::array<std::string_view, kMethods.size()> names{};
  std::ranges::transform(kMethods, names.begin(), &MethodEntry::name);
  return names;
}();

// Compares exactly, case included, and walks the table from the top, so with a duplicated name the
// first entry would win. The pointer refers to the constant table and stays valid for the whole
// run.
const MethodEntry* find_method(std::string_view method) {
  auto it = std::ranges::find(kMethods, method, &MethodEntry::name);
  return it == kMethods.end() ? nullptr : &*it;
}

[[nodiscard]] RpcResult dispatch(Engine& engine, std::string_view method, const nlohmann::json& args) {
  const MethodEntry* entry = find_method(method);
  if (entry == nullptr) {
    // The answer repeats the unknown name for the caller; log_reason replaces this text with a
    // fixed one, and the name reaches the log shortened, through logged_method.
    return std::unexpected(core_error(codes::kUnknownMethod, "No such call: " + std::string(method)));
  }
  return entry->handler(engine, args);
}

// The log's form of a refusal: the answer keeps the exact text, but the text
// of a "bad_argument" quotes the value it found (a password, an address, a
// file name), so the log keeps the member and the kind of mistake only.
std::string log_reason(const CoreError& e) {
  if (e.code == codes::kUnknownMethod) return "No such call";
  // Messages of other codes go to the log word for word, so a handler that puts private values in
  // such a message would have them logged.
  if (e.code != codes::kBadArgument) return e.message;
  // Traced: `color: invalid value "red", expected a name` becomes `color: invalid value, expected
  // a name`, and `page: expected a number, got 12` becomes `page: expected a number`.
  std::string out;
  const std::string& m = e.message;
  for (std::size_t i = 0; i < m.size(); ++i) {
    const char c = m[i];
    if (c == '"' || c == '`') {
      // Skips the quoted value with the blank before it.
      if (!out.empty() && out.back() == ' ') out.pop_back();
      // Stops on the closing mark, which the outer loop then steps over. Inside double quotes a
      // backslash also skips the character after it, so an escaped quote does not end the value
      // early. With no closing mark the rest of the message is dropped, which errs on the side of
      // logging less.
      for (++i; i < m.size() && m[i] != c; ++i)
        if (c == '"' && m[i] == '\\') ++i;
      continue;
    }
    out += c;
  }
  // Handler texts name the value after "got".
  if (auto got = out.find(", got "); got != std::string::npos) out.resize(got);
  return out;
}

// Method names come from the page: shown escaped by the log, and never longer
// than a real one could be.
std::string_view logged_method(std::string_view method) {
  constexpr std::size_t kMethodLogCap = 64;
  if (method.size() <= kMethodLogCap) return method;
  // Byte 64 exists here, as shorter names have already returned. If it is a UTF-8 continuation
  // byte, the cut moves back to the start of that character: a two-byte character at bytes 63 and
  // 64 gives end = 63, and the name is cut before it.
  std::size_t end = kMethodLogCap;
  while (end > 0 && (static_cast<unsigned char>(method[end]) & 0xC0) == 0x80) --end;
  // The result is a view into the caller's text, not a copy, so it must not outlive `method`.
  return method.substr(0, end);
}

}  // namespace

// Has a handler's signature and ignores both parameters, so it can fill the handler field of a
// table entry.
RpcResult not_available(Engine&, const nlohmann::json&) {
  return std::unexpected(
      core_error(codes::kNotAvailable, "This part of Ornevo Mail is not available in this build yet."));
}

}  // namespace rpc

std::span<const std::string_view> method_names() { return rpc::kNames; }

bool is_method(std::string_view method) { return rpc::find_method(method) != nullptr; }

// An unknown name answers false, so rpc_call_async puts it on the quick lane, where dispatch
// refuses it without blocking work.
bool method_awaits(std::string_view method) {
  const rpc::MethodEntry* entry = rpc::find_method(method);
  return entry != nullptr && entry->awaits;
}

namespace {

// Times `run`, and logs "call", "call refused" or "call failed".
template <typename Result, typename Run>
Result logged_call(std::string_view method, Run&& run) {
  // A steady clock, so a change of the system time during the call cannot make the duration
  // negative, which the cast to unsigned would turn into a huge number.
  auto started = std::chrono::steady_clock::now();
  Result result = run();
  auto elapsed = std::chrono::steady_clock::now() - started;
  auto ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());

  constexpr std::string_view kTarget = "mail_core::rpc";
  if (result) {
    if (mail_base::log::enabled(mail_base::log::Level::debug))
      mail_base::log::debug(kTarget, "call", {{"method", rpc::logged_method(method)}, {"ms", ms}});
  } else {
    const CoreError& e = result.error();
    // Network and server errors count as failures and are logged as warnings. Other kinds, such as
    // a bad argument or a locked account, are refusals and logged at info level.
    bool failed = e.kind == ErrorKind::Network || e.kind == ErrorKind::Server;
    mail_base::log::Level level = failed ? mail_base::log::Level::warn : mail_base::log::Level::info;
    // Checked before the fields are built, so log_reason does no work when the level is off.
    if (mail_base::log::enabled(level)) {
      mail_base::log::event(level, kTarget, failed ? "call failed" : "call refused",
                            {{"method", rpc::logged_method(method)},
                             {"ms", ms},
                             {"code", e.code},
                             {"reason", rpc::log_reason(e)}});
    }
  }
  return result;
}

}  // namespace

RpcResult rpc_call(Engine& engine, std::string_view method, nlohmann::json args) {
  return logged_call<RpcResult>(method, [&] { return rpc::dispatch(engine, method, args); });
}

// "list" has two handlers: m_list_text here, which yields the text directly, and m_list in the
// table, which rpc_call uses. A change to what a list answers has to be made in both.
RpcTextResult rpc_call_text(Engine& engine, std::string_view method, nlohmann::json args) {
  return logged_call<RpcTextResult>(method, [&]() -> RpcTextResult {
    if (method == "list") return rpc::m_list_text(engine, args);
    OV_TRY(answer, rpc::dispatch(engine, method, args));
    // Compact output with non-ASCII characters left as they are. The replace handler matters: with
    // the default one, dump() throws on invalid UTF-8, while this puts U+FFFD in its place.
    return answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  });
}

// `done` runs on a pool thread, after the call has finished. The engine is captured by reference,
// so it must outlive the queued job. The return value is the pool's answer to the submit and says
// nothing about the call itself.
bool rpc_call_async(Engine& engine, WorkerPool& pool, std::string method, nlohmann::json args,
                    std::move_only_function<void(RpcResult)> done) {
  // Has to come before the lambda, whose capture moves `method` away.
  Lane lane = method_awaits(method) ? Lane::blocking : Lane::quick;
  return pool.submit(
      lane, [&engine, method = std::move(method), args = std::move(args), done = std::move(done)]() mutable {
        done(rpc_call(engine, method, std::move(args)));
      });
}

}  // namespace mail_core
