// Workspace (operator) sessions: the workspace login and the mailbox sessions
// it hands out, their renewal, the operator token for the workspace API, the
// two-factor step and the Google/Apple browser sign-in. A workspace-managed
// mailbox is an account with an `operator_email` secret; it keeps no refresh
// token or password of its own. Blocking; call without a DbGuard. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/account_answers.hpp"
#include "mail_records/records/sign_in.hpp"

namespace mail_core {

// ---- token claims ----

// A claim of a JSON Web Token's middle segment; the signature is not examined.
std::optional<nlohmann::json> token_claim(std::string_view token, std::string_view name);
// The "exp" claim when it is a JSON integer that fits 64 bits.
std::optional<std::int64_t> token_exp_claim(std::string_view token);

// ---- the workspace login and its mailboxes ----

// Finishes a workspace login answer: signs in every mailbox the workspace
// hands out, or keeps a two-factor demand in pending_two_factor and answers
// "mfa_required". The password is kept only when given and ask_password is off.
std::expected<std::vector<mail_records::Account>, mail_records::CoreError> complete_workspace_login(
    Engine& engine, std::string_view email, const std::string& password,
    const mail_records::OperatorLogin& answer, bool ask_password);
// Fetches the workspace's mailbox sessions with the operator token and stores
// one workspace-managed account per mailbox; with `known` (a renewal) the
// known accounts no longer listed are locked. Answers the listed ids.
std::expected<std::vector<std::string>, mail_records::CoreError> sign_in_operator_mailboxes(
    Engine& engine, const std::string& operator_token, std::string_view email,
    const std::optional<std::string>& password, const std::optional<std::vector<std::string>>& known,
    bool ask_password);
// Writes (or reactivates) the account row of one listed mailbox; answers
// whether the row is new.
std::expected<bool, mail_records::CoreError> add_operator_account(Engine& engine,
                                                                  const mail_records::LoginResponse& mailbox,
                                                                  bool ask_password);

// ---- renewal and the workspace API ----

// A new access token for a workspace-managed mailbox, through its workspace
// session; called by renew_session while the account's renewal lock is held.
std::expected<std::string, mail_records::CoreError> renew_operator_session(Engine& engine,
                                                                           std::string_view account_id,
                                                                           std::string_view workspace_email);
// The operator token for a workspace API request (renewed when 60 s or less
// are left, or always with `force`).
std::expected<std::string, mail_records::CoreError> workspace_token(Engine& engine,
                                                                    std::string_view account_id,
                                                                    std::string_view workspace_email,
                                                                    bool force);
// The active workspace-managed account that serves workspace requests, with
// its workspace e-mail: the requested one when it qualifies, else the first
// by position. None when there is no such account.
std::expected<std::optional<std::pair<std::string, std::string>>, mail_records::CoreError>
pick_workspace_account(Engine& engine, const std::optional<std::string>& requested);
// The workspace e-mail that contacts use, or none.
std::expected<std::optional<std::string>, mail_records::CoreError> contacts_account(
    Engine& engine, const std::optional<std::string>& requested);
// "session_expired" with the text that says how to sign in again.
mail_records::CoreError session_ended_error(std::string_view email, const std::optional<std::string>& via);

// ---- signing in ----

// Signs a workspace account in (the two-factor step when `code` counts) and
// every mailbox it may use here; answers the signed-in accounts.
// `adding` is false for the unlock of an address already here: the
// workspace's addresses that the user signed out of this device then stay
// out (forget_sign_outs).
[[nodiscard]] std::expected<std::vector<mail_records::Account>, mail_records::CoreError> sign_in_workspace(
    Engine& engine, std::string_view email, const std::string& password,
    const std::optional<std::string>& code, bool ask_password, bool adding = true);

// A sign-in with the workspace itself adds back the addresses that were
// signed out of this device one by one.
[[nodiscard]] std::expected<void, mail_records::CoreError> forget_sign_outs(Engine& engine,
                                                                            std::string_view email);

// The browser sign-in: the start answers the page address to open in the
// system browser; finish polls the service with the verifier until the
// sign-in completes (at most a little over 300 s), is cancelled or fails.
std::string start_google_sign_in(Engine& engine);
std::string start_apple_sign_in(Engine& engine);
void cancel_google_sign_in(Engine& engine);
std::expected<std::vector<mail_records::Account>, mail_records::CoreError> finish_google_sign_in(
    Engine& engine, bool ask_password);
// The accounts whose id is among `ids`, in the accounts' order.
std::vector<mail_records::Account> retain_listed_accounts(std::vector<mail_records::Account> accounts,
                                                          const std::vector<std::string>& ids);

}  // namespace mail_core
