// Tokens, renewal, the authorised-call pattern and session storage, over real
// HTTP to the stand-in service.
#include "mail_core/auth.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "auth/auth_state.hpp"
#include "fake_service/fake_server.hpp"
#include "fake_service/world.hpp"
#include "mail_api/auth_endpoints.hpp"
#include "mail_api/mailbox_endpoints.hpp"
#include "mail_core/account_removal.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_records/ids.hpp"
#include "stand_in_fixture.hpp"
#include "test_engine.hpp"

using mail_base::ManualClock;
using mail_records::Account;
using mail_records::DeviceRef;
using mail_records::ErrorKind;
using mail_records::LoginMailbox;
using mail_records::LoginResponse;
using mail_records::new_idempotency_key;

namespace mail_core {
namespace {

using namespace mail_core::testing;
using fake_service::Reply;
using nlohmann::json;
namespace fs = std::filesystem;

// The mailbox ids double as account ids in the tests, and the passwords must match those passed to
// sign_in.
const json kSeed = {{"mailboxes",
                     {{{"id", "mb-ann"}, {"address", "ann@example.test"}, {"password", "ann-password-1"}},
                      {{"id", "mb-bob"}, {"address", "bob@example.test"}, {"password", "bob-password-1"}}}}};

class AuthTest : public StandInTest {
 protected:
  void SetUp() override {
    clock_ = std::make_unique<ManualClock>(1'800'000'000'000);
    serve(kSeed);
  }

  // Signs the address in through the service and stores the session.
  Account sign_in(const std::string& address, const std::string& password, bool ask_password = false) {
    auto login = mail_api::post_mailbox_login(engine_->api, address, password, {"test", "linux"});
    EXPECT_TRUE(login.has_value());
    auto saved = save_signed_in_account(*engine_, *login, password, ask_password);
    EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().message);
    // The follow-up holds the engine until it is done: wait for it so that
    // its requests do not mix with what the test counts.
    for (int i = 0; i < 6000 && engine_.use_count() > 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A count of 1 means that just the fixture still holds the engine. The loop above waits in
    // real time, at most 6000 times 10 ms or about a minute, since the manual clock would not move
    // by itself; a follow-up that hangs is then reported here.
    EXPECT_EQ(engine_.use_count(), 1);
    return saved.value_or(Account{});
  }

  // One of the world's test controls, as the program's clients send it.
  void control(const std::string& name, const json& body) {
    // A failed ASSERT returns from this helper and not from the test that called it, so the test
    // carries on after the failure is recorded.
    auto reply = world_.control(name, body);
    ASSERT_TRUE(reply && reply->status == 200) << name;
  }

  // Compares method and path exactly and counts what the server has recorded; tests call
  // clear_requests first to leave the sign-in's traffic out.
  std::size_t count(const std::string& method, const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : server_.requests()) n += r.method == method && r.path == path;
    return n;
  }
  std::string secret(const std::string& account, const std::string& kind) {
    return query_text(*engine_, "SELECT value FROM secrets WHERE account_id = ?1 AND kind = ?2", account,
                      kind);
  }
  std::string state(const std::string& account) {
    return query_text(*engine_, "SELECT state FROM accounts WHERE id = ?1", account);
  }
  // Takes seconds, not milliseconds, and changes the cache alone; the stored token_exp stays as it
  // was. An expiry of 0 forces a renewal on the next call. The account should already be cached,
  // because operator[] would otherwise create an entry without a token.
  void set_cached_expiry(const std::string& account, std::int64_t expiry) {
    (*engine_->auth_state().token_cache.lock())[account].expiry = expiry;
  }
};

TEST_F(AuthTest, FreshnessNeedsMoreThan600SecondsLeft) {
  sign_in("ann@example.test", "ann-password-1");
  // Copies the token out. The cache lock is a temporary that ends with the statement, so the calls
  // below can take it again.
  const std::string cached = engine_->auth_state().token_cache.lock()->at("mb-ann").token;
  server_.clear_requests();

  // With 601 seconds left the cached token is returned without a request; with 600 it is renewed.
  // The margin must therefore be strictly greater than 600.
  set_cached_expiry("mb-ann", clock_->wall_s() + 601);
  EXPECT_EQ(get_access_token(*engine_, "mb-ann").value(), cached);
  EXPECT_EQ(server_.request_count(), 0u);

  set_cached_expiry("mb-ann", clock_->wall_s() + 600);
  auto renewed = get_access_token(*engine_, "mb-ann");
  ASSERT_TRUE(renewed.has_value()) << renewed.error().message;
  EXPECT_NE(*renewed, cached);
  EXPECT_EQ(count("POST", "/v1/mailbox-auth/refresh"), 1u);
  // The new token must reach both the table and the cache. As the clock has not moved, the new
  // expiry is exactly the 3600 seconds of the answer from now.
  EXPECT_EQ(secret("mb-ann", "token"), *renewed);
  EXPECT_EQ(engine_->auth_state().token_cache.lock()->at("mb-ann").expiry, clock_->wall_s() + 3600);
}

TEST_F(AuthTest, TenConcurrentCallersShareOneRefresh) {
  sign_in("ann@example.test", "ann-password-1");
  // All ten callers must find the token too old; otherwise they would use it and no refresh would
  // be needed.
  set_cached_expiry("mb-ann", 0);
  server_.clear_requests();
  // Sized before any thread starts, so the references held by the threads stay valid, and each
  // thread writes to its own slot without a lock.
  std::vector<std::string> tokens(10);
  std::vector<std::thread> callers;
  for (auto& slot : tokens) {
    callers.emplace_back([&] {
      auto answer = authorized_call(*engine_, "mb-ann", [&](const std::string& token) {
        return mail_api::get_addresses(engine_->api, token);
      });
      // Stores the error code on failure, so that a failed caller shows its reason when the slots
      // are compared after the join.
      slot = answer ? answer->mailbox.address : answer.error().code;
    });
  }
  for (auto& t : callers) t.join();
  for (const auto& t : tokens) EXPECT_EQ(t, "ann@example.test");
  // One caller refreshes and the others use its result, while the ten address calls themselves are
  // all sent.
  EXPECT_EQ(count("POST", "/v1/mailbox-auth/refresh"), 1u);
  EXPECT_EQ(count("GET", "/v1/mailbox/addresses"), 10u);
}

TEST_F(AuthTest, RejectedTokenRenewsOnceAndRepeatsWithTheSameKey) {
  sign_in("ann@example.test", "ann-password-1");
  world_.expire_tokens("ann@example.test");  // the cache still says hours are left
  server_.clear_requests();
  // The key is made outside the lambda because authorized_call runs the lambda again after
  // renewing. A key made inside would differ on the second send, and the service could not
  // recognise the repeat.
  const std::string key = new_idempotency_key();
  int sends = 0;
  auto answer = authorized_call(*engine_, "mb-ann", [&](const std::string& token) {
    ++sends;
    return mail_api::post_push_device(engine_->api, token, key, "linux", "push-token-1");
  });
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_EQ(sends, 2);
  auto seen = server_.requests();
  // The refused call, the refresh and the repeated call, in that order. The repeat keeps the key
  // but must carry the new token, hence the differing Authorization headers.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path, "/v1/mailbox/devices");
  EXPECT_EQ(seen[1].path, "/v1/mailbox-auth/refresh");
  EXPECT_EQ(seen[2].path, "/v1/mailbox/devices");
  EXPECT_EQ(seen[0].header("Idempotency-Key"), key);
  EXPECT_EQ(seen[2].header("Idempotency-Key"), key);
  EXPECT_NE(seen[0].header("Authorization"), seen[2].header("Authorization"));
}

TEST_F(AuthTest, SecondRefusalEndsTheCallAndOnlyRateLimitsBackOff) {
  sign_in("ann@example.test", "ann-password-1");
  server_.clear_requests();
  // "on" answers this route the same way until it is replaced, whereas "once" is used for a single
  // reply. The repeat after the renewal is therefore refused too.
  server_.on("GET", "/v1/mailbox/addresses", Reply::error(401, "unauthorized", "no"));
  auto answer = authorized_call(*engine_, "mb-ann", [&](const std::string& token) {
    return mail_api::get_addresses(engine_->api, token);
  });
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, ErrorKind::Auth);
  // Two sends and no third: the renewal is tried once, and a second 401 is handed to the caller as
  // an Auth error. It starts no back-off either.
  EXPECT_EQ(count("GET", "/v1/mailbox/addresses"), 2u);
  EXPECT_EQ(api_backoff_remaining(*engine_), 0);

  server_.on("GET", "/v1/mailbox/addresses",
             Reply::error(429, "rate_limited", "slow down").with_header("Retry-After", "7"));
  answer = authorized_call(*engine_, "mb-ann", [&](const std::string& token) {
    return mail_api::get_addresses(engine_->api, token);
  });
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, ErrorKind::RateLimited);
  // Retry-After is in seconds and the back-off in milliseconds, so 7 becomes 7,000. None of it has
  // passed, because the clock stands still.
  EXPECT_EQ(api_backoff_remaining(*engine_), 7'000);
}

// A pause longer than a minute is not waited for: every call answers the
// rate limit at once with what is left, and sends nothing until it is over.
TEST_F(AuthTest, LongBackOffAnswersRateLimitedAtOnceWithWhatRemains) {
  sign_in("ann@example.test", "ann-password-1");
  server_.once("GET", "/v1/mailbox/addresses",
               Reply::error(429, "rate_limited", "slow down").with_header("Retry-After", "86400"));
  // The same call serves both halves of the test: the one that must return at once and the one
  // that must wait.
  auto call = [&] {
    return authorized_call(*engine_, "mb-ann", [&](const std::string& token) {
      return mail_api::get_addresses(engine_->api, token);
    });
  };
  // This call uses up the single 429 and starts the pause of 86,400 seconds. The route answers
  // normally from then on, so it is the engine that holds back the next call.
  ASSERT_FALSE(call());
  server_.clear_requests();

  // Runs on another thread so that this one can watch whether the call goes to sleep on the manual
  // clock.
  auto pending = std::async(std::launch::async, call);
  // The limit of 500 ms is real time. If the call slept, the clock has to be moved before
  // pending.get(), which would otherwise block.
  const bool slept = clock_->wait_for_sleepers(1, std::chrono::milliseconds(500));
  if (slept) clock_->advance(std::chrono::hours(24));  // let the sleeper go
  auto answer = pending.get();
  EXPECT_FALSE(slept) << "the call waited for the back-off";
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, ErrorKind::RateLimited);
  EXPECT_EQ(answer.error().code, "rate_limited");
  // The whole day is still left, 86,400 s or 86,400,000 ms, as the clock has not moved since the
  // 429.
  EXPECT_EQ(answer.error().retry_after_ms, 86'400'000u);
  EXPECT_TRUE(server_.requests().empty());

  // With a minute left the call waits it out and goes ahead.
  clock_->advance(std::chrono::milliseconds(86'400'000 - 60'000));
  pending = std::async(std::launch::async, call);
  // The clock may be moved only once the call is asleep. Moved earlier, the pause would already be
  // over when the call looks, and the waiting would not be tested. Exactly 60,000 ms remain here,
  // so a pause of one full minute is still waited for.
  ASSERT_TRUE(clock_->wait_for_sleepers(1, std::chrono::seconds(5)));
  clock_->advance(std::chrono::seconds(60));
  answer = pending.get();
  EXPECT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_EQ(count("GET", "/v1/mailbox/addresses"), 1u);
}

TEST_F(AuthTest, RefusedRefreshLocksWithTheSignedOutText) {
  sign_in("ann@example.test", "ann-password-1");
  // Subscribed after the sign-in, so the first event read below comes from the lock.
  auto events = engine_->events.subscribe();
  set_cached_expiry("mb-ann", 0);
  // A 401 from the refresh route is a verdict on the refresh token, so the account is locked and
  // the caller gets account_locked instead of the service's own code.
  server_.once("POST", "/v1/mailbox-auth/refresh", Reply::error(401, "invalid_refresh_token", "no"));
  auto token = get_access_token(*engine_, "mb-ann");
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().code, "account_locked");
  EXPECT_EQ(token.error().kind, ErrorKind::Auth);
  EXPECT_EQ(token.error().message,
            "ann@example.test was signed out on this device. Sign in again to see this mail.");
  EXPECT_EQ(state("mb-ann"), "locked");
  for (const char* kind : {"token", "refresh", "password", "push_sent"})
    EXPECT_EQ(secret("mb-ann", kind), "<none>");
  // The device id outlives the lock because the lock text depends on it: while it is stored, the
  // account reads as signed out on this device.
  EXPECT_NE(secret("mb-ann", "device_id"), "<none>");
  EXPECT_FALSE(engine_->auth_state().token_cache.lock()->contains("mb-ann"));
  // The order is fixed: first the accounts event, then the messages event. The latter names no
  // account, so it is not limited to the locked one.
  ASSERT_TRUE(std::holds_alternative<events::AccountsChanged>(events.try_recv().value()));
  auto second = events.try_recv().value();
  ASSERT_TRUE(std::holds_alternative<events::MessagesChanged>(second));
  EXPECT_FALSE(std::get<events::MessagesChanged>(second).account_id.has_value());

  // Locked: nothing is sent, the text follows the stored device.
  server_.clear_requests();
  // A locked account is refused before anything is sent, so a locked address causes no repeated
  // refresh attempts.
  EXPECT_EQ(renew_session(*engine_, "mb-ann").error().code, "account_locked");
  EXPECT_EQ(server_.request_count(), 0u);
  // With the device id gone, the same locked account gives the text about a changed password. The
  // text is worked out when asked for and not stored at the time of the lock.
  exec_sql(*engine_, "DELETE FROM secrets WHERE account_id = 'mb-ann' AND kind = 'device_id'");
  EXPECT_EQ(renew_session(*engine_, "mb-ann").error().message,
            "The password for ann@example.test was changed. Sign in again to see this mail.");
}

TEST_F(AuthTest, NothingToRenewWithEndsTheSession) {
  // With ask_password on, neither the refresh token nor the password is stored, so once the access
  // token is too old there is nothing left to renew it with.
  sign_in("ann@example.test", "ann-password-1", /*ask_password=*/true);
  EXPECT_EQ(secret("mb-ann", "refresh"), "<none>");
  EXPECT_EQ(secret("mb-ann", "password"), "<none>");
  set_cached_expiry("mb-ann", 0);
  server_.clear_requests();
  auto token = get_access_token(*engine_, "mb-ann");
  ASSERT_FALSE(token);
  // This is a state of its own and not a lock: the code is session_expired, the kind is Refused
  // instead of Auth, and no request goes out.
  EXPECT_EQ(token.error().code, "session_expired");
  EXPECT_EQ(token.error().message, "Your session ended — enter your password to continue.");
  EXPECT_EQ(token.error().kind, ErrorKind::Refused);
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_EQ(state("mb-ann"), "session_expired");
  // coalesce turns a NULL into the text "null", so an existing row without a lock time can be told
  // from a missing row.
  EXPECT_EQ(query_text(*engine_, "SELECT coalesce(locked_since, 'null') FROM accounts WHERE id = 'mb-ann'"),
            "null");
  EXPECT_EQ(secret("mb-ann", "token"), "<none>");
  EXPECT_FALSE(engine_->auth_state().token_cache.lock()->contains("mb-ann"));
}

TEST_F(AuthTest, StoredPasswordRenewsAndItsRefusalLocks) {
  // A session answer without a refresh token keeps the password instead.
  exec_sql(*engine_, "INSERT INTO accounts (id, address, added_at) VALUES ('mb-ann', 'ann@example.test', 0)");
  // Has neither a refresh token nor a device, so the password is the one thing that can renew this
  // session later.
  LoginResponse bare;
  bare.token = "access-token-one";
  bare.expires_in = "15m";
  bare.mailbox = LoginMailbox{"mb-ann", "ann@example.test", std::nullopt, std::nullopt};
  ASSERT_TRUE(store_session(*engine_, "mb-ann", bare, std::string("ann-password-1"), false).has_value());
  EXPECT_EQ(secret("mb-ann", "password"), "ann-password-1");
  EXPECT_EQ(secret("mb-ann", "refresh"), "<none>");
  // "15m" is 15 times 60, or 900 seconds. It is added to the clock's time in seconds and stored as
  // text.
  EXPECT_EQ(secret("mb-ann", "token_exp"), std::to_string(clock_->wall_s() + 900));

  set_cached_expiry("mb-ann", 0);
  server_.clear_requests();
  auto renewed = get_access_token(*engine_, "mb-ann");
  ASSERT_TRUE(renewed.has_value()) << renewed.error().message;
  auto login = server_.last_request();
  ASSERT_TRUE(login);
  // Renewing with a password goes through the ordinary login route, so the request carries the
  // address and this device's details like a first sign-in.
  EXPECT_EQ(login->path, "/v1/mailbox-auth/login");
  EXPECT_EQ(login->json_body()["address"], "ann@example.test");
  EXPECT_EQ(login->json_body()["device"], device_info_json(engine_->device_info.get()));
  // The world's answer carries a refresh token: the password goes.
  EXPECT_EQ(secret("mb-ann", "password"), "<none>");
  EXPECT_NE(secret("mb-ann", "refresh"), "<none>");

  // A stored password answered 400 "invalid_credentials" locks like a 401.
  exec_sql(*engine_, "DELETE FROM secrets WHERE account_id = 'mb-ann' AND kind = 'refresh'");
  // The refresh token was just deleted, so the renewal has to fall back on this password.
  exec_sql(*engine_, "INSERT INTO secrets VALUES ('mb-ann', 'password', 'old-password')");
  set_cached_expiry("mb-ann", 0);
  server_.once("POST", "/v1/mailbox-auth/login", Reply::error(400, "invalid_credentials", "wrong"));
  auto refused = get_access_token(*engine_, "mb-ann");
  ASSERT_FALSE(refused);
  // A refused password gives the changed-password text, where a refused refresh token gives the
  // signed-out one. The password is deleted as well, so it will not be tried again.
  EXPECT_EQ(refused.error().message,
            "The password for ann@example.test was changed. Sign in again to see this mail.");
  EXPECT_EQ(state("mb-ann"), "locked");
  EXPECT_EQ(secret("mb-ann", "password"), "<none>");
}

TEST_F(AuthTest, ServiceTroubleDuringRefreshLeavesTheAccountAlone) {
  sign_in("ann@example.test", "ann-password-1");
  set_cached_expiry("mb-ann", 0);
  // A 503 says nothing about the refresh token, so the account stays active and the token stays
  // stored. Locking here would sign users out whenever the service is down.
  server_.once("POST", "/v1/mailbox-auth/refresh", Reply::error(503, "", ""));
  auto token = get_access_token(*engine_, "mb-ann");
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().kind, ErrorKind::Server);
  EXPECT_EQ(state("mb-ann"), "active");
  EXPECT_NE(secret("mb-ann", "refresh"), "<none>");
  EXPECT_TRUE(get_access_token(*engine_, "mb-ann").has_value());  // the next call tries again

  EXPECT_EQ(get_access_token(*engine_, "nobody").error().code, "account_not_found");
}

TEST_F(AuthTest, RejectedTokenRenewsEvenWhenTheCacheLooksFresh) {
  sign_in("ann@example.test", "ann-password-1");
  // The cached token has hours left, so a renewal below can only come from the rejected token that
  // is passed in, not from its age.
  const std::string cached = engine_->auth_state().token_cache.lock()->at("mb-ann").token;
  server_.clear_requests();
  // Another caller's rejected token that is no longer the cached one: no request.
  EXPECT_EQ(renew_session(*engine_, "mb-ann", std::string("some-older-token")).value(), cached);
  EXPECT_EQ(server_.request_count(), 0u);
  // The last argument is the token that the service rejected. If it is still the cached one, a
  // refresh is sent however fresh it looks. If the cache holds another, someone has already
  // renewed and that token is returned, which keeps callers rejected together from each
  // refreshing.
  auto renewed = renew_session(*engine_, "mb-ann", cached);
  ASSERT_TRUE(renewed.has_value());
  EXPECT_NE(*renewed, cached);
  EXPECT_EQ(count("POST", "/v1/mailbox-auth/refresh"), 1u);
}

TEST_F(AuthTest, LifetimeTexts) {
  // A number is read with an optional unit, and blanks around it are ignored: "2d" is 2 times
  // 86,400, or 172,800. A text without a number, an empty one, or a number too large for 64 bits
  // gives 43,200 seconds, the same as "12h". An unknown unit such as "mm" leaves the plain number,
  // so "5mm" is 5.
  for (auto [text, seconds] :
       std::initializer_list<std::pair<const char*, std::int64_t>>{{"3600", 3600},
                                                                   {"15m", 900},
                                                                   {"12h", 43'200},
                                                                   {"2d", 172'800},
                                                                   {" 30m \t", 1'800},
                                                                   {"90s", 90},
                                                                   {"", 43'200},
                                                                   {"soon", 43'200},
                                                                   {"5mm", 5},
                                                                   {"99999999999999999999", 43'200}}) {
    EXPECT_EQ(expires_in_seconds(text), seconds) << text;
  }
  EXPECT_EQ(format_i64(-12), "-12");
}

TEST_F(AuthTest, SessionStoreKeepsOrDropsThePushMarkByDevice) {
  exec_sql(*engine_, "INSERT INTO accounts (id, address, added_at) VALUES ('a1', 'a@x.test', 0)");
  LoginResponse login;
  login.token = "first-token-1";
  login.expires_in = "3600";
  login.refresh_token = "refresh-token-1";
  login.device = DeviceRef{"dev-1", "desk", std::nullopt};
  ASSERT_TRUE(store_session(*engine_, "a1", login, std::nullopt, false).has_value());
  // Stands for a push registration already made. It belongs to the device, so it must survive a
  // new session on dev-1 and go when the service names dev-2.
  exec_sql(*engine_, "INSERT INTO secrets VALUES ('a1', 'push_sent', '{}')");
  ASSERT_TRUE(store_session(*engine_, "a1", login, std::nullopt, false).has_value());
  EXPECT_EQ(secret("a1", "push_sent"), "{}");
  login.device->id = "dev-2";
  ASSERT_TRUE(store_session(*engine_, "a1", login, std::nullopt, false).has_value());
  EXPECT_EQ(secret("a1", "push_sent"), "<none>");
  EXPECT_EQ(secret("a1", "device_id"), "dev-2");

  // No refresh token and no password: only the token and its expiry change.
  LoginResponse bare;
  bare.token = "second-token-2";
  bare.expires_in = "1h";
  ASSERT_TRUE(store_session(*engine_, "a1", bare, std::nullopt, false).has_value());
  // With neither a refresh token nor a password there is no replacement for what is stored, so the
  // old refresh token and device stay and can still renew the session.
  EXPECT_EQ(secret("a1", "refresh"), "refresh-token-1");
  EXPECT_EQ(secret("a1", "device_id"), "dev-2");
  EXPECT_EQ(secret("a1", "token"), "second-token-2");

  // A password sign-in without a refresh token drops refresh, device and push.
  exec_sql(*engine_, "INSERT INTO secrets VALUES ('a1', 'push_sent', '{}')");
  ASSERT_TRUE(store_session(*engine_, "a1", bare, std::string("pw-secret-1"), false).has_value());
  // The password replaces the refresh token as the means of renewal. The device and its push mark
  // go too, because the answer named no device.
  EXPECT_EQ(secret("a1", "password"), "pw-secret-1");
  for (const char* kind : {"refresh", "device_id", "push_sent"}) EXPECT_EQ(secret("a1", kind), "<none>");
  // Asked-for passwords are never kept.
  ASSERT_TRUE(store_session(*engine_, "a1", bare, std::string("pw-secret-1"), true).has_value());
  // The password stored by the previous call is deleted, not just left unwritten, when the flag is
  // on.
  EXPECT_EQ(secret("a1", "password"), "<none>");
}

TEST_F(AuthTest, LockStatesKeepTheFirstLockTime) {
  exec_sql(*engine_, "INSERT INTO accounts (id, address, added_at) VALUES ('a1', 'a@x.test', 0)");
  exec_sql(*engine_, "INSERT INTO secrets VALUES ('a1', 'password', 'pw'), ('a1', 'token_exp', '5')");
  ASSERT_TRUE(set_account_state(*engine_, "a1", LockState::session_expired));
  // An expired session keeps the password; the lock that follows removes it.
  EXPECT_EQ(secret("a1", "password"), "pw");
  ASSERT_TRUE(set_account_state(*engine_, "a1", LockState::locked));
  const auto first = query_int(*engine_, "SELECT locked_since FROM accounts WHERE id = 'a1'");
  EXPECT_EQ(first, clock_->wall_ms());
  clock_->advance(std::chrono::hours(1));
  // An hour later the account is locked again, but locked_since keeps the first time, so it tells
  // how long the account has been locked.
  ASSERT_TRUE(set_account_state(*engine_, "a1", LockState::locked));
  EXPECT_EQ(query_int(*engine_, "SELECT locked_since FROM accounts WHERE id = 'a1'"), first);
  EXPECT_EQ(secret("a1", "password"), "<none>");
  // The lock deletes selected kinds of secret and not all rows of the account: token_exp is still
  // there.
  EXPECT_EQ(secret("a1", "token_exp"), "5");

  // A locked agent inbox goes at once; an unknown id still announces.
  exec_sql(*engine_,
           "INSERT INTO accounts (id, address, added_at) VALUES ('bot', 'agent-7@agents.x.test', 0)");
  auto events = engine_->events.subscribe();
  // For this agent address, locking deletes the account row instead of marking it as locked.
  ASSERT_TRUE(set_account_state(*engine_, "bot", LockState::locked));
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM accounts WHERE id = 'bot'"), 0);
  EXPECT_TRUE(std::holds_alternative<events::AccountsChanged>(events.try_recv().value()));
  ASSERT_TRUE(set_account_state(*engine_, "ghost", LockState::locked));
  // Assuming the order seen in the refused-refresh test, accounts first and then messages, this is
  // the second event of the bot's lock, and the accounts event after it is the one for "ghost".
  EXPECT_TRUE(std::holds_alternative<events::MessagesChanged>(events.try_recv().value()));
  EXPECT_TRUE(std::holds_alternative<events::AccountsChanged>(events.try_recv().value()));
}

TEST_F(AuthTest, RemovalStaysInsideTheDataDirAndInsideItsOwnFolders) {
  TempDir outside;
  const fs::path victim = outside.path() / "keep.txt";
  std::ofstream(victim) << "keep";
  // Two ids that make the same safe text must not share folders.
  for (const std::string id : {"a.b", "a_b"}) {
    // Both accounts get a message and a file in each of the three folder roots, so that removing
    // one can be checked against the other.
    exec_sql(*engine_, "INSERT INTO accounts (id, address, added_at) VALUES (?1, ?1 || '@x.test', 0)", id);
    exec_sql(*engine_,
             "INSERT INTO messages (id, account_id, folder, received_at) VALUES (?1, ?1, 'inbox', 1)",
             id + "-m");
    for (const char* root : {"parts", "outgoing", "files-cache"}) {
      fs::create_directories(tmp_.path() / root / account_folder_segment(id));
      std::ofstream(tmp_.path() / root / account_folder_segment(id) / "f") << id;
    }
  }
  // "a_b" is already safe and is kept as its folder name, so "a.b" must be given something other
  // than a plain replacement of the dot. Otherwise removing one account would delete the files of
  // both.
  EXPECT_NE(account_folder_segment("a.b"), account_folder_segment("a_b"));
  EXPECT_EQ(account_folder_segment("a_b"), "a_b");
  // A part's path comes from the database and may point anywhere. This one names the outside file
  // directly; the next reaches it through "..", so it begins with the data directory but leaves
  // it, given that both temporary directories share a parent.
  exec_sql(*engine_, "INSERT INTO parts VALUES ('a.b-m', 'p1', 'f', 't', 1, ?1, 0)", victim.string());
  exec_sql(*engine_, "INSERT INTO parts VALUES ('a.b-m', 'p2', 'f', 't', 1, ?1, 0)",
           (tmp_.path() / ".." / outside.path().filename() / "keep.txt").string());
  exec_sql(*engine_, "INSERT INTO secrets VALUES ('a.b', 'token', 'removal-secret-token')");
  // The cache is filled by hand, as no sign-in took place, to show that removal clears it along
  // with the stored secrets.
  engine_->auth_state().token_cache.lock()->emplace("a.b", CachedToken{"removal-secret-token", 9});

  ASSERT_TRUE(remove_account_data(*engine_, "a.b").has_value());
  // Neither row may lead to a deletion outside the data directory, and removal must still succeed
  // in spite of them.
  EXPECT_TRUE(fs::exists(victim));
  for (const char* root : {"parts", "outgoing", "files-cache"}) {
    EXPECT_FALSE(fs::exists(tmp_.path() / root / account_folder_segment("a.b"))) << root;
    EXPECT_TRUE(fs::exists(tmp_.path() / root / "a_b" / "f")) << root;
  }
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM secrets WHERE account_id = 'a.b'"), 0);
  EXPECT_FALSE(engine_->auth_state().token_cache.lock()->contains("a.b"));
  // Removing an unknown account is a success, so a removal can be repeated without special
  // handling.
  EXPECT_TRUE(remove_account_data(*engine_, "never-there").has_value());
}

TEST_F(AuthTest, AccountIdsThatAreNotOneSegmentAreRefused) {
  // An account id becomes part of folder paths, so it must be a single plain segment. Empty text,
  // dots and both kinds of slash are turned down, the backslash on every platform.
  for (const char* id : {"", ".", "..", "a/b", "..\\x"}) {
    LoginResponse login;
    login.token = "tok-refused-1";
    login.expires_in = "60";
    login.mailbox = LoginMailbox{id, "x@example.test", std::nullopt, std::nullopt};
    auto saved = save_signed_in_account(*engine_, login, std::nullopt, false);
    ASSERT_FALSE(saved) << id;
    // The id came from the service, so the error treats the answer as malformed. It is refused
    // before anything is written, which the empty table confirms.
    EXPECT_EQ(saved.error().code, "unexpected_response");
  }
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM accounts"), 0);
}

TEST_F(AuthTest, AddressRefreshMirrorsTheServiceAndAnnouncesOnlyChanges) {
  sign_in("ann@example.test", "ann-password-1");
  auto events = engine_->events.subscribe();
  // The mailbox id "x" does not match mb-ann; the rows are filed under the id passed to
  // refresh_addresses. The aliases cover three forms of "active": missing and null both count as
  // active, false leaves the alias out.
  const json view = {{"mailbox", {{"id", "x"}, {"address", "Ann@Example.test"}, {"displayName", "Ann"}}},
                     {"aliases",
                      {{{"id", "al-1"}, {"address", "Sales@Example.test"}},
                       {{"id", "al-2"}, {"address", "old@example.test"}, {"active", false}},
                       {{"id", "al-3"}, {"address", "ANN@example.test"}, {"active", nullptr}}}}};
  server_.on("GET", "/v1/mailbox/addresses", Reply::json(200, view));
  ASSERT_TRUE(refresh_addresses(*engine_, "mb-ann").has_value());
  {
    // The guard sits in its own block so that the store is released as soon as the rows have been
    // read.
    DbGuard db(engine_->store());
    // Two rows from four addresses: al-2 is inactive, and al-3 is the mailbox's own address in
    // capitals. Once lowered, the two fall together in one row, which takes the alias id al-3.
    EXPECT_EQ(load_address_rows(db, "mb-ann").value(),
              (std::vector<AddressRow>{{"ann@example.test", "al-3"}, {"sales@example.test", "al-1"}}));
    EXPECT_EQ(load_display_name(db, "mb-ann").value(), "Ann");
  }
  EXPECT_TRUE(std::holds_alternative<events::AccountsChanged>(events.try_recv().value()));
}

TEST_F(AuthTest, AddressRefreshTwiceOrReorderedAnnouncesNothing) {
  sign_in("ann@example.test", "ann-password-1");
  json view = {
      {"mailbox", {{"id", "x"}, {"address", "ann@example.test"}}},
      {"aliases",
       {{{"id", "a"}, {"address", "b@example.test"}}, {{"id", "c"}, {"address", "d@example.test"}}}}};
  server_.on("GET", "/v1/mailbox/addresses", Reply::json(200, view));
  ASSERT_TRUE(refresh_addresses(*engine_, "mb-ann").has_value());
  // Subscribed after the first refresh, which did change the rows, so the queue shows just what
  // the second one does.
  auto events = engine_->events.subscribe();
  // The same aliases in another order are no change, so the comparison must not depend on the
  // order the service sends.
  std::swap(view["aliases"][0], view["aliases"][1]);
  server_.on("GET", "/v1/mailbox/addresses", Reply::json(200, view));
  ASSERT_TRUE(refresh_addresses(*engine_, "mb-ann").has_value());
  EXPECT_FALSE(events.try_recv().has_value());

  // A wrong shape changes nothing and names the missing member.
  server_.on("GET", "/v1/mailbox/addresses", Reply::json(200, {{"aliases", json::array()}}));
  auto bad = refresh_addresses(*engine_, "mb-ann");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, "unexpected_response");
  EXPECT_NE(bad.error().message.find("missing field `mailbox`"), std::string::npos);
  // The own address and two aliases are still there. The bad answer listed no aliases, so acting
  // on it before checking its shape would have removed them.
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM addresses WHERE account_id = 'mb-ann'"), 3);
}

TEST_F(AuthTest, RevokedSessionOrRefusedRefreshAtTheServiceLocksTheAccount) {
  sign_in("ann@example.test", "ann-password-1");
  sign_in("bob@example.test", "bob-password-1");
  // The tokens the world issues carry their end as an "exp" claim.
  const std::string token = engine_->auth_state().token_cache.lock()->at("mb-ann").token;
  // Two dots make three parts, the usual form of a JSON Web Token, which is where the "exp" claim
  // is carried.
  EXPECT_EQ(std::count(token.begin(), token.end(), '.'), 2);

  // The service ends the session while the client's cache still holds a token that looks fresh.
  // The next call is rejected, the renewal fails as well, and so the account is locked.
  control("revoke", {{"mailbox", "ann@example.test"}});
  auto call = [&](const char* id) {
    return authorized_call(*engine_, id,
                           [&](const std::string& t) { return mail_api::get_addresses(engine_->api, t); });
  };
  auto answer = call("mb-ann");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, "account_locked");
  EXPECT_EQ(state("mb-ann"), "locked");

  control("refuse-refresh", {{"on", true}});
  // Expiring the token makes the service reject Bob's next call, which leads to a refresh. The
  // control set above then refuses it, so the lock comes from the refresh answer.
  world_.expire_tokens("bob@example.test");
  EXPECT_EQ(call("mb-bob").error().message,
            "bob@example.test was signed out on this device. Sign in again to see this mail.");
  control("refuse-refresh", {{"on", false}});
}

}  // namespace
}  // namespace mail_core
