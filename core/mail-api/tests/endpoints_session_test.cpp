// Endpoint wire forms and answers (see endpoints_fixture.hpp).
#include "endpoints_fixture.hpp"
#include "mail_api/auth_endpoints.hpp"
#include "mail_api/compose_endpoints.hpp"
#include "mail_api/mailbox_endpoints.hpp"
#include "mail_api/message_endpoints.hpp"
#include "mail_api/template_endpoints.hpp"
#include "mail_api/workspace_endpoints.hpp"

namespace mail_api {
namespace {

using namespace testing_support;

// Covers signing in, sessions, devices, addresses, aliases and inboxes. The tables list each
// request with the answer its reader needs and go through check(), while separate tests script
// replies for refusals, empty answers and replays. Sign-in calls are expected to carry no
// Authorization header, whereas later calls send the mailbox token or the operator token. The
// browser sign-in test builds its values locally and compares strings, with no request sent.
const LoginDevice kDevice{"desk", "linux"};
// Shared by the login and refresh cases. Here expiresIn is a text, not a number, and the answer
// must still be accepted.
const json kLoginAnswer = {
    {"token", "at-1"}, {"expiresIn", "3600"}, {"mailbox", {{"id", "m1"}, {"address", "ann@example.test"}}}};

// An unset bearer in a case means that the header must be absent, not empty. The two-factor case
// also shows that the typed code is trimmed: " 123456 \n" goes out as 123456.
TEST_F(Endpoints, SignInAndSession) {
  std::vector<WireCase> cases = {
      {"mailbox login", [](auto& a) { return ok(post_mailbox_login(a, "ann@example.test", "pw", kDevice)); },
       "POST", "/mailbox-auth/login",
       R"({"address":"ann@example.test","device":{"name":"desk","platform":"linux"},"password":"pw"})", kJson,
       false, std::nullopt, kLoginAnswer},
      {"refresh", [](auto& a) { return ok(post_mailbox_refresh(a, "r1")); }, "POST", "/mailbox-auth/refresh",
       R"({"refreshToken":"r1"})", kJson, false, std::nullopt, kLoginAnswer},
      {"workspace login", [](auto& a) { return ok(post_workspace_login(a, "op@example.test", "pw")); },
       "POST", "/auth/login", R"({"email":"op@example.test","password":"pw"})", kJson, false, std::nullopt,
       kOperatorAnswer},
      {"two-factor", [](auto& a) { return ok(post_two_factor_login(a, "ch", " 123456 \n")); }, "POST",
       "/auth/2fa/login", R"({"challengeToken":"ch","code":"123456"})", kJson, false, std::nullopt,
       kOperatorAnswer},
      {"renew", [](auto& a) { return ok(post_workspace_renew(a, "op-tok")); }, "POST", "/auth/session/renew",
       "", std::nullopt, false, "Bearer op-tok", kOperatorAnswer},
      {"operator mailboxes", [](auto& a) { return ok(post_operator_mailboxes(a, "op-tok")); }, "POST",
       "/mailbox-auth/operator", "", std::nullopt, false, "Bearer op-tok",
       json{{"mailboxes", json::array()}}},
      {"unified sign-in", [](auto& a) { return ok(post_sign_in(a, "x@example.test", "pw", kDevice)); },
       "POST", "/auth/sign-in",
       R"({"device":{"name":"desk","platform":"linux"},"email":"x@example.test","password":"pw"})", kJson,
       false, std::nullopt, json{{"kind", "account"}, {"token", "op-tok"}}},
      {"app session", [](auto& a) { return ok(post_google_app_session(a, "v")); }, "POST",
       "/auth/google/app-session", R"({"verifier":"v"})", kJson, false, std::nullopt},
  };
  check(cases);
}

// Session answers can hold tokens, so an answer that fails to read must not be copied into the
// error's detail, from where it could reach a log or a screen.
TEST_F(Endpoints, SessionAnswersThatDoNotReadKeepTokensOutOfTheDetail) {
  // An empty answer is an error of kind Server here, even though the status is a success.
  server.once("POST", "/v1/auth/google/app-session", Reply::empty(204));
  auto poll = post_google_app_session(api, "v");
  ASSERT_FALSE(poll);
  EXPECT_EQ(poll.error().code, "unexpected_response");
  EXPECT_EQ(poll.error().kind, ErrorKind::Server);

  // The braces make the array [1, "secret-token-value"], which is valid JSON but not a session.
  server.once("POST", "/v1/mailbox-auth/refresh", Reply::json(200, {1, "secret-token-value"}));
  auto refresh = post_mailbox_refresh(api, "r1");
  ASSERT_FALSE(refresh);
  EXPECT_EQ(refresh.error().code, "unexpected_response");
  // A missing detail is replaced by null and dumps as "null", so the check holds with or without a
  // detail.
  EXPECT_EQ(refresh.error().detail.value_or(json()).dump().find("secret-token-value"), std::string::npos);
}

TEST_F(Endpoints, BrowserSignInPages) {
  std::string verifier = new_sign_in_verifier();
  // 32 bytes in base64url without padding take 43 characters, since 256 bits divided by 6 rounds
  // up to 43.
  EXPECT_EQ(verifier.size(), 43u);
  EXPECT_EQ(verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  // Two calls must differ; a verifier that repeated could not tie an answer to one sign-in.
  EXPECT_NE(verifier, new_sign_in_verifier());
  // RFC 7636, appendix B.
  EXPECT_EQ(sign_in_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  std::string google = google_sign_in_url(api, verifier);
  // The page address carries the challenge, not the verifier. The verifier itself goes out later,
  // in the body of the app-session request.
  EXPECT_EQ(google, server.api_base() + "/auth/google?app=" + sign_in_challenge(verifier));
  std::string apple = apple_sign_in_url(api, verifier);
  EXPECT_EQ(apple, server.api_base() + "/auth/apple?app=" + sign_in_challenge(verifier));
}

// Mixes calls with and without an idempotency key: ending a device and both push calls send one,
// while the alias, inbox and address calls do not. The id "d/1" is escaped to d%2F1.
TEST_F(Endpoints, DevicesAddressesAliasesInboxes) {
  std::vector<WireCase> cases = {
      {"devices", [](auto& a) { return ok(get_devices(a, kToken)); }, "GET", "/mailbox-auth/devices", "",
       std::nullopt, false, "Bearer tok-1", json{{"data", json::array()}}},
      {"end device", [](auto& a) { return ok(delete_device(a, kToken, "d/1", kKey)); }, "DELETE",
       "/mailbox-auth/devices/d%2F1", "", std::nullopt, true},
      {"push register", [](auto& a) { return ok(post_push_device(a, kToken, kKey, "fcm", "pt")); }, "POST",
       "/mailbox/devices", R"({"platform":"fcm","token":"pt"})", kJson, true},
      {"push remove", [](auto& a) { return delete_push_device(a, kToken, kKey).has_value(); }, "DELETE",
       "/mailbox/devices", "", std::nullopt, true},
      {"addresses", [](auto& a) { return ok(get_addresses(a, kToken)); }, "GET", "/mailbox/addresses", "",
       std::nullopt, false, "Bearer tok-1", json{{"mailbox", {{"id", "m1"}, {"address", "a@example.test"}}}}},
      {"alias", [](auto& a) { return ok(post_alias(a, kToken, "sales")); }, "POST", "/mailbox/aliases",
       R"({"localPart":"sales"})", kJson, false, "Bearer tok-1",
       json{{"id", "al1"}, {"address", "sales@example.test"}}},
      {"alias remove", [](auto& a) { return ok(delete_alias(a, kToken, "al1")); }, "DELETE",
       "/mailbox/aliases/al1"},
      {"inbox, local part only",
       [](auto& a) {
         // Unset name and password leave no keys in the body, not even null ones.
         return ok(post_inbox(a, kToken, {"zed", {}, {}}));
       },
       "POST", "/mailbox/inboxes", R"({"localPart":"zed"})", kJson, false, "Bearer tok-1",
       json{{"id", "i1"}, {"address", "zed@example.test"}}},
      {"inbox, all three",
       [](auto& a) {
         return ok(post_inbox(a, kToken, {"zed", "Zed", "pw"}));
       },
       "POST", "/mailbox/inboxes", R"({"localPart":"zed","displayName":"Zed","password":"pw"})", kJson, false,
       "Bearer tok-1", json{{"id", "i1"}, {"address", "zed@example.test"}}},
      {"remove address", [](auto& a) { return ok(delete_mailbox_address(a, kToken, "delete me & all")); },
       "DELETE", "/mailbox/me?confirm=delete+me+%26+all"},
  };
  check(cases);
}

// A delete accepts an empty answer but not just any success: a 200 with the plain text "done" is
// not JSON and gives unexpected_response.
TEST_F(Endpoints, DeleteAnswers) {
  server.once("DELETE", "/v1/mailbox/aliases/a", Reply::empty(204));
  EXPECT_TRUE(delete_alias(api, kToken, "a"));
  server.once("DELETE", "/v1/mailbox/aliases/a", Reply::text(200, "done"));
  auto unreadable = delete_alias(api, kToken, "a");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().code, "unexpected_response");
  // The replay mark arrives as a header and is expected inside the returned object as
  // "__replayed": true, where a caller can see it.
  server.once("POST", "/v1/mailbox/devices",
              Reply::json(200, {{"id", "p1"}}).with_header("idempotency-replayed", "true"));
  EXPECT_EQ(post_push_device(api, kToken, kKey, "fcm", "pt").value(),
            (json{{"id", "p1"}, {"__replayed", true}}));
}

}  // namespace
}  // namespace mail_api
