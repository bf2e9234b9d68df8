// The sign-in and session endpoints: mailbox login and refresh, the workspace
// (operator) login, its two-factor step and renewal, the operator's mailbox
// sessions, the unified sign-in, the browser sign-in poll, and the addresses of
// the browser sign-in pages. None carries an Idempotency-Key; only the two
// operator-token calls carry an Authorization header. Any thread; each call
// blocks until its answer.
//
// Every answer comes back as its record (a 204 or empty answer, or one of the
// wrong shape, is "unexpected_response" with the reader's text). A refused
// body never leaks a token into an error's detail.
#pragma once

#include <chrono>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "mail_api/client.hpp"
#include "mail_records/records/login.hpp"
#include "mail_records/records/sign_in.hpp"

namespace mail_api {

// The device object sent with a mailbox or unified sign-in.
struct LoginDevice {
  std::string name;
  std::string platform;
};

// POST /mailbox-auth/login → LoginResponse.
[[nodiscard]] std::expected<mail_records::LoginResponse, ApiError> post_mailbox_login(
    const ApiClient& api, std::string_view address, std::string_view password, const LoginDevice& device);
// POST /mailbox-auth/refresh → LoginResponse.
[[nodiscard]] std::expected<mail_records::LoginResponse, ApiError> post_mailbox_refresh(
    const ApiClient& api, std::string_view refresh_token);
// POST /auth/login → OperatorLogin.
[[nodiscard]] std::expected<mail_records::OperatorLogin, ApiError> post_workspace_login(
    const ApiClient& api, std::string_view email, std::string_view password);
// POST /auth/2fa/login → OperatorLogin. `code` as typed; it is trimmed here.
[[nodiscard]] std::expected<mail_records::OperatorLogin, ApiError> post_two_factor_login(
    const ApiClient& api, std::string_view challenge_token, std::string_view code);
// POST /auth/session/renew with the operator token → OperatorLogin.
[[nodiscard]] std::expected<mail_records::OperatorLogin, ApiError> post_workspace_renew(
    const ApiClient& api, std::string_view operator_token);
// POST /mailbox-auth/operator with the operator token → OperatorMailboxes.
[[nodiscard]] std::expected<mail_records::OperatorMailboxes, ApiError> post_operator_mailboxes(
    const ApiClient& api, std::string_view operator_token);
// POST /auth/sign-in → SignInAnswer.
std::expected<mail_records::SignInAnswer, ApiError> post_sign_in(const ApiClient& api, std::string_view email,
                                                                 std::string_view password,
                                                                 const LoginDevice& device);
// POST /auth/google/app-session → GoogleAppSession (Google and Apple alike);
// `limit` replaces the client's own time limit.
std::expected<mail_records::GoogleAppSession, ApiError> post_google_app_session(
    const ApiClient& api, std::string_view verifier,
    std::optional<std::chrono::milliseconds> limit = std::nullopt);

// A fresh browser sign-in verifier: 32 random bytes, URL-safe base64 without
// padding (43 characters).
std::string new_sign_in_verifier();
// The S256 challenge of a verifier (RFC 7636).
std::string sign_in_challenge(std::string_view verifier);
// base + "/auth/google?app=" + challenge, and its Apple twin.
std::string google_sign_in_url(const ApiClient& api, std::string_view verifier);
std::string apple_sign_in_url(const ApiClient& api, std::string_view verifier);

}  // namespace mail_api
