// Work that tests start and nobody waits for (sign-in follow-ups, device
// deletions) must be finished before the test binary exits, or it runs inside
// the HTTP client while the process tears its statics down.
#include <gtest/gtest.h>

#include <chrono>

#include "mail_base/background.hpp"

namespace {

struct JoinBackgroundTasks : ::testing::Environment {
  void TearDown() override { EXPECT_TRUE(mail_base::join_background_tasks(std::chrono::seconds(90))); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new JoinBackgroundTasks);

}  // namespace
