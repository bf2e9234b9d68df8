// The workers' tests' fixture: an engine on a manual clock over a real encrypted mail.db, whose
// service is the stand-in world on a loopback port, with the account "mb-me" (me@example.test).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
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

  // Runs `work` in a process of its own over the same files, as the program would be, signed in as
  // mb-me, and kills that process once its first request has reached the service (which the test
  // has made to hang): the process dies while the request is on its way.
  void killed_mid_request(const std::function<void(Engine&)>& work) {
    const std::size_t before = server_.request_count();
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto config = test_config(dir_.path(), &clock_);
      config.api_base = server_.api_base();
      auto child = open_engine(config);
      if (!child) ::_exit(2);
      (*child)->auth_state().token_cache.lock()->insert_or_assign("mb-me", CachedToken{token_, kFarFuture});
      work(**child);
      ::_exit(0);
    }
    ASSERT_TRUE(server_.wait_for_requests(before + 1, std::chrono::seconds(30)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }

  // Closes the engine and opens it again over the same files, signed in: the program started anew.
  void restart() {
    engine_.reset();
    engine_ = open();
    ASSERT_TRUE(engine_);
    sign_in(*engine_);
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
