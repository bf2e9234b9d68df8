// The reads of the list, counts, search and opens go through read-only
// connections of their own: they run while the writer holds its lock inside
// a transaction, see what it committed and nothing it has not, and can write
// nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "mail_core/store/accounts.hpp"
#include "mail_core/store/list_query.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_core/store/search.hpp"
#include "store_rows.hpp"

namespace mail_core {
namespace {

using namespace mail_core::testing;
using namespace std::chrono_literals;

class ReadConnections : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = open_test_engine(tmp.path() / "data");
    ASSERT_TRUE(engine);
    add_account(*engine, "acc1", "me@example.com");
    auto row = server_row("m1", "inbox", kT0);
    row.subject = "quarterly figures";
    ASSERT_TRUE(upsert_server_message(engine->store(), "acc1", {row}));
  }

  // What the reads answer, each on its own thread so a read that waits on
  // the writer shows as a timeout rather than a hung test.
  struct Seen {
    std::size_t listed = 0;
    std::uint64_t total = 0;
    std::uint64_t inbox_unread = 0;
    std::size_t found = 0;
    std::size_t accounts = 0;
    bool row = false;
  };
  std::future<Seen> read_all(std::string word) {
    return std::async(std::launch::async, [this, word] {
      Seen seen;
      ListQuery query;
      query.folder = "inbox";
      if (auto page = list_messages(engine->store(), query)) {
        seen.listed = page->rows.size();
        seen.total = page->total;
      }
      if (auto counts = folder_counts(engine->store(), {"acc1"}); counts && !counts->empty())
        seen.inbox_unread = counts->front().count;
      if (auto hits = search_local(engine->store(), word, std::nullopt, std::nullopt))
        seen.found = hits->size();
      if (auto accounts = list_accounts(engine->store())) seen.accounts = accounts->size();
      if (auto row = load_message_row(engine->store(), "m2")) seen.row = row->has_value();
      return seen;
    });
  }

  TempDir tmp;
  std::shared_ptr<Engine> engine;
};

TEST_F(ReadConnections, ReadsRunBesideAnOpenWriteTransactionAndSeeOnlyWhatIsCommitted) {
  std::promise<void> written, finish;
  std::thread writer([&] {
    DbGuard db(engine->store());
    auto tx = db->begin();
    ASSERT_TRUE(tx);
    ASSERT_TRUE(
        db->run("INSERT INTO messages (id, account_id, folder, subject, unread, received_at)"
                " VALUES ('m2', 'acc1', 'inbox', 'quarterly plans', 1, ?1)",
                kT0 + 1));
    written.set_value();
    finish.get_future().wait();
    ASSERT_TRUE(tx->commit());
  });
  written.get_future().wait();

  // The writer holds its lock with the transaction open: every read answers
  // at once from the last committed state.
  auto during = read_all("quarterly");
  ASSERT_EQ(during.wait_for(10s), std::future_status::ready) << "a read waited for the writer";
  const Seen before = during.get();
  EXPECT_EQ(before.listed, 1u);
  EXPECT_EQ(before.total, 1u);
  EXPECT_EQ(before.found, 1u);
  EXPECT_EQ(before.accounts, 1u);
  EXPECT_FALSE(before.row);

  finish.set_value();
  writer.join();
  // The next reads begin after the commit and see it.
  const Seen after = read_all("quarterly").get();
  EXPECT_EQ(after.listed, 2u);
  EXPECT_EQ(after.total, 2u);
  EXPECT_EQ(after.inbox_unread, before.inbox_unread + 1);
  EXPECT_TRUE(after.row);
}

TEST_F(ReadConnections, AReaderRefusesEveryWrite) {
  ReadGuard reader(engine->store());
  auto done = reader->exec("UPDATE messages SET unread = 0");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code, SQLITE_READONLY);
  auto count = reader->prepare("SELECT count(*) FROM messages WHERE unread = 1");
  ASSERT_TRUE(count);
  ASSERT_TRUE(count->step().value_or(false));
  EXPECT_EQ(count->column_int64(0), 1);
}

// More callers than connections: the extra ones wait for a connection to
// come back, and every one answers.
TEST_F(ReadConnections, MoreReadersThanConnectionsAllAnswer) {
  std::vector<std::future<Seen>> reads;
  for (int i = 0; i < 8; ++i) reads.push_back(read_all("quarterly"));
  for (auto& read : reads) {
    ASSERT_EQ(read.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(read.get().listed, 1u);
  }
}

}  // namespace
}  // namespace mail_core
