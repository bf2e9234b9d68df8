#include "mail_records/records/message_list.hpp"

#include <gtest/gtest.h>

namespace mail_records {
namespace {

using nlohmann::json;

TEST(MessageListAnswers, RowWritesEveryKeyWithAbsentOptionalsAsNull) {
  MessageRowView row;
  row.id = "draft:d1";
  row.account_id = "a1";
  row.account_address = "me@example.com";
  row.folder = "drafts";
  row.received_at = -5;
  row.source = "local";
  const json out = write_message_row_json(row);

  ASSERT_EQ(out.size(), 30u);
  for (const char* key : {"threadId", "toName", "label", "labelColor", "avatarColor", "status", "authSummary",
                          "authFailChip", "scheduledAt", "scheduleError", "snoozedUntil", "resurfacedAt"}) {
    EXPECT_TRUE(out.at(key).is_null()) << key;
  }
  EXPECT_TRUE(out.at("threadCount").is_number_unsigned());
  EXPECT_EQ(out.at("threadCount"), 1);
  EXPECT_TRUE(out.at("receivedAt").is_number_integer());
  EXPECT_EQ(out.at("receivedAt"), -5);
  EXPECT_EQ(out.at("source"), "local");
}

TEST(MessageListAnswers, RowCarriesPresentValues) {
  MessageRowView row;
  row.id = "outbox:o1";
  row.folder = "sent";
  row.thread_count = 4;
  row.to_name = "Ann";
  row.scheduled_at = 1700000000000;
  row.schedule_error = "Mailbox full";
  row.pending = true;
  row.outgoing = true;
  row.source = "outbox";
  const json out = write_message_row_json(row);
  EXPECT_EQ(out.at("toName"), "Ann");
  EXPECT_EQ(out.at("scheduledAt"), 1700000000000);
  EXPECT_EQ(out.at("scheduleError"), "Mailbox full");
  EXPECT_EQ(out.at("threadCount"), 4);
  EXPECT_EQ(out.at("pending"), true);
  EXPECT_EQ(out.at("outgoing"), true);
}

TEST(MessageListAnswers, EmptyPageReachesTheInterfaceSortedByKey) {
  EXPECT_EQ(write_message_page_json(MessagePage{}).dump(),
            R"({"counts":[],"hasMore":false,"labels":[],"rows":[],"total":0,"unread":0})");
}

TEST(MessageListAnswers, PageKeepsListOrderOfRowsCountsAndLabels) {
  MessagePage page;
  page.rows.resize(2);
  page.rows[0].id = "m2";
  page.rows[1].id = "m1";
  page.total = 7;
  page.unread = 3;
  page.has_more = true;
  page.counts = {{"spam", 2}, {"inbox", 5}};
  page.labels = {{"Work", "#f00"}};
  const json out = write_message_page_json(page);
  EXPECT_EQ(out.at("rows").at(0).at("id"), "m2");
  EXPECT_EQ(out.at("rows").at(1).at("id"), "m1");
  EXPECT_EQ(out.at("counts").dump(), R"([{"count":2,"folder":"spam"},{"count":5,"folder":"inbox"}])");
  EXPECT_EQ(out.at("labels").dump(), R"([{"color":"#f00","name":"Work"}])");
  EXPECT_EQ(out.at("total"), 7);
  EXPECT_EQ(out.at("hasMore"), true);
}

TEST(MessageListAnswers, OutboxItemWithoutRefusal) {
  OutboxItem item{"o1", "a1", "d1", "bob@example.com", "Hi", "queued", 2, 1700000000000, {}, {}, {}, {}};
  EXPECT_EQ(write_outbox_item_json(item).dump(),
            R"({"accountId":"a1","attempts":2,"draftId":"d1","errorCode":null,"errorFields":[],)"
            R"("errorMessage":null,"id":"o1","sendAfter":1700000000000,"sendAt":null,"state":"queued",)"
            R"("subject":"Hi","to":"bob@example.com"})");
}

TEST(MessageListAnswers, RefusedOutboxItemAndLists) {
  OutboxItem item;
  item.id = "o2";
  item.state = "refused";
  item.send_at = 1800000000000;
  item.error_code = "validation";
  item.error_message = "Check the recipients.";
  item.error_fields = {"to: not an address"};
  const json out = write_outbox_item_json(item);
  EXPECT_EQ(out.at("errorCode"), "validation");
  EXPECT_EQ(out.at("errorMessage"), "Check the recipients.");
  EXPECT_EQ(out.at("errorFields"), json::array({"to: not an address"}));
  EXPECT_EQ(out.at("sendAt"), 1800000000000);

  EXPECT_EQ(write_outbox_items_json({}).dump(), "[]");
  EXPECT_EQ(write_message_rows_json({}).dump(), "[]");
  const json two = write_outbox_items_json({item, OutboxItem{}});
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two.at(0).at("id"), "o2");
}

}  // namespace
}  // namespace mail_records
