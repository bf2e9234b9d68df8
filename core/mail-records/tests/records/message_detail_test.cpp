/*
 * Checks the reading of a full message, whose JSON object mixes the members of a message row with
 * its own, such as bodies, thread and attachments. Both the value reader and the text reader are
 * run, through value_error and text_error, which turn a result into "ok" or its error text. The
 * text cases also fix the column of each error, which shows when a check takes place. The last
 * test writes a record as text and requires both readers to give the same record back.
 */
#include "mail_records/records/message_detail.hpp"

#include <gtest/gtest.h>

namespace mail_records {
namespace {

using nlohmann::json;

// Just the members a row cannot do without; tests add to or erase from a fresh copy.
json row() {
  return json{{"id", "m1"},      {"folder", "inbox"}, {"from", "a@x"},
              {"unread", false}, {"starred", true},   {"receivedAt", "2024-03-01T10:00:00Z"}};
}

std::string value_error(const json& v) {
  auto r = read_message_detail(v);
  return r ? "ok" : r.error().text();
}

std::string text_error(std::string_view t) {
  auto r = read_message_detail_text(t);
  return r ? "ok" : r.error().text();
}

TEST(MessageDetail, RowMembersOnly) {
  auto r = read_message_detail(row());
  ASSERT_TRUE(r) << r.error().text();
  // The row part must equal what the row reader makes of the same object.
  EXPECT_EQ(r->row, *read_message_row(row()));
  EXPECT_FALSE(r->body_text || r->body_html || r->body_expired_at || r->thread || r->authentication ||
               r->safety);
  EXPECT_TRUE(r->attachments.empty());
}

TEST(MessageDetail, MemberRules) {
  // Null is accepted for thread and authentication but not for attachments, which may only be left
  // out. safety is lenient: a string or a findings number still gives "ok", whereas a wrong kind
  // in bodyText fails the whole read.
  const std::vector<std::tuple<std::string, json, std::string>> cases = {
      {"attachments", nullptr, "invalid type: null, expected a sequence"},
      {"thread", nullptr, "ok"},
      {"authentication", nullptr, "ok"},
      {"safety", "text", "ok"},
      {"safety", json{{"findings", 3}}, "ok"},
      {"bodyText", 5, "invalid type: integer `5`, expected a string"},
      {"bodyExpiredAt", 5, "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
      {"futureKey", json{{"deep", json::array({1, 2})}}, "ok"},
      {"attachments", json::array({json{{"id", "p"}}}), "missing field `filename`"},
      {"thread", json::array({"t", "s"}), "invalid length 2, expected struct ThreadView with 4 elements"},
  };
  for (const auto& [key, value, error] : cases) {
    SCOPED_TRACE(key);
    json v = row();
    v[key] = value;
    EXPECT_EQ(value_error(v), error);
  }
  json no_received = row();
  no_received.erase("receivedAt");
  EXPECT_EQ(value_error(no_received), "missing field `receivedAt`");
  // Own members are read first, so their errors come before the row's.
  json both = row();
  both.erase("id");
  both["bodyText"] = 5;
  EXPECT_EQ(value_error(both), "invalid type: integer `5`, expected a string");
  // Unlike a row, a detail has no array form.
  EXPECT_EQ(value_error(json::array({"m1"})), "invalid type: sequence, expected struct MessageDetail");
}

TEST(MessageDetail, TextRules) {
  // This prefix is 106 characters long and lacks the closing brace, so whatever a case appends
  // starts at column 107. The expected columns below are counted from there.
  const std::string base = R"({"id":"m1","folder":"inbox","from":"a@x","unread":false,"starred":true,)"
                           R"("receivedAt":"2024-03-01T10:00:00Z")";
  // Own members are checked as they are met: the second bodyText key ends at column 132, which is
  // where the error is placed.
  EXPECT_EQ(text_error(base + R"(,"bodyText":"b","bodyText":"c"})"),
            "duplicate field `bodyText` at line 1 column 132");
  // A repeated row member is reported at column 120, the closing brace, rather than at the key,
  // because row members are judged once the whole object has been read.
  EXPECT_EQ(text_error(base + R"(,"id":"again"})"), "duplicate field `id` at line 1 column 120");
  EXPECT_EQ(text_error(R"({"id":"m1"})"), "missing field `folder` at line 1 column 11");
  // Leniency towards safety covers the shape of its value, not broken JSON: the brace at column
  // 126 stands where a value should be.
  EXPECT_EQ(text_error(base + R"(,"safety":{"level":})"), "expected value at line 1 column 126");
  EXPECT_EQ(text_error("[1]"), "invalid type: sequence, expected struct MessageDetail at line 1 column 0");
  // The closing brace is column 107 and the space 108, so the stray x is at 109.
  EXPECT_EQ(text_error(base + "} x"), "trailing characters at line 1 column 109");
}

TEST(MessageDetail, StoredTextRoundTrip) {
  json v = row();
  v["cc"] = "c@x";
  v["bodyText"] = "plain";
  v["bodyHtml"] = "<p>html</p>";
  // Six fractional digits are used so that a loss of precision in the written time would break the
  // equality below.
  v["bodyExpiredAt"] = "2024-04-01T00:00:00.123456Z";
  v["thread"] = {{"id", "th"},
                 {"subject", "s"},
                 {"messageCount", 1},
                 {"messages", json::array({json{{"id", "t1"},
                                                {"direction", "outbound"},
                                                {"from", "me@x"},
                                                {"occurredAt", "2024-03-01T09:00:00Z"},
                                                {"cc", json::array({"c@x"})},
                                                {"safety", json{{"level", "ok"}}}}})}};
  v["attachments"] = json::array({json{{"id", "p1"},
                                       {"filename", "f.pdf"},
                                       {"contentType", "application/pdf"},
                                       {"sizeBytes", 3},
                                       {"fileSafety", json{{"kind", "file"}, {"examined", true}}}}});
  v["authentication"] = {{"dmarc", "fail"}, {"summary", "failed"}};
  v["safety"] = {
      {"level", "warn"}, {"findings", json::array({json{{"code", "link_text_mismatch"}}})}, {"total", 1}};
  auto detail = read_message_detail(v);
  ASSERT_TRUE(detail) << detail.error().text();

  const std::string stored = write_message_detail_text(*detail);
  // Finding the prefix at position 0 proves that the row members lead and keep their declared
  // order; sorted keys would not put id before folder.
  EXPECT_EQ(stored.rfind(R"({"id":"m1","folder":"inbox",)", 0), 0u) << stored;
  EXPECT_LT(stored.find("\"resurfacedAt\""), stored.find("\"bodyText\""));
  // Absent, these three are left out; the other absent members are null.
  EXPECT_EQ(stored.find("threadCount"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("threadHasMe"), std::string::npos) << stored;
  EXPECT_NE(stored.find(R"("resurfacedAt":null,"bodyText":"plain")"), std::string::npos) << stored;
  // For an attachment an absent safety is written as null, while fileSafety appears only when it
  // is set.
  EXPECT_NE(stored.find(R"("sizeBytes":3,"safety":null,"fileSafety":{)"), std::string::npos) << stored;
  auto back = read_message_detail_text(stored);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, *detail);
  EXPECT_EQ(*read_message_detail(*parse_json(stored)), *detail);

  // The copy turns the omitted members around: the two thread members are now set and the file
  // verdict is removed, so both branches of the writer are covered.
  MessageDetail more = *detail;
  more.row.thread_count = 4;
  more.row.thread_has_me = true;
  more.attachments[0].file_safety.reset();
  const std::string with = write_message_detail_text(more);
  EXPECT_NE(with.find(R"("resurfacedAt":null,"threadCount":4,"threadHasMe":true,"bodyText")"),
            std::string::npos)
      << with;
  // The object closes directly after the null safety, which shows that fileSafety was left out and
  // not written as null.
  EXPECT_NE(with.find(R"("sizeBytes":3,"safety":null}])"), std::string::npos) << with;
  EXPECT_EQ(*read_message_detail_text(with), more);
}

}  // namespace
}  // namespace mail_records
