// Commits of another connection to the same database wake the queue workers.
#include "mail_core/outside_commits.hpp"

#include <gtest/gtest.h>

#include "test_engine.hpp"

namespace mail_core::testing {
namespace {

TEST(OutsideCommits, AnotherConnectionsCommitWakesTheQueueWorkersOnce) {
  TempDir dir;
  auto ours = open_test_engine(dir.path());
  auto theirs = open_test_engine(dir.path());
  ASSERT_TRUE(ours && theirs);
  OutsideCommits outside(*ours);
  ASSERT_EQ(outside.poll(), false);  // the starting version

  // Our own commits are not another process's work.
  exec_sql(*ours, "INSERT INTO settings (key, value) VALUES ('ours', '1')");
  EXPECT_EQ(outside.poll(), false);
  EXPECT_FALSE(ours->outbox_wake.wait_for(std::chrono::milliseconds(0)));

  exec_sql(*theirs, "INSERT INTO settings (key, value) VALUES ('theirs', '1')");
  EXPECT_EQ(outside.poll(), true);
  EXPECT_TRUE(ours->outbox_wake.wait_for(std::chrono::milliseconds(0)));
  EXPECT_TRUE(ours->change_wake.wait_for(std::chrono::milliseconds(0)));
  EXPECT_EQ(outside.poll(), false);
}

}  // namespace
}  // namespace mail_core::testing
