// The fixture of the tests over an engine whose service is a stand-in world on a loopback port, over a
// real encrypted mail.db in a directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "fake_service/fake_server.hpp"
#include "fake_service/world.hpp"
#include "mail_base/runtime.hpp"
#include "mail_core/engine.hpp"
#include "test_engine.hpp"

namespace mail_core::testing {

class StandInTest : public ::testing::Test {
 protected:
  // Loads `seed` into the world, serves it and opens the engine on it (on clock_ when a test has set one).
  void serve(const nlohmann::json& seed) {
    ASSERT_TRUE(world_.load(seed).has_value());
    world_.attach(server_);
    engine_ = open_test_engine(tmp_.path(), clock_.get(), server_.api_base());
    ASSERT_TRUE(engine_);
  }

  TempDir tmp_;
  // The engine's clock when a test sets one before serve(); it outlives the engine.
  std::unique_ptr<mail_base::ManualClock> clock_;
  fake_service::FakeServer server_;
  fake_service::World world_;
  std::shared_ptr<Engine> engine_;
};

}  // namespace mail_core::testing
