/*
 * Runs local search against a real store in a temporary directory that holds two accounts. Each
 * test stores messages through upsert_server_message, then searches and compares the ids in the
 * order returned, which is newest first. Together the tests fix how words match, how account and
 * folder narrow the result, and how many rows come back.
 */
#include "mail_core/store/search.hpp"

#include <gtest/gtest.h>

#include "mail_core/store/messages.hpp"
#include "store_rows.hpp"

using mail_base::ManualClock;
using mail_records::MessageRow;

namespace mail_core {
namespace {

using namespace mail_core::testing;

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = open_test_engine(dir_.path(), &clock_);
    ASSERT_TRUE(engine_);
    add_account(*engine_, "acc1", "me@example.com", 0);
    add_account(*engine_, "acc2", "two@example.com", 1);
  }
  // ASSERT_TRUE leaves only this helper when the upsert fails; the calling test is marked failed
  // but runs on.
  void put(std::string_view account, std::vector<MessageRow> rows) {
    auto done = upsert_server_message(engine_->store(), account, rows);
    ASSERT_TRUE(done.has_value()) << done.error().message;
  }
  // Keeps the order of the rows, since the tests compare it. A failed search is recorded here and
  // gives an empty list, so a test that expects no rows still fails on an error.
  std::vector<std::string> find(std::string_view text, std::optional<std::string> account = std::nullopt,
                                std::optional<std::string> folder = std::nullopt) {
    auto rows = search_local(engine_->store(), text, account, folder);
    EXPECT_TRUE(rows.has_value()) << (rows ? "" : rows.error().message);
    std::vector<std::string> ids;
    if (rows) {
      for (const auto& r : *rows) ids.push_back(r.id);
    }
    return ids;
  }
  static MessageRow with_subject(std::string id, std::string folder, std::int64_t at, std::string subject) {
    MessageRow r = server_row(std::move(id), std::move(folder), at);
    r.subject = std::move(subject);
    return r;
  }

  // Members are destroyed in reverse order, so engine_ lets go before the clock it was given a
  // pointer to and the directory it was opened in.
  TempDir dir_;
  ManualClock clock_{kT0 + 100'000};
  std::shared_ptr<Engine> engine_;
};

TEST_F(SearchTest, EveryWordMustMatchAsAPrefixInAnyColumn) {
  MessageRow people = with_subject("m3", "inbox", kT0 + 3, "Lunch");
  people.from_name = "Zoë Quartermain";
  put("acc1", {with_subject("m1", "inbox", kT0 + 1, "Quarterly report figures"),
               with_subject("m2", "inbox", kT0 + 2, "Quarterly plan"), people,
               with_subject("m4", "inbox", kT0 + 4, "Café re-send at oclock")});
  // m3 matches through the sender name Quartermain, the other two through their subjects.
  EXPECT_EQ(find("quart"), (std::vector<std::string>{"m3", "m2", "m1"}));
  EXPECT_EQ(find("QUARTERLY fig"), std::vector<std::string>{"m1"});
  EXPECT_EQ(find("zoë"), std::vector<std::string>{"m3"});
  EXPECT_TRUE(find("zoe").empty());  // accents matter
  EXPECT_TRUE(find("cafe").empty());
  EXPECT_EQ(find("re-send o'clock"), std::vector<std::string>{"m4"});
  // Operator characters never reach FTS5 as syntax.
  EXPECT_EQ(find("\"quarterly\": (plan*)"), std::vector<std::string>{"m2"});
  // A lone hyphen is not dropped but stays a term of its own, and with it the search finds
  // nothing.
  EXPECT_TRUE(find("quarterly -").empty());
  // Text without a usable word gives no rows rather than every message.
  EXPECT_TRUE(find("  !?  ").empty());
}

TEST_F(SearchTest, ScopeAndFolder) {
  MessageRow starred_trash = with_subject("st", "trash", kT0 + 1, "budget");
  starred_trash.starred = true;
  put("acc1", {with_subject("in", "inbox", kT0 + 2, "budget"), starred_trash});
  put("acc2", {with_subject("other", "inbox", kT0 + 3, "budget")});

  EXPECT_EQ(find("budget", std::string("acc1")), (std::vector<std::string>{"in", "st"}));
  // The row lies in trash and only its flag is set, so the starred view goes by the flag, not by
  // the stored folder.
  EXPECT_EQ(find("budget", std::nullopt, std::string("starred")), std::vector<std::string>{"st"});
  EXPECT_EQ(find("budget", std::nullopt, std::string("inbox")), (std::vector<std::string>{"other", "in"}));
  EXPECT_TRUE(find("budget", std::nullopt, std::string("snoozed")).empty());
  // The rows of acc2 stay stored; its state alone hides them. A locked account and an unknown id
  // both give an empty result, not an error.
  exec_sql(*engine_, "UPDATE accounts SET state = 'locked' WHERE id = 'acc2'");
  EXPECT_TRUE(find("budget", std::string("acc2")).empty());
  EXPECT_TRUE(find("budget", std::string("nobody")).empty());
}

TEST_F(SearchTest, AtMostTheNewestTwoHundred) {
  std::vector<MessageRow> rows;
  for (int i = 0; i < 230; ++i)
    rows.push_back(with_subject("m" + std::to_string(i), "inbox", kT0 + i, "common"));
  put("acc1", rows);
  const auto found = find("common");
  // Times run from kT0 to kT0 + 229, so the newest 200 are m229 down to m30, and m0 to m29 are cut
  // off.
  ASSERT_EQ(found.size(), 200u);
  EXPECT_EQ(found.front(), "m229");
  EXPECT_EQ(found.back(), "m30");
}

}  // namespace
}  // namespace mail_core
