#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "codec_test_support.hpp"

namespace mail_core {
namespace {

using namespace codec_test;

// The writer: transactions of one row each (with a large payload, so pages
// spill and checkpoints run often) and a counter, numbered from where the
// file stands. Each sequence number is reported on `out` once COMMIT returned.
[[noreturn]] void run_writer(const fs::path& file, int out) {
  auto db = Database::open(file);
  if (!db || !db->key(kKey) || !db->exec("PRAGMA journal_mode = 'WAL'") ||
      !db->exec("PRAGMA synchronous = 'NORMAL'") || !db->exec("PRAGMA wal_autocheckpoint = 20"))
    ::_exit(2);
  auto last = scalar(*db, "SELECT coalesce(max(seq), 0) FROM t");
  if (!last) ::_exit(3);
  std::int64_t seq = std::stoll(*last);
  std::mt19937 rng(static_cast<unsigned>(::getpid()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (int n = 0; n < 100'000 && std::chrono::steady_clock::now() < deadline; ++n) {
    ++seq;
    std::string payload(1000 + rng() % 6000, static_cast<char>('a' + seq % 26));
    auto tx = db->begin();
    if (!tx || !db->run("INSERT INTO t(seq, payload) VALUES (?1, ?2)", seq, payload) ||
        !db->run("UPDATE counter SET value = ?1", seq) || !tx->commit())
      ::_exit(4);
    if (::write(out, &seq, sizeof seq) != sizeof seq) ::_exit(5);
  }
  ::_exit(0);
}

TEST(CodecCrash, KilledWriterLeavesEveryCommittedTransaction) {
  TempDir dir;
  fs::path file = dir.path() / "mail.db";
  {
    Database db = open_keyed(file);
    exec_ok(db, "PRAGMA journal_mode = 'WAL'");
    exec_ok(db, "CREATE TABLE t(seq INTEGER PRIMARY KEY, payload TEXT NOT NULL)");
    exec_ok(db, "CREATE TABLE counter(value INTEGER NOT NULL)");
    exec_ok(db, "INSERT INTO counter VALUES (0)");
  }
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::int64_t acknowledged = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      run_writer(file, fds[1]);
    }
    ::close(fds[1]);
    // Let the writer commit at least once (a slow machine may take a while to
    // start it), then kill it at a random moment among its transactions.
    std::int64_t seq = 0;
    pollfd ready{fds[0], POLLIN, 0};
    if (::poll(&ready, 1, 5000) == 1 && ::read(fds[0], &seq, sizeof seq) == sizeof seq)
      acknowledged = std::max(acknowledged, seq);
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 120));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer ended early with " << WEXITSTATUS(status);
    while (::read(fds[0], &seq, sizeof seq) == sizeof seq) acknowledged = std::max(acknowledged, seq);
    ::close(fds[0]);

    Database db = open_keyed(file);
    EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), DbResult<std::string>("ok"));
    auto max = scalar(db, "SELECT coalesce(max(seq), 0) FROM t");
    ASSERT_TRUE(max.has_value()) << max.error().message;
    // Every acknowledged transaction is there, and none is there in part.
    EXPECT_GE(std::stoll(*max), acknowledged);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), max);
    EXPECT_EQ(scalar(db, "SELECT value FROM counter"), max);
  }
  EXPECT_GT(acknowledged, 0);
}

}  // namespace
}  // namespace mail_core
