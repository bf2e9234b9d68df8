#include "store/checkpointer.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mail_core/store/messages.hpp"
#include "store_rows.hpp"

namespace mail_core {
namespace {

using namespace mail_core::testing;
namespace fs = std::filesystem;

constexpr int kPage = 50;

std::vector<mail_records::MessageRow> page_of(int first, const std::string& words) {
  std::vector<mail_records::MessageRow> rows;
  for (int i = first; i < first + kPage; ++i) {
    auto row = server_row("m" + std::to_string(i), "inbox", kT0 + i);
    row.snippet = words;
    row.thread_id = "t" + std::to_string(i / 3);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::uintmax_t wal_size(const fs::path& dir) {
  std::error_code ec;
  const auto size = fs::file_size(dir / "mail.db-wal", ec);
  return ec ? 0 : size;
}

// The checkpoint thread is found by its name among the process's threads and
// runs in the batch class: woken at a commit's end, it never preempts the
// thread answering a list.
TEST(Checkpointer, ItsThreadRunsInTheBatchClass) {
  TempDir dir;
  auto engine = open_test_engine(dir.path());
  ASSERT_TRUE(engine && engine->store().checkpointer());
  int found = 0;
  for (int attempt = 0; attempt < 200 && !found; ++attempt) {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
      std::string name;
      std::getline(std::ifstream(task.path() / "comm"), name);
      if (name != "ov-checkpoint") continue;
      ++found;
      EXPECT_EQ(sched_getscheduler(std::stoi(task.path().filename().string())), SCHED_BATCH);
    }
    // The thread names itself as it starts.
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(found, 1);
}

// A long feed: without a checkpoint the WAL would hold every page written.
TEST(Checkpointer, TheWalStaysBoundedUnderALongFeedAndIsEmptyAfterTheClose) {
  TempDir dir;
  auto engine = open_test_engine(dir.path());
  ASSERT_TRUE(engine && engine->store().checkpointer());
  // Due at 50 frames, run by the writer's thread past 200 (about 800 KiB).
  engine->store().checkpointer()->set_thresholds_for_tests(50, 200);
  add_account(*engine, "acc1", "me@example.com");
  {
    auto done = engine->store().checkpointer()->checkpoint_now();
    ASSERT_TRUE(done) << done.error().message;
  }
  const std::string words(1500, 'w');
  std::uintmax_t largest = 0;
  constexpr int kPages = 60;
  for (int p = 0; p < kPages; ++p) {
    ASSERT_TRUE(
        upsert_server_message(engine->store(), "acc1", page_of(p * kPage, words + std::to_string(p))));
    largest = std::max(largest, wal_size(dir.path()));
  }
  const auto db_size = fs::file_size(dir.path() / "mail.db");
  // The pages reached the database file, and the log never held more than
  // the forced threshold and a page or two beyond it.
  EXPECT_GT(db_size, std::uintmax_t{4} << 20);
  EXPECT_LE(largest, std::uintmax_t{3} << 20);
  EXPECT_LE(largest, static_cast<std::uintmax_t>(Checkpointer::kWalLimitBytes));
  EXPECT_EQ(query_int(*engine, "SELECT count(*) FROM messages"), kPages * kPage);

  engine.reset();
  EXPECT_EQ(wal_size(dir.path()), 0u);
  auto again = open_test_engine(dir.path());
  ASSERT_TRUE(again);
  EXPECT_EQ(query_int(*again, "SELECT count(*) FROM messages"), kPages * kPage);
  EXPECT_EQ(query_text(*again, "PRAGMA integrity_check"), "ok");
}

// The writer: sync pages of 50 new messages, a passive checkpoint after some
// of them (so kills land inside checkpoints too); each page's number is
// reported on `out` once its commit returned.
[[noreturn]] void run_writer(const fs::path& dir, int out, int first_page) {
  auto engine = open_engine(test_config(dir));
  if (!engine || !(*engine)->store().checkpointer()) ::_exit(2);
  const std::string words(800, 'k');
  for (int p = first_page; p < first_page + 100'000; ++p) {
    if (!upsert_server_message((*engine)->store(), "acc1", page_of(p * kPage, words))) ::_exit(3);
    if (::write(out, &p, sizeof p) != sizeof p) ::_exit(4);
    if (p % 3 == 0 && !(*engine)->store().checkpointer()->checkpoint_now()) ::_exit(5);
  }
  ::_exit(0);
}

TEST(Checkpointer, KilledDuringSyncPagesAndCheckpointsLosesNoCommittedPage) {
  TempDir dir;
  {
    auto engine = open_test_engine(dir.path());
    ASSERT_TRUE(engine);
    add_account(*engine, "acc1", "me@example.com");
  }
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  int acknowledged = -1;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      run_writer(dir.path(), fds[1], acknowledged + 1 + round * 1000);
    }
    ::close(fds[1]);
    int page = 0;
    pollfd ready{fds[0], POLLIN, 0};
    if (::poll(&ready, 1, 10'000) == 1 && ::read(fds[0], &page, sizeof page) == sizeof page)
      acknowledged = std::max(acknowledged, page);
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 150));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer ended early with " << WEXITSTATUS(status);
    while (::read(fds[0], &page, sizeof page) == sizeof page) acknowledged = std::max(acknowledged, page);
    ::close(fds[0]);

    auto engine = open_test_engine(dir.path());
    ASSERT_TRUE(engine);
    EXPECT_EQ(query_text(*engine, "PRAGMA integrity_check"), "ok");
    // The last acknowledged page is there, and every page is whole: as many
    // full-text rows as messages.
    EXPECT_EQ(query_int(*engine, "SELECT count(*) FROM messages WHERE id = ?1",
                        "m" + std::to_string(acknowledged * kPage + kPage - 1)),
              1);
    const std::int64_t messages = query_int(*engine, "SELECT count(*) FROM messages");
    EXPECT_EQ(messages % kPage, 0);
    EXPECT_EQ(query_int(*engine, "SELECT count(*) FROM messages_fts"), messages);
    EXPECT_EQ(query_int(*engine, "SELECT count(*) FROM message_search_rows"), messages);
  }
  EXPECT_GE(acknowledged, 0);
}

}  // namespace
}  // namespace mail_core
