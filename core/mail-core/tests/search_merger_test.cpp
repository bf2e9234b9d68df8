#include "store/search_merger.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fault_vfs.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_core/store/search.hpp"
#include "mail_sqlcipher/vfs.hpp"
#include "store_rows.hpp"

namespace mail_core {
namespace {

using namespace mail_core::testing;

constexpr int kPage = 40;

// A page of messages whose snippets draw on a small vocabulary, so words
// repeat across pages and every merge has shared terms to combine.
std::vector<mail_records::MessageRow> page_of(int page, std::mt19937& rng, int words = 60) {
  static const std::vector<std::string> kWords{
      "invoice", "invitation", "meeting", "memo",  "report", "reply", "quarter", "quartz", "garden", "garage",
      "travel",  "trail",      "budget",  "buddy", "notice", "novel", "pièce",   "piece",  "zoë",    "zone"};
  std::vector<mail_records::MessageRow> rows;
  for (int i = page * kPage; i < (page + 1) * kPage; ++i) {
    auto row = server_row("m" + std::to_string(i), i % 3 ? "inbox" : "archive", kT0 + i * 1000);
    row.subject.clear();
    for (int w = 0; w < 4; ++w) row.subject += kWords[rng() % kWords.size()] + " ";
    row.snippet.clear();
    for (int w = 0; w < words; ++w)
      row.snippet += kWords[rng() % kWords.size()] + std::to_string(rng() % 50) + " ";
    row.thread_id = "t" + std::to_string(i / 4);
    rows.push_back(std::move(row));
  }
  return rows;
}

const std::vector<std::string> kSearches{
    "invoice", "inv",     "quart",        "quartz3",      "pièce", "piece",    "zoë zone",    "meeting memo",
    "gar",     "budget1", "novel4 trail", "report reply", "n",     "travel49", "buddy.budget"};

// Every search's ids, in the order the store answers them.
std::vector<std::vector<std::string>> search_all(Engine& engine) {
  std::vector<std::vector<std::string>> found;
  for (const auto& text : kSearches) {
    auto rows = search_local(engine.store(), text, std::nullopt, std::nullopt);
    EXPECT_TRUE(rows.has_value()) << text << ": " << (rows ? "" : rows.error().message);
    std::vector<std::string> ids;
    if (rows)
      for (const auto& r : *rows) ids.push_back(r.id);
    found.push_back(std::move(ids));
  }
  return found;
}

void expect_whole_index(Engine& engine) {
  exec_sql(engine, "INSERT INTO messages_fts (messages_fts) VALUES ('integrity-check')");
  EXPECT_EQ(query_text(engine, "PRAGMA integrity_check"), "ok");
}

// The index as the sync leaves it (a segment for each page, deletions and
// rewritten rows among them) answers every search as the merged index does,
// and as the same file does once reopened.
TEST(SearchMerger, SearchesFindTheSameWithTheMergesDeferredAndAfterThem) {
  TempDir dir;
  auto engine = open_test_engine(dir.path());
  ASSERT_TRUE(engine && engine->store().search_merger());
  add_account(*engine, "acc1", "me@example.com");
  SearchMerger& merger = *engine->store().search_merger();
  merger.hold();
  std::mt19937 rng(5);
  // Below FTS5's crisis merge (16 segments on a level), so nothing merges.
  for (int p = 0; p < 12; ++p) ASSERT_TRUE(upsert_server_message(engine->store(), "acc1", page_of(p, rng)));
  // Rewritten texts and removals: their segments carry deletions too.
  std::mt19937 again(6);
  ASSERT_TRUE(upsert_server_message(engine->store(), "acc1", page_of(3, again)));
  for (int i = 0; i < kPage * 12; i += 7)
    ASSERT_TRUE(delete_local_message(engine->store(), "m" + std::to_string(i)));
  const auto unmerged = search_all(*engine);
  const std::int64_t unmerged_rows = query_int(*engine, "SELECT count(*) FROM messages_fts_data");
  std::size_t hits = 0;
  for (const auto& ids : unmerged) hits += ids.empty() ? 0 : 1;
  EXPECT_GE(hits, kSearches.size() - 1);

  merger.release();
  merger.wait_caught_up();
  // The merges ran: nothing is left to merge, and the segments' many small
  // leaves became a few full ones.
  {
    DbGuard db(engine->store());
    auto step = SearchMerger::merge_step(db.db());
    ASSERT_TRUE(step) << step.error().message;
    EXPECT_FALSE(*step);
  }
  EXPECT_LT(query_int(*engine, "SELECT count(*) FROM messages_fts_data"), unmerged_rows);
  EXPECT_EQ(search_all(*engine), unmerged);
  expect_whole_index(*engine);

  engine.reset();
  auto reopened = open_test_engine(dir.path());
  ASSERT_TRUE(reopened);
  EXPECT_EQ(search_all(*reopened), unmerged);
}

// A file whose index merged inside its commits (an earlier build's, or one
// that build opened last) gets the merges moved off the commits at its open;
// one without the value at all (a new table) has it too.
TEST(SearchMerger, EveryOpenTakesTheMergesOffTheCommits) {
  TempDir dir;
  {
    auto engine = open_test_engine(dir.path());
    ASSERT_TRUE(engine);
    EXPECT_EQ(query_int(*engine, "SELECT v FROM messages_fts_config WHERE k = 'automerge'"), 0);
    exec_sql(*engine, "INSERT INTO messages_fts (messages_fts, rank) VALUES ('automerge', 4)");
  }
  auto engine = open_test_engine(dir.path());
  ASSERT_TRUE(engine);
  EXPECT_EQ(query_int(*engine, "SELECT v FROM messages_fts_config WHERE k = 'automerge'"), 0);
}

// Index rows longer than this do not fit on one page of the file (its page
// less the reserved bytes, SQLite's 35 bytes of cell overhead and the
// record's 4-byte header) and go on through an overflow page.
constexpr std::int64_t kRowRoom = mail_sqlcipher::page_size - mail_sqlcipher::reserve_bytes - 35 - 4;

std::int64_t leaves_longer_than(Engine& engine, std::int64_t bytes) {
  return query_int(engine, "SELECT count(*) FROM messages_fts_data WHERE id > 10 AND length(block) > ?1",
                   bytes);
}

void write_pages(Engine& engine, int from, int to, std::mt19937& rng) {
  for (int p = from; p < to; ++p)
    ASSERT_TRUE(upsert_server_message(engine.store(), "acc1", page_of(p, rng, 200)));
  engine.store().wait_search_merges();
}

// Every leaf of the index is one row on one page, so reading one after a
// commit reads one page, not a page and its overflow. A file whose leaves an
// earlier build wrote at FTS5's own size answers the same after its open,
// and what it writes from then on fits too.
TEST(SearchMerger, LeavesFitOnOnePageAndOlderLargerLeavesStillAnswer) {
  TempDir fresh_dir;
  {
    auto engine = open_test_engine(fresh_dir.path());
    ASSERT_TRUE(engine);
    add_account(*engine, "acc1", "me@example.com");
    std::mt19937 rng(9);
    write_pages(*engine, 0, 12, rng);
    EXPECT_GT(leaves_longer_than(*engine, kRowRoom * 3 / 4), 0);  // the merges made full leaves
    EXPECT_EQ(leaves_longer_than(*engine, kRowRoom), 0);
    expect_whole_index(*engine);
  }

  TempDir dir;
  std::vector<std::vector<std::string>> before;
  std::int64_t old_leaves = 0;
  {
    auto engine = open_test_engine(dir.path());
    ASSERT_TRUE(engine);
    add_account(*engine, "acc1", "me@example.com");
    // An earlier build's leaf size (FTS5's default).
    exec_sql(*engine, "INSERT INTO messages_fts (messages_fts, rank) VALUES ('pgsz', 4050)");
    std::mt19937 rng(9);
    write_pages(*engine, 0, 12, rng);
    old_leaves = leaves_longer_than(*engine, kRowRoom);
    ASSERT_GT(old_leaves, 0);
    before = search_all(*engine);
  }
  auto engine = open_test_engine(dir.path());
  ASSERT_TRUE(engine);
  EXPECT_EQ(search_all(*engine), before);
  std::mt19937 rng(10);
  write_pages(*engine, 12, 20, rng);
  EXPECT_LE(leaves_longer_than(*engine, kRowRoom), old_leaves);
  expect_whole_index(*engine);
}

// Words of a snippet in the pages the killed writer merges: enough for its
// merges to take about ten milliseconds.
constexpr int kKillWords = 200;

// Writers that cut merge steps short (here every one that finds a step
// holding the lock) never see their own statements cut: each of their writes
// lands; and the merges still end once the writers pause, with the same
// answers and a whole index.
TEST(SearchMerger, WritersCutStepsShortWithoutLosingAWriteAndTheMergesStillEnd) {
  TempDir dir;
  auto engine = open_test_engine(dir.path());
  ASSERT_TRUE(engine && engine->store().search_merger());
  add_account(*engine, "acc1", "me@example.com");
  Store& store = engine->store();
  store.search_merger()->set_grace_for_tests(std::chrono::microseconds(0));
  store.hold_search_merges(true);
  std::mt19937 rng(9);
  for (int p = 0; p < 14; ++p) ASSERT_TRUE(upsert_server_message(store, "acc1", page_of(p, rng, 200)));
  const auto expected = search_all(*engine);
  store.hold_search_merges(false);
  std::vector<std::thread> writers;
  std::atomic<int> failed{0};
  // The writers go on past their 300 writes until they have cut a step
  // short (how soon depends on the scheduler), so the case under test has
  // happened whenever the checks below run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto more = [&](int i) {
    return i < 300 ||
           (store.search_merger()->cut_steps() == 0 && std::chrono::steady_clock::now() < deadline);
  };
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; more(i); ++i) {
        {
          DbGuard db(store);
          if (!db->run("UPDATE messages SET unread = ?1 WHERE id = ?2", i % 2,
                       "m" + std::to_string(w * 7 + i % 40)))
            ++failed;
        }
        // A pause, so that steps start between the writes and get cut.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(failed.load(), 0);
  ASSERT_GT(store.search_merger()->cut_steps(), 0u);
  store.wait_search_merges();
  {
    DbGuard db(store);
    auto step = SearchMerger::merge_step(db.db());
    ASSERT_TRUE(step) << step.error().message;
    EXPECT_FALSE(*step);
  }
  expect_whole_index(*engine);
  EXPECT_EQ(search_all(*engine), expected);
}

// Merge steps that cannot be written (a full disk, then a failing one) answer
// the storage error and leave the index whole, answering as before; the
// merge thread meeting them stops until the next write rather than retrying
// at once; and once the disk is back the merges go on.
TEST(SearchMerger, AStepThatCannotBeWrittenLeavesTheIndexWholeAndTheMergesWaitForTheNextWrite) {
  install_fault_vfs();
  TempDir dir;
  auto engine = open_test_engine(dir.path());
  ASSERT_TRUE(engine);
  add_account(*engine, "acc1", "me@example.com");
  Store& store = engine->store();
  store.hold_search_merges(true);
  std::mt19937 rng(8);
  for (int p = 0; p < 12; ++p) ASSERT_TRUE(upsert_server_message(store, "acc1", page_of(p, rng)));
  const auto before = search_all(*engine);
  for (bool no_space : {true, false}) {
    SCOPED_TRACE(no_space ? "disk full" : "disk failing");
    arm_fault(FaultOp::write, 1, no_space);
    {
      DbGuard db(store);
      auto step = SearchMerger::merge_step(db.db());
      ASSERT_FALSE(step);
      EXPECT_EQ(step.error().code, no_space ? SQLITE_FULL : SQLITE_IOERR);
    }
    store.hold_search_merges(false);
    auto caught_up = std::async(std::launch::async, [&] { store.wait_search_merges(); });
    const bool ended = caught_up.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    disarm_faults();
    ASSERT_TRUE(ended) << "the merges kept retrying a step that cannot be written";
    store.hold_search_merges(true);
    EXPECT_EQ(search_all(*engine), before);
  }
  expect_whole_index(*engine);
  {
    DbGuard db(store);
    auto step = SearchMerger::merge_step(db.db());
    ASSERT_TRUE(step) << step.error().message;
    EXPECT_TRUE(*step);
  }
  store.hold_search_merges(false);
  store.wait_search_merges();
  expect_whole_index(*engine);
  EXPECT_EQ(search_all(*engine), before);
}

// The writer: pages held back from merging, then the merges let go; the
// parent is told when they start and kills the process during them.
[[noreturn]] void run_merging_writer(const std::filesystem::path& dir, int out, int seed) {
  auto engine = open_engine(test_config(dir));
  if (!engine || !(*engine)->store().search_merger()) ::_exit(2);
  SearchMerger& merger = *(*engine)->store().search_merger();
  merger.hold();
  std::mt19937 rng(seed);
  for (int p = 0; p < 14; ++p)
    if (!upsert_server_message((*engine)->store(), "acc1", page_of(p, rng, kKillWords))) ::_exit(3);
  const char started = 1;
  if (::write(out, &started, 1) != 1) ::_exit(4);
  merger.release();
  merger.wait_caught_up();
  ::_exit(0);
}

// A merge step is one transaction: a process killed at any point of its
// merges leaves an index that is whole and finds what it found before.
TEST(SearchMerger, KilledWhileMergingLeavesTheIndexWholeAndItsAnswersTheSame) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    {
      auto engine = open_test_engine(dir.path());
      ASSERT_TRUE(engine);
      add_account(*engine, "acc1", "me@example.com");
    }
    const int pages_seed = static_cast<int>(rng() % 1000);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      run_merging_writer(dir.path(), fds[1], pages_seed);
    }
    ::close(fds[1]);
    char started = 0;
    pollfd ready{fds[0], POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 30'000), 1);
    ASSERT_EQ(::read(fds[0], &started, 1), 1);
    // Somewhere inside the merges, mostly.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 12'000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fds[0]);

    // What the same pages answer in a store that never merged them.
    TempDir plain;
    auto expected_engine = open_test_engine(plain.path());
    ASSERT_TRUE(expected_engine);
    add_account(*expected_engine, "acc1", "me@example.com");
    expected_engine->store().search_merger()->hold();
    std::mt19937 pages_rng(pages_seed);
    for (int p = 0; p < 14; ++p)
      ASSERT_TRUE(upsert_server_message(expected_engine->store(), "acc1", page_of(p, pages_rng, kKillWords)));
    const auto expected = search_all(*expected_engine);
    expected_engine->store().search_merger()->release();

    auto engine = open_test_engine(dir.path());
    ASSERT_TRUE(engine);
    expect_whole_index(*engine);
    EXPECT_EQ(search_all(*engine), expected);
    engine->store().search_merger()->wait_caught_up();
    expect_whole_index(*engine);
    EXPECT_EQ(search_all(*engine), expected);
  }
}

}  // namespace
}  // namespace mail_core
