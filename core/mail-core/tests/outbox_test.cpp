/*
 * Checks how outbox rows are read back as items, one by id or all in order of creation. Rows are
 * planted with raw SQL instead of being queued, so a test can store payloads and error lists of
 * any shape. Recipient, subject and send time come out of the JSON payload, the other values out
 * of plain columns.
 */
#include "store/outbox.hpp"

#include <gtest/gtest.h>

#include "test_engine.hpp"

using mail_records::OutboxItem;

namespace mail_core {
namespace {

using namespace mail_core::testing;

class OutboxTest : public ::testing::Test {
 protected:
  // The draft id is made in SQL from the row id, so row o1 belongs to draft d-o1.
  void add_row(const std::string& id, const std::string& payload, std::int64_t created_at,
               std::optional<std::string> error_fields = std::nullopt) {
    exec_sql(
        *engine_,
        "INSERT INTO outbox (id, account_id, draft_id, payload, idem_key, state, attempts, send_after, "
        "error_code, error_message, error_fields, created_at) "
        "VALUES (?1, 'acc', 'd-' || ?1, ?2, 'key', 'refused', 3, 900, 'bad_to', 'No such address', ?3, ?4)",
        id, payload, error_fields, created_at);
  }

  // Must stand before engine_, whose initialiser already needs the path.
  TempDir tmp_;
  std::shared_ptr<Engine> engine_ = open_test_engine(tmp_.path());
};

TEST_F(OutboxTest, ItemIsFilledFromTheRowAndItsPayload) {
  add_row("o1", R"({"sendAt":1900000000000,"subject":"Hello","to":"X, Y"})", 1, R"(["Bad address"])");
  auto item = load_outbox_item(engine_->store(), "o1");
  ASSERT_TRUE(item.has_value()) << item.error().message;
  EXPECT_EQ(*item, (OutboxItem{"o1",
                               "acc",
                               "d-o1",
                               "X, Y",
                               "Hello",
                               "refused",
                               3,
                               900,
                               1'900'000'000'000,
                               "bad_to",
                               "No such address",
                               {"Bad address"}}));
}

TEST_F(OutboxTest, OddPayloadsAndFieldListsGiveEmptyValues) {
  struct Case {
    std::string payload;
    std::optional<std::string> fields;
  };
  // A bad value is left empty and does not fail the load. The cases are text that is no JSON, an
  // array in place of an object, and wrong types. 1.5 is not a whole number, and
  // 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit time. One element that is not
  // a string empties the whole field list.
  const std::vector<Case> cases{
      {"{not json", std::nullopt},
      {R"([1, 2])", R"(["a", 1])"},
      {R"({"sendAt":1.5,"subject":7,"to":null})", "not json"},
      {R"({"sendAt":18446744073709551615,"subject":["x"]})", R"({"a":"b"})"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string id = "o" + std::to_string(i);
    add_row(id, cases[i].payload, static_cast<std::int64_t>(i), cases[i].fields);
    auto item = load_outbox_item(engine_->store(), id);
    ASSERT_TRUE(item.has_value()) << cases[i].payload;
    EXPECT_EQ(item->to, "") << cases[i].payload;
    EXPECT_EQ(item->subject, "") << cases[i].payload;
    EXPECT_EQ(item->send_at, std::nullopt) << cases[i].payload;
    EXPECT_TRUE(item->error_fields.empty()) << cases[i].payload;
  }
}

TEST_F(OutboxTest, ListIsOldestFirstAndAMissingRowIsTheStorageError) {
  // Added in reverse, so that insertion order cannot pass for creation order.
  add_row("late", "{}", 20);
  add_row("early", "{}", 10);
  auto all = list_outbox(engine_->store());
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].id, "early");
  EXPECT_EQ((*all)[1].id, "late");
  auto missing = load_outbox_item(engine_->store(), "nope");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, "storage");
}

}  // namespace
}  // namespace mail_core
