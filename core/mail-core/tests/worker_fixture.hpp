// The workers' tests' fixture: an engine on a manual clock over a real encrypted mail.db, whose
// service is the stand-in world on a loopback port, with the account "mb-me" (me@example.test).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "auth/auth_state.hpp"
#include "fake_service/fake_server.hpp"
#include "fake_service/world.hpp"
#include "mail_api/auth_endpoints.hpp"
#include "store_rows.hpp"
#include "test_engine.hpp"

namespace mail_core::testing {

inline constexpr std::int64_t kWorkerNow = 1'750'000'000'000;
// Tokens in these tests never need renewing, however far a test moves its clock.
inline constexpr std::int64_t kFarFuture = 4'000'000'000;  // Unix seconds, in 2096

class WorkerFixture : public ::testing::Test {
 protected:
  // Serves `seed` and opens the engine on it with the account "mb-me" added (not yet signed in).
  void start(const nlohmann::json& seed) {
    ASSERT_TRUE(world_.load(seed).has_value());
    world_.attach(server_);
    engine_ = open();
    ASSERT_TRUE(engine_);
    add_account(*engine_, "mb-me", "me@example.test");
  }

  // Another engine over the same files, as a second start of the program.
  std::shared_ptr<Engine> open() { return open_test_engine(dir_.path(), &clock_, server_.api_base()); }

  // Gives `engine` the session of "mb-me", signing in at the service the first time.
  void sign_in(Engine& engine) {
    if (token_.empty()) {
      auto login = mail_api::post_mailbox_login(engine.api, "me@example.test", "pw-me", {"test", "other"});
      ASSERT_TRUE(login.has_value());
      token_ = login->token;
    }
    engine.auth_state().token_cache.lock()->insert_or_assign("mb-me", CachedToken{token_, kFarFuture});
  }

  void advance(std::int64_t ms) { clock_.advance(std::chrono::milliseconds(ms)); }

  fake_service::FakeServer server_;
  fake_service::World world_;
  mail_base::ManualClock clock_{kWorkerNow};
  TempDir dir_;
  std::shared_ptr<Engine> engine_;
  std::string token_;
};

}  // namespace mail_core::testing
