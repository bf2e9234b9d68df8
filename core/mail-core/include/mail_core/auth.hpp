// Mailbox sessions: the access tokens of every signed-in address, their
// renewal, the authorised-call pattern around every service call made for an
// address, how a session answer is stored, the account states and the
// follow-up work of a new sign-in.
//
// How a caller talks to the service for an address (the only way to do it):
//
//   // Make any Idempotency-Key once, outside the lambda: the one repeat after
//   // a renewal must carry the same key.
//   const std::string key = mail_core::new_idempotency_key();
//   auto sent = mail_core::authorized_call(engine, account_id, [&](const std::string& token) {
//     return mail_api::post_push_device(engine.api, token, key, platform, push_token);
//   });
//   if (!sent) return std::unexpected(sent.error());  // a CoreError; a 429 is already noted
//
// authorized_call waits out the API back-off, takes the token from the cache
// (renewing it when 600 s or less are left), sends, and on an Auth answer
// renews the session once and sends once more with the new token. Every final
// error goes through note_rate_limit. The lambda may run twice; it must not
// hold a DbGuard. Blocks the calling thread (run it on a blocking lane).
//
// Every function here takes the database lock itself where it needs it: call
// them without holding a DbGuard. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "mail_base/try.hpp"
#include "mail_core/engine.hpp"
#include "mail_core/store/settings.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/ids.hpp"
#include "mail_records/records/account_answers.hpp"
#include "mail_records/records/login.hpp"
#include "mail_records/records/mailbox_settings.hpp"

namespace mail_core {

// ---- tokens and renewal ----

// Renewal starts when this many seconds or fewer are left.
inline constexpr std::int64_t kTokenFreshnessSeconds = 600;

// The account's access token: from the cache when more than 600 s are left,
// else through renew_session.
[[nodiscard]] std::expected<std::string, mail_records::CoreError> get_access_token(
    Engine& engine, std::string_view account_id);

// Renews the account's mailbox session (workspace first, then refresh token,
// then stored password) and answers the token to use from now on. One renewal
// per account at a time: a caller that waited behind another renewal gets its
// token without a second request, unless `rejected` is still the cached token.
// Locks the account when the service refuses the refresh token or the stored
// password; sets session_expired when nothing is stored to renew with.
[[nodiscard]] std::expected<std::string, mail_records::CoreError> renew_session(
    Engine& engine, std::string_view account_id, const std::optional<std::string>& rejected = std::nullopt);

// The longest a call waits for the API back-off (60 s).
inline constexpr std::int64_t kLongestBackoffWaitMs = 60'000;

// Sleeps out what is left of the API back-off (the engine's clock). When more
// than kLongestBackoffWaitMs is left (a Retry-After of a day, say) it sleeps
// not at all and answers the RateLimited error "rate_limited" with what is left
// as retryAfterMs, so that no call hangs behind a long pause.
[[nodiscard]] std::expected<void, mail_records::CoreError> wait_out_backoff(Engine& engine);

namespace auth_detail {
template <typename Send>
using SendValue = typename std::invoke_result_t<Send&, const std::string&>::value_type;

template <typename T>
[[nodiscard]] std::expected<T, mail_records::CoreError> final_error(Engine& engine,
                                                                    mail_records::ApiError error) {
  mail_records::CoreError core = mail_records::to_core_error(std::move(error));
  note_rate_limit(engine, core);
  return std::unexpected(std::move(core));
}
}  // namespace auth_detail

// The authorised-call pattern (see the top of this file). `send(token)`
// answers std::expected<T, ApiError>; the result is std::expected<T, CoreError>.
template <typename Send>
[[nodiscard]] auto authorized_call(Engine& engine, std::string_view account_id, Send&& send)
    -> std::expected<auth_detail::SendValue<Send>, mail_records::CoreError> {
  using T = auth_detail::SendValue<Send>;
  if (auto waited = wait_out_backoff(engine); !waited) return std::unexpected(std::move(waited.error()));
  OV_TRY(token, get_access_token(engine, account_id));
  auto first = send(static_cast<const std::string&>(*token));
  if (first) {
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*first);
    }
  }
  if (first.error().kind != mail_records::ErrorKind::Auth)
    return auth_detail::final_error<T>(engine, std::move(first.error()));
  OV_TRY(renewed, renew_session(engine, account_id, *token));
  auto second = send(static_cast<const std::string&>(*renewed));
  if (second) {
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*second);
    }
  }
  return auth_detail::final_error<T>(engine, std::move(second.error()));
}

// ---- sessions, secrets and states ----

// The lifetime of an access token in seconds, from the service's "expiresIn"
// text: leading digits (43,200 when there are none or they overflow), then an
// optional single "m", "h" or "d".
std::int64_t expires_in_seconds(std::string_view expires_in);

// Decimal text, "-" first when negative.
std::string format_i64(std::int64_t value);

// Writes the account's session secrets in one transaction, then caches the
// token. With a refresh token the password goes; with only a password the
// refresh token and device go; with ask_password on neither is kept.
[[nodiscard]] std::expected<void, mail_records::CoreError> store_session(
    Engine& engine, std::string_view account_id, const mail_records::LoginResponse& login,
    const std::optional<std::string>& password, bool ask_password);

// Writes (or brings back to active) the account row of a sign-in and its own
// address, stores the session, announces the change, starts the sign-in's
// follow-up work and answers the account. A row already present under the
// same id keeps its place in the order, its notify switch and its sync marks.
[[nodiscard]] std::expected<mail_records::Account, mail_records::CoreError> save_signed_in_account(
    Engine& engine, const mail_records::LoginResponse& login, const std::optional<std::string>& password,
    bool ask_password);

enum class LockState { locked, session_expired };

// Moves the account to locked or session_expired: drops its token, refresh
// token, push mark and files cache (and for locked its password), forgets the
// cached token and publishes accountsChanged then messagesChanged(null). A
// locked agent inbox is removed instead. The state and the deletes are one
// transaction: on a storage failure the store keeps the account as it was
// (nothing announced), the cached token is still forgotten, and the storage
// error is answered, so no caller reports a lock whose secrets stayed stored.
[[nodiscard]] std::expected<void, mail_records::CoreError> set_account_state(Engine& engine,
                                                                             std::string_view account_id,
                                                                             LockState state);

// {"name", "platform"} of this device, sent with a password login.
nlohmann::json device_info_json(const DeviceInfo& device);

// Writes one secret (registered with the log masking first).
[[nodiscard]] std::expected<void, mail_records::CoreError> put_secret(DbGuard& db,
                                                                      std::string_view account_id,
                                                                      std::string_view kind,
                                                                      std::string_view value);

// The workspace e-mail behind a workspace-managed mailbox, or none.
[[nodiscard]] std::expected<std::optional<std::string>, mail_records::CoreError> get_operator_email(
    Engine& engine, std::string_view account_id);

// ---- the account's addresses ----

struct AddressRow {
  std::string address;
  std::optional<std::string> alias_id;
  bool operator==(const AddressRow&) const = default;
};

// What an address refresh compares before and after its store.
struct AddressSnapshot {
  std::vector<AddressRow> rows;             // by address
  std::optional<std::string> display_name;  // none: no account row
  bool operator==(const AddressSnapshot&) const = default;
};

// Fetches the account's addresses from the service and mirrors them in the
// addresses table and its display name; accountsChanged when that changed.
[[nodiscard]] std::expected<mail_records::AddressesView, mail_records::CoreError> refresh_addresses(
    Engine& engine, std::string_view account_id);
// The store step of a refresh: the own address, every alias that is not
// inactive (lower-cased), the display name when the service gives one, in one
// transaction. Answers whether anything changed.
[[nodiscard]] std::expected<bool, mail_records::CoreError> replace_address_rows(
    DbGuard& db, std::string_view account_id, const mail_records::AddressesView& view);
[[nodiscard]] std::expected<std::vector<AddressRow>, mail_records::CoreError> load_address_rows(
    DbGuard& db, std::string_view account_id);
[[nodiscard]] std::expected<std::optional<std::string>, mail_records::CoreError> load_display_name(
    DbGuard& db, std::string_view account_id);
bool address_snapshot_differs(const AddressSnapshot& before, const AddressSnapshot& after);

// ---- signing in and out ----

// "validation" (kind Validation) with the text as message and only field.
mail_records::CoreError validation_error(std::string text);
// Trimmed (Unicode white space), ASCII letters lower-cased.
std::string normalize_address(std::string_view typed);

// Signs a mailbox address in with its password and stores it as an account;
// "already_signed_in" when the address (as typed, or as the service answers
// it) is active here. With ask_password the password is never stored.
std::expected<mail_records::Account, mail_records::CoreError> sign_in(Engine& engine,
                                                                      std::string_view address,
                                                                      const std::string& password,
                                                                      bool ask_password);
// One form for a mailbox address or a workspace account: the service says
// which it is (with a fallback to the two older logins on a service without
// the unified sign-in). A code that is not blank makes it the two-factor step.
std::expected<std::vector<mail_records::Account>, mail_records::CoreError> sign_in_any(
    Engine& engine, std::string_view email, const std::string& password,
    const std::optional<std::string>& code, bool ask_password);
// A new session for an address already on this device, keeping its mail.
[[nodiscard]] std::expected<mail_records::Account, mail_records::CoreError> unlock_account(
    Engine& engine, std::string_view account_id, const std::string& password);
// Tells the service (within 8 s at most) that this device leaves, then
// removes everything of the account here; succeeds offline too.
[[nodiscard]] std::expected<void, mail_records::CoreError> sign_out(Engine& engine,
                                                                    std::string_view account_id);

// The device sessions of the address, this device's marked current.
[[nodiscard]] std::expected<std::vector<mail_records::DeviceRow>, mail_records::CoreError> list_devices(
    Engine& engine, std::string_view account_id);
// Ends another device's session; this device's own is refused ("current_device").
[[nodiscard]] std::expected<void, mail_records::CoreError> revoke_device(Engine& engine,
                                                                         std::string_view account_id,
                                                                         std::string_view device_id);

// ---- follow-up work ----

// Starts the detached follow-up of a new sign-in (address refresh, then the
// first sync, then push registration). Nobody waits for it.
void spawn_account_followup(const std::shared_ptr<Engine>& engine, std::string_view account_id);
// The follow-up itself; every step's result is dropped.
void run_account_followup(const std::shared_ptr<Engine>& engine, const std::string& account_id);

// Ends a superfluous device session on the service with the token the service
// has just issued; on a detached thread, every outcome dropped.
void delete_device_in_background(const mail_api::ApiClient& api, std::string token, std::string device_id);

}  // namespace mail_core
