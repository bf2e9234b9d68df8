/*
 * Signs people in and keeps them signed in: each call posts a small JSON body, or just a bearer
 * token, through the request pipeline and reads the answer into a session record. Calls that hold
 * no token yet start from build_unauthorized_request; renewing a session and listing an operator's
 * mailboxes send the operator token instead. Browser sign-in runs in order: new_sign_in_verifier
 * makes a secret, the sign-in URL carries its SHA-256 hash, and post_google_app_session later
 * sends the secret itself. The caller must keep the verifier between those steps, because nothing
 * is stored here.
 */
#include "mail_api/auth_endpoints.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdlib>

#include "mail_base/diagnostics.hpp"
#include "mail_base/encoding.hpp"
#include "mail_base/log.hpp"
#include "text.hpp"

namespace mail_api {
namespace {

using mail_records::BodySecrets;
using nlohmann::json;

json device_json(const LoginDevice& device) {
  return json{{"name", device.name}, {"platform", device.platform}};
}

// Session answers carry tokens: a refused body never reaches an error's detail.
template <typename Reader>
[[nodiscard]] auto send_session_call(const ApiClient& api, Request request, Reader reader) {
  return send_request(api, std::move(request), reader, BodySecrets::credentials);
}

}  // namespace

// Passes BodySecrets::credentials to send_request directly, which is what send_session_call does
// for the operator calls. Keep that argument, because the answer carries tokens.
std::expected<mail_records::LoginResponse, ApiError> post_mailbox_login(const ApiClient& api,
                                                                        std::string_view address,
                                                                        std::string_view password,
                                                                        const LoginDevice& device) {
  json body{{"address", address}, {"password", password}, {"device", device_json(device)}};
  return send_request(api,
                      with_json_body(build_unauthorized_request(api, "POST", "/mailbox-auth/login"), body),
                      mail_records::read_login_response, BodySecrets::credentials);
}

std::expected<mail_records::LoginResponse, ApiError> post_mailbox_refresh(const ApiClient& api,
                                                                          std::string_view refresh_token) {
  json body{{"refreshToken", refresh_token}};
  return send_request(api,
                      with_json_body(build_unauthorized_request(api, "POST", "/mailbox-auth/refresh"), body),
                      mail_records::read_login_response, BodySecrets::credentials);
}

std::expected<mail_records::OperatorLogin, ApiError> post_workspace_login(const ApiClient& api,
                                                                          std::string_view email,
                                                                          std::string_view password) {
  json body{{"email", email}, {"password", password}};
  return send_session_call(api, with_json_body(build_unauthorized_request(api, "POST", "/auth/login"), body),
                           mail_records::read_operator_login);
}

std::expected<mail_records::OperatorLogin, ApiError> post_two_factor_login(const ApiClient& api,
                                                                           std::string_view challenge_token,
                                                                           std::string_view code) {
  // The code is typed or pasted by a person, so white space around it is dropped: " 123456 " is
  // sent as "123456". The challenge token goes out unchanged.
  json body{{"challengeToken", challenge_token}, {"code", trim_unicode_space(code)}};
  return send_session_call(api,
                           with_json_body(build_unauthorized_request(api, "POST", "/auth/2fa/login"), body),
                           mail_records::read_operator_login);
}

// Sends no JSON: the operator token in the Authorization header is the whole input. A token that
// HTTP cannot carry in a header marks the request as failed.
std::expected<mail_records::OperatorLogin, ApiError> post_workspace_renew(const ApiClient& api,
                                                                          std::string_view operator_token) {
  return send_session_call(api, build_authorized_request(api, "POST", "/auth/session/renew", operator_token),
                           mail_records::read_operator_login);
}

std::expected<mail_records::OperatorMailboxes, ApiError> post_operator_mailboxes(
    const ApiClient& api, std::string_view operator_token) {
  return send_session_call(api,
                           build_authorized_request(api, "POST", "/mailbox-auth/operator", operator_token),
                           mail_records::read_operator_mailboxes);
}

std::expected<mail_records::SignInAnswer, ApiError> post_sign_in(const ApiClient& api, std::string_view email,
                                                                 std::string_view password,
                                                                 const LoginDevice& device) {
  json body{{"email", email}, {"password", password}, {"device", device_json(device)}};
  return send_session_call(api,
                           with_json_body(build_unauthorized_request(api, "POST", "/auth/sign-in"), body),
                           mail_records::read_sign_in_answer);
}

std::expected<mail_records::GoogleAppSession, ApiError> post_google_app_session(
    const ApiClient& api, std::string_view verifier, std::optional<std::chrono::milliseconds> limit) {
  json body{{"verifier", verifier}};
  Request request = with_json_body(build_unauthorized_request(api, "POST", "/auth/google/app-session"), body);
  // Without a limit the request keeps the total time of the client it runs on; a given limit
  // replaces that total for this one call.
  if (limit) request = with_time_limit(std::move(request), *limit);
  return send_session_call(api, std::move(request), mail_records::read_google_app_session);
}

// Gives 32 random bytes as base64url text. Each call makes a new secret, so the URL and the later
// app-session call must be given the same returned string.
std::string new_sign_in_verifier() {
  unsigned char bytes[32];
  // RAND_bytes returns 1 on success; after any other result the buffer holds no usable random
  // data, so a secret must not be made from it.
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    mail_base::fault("the random source failed");
  }
  return mail_base::encoding::base64url_encode({reinterpret_cast<const char*>(bytes), sizeof bytes});
}

// Hashes the verifier's characters as they stand, not the 32 bytes they encode, then writes the
// 32-byte digest as base64url. Hashing the decoded bytes would give a different challenge.
std::string sign_in_challenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return mail_base::encoding::base64url_encode({reinterpret_cast<const char*>(digest), sizeof digest});
}

// Only the hash appears in the URL, so the verifier stays out of the browser's history. It needs
// no percent-encoding, as base64url uses letters, digits, "-" and "_".
std::string google_sign_in_url(const ApiClient& api, std::string_view verifier) {
  return api.base() + "/auth/google?app=" + sign_in_challenge(verifier);
}

std::string apple_sign_in_url(const ApiClient& api, std::string_view verifier) {
  return api.base() + "/auth/apple?app=" + sign_in_challenge(verifier);
}

}  // namespace mail_api
