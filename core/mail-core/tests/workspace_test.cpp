// Unified sign-in, the two-factor step, workspace sessions and their renewal,
// the browser sign-in and the inboxes of a domain, over real HTTP to the
// stand-in service.
#include "workspace/workspace.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "auth/auth_state.hpp"
#include "fake_service/fake_server.hpp"
#include "fake_service/world.hpp"
#include "mail_api/auth_endpoints.hpp"
#include "mail_base/background.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/inboxes.hpp"
#include "mail_core/rpc.hpp"
#include "mail_core/store/accounts.hpp"
#include "stand_in_fixture.hpp"
#include "test_engine.hpp"
#include "workspace/workspace_state.hpp"

using mail_base::join_background_tasks;
using mail_records::Account;
using mail_records::ErrorKind;

namespace mail_core {
namespace {

using namespace mail_core::testing;
using namespace std::chrono_literals;
using fake_service::Reply;
using nlohmann::json;

const json kSeed = {
    {"mailboxes",
     {{{"id", "mb-ann"}, {"address", "ann@example.test"}, {"password", "ann-password-1"}},
      {{"id", "mb-w1"}, {"address", "one@corp.test"}, {"displayName", "One"}},
      {{"id", "mb-w2"}, {"address", "Two@corp.test"}},
      {{"id", "mb-w3"}, {"address", "three@corp.test"}}}},
    {"workspaces",
     {{{"email", "boss@corp.test"},
       {"password", "boss-pass"},
       {"mailboxes", {"one@corp.test", "two@corp.test", "three@corp.test"}}},
      {{"email", "sec@corp.test"},
       {"password", "sec-pass"},
       {"twoFactorCode", "424242"},
       {"mailboxes", {"one@corp.test"}}},
      {{"email", "empty@corp.test"}, {"password", "empty-pass"}, {"mailboxes", json::array()}}}}};

class WorkspaceTest : public StandInTest {
 protected:
  void SetUp() override { serve(kSeed); }
  void TearDown() override {
    // The cancel comes first, so that a browser sign-in a test left open is over before the wait
    // for background work.
    cancel_google_sign_in(*engine_);
    EXPECT_TRUE(join_background_tasks(60s));
  }

  // Quits and starts again on the same encrypted file.
  void reopen() {
    // Background work is finished and the old engine let go before the new one opens, so the two
    // do not work on the same file at once. The service keeps its state, as it would across a
    // restart of the program.
    ASSERT_TRUE(join_background_tasks(60s));
    engine_.reset();
    engine_ = open_test_engine(tmp_.path(), nullptr, server_.api_base());
    ASSERT_TRUE(engine_);
  }
  void control(const std::string& name, const json& body) {
    auto reply = world_.control(name, body);
    // A failed ASSERT leaves this helper only; the test itself continues, with the failure
    // recorded.
    ASSERT_TRUE(reply && reply->status == 200) << name << " " << (reply ? reply->body : "");
  }
  std::size_t count(const std::string& method, const std::string& path) const {
    std::size_t n = 0;
    // The comparison yields 0 or 1, which is added up. Paths must match in full, including the /v1
    // prefix, and the count covers the requests since the log was last cleared.
    for (const auto& r : server_.requests()) n += r.method == method && r.path == path;
    return n;
  }
  std::optional<std::string> secret(const std::string& account, const std::string& kind) {
    auto value = query_text(*engine_,
                            "SELECT coalesce((SELECT value FROM secrets WHERE account_id = ?1 AND "
                            "kind = ?2), '<none>')",
                            account, kind);
    if (value == "<none>") return std::nullopt;
    return value;
  }
  std::string state(const std::string& account) {
    // The word 'gone' means that the account has no row; it is this helper's answer, not a state
    // read from the table.
    return query_text(*engine_, "SELECT coalesce((SELECT state FROM accounts WHERE id = ?1), 'gone')",
                      account);
  }
  static std::vector<std::string> ids(const std::vector<Account>& accounts) {
    std::vector<std::string> out;
    // The order is kept, so comparing with a list of ids checks the order of the accounts as well.
    for (const auto& a : accounts) out.push_back(a.id);
    return out;
  }
  std::vector<Account> boss_signed_in(bool ask = false) {
    auto accounts = sign_in_any(*engine_, "boss@corp.test", "boss-pass", std::nullopt, ask);
    EXPECT_TRUE(accounts.has_value()) << (accounts ? "" : accounts.error().message);
    // The follow-up work has to end before the log is cleared, or its late requests would land in
    // the counts of the test. After this helper a count starts from zero.
    EXPECT_TRUE(join_background_tasks(60s));
    server_.clear_requests();
    return accounts.value_or(std::vector<Account>{});
  }
};

// In the order in which the seed lists the boss workspace's mailboxes, which is the order sign-in
// returns them in.
const std::vector<std::string> kAllThree{"mb-w1", "mb-w2", "mb-w3"};

TEST_F(WorkspaceTest, SignInAnyServesMailboxesAndWorkspaces) {
  // The spaces and capitals around the typed address do not matter: it still signs in as mb-ann.
  auto mailbox = sign_in_any(*engine_, " Ann@Example.test ", "ann-password-1", std::nullopt, false);
  ASSERT_TRUE(mailbox.has_value()) << mailbox.error().message;
  EXPECT_EQ(ids(*mailbox), std::vector<std::string>{"mb-ann"});
  EXPECT_EQ(server_.requests().front().path, "/v1/auth/sign-in");

  auto workspace = boss_signed_in();
  EXPECT_EQ(ids(workspace), kAllThree);
  EXPECT_EQ(workspace[1].address, "two@corp.test");
  // Each address holds its own copy of the workspace's e-mail, password and token under the
  // operator kinds, so a renewal can start from whichever address needs it. The kinds of a
  // mailbox's own login stay empty.
  for (const auto& id : kAllThree) {
    EXPECT_EQ(state(id), "active");
    EXPECT_EQ(secret(id, "operator_email"), "boss@corp.test");
    EXPECT_EQ(secret(id, "operator_password"), "boss-pass");
    EXPECT_TRUE(secret(id, "operator_token"));
    EXPECT_FALSE(secret(id, "refresh"));
    EXPECT_FALSE(secret(id, "password"));
  }
  // The follow-up refreshed each mailbox's addresses with its own session.
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM addresses WHERE account_id LIKE 'mb-w%'"), 3);
}

TEST_F(WorkspaceTest, RefusalsBeforeAnyRequest) {
  struct Case {
    const char* email;
    const char* password;
    std::optional<std::string> code;
    const char* message;
  };
  // The address is checked before the password: "ann" with an empty password is told about the
  // address, and the password is asked for once the address has the right form.
  for (const Case& c : {Case{"", "pw", std::nullopt, "Enter your email address — name@example.com."},
                        Case{"ann", "", std::nullopt, "Enter your email address — name@example.com."},
                        Case{"ann@example.test", "", std::nullopt, "Enter your password."},
                        // A blank code is no code: the password step runs.
                        Case{"ann@example.test", "", std::string("   "), "Enter your password."},
                        // No waiting login: the e-mail is missing, not the login.
                        Case{"", "", std::string("123456"), "Enter the email you sign in to Ornevo with."}}) {
    auto refused = sign_in_any(*engine_, c.email, c.password, c.code, false);
    ASSERT_FALSE(refused) << c.email;
    EXPECT_EQ(refused.error().kind, ErrorKind::Validation);
    EXPECT_EQ(refused.error().message, c.message);
  }
  // The workspace-only entry point has its own wording for the missing password.
  auto refused = sign_in_workspace(*engine_, "boss@corp.test", "", std::nullopt, false);
  EXPECT_EQ(refused.error().message, "Enter the password for your Ornevo account.");
  // Covers the five cases of the loop and the call above: none of them reached the service.
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(WorkspaceTest, AlreadySignedInAlsoUnderASecondSpelling) {
  ASSERT_TRUE(sign_in_any(*engine_, "ann@example.test", "ann-password-1", std::nullopt, false));
  ASSERT_TRUE(join_background_tasks(60s));
  // An address that differs in capitals alone is the same account, and the message names it in the
  // stored spelling.
  auto again = sign_in_any(*engine_, "ANN@example.test", "ann-password-1", std::nullopt, false);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, "already_signed_in");
  EXPECT_EQ(again.error().message, "You're already signed in to ann@example.test.");

  const std::string before = secret("mb-ann", "token").value_or("");
  // Here the typed address is a new one, but the service answers with the mailbox id mb-ann. The
  // engine can therefore notice the duplicate only from the answer, when a new device session
  // already exists.
  server_.once("POST", "/v1/auth/sign-in",
               Reply::json(200, {{"kind", "mailbox"},
                                 {"token", "t-second-spelling"},
                                 {"expiresIn", "3600"},
                                 {"mailbox", {{"id", "mb-ann"}, {"address", "ANN@example.test"}}},
                                 {"device", {{"id", "dev-second"}, {"name", "x"}}}}));
  auto second = sign_in_any(*engine_, "ann.other@example.test", "ann-password-1", std::nullopt, false);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, "already_signed_in");
  // The surplus device session is ended in the background, so its DELETE is certain to be in the
  // log only after this wait. The token of the first sign-in must stay as it was.
  ASSERT_TRUE(join_background_tasks(60s));
  EXPECT_EQ(count("DELETE", "/v1/mailbox-auth/devices/dev-second"), 1u);
  EXPECT_EQ(secret("mb-ann", "token"), before);
}

TEST_F(WorkspaceTest, ServiceWithoutUnifiedSignInFallsBackToTheOlderLogins) {
  auto not_found = [] {
    return Reply::json(404, {{"error", {{"code", "not_found"}, {"message", "Cannot"}}}});
  };
  // The canned 404 serves one request, so each sign-in below has to queue its own.
  server_.once("POST", "/v1/auth/sign-in", not_found());
  auto workspace = sign_in_any(*engine_, "boss@corp.test", "boss-pass", std::nullopt, false);
  ASSERT_TRUE(workspace.has_value()) << workspace.error().message;
  EXPECT_EQ(ids(*workspace), kAllThree);
  // The older workspace login succeeded, so the mailbox login was not tried.
  EXPECT_EQ(count("POST", "/v1/mailbox-auth/login"), 0u);

  // Refused as a workspace account (kind Auth): tried as a mailbox.
  server_.once("POST", "/v1/auth/sign-in", not_found());
  auto mailbox = sign_in_any(*engine_, "ann@example.test", "ann-password-1", std::nullopt, false);
  ASSERT_TRUE(mailbox.has_value()) << mailbox.error().message;
  EXPECT_EQ(ids(*mailbox), std::vector<std::string>{"mb-ann"});
  EXPECT_EQ(count("POST", "/v1/mailbox-auth/login"), 1u);
  ASSERT_TRUE(join_background_tasks(60s));

  // Any other failure of the workspace login ends the call.
  server_.once("POST", "/v1/auth/sign-in", not_found());
  // Two canned answers are queued: the unified sign-in is missing, and the workspace login then
  // breaks with a 500. The mailbox login count stays at the 1 of the step before, which shows that
  // this failure is not taken for a wrong kind of account.
  server_.once("POST", "/v1/auth/login", Reply::error(500, "internal", "Broken."));
  auto failed = sign_in_any(*engine_, "carl@example.test", "pw", std::nullopt, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::Server);
  EXPECT_EQ(count("POST", "/v1/mailbox-auth/login"), 1u);
}

TEST_F(WorkspaceTest, TwoFactorCodeWrongCodeAndExpiry) {
  // The right password does not sign in yet; it leaves a login waiting for its code, and the
  // caller learns this through the error mfa_required.
  auto asked = sign_in_any(*engine_, "sec@corp.test", "sec-pass", std::nullopt, true);
  ASSERT_FALSE(asked);
  EXPECT_EQ(asked.error().code, "mfa_required");
  EXPECT_EQ(asked.error().message, "Enter the 6-digit code from your authenticator app.");

  auto wrong = sign_in_any(*engine_, "sec@corp.test", "", std::string("000000"), false);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().code, "invalid_code");
  EXPECT_EQ(wrong.error().kind, ErrorKind::Auth);
  // The wrong code has used up the waiting login. Even the correct 424242 then gets mfa_expired,
  // and the unchanged request count shows that the engine answers this by itself.
  const std::size_t sent = server_.request_count();
  auto expired = sign_in_any(*engine_, "sec@corp.test", "", std::string("424242"), false);
  ASSERT_FALSE(expired);
  EXPECT_EQ(expired.error().code, "mfa_expired");
  EXPECT_EQ(expired.error().message, "That sign-in timed out — enter your password again.");
  EXPECT_EQ(server_.request_count(), sent);

  // The service's challenge runs out after five minutes.
  ASSERT_FALSE(sign_in_workspace(*engine_, "sec@corp.test", "sec-pass", std::nullopt, true));
  // 301'000 ms is 301 seconds, one more than the five minutes. Only the service's clock moves, so
  // the engine still sends the code and the refusal, challenge_expired, comes from the service.
  world_.advance_clock(301'000);
  auto late = sign_in_workspace(*engine_, "", "", std::string(" 424242 "), false);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().code, "challenge_expired");
  // The service's clock is set back so that the sign-in below runs at the normal time.
  world_.advance_clock(-301'000);

  // The code step keeps the password step's choices: asked for, so not kept.
  ASSERT_FALSE(sign_in_workspace(*engine_, "SEC@corp.test", "sec-pass", std::nullopt, true));
  // The code step passes "other" as password and false for asking, and neither counts: the login
  // goes through and ask_password is 1, as the password step chose. The address is taken from that
  // step too, stored in lower case.
  auto done = sign_in_workspace(*engine_, "", "other", std::string(" 424242\n"), false);
  ASSERT_TRUE(done.has_value()) << done.error().message;
  EXPECT_EQ(ids(*done), std::vector<std::string>{"mb-w1"});
  EXPECT_EQ(secret("mb-w1", "operator_email"), "sec@corp.test");
  EXPECT_FALSE(secret("mb-w1", "operator_password"));
  EXPECT_EQ(query_int(*engine_, "SELECT ask_password FROM accounts WHERE id = 'mb-w1'"), 1);
  std::vector<std::string> codes;
  for (const auto& r : server_.requests())
    if (r.path == "/v1/auth/2fa/login") codes.push_back(r.json_body()["code"].get<std::string>());
  EXPECT_EQ(codes.back(), "424242");  // trimmed
}

TEST_F(WorkspaceTest, AskedPasswordsAreNeverStored) {
  // One sign-in of each type, workspace and mailbox, both with the switch on. The query runs over
  // the secrets of all accounts, so one stored password or refresh token among the four addresses
  // would fail it.
  boss_signed_in(true);
  ASSERT_TRUE(sign_in_any(*engine_, "ann@example.test", "ann-password-1", std::nullopt, true));
  ASSERT_TRUE(join_background_tasks(60s));
  EXPECT_EQ(query_int(*engine_,
                      "SELECT count(*) FROM secrets WHERE kind IN ('password', 'operator_password', "
                      "'refresh')"),
            0);
}

TEST_F(WorkspaceTest, RenewalLocksAMailboxNoLongerListed) {
  boss_signed_in();
  // The service now lists two of the three addresses, while the engine still has accounts for all
  // of them.
  control("workspace-mailboxes",
          {{"email", "boss@corp.test"}, {"mailboxes", {"one@corp.test", "two@corp.test"}}});
  // With no cached session left, the renewal has to ask the service. One listing request then
  // settles the whole workspace: mb-w1 is renewed, and mb-w3, missing from the answer, is locked
  // though nobody asked for it.
  engine_->auth_state().token_cache.lock()->clear();
  auto token = renew_session(*engine_, "mb-w1");
  ASSERT_TRUE(token.has_value()) << token.error().message;
  EXPECT_EQ(count("POST", "/v1/mailbox-auth/operator"), 1u);
  EXPECT_EQ(state("mb-w1"), "active");
  EXPECT_EQ(state("mb-w3"), "locked");

  // Asking for the removed address itself gives an error that says why, instead of a plain expired
  // session.
  auto gone = renew_operator_session(*engine_, "mb-w3", "boss@corp.test");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code, "account_locked");
  EXPECT_EQ(gone.error().message, "This address was removed from your Ornevo account.");
  EXPECT_EQ(gone.error().kind, ErrorKind::Auth);  // as every account_locked
}

TEST_F(WorkspaceTest, SignedOutAddressStaysOutUntilTheWorkspaceSignsInAgain) {
  boss_signed_in();
  ASSERT_TRUE(sign_out(*engine_, "mb-w3"));
  EXPECT_EQ(state("mb-w3"), "gone");
  // The restart shows that the sign-out is remembered in the file and not just in the running
  // engine.
  reopen();
  // The next start renews the workspace, which still lists the address.
  engine_->auth_state().token_cache.lock()->clear();
  auto token = renew_session(*engine_, "mb-w1");
  ASSERT_TRUE(token.has_value()) << token.error().message;
  ASSERT_TRUE(join_background_tasks(60s));
  EXPECT_EQ(state("mb-w3"), "gone");
  EXPECT_EQ(state("mb-w2"), "active");
  // Unlocking another address of the workspace does not bring it back either.
  exec_sql(*engine_, "UPDATE accounts SET state = 'session_expired' WHERE id = 'mb-w2'");
  ASSERT_TRUE(unlock_account(*engine_, "mb-w2", "boss-pass"));
  ASSERT_TRUE(join_background_tasks(60s));
  EXPECT_EQ(state("mb-w3"), "gone");
  // Signing in with the workspace again is the user adding it again.
  EXPECT_EQ(ids(boss_signed_in()), kAllThree);
  EXPECT_EQ(state("mb-w3"), "active");
}

TEST_F(WorkspaceTest, AskForThePasswordIsPerAddressAndHoldsAtEveryStart) {
  boss_signed_in();
  // The switch is set after a sign-in that stored the password for all three addresses, so turning
  // it on for one must leave the other two able to renew by themselves.
  ASSERT_TRUE(set_ask_password(engine_->store(), "mb-w1", true));
  auto ask = [&](const std::string& id) {
    return query_int(*engine_, "SELECT ask_password FROM accounts WHERE id = ?1", id);
  };
  // A renewal from either address leaves the other's switch alone.
  for (const char* id : {"mb-w1", "mb-w2"}) {
    engine_->auth_state().token_cache.lock()->clear();
    ASSERT_TRUE(renew_session(*engine_, id).has_value()) << id;
    EXPECT_EQ(ask("mb-w1"), 1) << id;
    EXPECT_EQ(ask("mb-w2"), 0) << id;
  }
  // The second pass matters: it starts after mb-w1 was unlocked with its password, and shows that
  // the unlocking held for that run alone.
  for (int start = 1; start <= 2; ++start) {
    reopen();
    EXPECT_EQ(state("mb-w1"), "session_expired") << "start " << start;
    // Opening the file has removed the session and the workspace token of the asking address, so
    // nothing stored can open it without the password.
    EXPECT_FALSE(secret("mb-w1", "token"));
    EXPECT_FALSE(secret("mb-w1", "operator_token"));
    EXPECT_EQ(state("mb-w2"), "active") << "start " << start;
    EXPECT_EQ(state("mb-w3"), "active") << "start " << start;
    // The others' renewal keeps the asking address shut, and asks nothing of it.
    engine_->auth_state().token_cache.lock()->clear();
    // Renewing mb-w2 brings a listing that includes mb-w1, and mb-w1 stays shut all the same.
    ASSERT_TRUE(renew_session(*engine_, "mb-w2").has_value());
    EXPECT_EQ(state("mb-w1"), "session_expired");
    auto shut = renew_session(*engine_, "mb-w1");
    ASSERT_FALSE(shut);
    EXPECT_EQ(shut.error().code, "session_expired");
    // The refusal for mb-w1 ends nothing for its neighbour, whose state and stored password are
    // untouched.
    EXPECT_EQ(state("mb-w2"), "active");
    EXPECT_TRUE(secret("mb-w2", "operator_password"));
    // Its password opens it for this run; the others keep their switch.
    auto opened = unlock_account(*engine_, "mb-w1", "boss-pass");
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    ASSERT_TRUE(join_background_tasks(60s));
    EXPECT_EQ(state("mb-w1"), "active");
    EXPECT_EQ(ask("mb-w1"), 1);
    EXPECT_EQ(ask("mb-w2"), 0);
    EXPECT_EQ(ask("mb-w3"), 0);
    // The password that opened mb-w1 is not written down for it, which is why the next start finds
    // it shut again.
    EXPECT_FALSE(secret("mb-w1", "operator_password"));
    EXPECT_TRUE(secret("mb-w2", "operator_password"));
  }
}

TEST_F(WorkspaceTest, ANewDeviceSessionEndsThisDevicesEarlierOne) {
  boss_signed_in();
  const std::string before = secret("mb-w1", "device_id").value();
  // Emptying the cache makes the renewal fetch a new session, and with it a new device id for
  // mb-w1.
  engine_->auth_state().token_cache.lock()->clear();
  ASSERT_TRUE(renew_session(*engine_, "mb-w1").has_value());
  ASSERT_TRUE(join_background_tasks(60s));
  const std::string after = secret("mb-w1", "device_id").value();
  ASSERT_NE(after, before);
  // The earlier device is signed out once, in the background, and the new one is left alone.
  // Without this, renewals would pile up devices in the account's list.
  EXPECT_EQ(count("DELETE", "/v1/mailbox-auth/devices/" + before), 1u);
  EXPECT_EQ(count("DELETE", "/v1/mailbox-auth/devices/" + after), 0u);
}

TEST_F(WorkspaceTest, RefusedOperatorTokenLogsInAgainOrEndsTheSessions) {
  boss_signed_in();
  // The service now refuses the stored workspace token. As the password is stored as well, the
  // engine logs in once more and the renewal succeeds.
  control("expire-operator", {{"email", "boss@corp.test"}});
  auto token = renew_operator_session(*engine_, "mb-w2", "boss@corp.test");
  ASSERT_TRUE(token.has_value()) << token.error().message;
  EXPECT_EQ(count("POST", "/v1/auth/login"), 1u);
  EXPECT_EQ(state("mb-w2"), "active");

  // Without a stored password every mailbox of the workspace ends.
  control("expire-operator", {{"email", "boss@corp.test"}});
  exec_sql(*engine_, "DELETE FROM secrets WHERE kind = 'operator_password'");
  // Marks mb-w2 as signed in through Google, which decides the wording: the user is told to
  // continue with Google and not to enter a password.
  exec_sql(*engine_, "INSERT INTO secrets VALUES ('mb-w2', 'operator_via', 'google')");
  auto ended = renew_operator_session(*engine_, "mb-w2", "boss@corp.test");
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().code, "session_expired");
  EXPECT_EQ(ended.error().message,
            "Your Ornevo sign-in ended — continue with Google as boss@corp.test to keep reading.");
  // The workspace token is shared, so its end shuts all three addresses, though the renewal was
  // for mb-w2. The operator_email stays, since it names the workspace to sign in to again.
  for (const auto& id : kAllThree) {
    EXPECT_EQ(state(id), "session_expired");
    EXPECT_FALSE(secret(id, "operator_token"));
    EXPECT_EQ(secret(id, "operator_email"), "boss@corp.test");
  }
}

TEST_F(WorkspaceTest, RenewedOperatorTokenIsKeptWhenTheListingFails) {
  boss_signed_in();
  const std::string old = secret("mb-w1", "operator_token").value();
  // Inside the renewal window: 601 s left.
  exec_sql(*engine_, "UPDATE secrets SET value = ?1 WHERE kind = 'operator_exp'",
           std::to_string(engine_->clock.wall_s() + 601));
  // The renewal makes two requests: the first exchanges the token and succeeds, the second lists
  // the mailboxes and gets this 503.
  server_.once("POST", "/v1/mailbox-auth/operator", Reply::error(503, "unavailable", "Down for a moment."));
  auto failed = renew_operator_session(*engine_, "mb-w1", "boss@corp.test");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::Server);
  EXPECT_EQ(count("POST", "/v1/auth/session/renew"), 1u);
  // The new token is stored before the listing is tried, and for the other addresses too, as mb-w3
  // shows. If it were kept only after a full success, the store would be left with a token that
  // the exchange has already replaced.
  const std::string now_stored = secret("mb-w1", "operator_token").value();
  EXPECT_NE(now_stored, old);
  EXPECT_EQ(secret("mb-w3", "operator_token"), now_stored);
  // The old token no longer works on the service; the kept one does.
  auto token = renew_operator_session(*engine_, "mb-w1", "boss@corp.test");
  EXPECT_TRUE(token.has_value()) << token.error().message;
}

TEST_F(WorkspaceTest, WorkspaceLoginAnswersAndTokenClaims) {
  // The login itself is accepted, but a workspace without mailboxes gives nothing to add and is
  // reported as no_addresses.
  auto none = sign_in_any(*engine_, "empty@corp.test", "empty-pass", std::nullopt, false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, "no_addresses");
  // The workspace login works but the mailbox listing is answered with 404, which gets its own
  // error code instead of a general not-found.
  server_.once("POST", "/v1/mailbox-auth/operator", Reply::error(404, "not_found", "Cannot POST"));
  auto unavailable = sign_in_any(*engine_, "boss@corp.test", "boss-pass", std::nullopt, false);
  ASSERT_FALSE(unavailable);
  EXPECT_EQ(unavailable.error().code, "workspace_signin_unavailable");
  // This answer asks for a second step without carrying anything to continue it with, so it is
  // refused and no code is asked for.
  server_.once("POST", "/v1/auth/sign-in", Reply::json(200, {{"kind", "account"}, {"mfaRequired", true}}));
  EXPECT_EQ(sign_in_any(*engine_, "boss@corp.test", "boss-pass", std::nullopt, false).error().code,
            "unexpected_answer");
  // None of the three failed sign-ins left an account behind.
  EXPECT_EQ(list_accounts(engine_->store())->size(), 0u);

  // {"exp": 1700000000, "email": "Boss@corp.test"}, with and without padding.
  const std::string claims = "eyJleHAiOjE3MDAwMDAwMDAsImVtYWlsIjoiQm9zc0Bjb3JwLnRlc3QifQ";
  EXPECT_EQ(token_exp_claim("h." + claims + ".s"), 1'700'000'000);
  EXPECT_EQ(token_exp_claim("h." + claims + "==.s"), 1'700'000'000);
  EXPECT_EQ(token_claim("h." + claims + ".s", "email"), json("Boss@corp.test"));
  // A part that does not decode, a token without dots and an exp that is text instead of a number
  // each give nullopt, not an exception or a zero.
  EXPECT_EQ(token_exp_claim("h.!!!.s"), std::nullopt);
  EXPECT_EQ(token_exp_claim("no-dots"), std::nullopt);
  EXPECT_EQ(token_exp_claim("h.eyJleHAiOiIxIn0.s"), std::nullopt);  // {"exp":"1"}
}

TEST_F(WorkspaceTest, ContactsAccountPicksAnActiveManagedAccount) {
  // Having no workspace is a normal answer here: the call succeeds with an empty value.
  EXPECT_EQ(contacts_account(*engine_, std::nullopt).value(), std::nullopt);
  boss_signed_in();
  EXPECT_EQ(contacts_account(*engine_, std::string("mb-w2")).value(), "boss@corp.test");
  exec_sql(*engine_, "UPDATE accounts SET state = 'locked' WHERE id = 'mb-w2'");
  // The address asked for is a preference. With mb-w2 locked, the choice moves on to mb-w1, an
  // active address of the same workspace.
  auto picked = pick_workspace_account(*engine_, std::string("mb-w2")).value();
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->first, "mb-w1");
  // With no active address left the call still succeeds, and the call surface turns the empty
  // value into a JSON null.
  exec_sql(*engine_, "UPDATE accounts SET state = 'locked'");
  auto rpc_answer = rpc_call(*engine_, "contactsAccount", json::object());
  ASSERT_TRUE(rpc_answer.has_value());
  EXPECT_TRUE(rpc_answer->is_null());
}

// ---- browser sign-in ----

std::string challenge_of(const std::string& url) { return url.substr(url.find("?app=") + 5); }

TEST_F(WorkspaceTest, BrowserSignInPollsUntilTheServiceCompletesIt) {
  // Two sign-ins are started and the second replaces the first: their challenges differ, and below
  // only the second one is completed.
  const std::string first = start_google_sign_in(*engine_);
  const std::string url = start_apple_sign_in(*engine_);
  EXPECT_TRUE(url.starts_with(server_.api_base() + "/auth/apple?app=")) << url;
  const std::string challenge = challenge_of(url);
  EXPECT_EQ(challenge.size(), 43u);
  EXPECT_NE(challenge, challenge_of(first));

  auto finish = std::async(std::launch::async, [&] { return finish_google_sign_in(*engine_, false); });
  // Waits up to 3000 times 10 ms, 30 seconds, for the first poll. The service completes the
  // sign-in only afterwards, so the engine has to ask more than once.
  for (int i = 0; i < 3000 && count("POST", "/v1/auth/google/app-session") == 0; ++i)
    std::this_thread::sleep_for(10ms);
  control("browser-sign-in", {{"email", "boss@corp.test"}, {"challenge", challenge}});
  engine_->sign_in_wake.notify();  // the window came back to the front
  auto accounts = finish.get();
  ASSERT_TRUE(accounts.has_value()) << accounts.error().message;
  EXPECT_EQ(ids(*accounts), kAllThree);
  // The way of signing in is remembered as "apple", from the start that counted, although both
  // kinds poll the same google path.
  for (const auto& id : kAllThree) EXPECT_EQ(secret(id, "operator_via"), "apple");
  EXPECT_FALSE(secret("mb-w1", "operator_password"));
  // Every poll carried the verifier of the last start.
  for (const auto& r : server_.requests()) {
    if (r.path == "/v1/auth/google/app-session") {
      // The address opened in the browser carries the challenge, and the poll sends the verifier
      // it was derived from. Deriving it again here shows that the two belong together.
      EXPECT_EQ(mail_api::sign_in_challenge(r.json_body()["verifier"].get<std::string>()), challenge);
    }
  }

  // The verifier is gone: a second finish ends at once, unsent. Only the
  // sign-in's own calls are counted: the signed-in addresses' first reads
  // reach the service on their own time.
  const auto polls = count("POST", "/v1/auth/google/app-session");
  EXPECT_EQ(finish_google_sign_in(*engine_, false).error().code, "google_cancelled");
  EXPECT_EQ(count("POST", "/v1/auth/google/app-session"), polls);
}

TEST_F(WorkspaceTest, BrowserSignInCancelAndTwoFactor) {
  start_google_sign_in(*engine_);
  auto finish = std::async(std::launch::async, [&] { return finish_google_sign_in(*engine_, false); });
  // The cancel should meet a sign-in that is already polling, so the test waits for the first poll
  // before it calls it.
  for (int i = 0; i < 3000 && count("POST", "/v1/auth/google/app-session") == 0; ++i)
    std::this_thread::sleep_for(10ms);
  cancel_google_sign_in(*engine_);
  auto ended = finish.get();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().code, "google_cancelled");

  const std::string challenge = challenge_of(start_google_sign_in(*engine_));
  // The service has completed the sign-in before the first poll, so the finishing call needs no
  // second thread.
  control("browser-sign-in", {{"email", "sec@corp.test"}, {"challenge", challenge}});
  auto asked = finish_google_sign_in(*engine_, true);
  ASSERT_FALSE(asked);
  EXPECT_EQ(asked.error().code, "mfa_required");
  {
    // The browser sign-in leaves the same kind of waiting login as the password step does, with an
    // empty password as none was typed, and with the choice passed to the finishing call.
    auto pending = engine_->workspace_state().pending_two_factor.get();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->email, "sec@corp.test");
    EXPECT_EQ(pending->password, "");
    EXPECT_TRUE(pending->ask_password);
  }
  // The code alone is enough, since the waiting login supplies the address.
  auto done = rpc_call(*engine_, "signInAny", {{"code", "424242"}});
  ASSERT_TRUE(done.has_value()) << done.error().message;
  EXPECT_EQ((*done)[0]["id"], "mb-w1");
}

// The pauses between polls run on a clock the test moves, so the wake below is
// known to land inside the service's Retry-After pause, not in the poll before it.
class WorkspaceOnAClock : public WorkspaceTest {
 protected:
  void SetUp() override {
    // The clock has to exist before the base SetUp, which opens the engine on it.
    clock_ = std::make_unique<mail_base::ManualClock>();
    WorkspaceTest::SetUp();
  }
};

TEST_F(WorkspaceOnAClock, BrowserSignInHonoursRetryAfterAndStopsOnARefusal) {
  const std::string challenge = challenge_of(start_google_sign_in(*engine_));
  server_.once("POST", "/v1/auth/google/app-session",
               Reply::error(429, "rate_limited", "Slow down.").with_header("Retry-After", "3"));
  // The sign-in is already complete on the service, so nothing but the pause after the 429 holds
  // the second poll back.
  control("browser-sign-in", {{"email", "boss@corp.test"}, {"challenge", challenge}});
  const auto started = clock_->monotonic();
  auto finish = std::async(std::launch::async, [&] { return finish_google_sign_in(*engine_, false); });
  // Waits until the pause has begun; checking or waking earlier could meet the engine still in its
  // first request.
  ASSERT_TRUE(clock_->wait_for_sleepers(1, 20s)) << "the 429 is followed by a pause";
  EXPECT_EQ(clock_->next_wake(), started + 3s);
  // Read before the wake, so that the sleep begun after it can be told from the one already
  // running. Time stands still meanwhile, and the new sleep must aim at the same moment, started +
  // 3s, with no further poll sent.
  const std::size_t begun = clock_->sleeps_begun();
  engine_->sign_in_wake.notify();  // a focus change does not cut the service's wait short
  ASSERT_TRUE(clock_->wait_for_sleeps_begun(begun + 1, 20s)) << "the woken pause sleeps again";
  EXPECT_EQ(count("POST", "/v1/auth/google/app-session"), 1u);
  EXPECT_EQ(clock_->next_wake(), started + 3s);
  // Moves the clock exactly to the end of the pause, which releases the second and last poll.
  clock_->advance(3s);
  auto accounts = finish.get();
  ASSERT_TRUE(accounts.has_value()) << accounts.error().message;
  EXPECT_EQ(count("POST", "/v1/auth/google/app-session"), 2u);

  start_google_sign_in(*engine_);
  server_.once("POST", "/v1/auth/google/app-session", Reply::error(401, "unauthorized", "No."));
  auto refused = finish_google_sign_in(*engine_, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Auth);
  // A refusal also drops the verifier, so this sign-in cannot be polled for again.
  EXPECT_FALSE(engine_->workspace_state().browser_sign_in.verifier.get());
}

// ---- inboxes ----

TEST_F(WorkspaceTest, InboxesListCreateAndDelete) {
  // Signed in with the password asked for each time; the inbox added further down takes this
  // choice over.
  ASSERT_TRUE(sign_in(*engine_, "ann@example.test", "ann-password-1", true));
  ASSERT_TRUE(join_background_tasks(60s));
  auto refused = create_inbox(*engine_, "mb-ann", InboxRequest{"   ", std::nullopt, std::nullopt, true});
  EXPECT_EQ(refused.error().message, "Enter the part before the @ — for example jobs.");
  // An empty password counts as none, and one is needed because the last field asks for the new
  // inbox to be added to this app. Both refusals come before a request is sent.
  refused = create_inbox(*engine_, "mb-ann", InboxRequest{"jobs", std::nullopt, std::string(""), true});
  EXPECT_EQ(refused.error().message, "Set a password to add the new inbox to this app.");
  EXPECT_EQ(count("POST", "/v1/mailbox/inboxes"), 0u);

  // " Zed " is sent as "zed", and the blank second field is left out of the request. As the inbox
  // is not to be added here, the result has neither an account nor a sign-in error.
  auto plain =
      create_inbox(*engine_, "mb-ann", InboxRequest{" Zed ", std::string("  "), std::nullopt, false});
  ASSERT_TRUE(plain.has_value()) << plain.error().message;
  EXPECT_EQ(server_.requests().back().json_body(), json({{"localPart", "zed"}}));
  EXPECT_EQ(plain->inbox.address, "zed@example.test");
  EXPECT_FALSE(plain->account);
  EXPECT_FALSE(plain->sign_in_error);

  auto added =
      create_inbox(*engine_, "mb-ann", InboxRequest{"Jobs", std::string("Jobs"), std::string(" "), true});
  ASSERT_TRUE(added.has_value()) << added.error().message;
  ASSERT_TRUE(added->account);
  EXPECT_EQ(added->account->address, "jobs@example.test");
  EXPECT_TRUE(added->account->ask_password);  // as the account it was made from
  EXPECT_TRUE(added->inbox.on_this_device);
  ASSERT_TRUE(join_background_tasks(60s));

  auto list = list_inboxes(*engine_, "mb-ann");
  ASSERT_TRUE(list.has_value()) << list.error().message;
  EXPECT_EQ(list->domain, "example.test");
  std::vector<std::string> addresses;
  for (const auto& i : list->inboxes) addresses.push_back(i.address);
  // zed was created before jobs but comes after it, so the list does not follow the order of
  // creation.
  EXPECT_EQ(addresses,
            (std::vector<std::string>{"ann@example.test", "jobs@example.test", "zed@example.test"}));
  EXPECT_TRUE(list->inboxes[0].is_me);
  EXPECT_TRUE(list->inboxes[0].on_this_device);
  // zed exists on the domain but was not added to this app, which is the difference this flag
  // shows.
  EXPECT_FALSE(list->inboxes[2].on_this_device);

  // Subscribed once the earlier work is done, so the first event received belongs to the deletion.
  auto events = engine_->events.subscribe();
  // The confirmation must be the address itself. With other text the account stays active; with
  // the address, spaces around it are allowed.
  auto wrong = delete_address(*engine_, added->account->id, "not it");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(state(added->account->id), "active");
  auto deleted = rpc_call(*engine_, "deleteAddress",
                          {{"accountId", added->account->id}, {"confirm", " jobs@example.test "}});
  ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
  EXPECT_TRUE(deleted->is_null());
  EXPECT_EQ(state(added->account->id), "gone");
  // The order is fixed: first the change of accounts, then the change of messages. The second
  // names no account, which tells listeners that it is not limited to one.
  EXPECT_TRUE(std::holds_alternative<events::AccountsChanged>(events.recv_for(10s).value()));
  auto second = events.recv_for(10s).value();
  ASSERT_TRUE(std::holds_alternative<events::MessagesChanged>(second));
  EXPECT_EQ(std::get<events::MessagesChanged>(second).account_id, std::nullopt);
}

TEST_F(WorkspaceTest, CallSurfaceSignsInThroughSignInAny) {
  auto missing = rpc_call(*engine_, "signInAny", json::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::Validation);
  // The switch must be a JSON boolean. The text "yes" is refused as a bad argument and not read as
  // true.
  auto bad = rpc_call(*engine_, "signInAny", {{"email", "a@b.test"}, {"askPassword", "yes"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, "bad_argument");
  auto accounts = rpc_call(*engine_, "signInAny", {{"email", "boss@corp.test"}, {"password", "boss-pass"}});
  ASSERT_TRUE(accounts.has_value()) << accounts.error().message;
  ASSERT_EQ(accounts->size(), 3u);
  EXPECT_EQ((*accounts)[0]["address"], "one@corp.test");
  auto url = rpc_call(*engine_, "googleStart", json::object());
  ASSERT_TRUE(url.has_value() && url->is_string());
  // Ends the sign-in started just above; the call has nothing to report and answers null.
  EXPECT_TRUE(rpc_call(*engine_, "googleCancel", json::object())->is_null());
  // An address that came from a workspace can list its inboxes too, and the domain is that of its
  // own address.
  auto inboxes = rpc_call(*engine_, "inboxes", {{"accountId", "mb-w1"}});
  ASSERT_TRUE(inboxes.has_value()) << inboxes.error().message;
  EXPECT_EQ((*inboxes)["domain"], "corp.test");
}

}  // namespace
}  // namespace mail_core
