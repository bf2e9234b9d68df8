/*
 * Checks the JSON answers written for message rows, pages of them and outbox items. Objects come
 * out sorted by key while lists keep the order they were given. Absent optional members are
 * written as null instead of being dropped. A page can be written as a JSON object or directly as
 * text, and the byte-for-byte test ties the two together by comparing the text with the object's
 * dump.
 */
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
  // A negative time shows that the member is written as a signed number.
  row.received_at = -5;
  row.source = "local";
  const json out = write_message_row_json(row);

  // The count catches a key that is dropped or added, which the single lookups below would miss.
  ASSERT_EQ(out.size(), 30u);
  for (const char* key : {"threadId", "toName", "label", "labelColor", "avatarColor", "status", "authSummary",
                          "authFailChip", "scheduledAt", "scheduleError", "snoozedUntil", "resurfacedAt"}) {
    EXPECT_TRUE(out.at(key).is_null()) << key;
  }
  EXPECT_TRUE(out.at("threadCount").is_number_unsigned());
  // The row above does not set thread_count, so 1 is its default.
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
  // This value does not fit in 32 bits, so a narrowing writer would change it.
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
  // A page with nothing in it still writes its lists as [] and its numbers as 0, not as null.
  EXPECT_EQ(write_message_page_json(MessagePage{}).dump(),
            R"({"counts":[],"hasMore":false,"labels":[],"rows":[],"total":0,"unread":0})");
}

TEST(MessageListAnswers, PageKeepsListOrderOfRowsCountsAndLabels) {
  MessagePage page;
  // The ids and folders are deliberately out of alphabetical order, so a writer that sorted the
  // lists would fail. Inside each list entry the keys are still sorted, which puts count before
  // folder.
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

// The list's text answer is the object's own dump, byte for byte, whatever
// the texts hold: every member set or null, escapes, non-ASCII, invalid UTF-8
// (replaced as the library replaces it), and the number extremes.
TEST(MessageListAnswers, TextAnswerIsTheObjectsDumpByteForByte) {
  MessageRowView full;
  full.id = "m\"1\\";
  full.account_id = "a1";
  full.account_address = "ann@example.test";
  full.folder = "inbox";
  full.thread_id = "t\n1";
  // The largest 32-bit unsigned value; the times and the total below go to the 64-bit limits.
  full.thread_count = 4294967295u;
  full.thread_has_me = true;
  full.from = "bob@example.net";
  full.from_name = "Bj\xC3\xB6rn \xF0\x9F\x98\x80";
  full.to = "ann@example.test";
  full.to_name = "Ann";
  // The zero byte is appended as a string of length one, because building a std::string from a
  // literal would stop at it and lose the "end" after it.
  full.subject = std::string("ctl \x01\x1f\x7f\b\f\r\t/ ") + std::string(1, '\0') + "end";
  // 0xC3 opens a two-byte sequence but is followed by a parenthesis, and 0xFF and 0xFE cannot
  // occur in UTF-8, so both kinds of bad input go through replacement.
  full.snippet = "bad \xC3( \xFF\xFE tail";
  full.label = "Work";
  full.label_color = "#f00";
  full.avatar_color = "#0af";
  full.unread = true;
  full.starred = true;
  full.has_attachments = true;
  full.received_at = -1;
  full.status = "sent";
  full.outgoing = true;
  full.auth_summary = "pass";
  full.auth_fail_chip = "\xE2\x80\xA8 sep";
  full.pending = true;
  full.source = "outbox";
  full.scheduled_at = INT64_MIN;
  full.schedule_error = "Mailbox full";
  full.snoozed_until = INT64_MAX;
  full.resurfaced_at = 0;
  MessageRowView bare;
  bare.id = "m2";
  MessagePage many;
  // The bare row between two full ones makes the writer go from set members to nulls and back
  // within one list.
  many.rows = {full, bare, full};
  many.total = UINT64_MAX;
  many.unread = 3;
  many.has_more = true;
  many.counts = {{"spam", 2}, {"in\"box", 0}};
  many.labels = {{"W\xC3\xB6rk", "#f00"}, {"", ""}};
  for (const MessagePage& page : {MessagePage{}, many}) {
    // Indent -1 gives the compact form and false keeps non-ASCII characters unescaped. The replace
    // handler is needed because the default strict one throws on the invalid UTF-8 in the snippet.
    const std::string want =
        write_message_page_json(page).dump(-1, ' ', false, json::error_handler_t::replace);
    EXPECT_EQ(write_message_page_text(page), want);
  }
}

TEST(MessageListAnswers, OutboxItemWithoutRefusal) {
  // The four trailing empties are the send time, error code, error message and error fields. The
  // first three are written as null, but the fields are a list and become [].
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
  // A default item stands beside the refused one to show that an item with nothing set is still
  // written as an entry.
  const json two = write_outbox_items_json({item, OutboxItem{}});
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two.at(0).at("id"), "o2");
}

}  // namespace
}  // namespace mail_records
