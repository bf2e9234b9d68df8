// Push registration and received pushes over real HTTP to the stand-in.
#include "push/push.hpp"

#include <gtest/gtest.h>

#include "mail_core/rpc.hpp"
#include "push/push_state.hpp"
#include "sync_fixture.hpp"

using mail_base::real_clock;

namespace mail_core::testing {
namespace {

using Push = SyncFixture;

// Counts by projecting each request to its method. The library's count is signed, so the cast lets
// it be compared with unsigned numbers.
std::size_t count_method(const std::vector<RecordedRequest>& rs, std::string_view method) {
  return static_cast<std::size_t>(std::ranges::count(rs, method, &RecordedRequest::method));
}

// The platform must match in lower case, and the token must be 1 to 512 characters without inner
// spaces. A refused call must leave no push_token secret behind.
TEST_F(Push, TokensAreCheckedBeforeAnythingIsStored) {
  struct Case {
    std::string platform, token, message;
  } cases[] = {
      {"APNS", "abc", "platform: expected apns or fcm, got APNS"},
      {"fcm", "   ", "token: not a push token"},
      {"fcm", "ab cd", "token: not a push token"},
      {"fcm", std::string(513, 'x'), "token: not a push token"},
  };
  for (auto& c : cases) {
    auto done = rpc_call(*engine, "setPushToken", {{"platform", c.platform}, {"token", c.token}});
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().code, "bad_argument");
    EXPECT_EQ(done.error().message, c.message);
  }
  EXPECT_EQ(query_text(*engine, "SELECT value FROM secrets WHERE kind = 'push_token'"), "<none>");
  // Sent with a space at each end, the token is 514 characters long. It passes because it is
  // trimmed before its length is checked, and it is stored trimmed.
  auto ok =
      rpc_call(*engine, "setPushToken", {{"platform", "fcm"}, {"token", " " + std::string(512, 'y') + " "}});
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(*ok, json({{"registered", 1}}));
  // The token belongs to the device and not to one mailbox, so it is stored under an empty account
  // id.
  EXPECT_EQ(query_text(*engine, "SELECT value FROM secrets WHERE account_id = '' AND kind = 'push_token'"),
            R"({"platform":"fcm","token":")" + std::string(512, 'y') + R"("})");
}

TEST_F(Push, RegistrationFollowsTheDeviceToken) {
  // A locked account must not be registered, which is why the count below is 1 and a single POST
  // goes out.
  add_account(*engine, "a2", "locked@example.test", 1, "locked");
  auto first = set_push_token(*engine, "fcm", "tok-1");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, 1u);
  auto posts = requests_to("/mailbox/devices");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].body, R"({"platform":"fcm","token":"tok-1"})");
  EXPECT_TRUE(posts[0].header("Idempotency-Key").has_value());
  // The same token again: nothing to send, still registered.
  EXPECT_EQ(set_push_token(*engine, "fcm", "tok-1").value(), 1u);
  EXPECT_EQ(requests_to("/mailbox/devices").size(), 1u);
  // Cleared: the registration is removed.
  ASSERT_TRUE(rpc_call(*engine, "clearPushToken", json::object()));
  auto all = requests_to("/mailbox/devices");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].method, "DELETE");
  // The push_sent secret marks what an account has registered. With it gone, the second clear
  // below succeeds without sending another DELETE.
  EXPECT_EQ(query_text(*engine, "SELECT value FROM secrets WHERE account_id = 'a1' AND kind = 'push_sent'"),
            "<none>");
  ASSERT_TRUE(clear_push_token(*engine));
  EXPECT_EQ(requests_to("/mailbox/devices").size(), 2u);
}

TEST_F(Push, FailuresWaitTheirRetryTime) {
  struct Case {
    Reply reply;
    std::int64_t wait;
  } cases[] = {
      {Reply::error(404, "not_found", "No such route."), kPushRetryNotFoundMs},
      {Reply::error(503, "unavailable", "Try later."), kPushRetryMs},
  };
  for (auto& c : cases) {
    // Both the retry time and the push_sent mark must go, or the wait left by the first case would
    // keep the second from sending.
    engine->push_state().push_retry.lock()->clear();
    exec_sql(*engine, "DELETE FROM secrets WHERE kind = 'push_sent'");
    server.clear_requests();
    server.once("POST", "/v1/mailbox/devices", c.reply);
    const std::int64_t before = real_clock().wall_ms();
    // A refused registration is not an error of the call: the token is accepted and 0 accounts are
    // registered.
    EXPECT_EQ(set_push_token(*engine, "apns", "t-" + std::to_string(c.wait)).value(), 0u);
    auto until = engine->push_state().push_retry.lock()->at("a1");
    // The deadline is set somewhere between the two clock readings, so it must lie between each of
    // them plus the wait.
    EXPECT_GE(until, before + c.wait);
    EXPECT_LE(until, real_clock().wall_ms() + c.wait);
    // Passes of the sync loop in between send nothing.
    EXPECT_FALSE(register_push_device(*engine, "a1").value());
    // Still the one POST that failed: while the wait lasts, registering answers false without
    // asking the service.
    EXPECT_EQ(count_method(requests_to("/mailbox/devices"), "POST"), 1u);
  }
}

TEST_F(Push, AReceivedPushRefreshesTheMailboxItNames) {
  add_account(*engine, "a2", "locked@example.test", 1, "locked");
  auto all = rpc_call(*engine, "pushReceived", json::object());
  ASSERT_TRUE(all) << all.error().message;
  EXPECT_EQ(*all, json({{"accountId", nullptr}}));
  // A push that names no mailbox refreshes the active one. The locked a2 adds no list request.
  EXPECT_EQ(list_requests(), 1u);
  // The mailbox id is found both nested under "ov", as here, and directly under "data", as in the
  // locked case below. A locked mailbox is answered with null, like a push that names none.
  auto named = rpc_call(*engine, "pushReceived", {{"data", {{"ov", {{"mailboxId", "a1"}}}}}});
  ASSERT_TRUE(named);
  EXPECT_EQ(*named, json({{"accountId", "a1"}}));
  auto locked = rpc_call(*engine, "pushReceived", {{"data", {{"mailboxId", "a2"}}}});
  ASSERT_TRUE(locked);
  EXPECT_EQ(*locked, json({{"accountId", nullptr}}));
}

TEST_F(Push, UnregisteringSendsOneDeleteOnlyWhenRegistered) {
  // Nothing has been registered yet, so no request may go out.
  unregister_push_device(*engine, "a1");
  EXPECT_TRUE(requests_to("/mailbox/devices").empty());
  ASSERT_TRUE(set_push_token(*engine, "fcm", "tok"));
  // Drops the POST of the registration, so that the DELETE is the one request left to count.
  server.clear_requests();
  unregister_push_device(*engine, "a1");
  auto sent = requests_to("/mailbox/devices");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "DELETE");
}

}  // namespace
}  // namespace mail_core::testing
