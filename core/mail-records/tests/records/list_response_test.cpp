/*
 * Checks how a list answer is read, and how attachment limits are written to text and read back.
 * Most cases wrap one valid row with `answer_with` and vary the members after it. Refusals go
 * through `error_of`, which reads the same text by both routes and requires one message. Only
 * `items` is required at the top level; the other members fall back to defaults when absent.
 */
#include "mail_records/records/list_response.hpp"

#include <gtest/gtest.h>

namespace mail_records {
namespace {

// One row that reads without error, so a failure in an answer built around it comes from the added
// members. Dropping `receivedAt` from it is enough to have the answer refused, as a case below
// shows.
constexpr const char* kRow =
    R"({"id":"m1","folder":"inbox","from":"a@x","unread":true,"starred":false,"receivedAt":"2024-03-01T10:00:00Z"})";

// Takes raw member text without outer braces and places it after `items`. For example,
// `"total":-1` gives `{"items":[row],"total":-1}`. The comma is added only when there is something
// to follow it, since a trailing comma would be invalid JSON.
std::string answer_with(std::string_view members) {
  std::string text = R"({"items":[)";
  text += kRow;
  text += "]";
  if (!members.empty()) {
    text += ",";
    text += members;
  }
  text += "}";
  return text;
}

// The error message of a read, from a parsed value and from text alike.
std::string error_of(const std::string& text) {
  // The text must be valid JSON, because the parsed value is dereferenced below. These tests are
  // about shape, not syntax.
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  auto from_value = read_list_response(*value);
  auto from_text = read_list_response_text(text);
  // An empty string stands for a successful read, so a case that is wrongly accepted fails against
  // its expected message.
  const std::string a = from_value ? "" : from_value.error().message;
  const std::string b = from_text ? "" : from_text.error().message;
  EXPECT_EQ(a, b) << text;
  return a;
}

TEST(ListResponse, ItemsAloneReadWithDefaults) {
  const auto r = read_list_response_text(R"({"items":[]})");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, ListResponse{});

  // In positional form the outer array is the answer and the inner one is `items`. A bare `[]` has
  // no items and is refused further down.
  const auto arr = read_list_response_text(R"([[]])");
  ASSERT_TRUE(arr) << arr.error().text();
  EXPECT_EQ(*arr, ListResponse{});
}

TEST(ListResponse, FullAnswer) {
  // The unknown member `extra` must be skipped, nested content included, and the line breaks
  // between members must not matter.
  const std::string text = answer_with(
      R"("total":120,"unread":3,"counts":{"inbox":5,"drafts":1,"spam":0},
         "labels":[{"id":"l1","name":"Work","color":"#f00"}],"page":{"cursor":"c2","hasMore":true},
         "attachmentLimits":{"maxBytes":7340032,"maxMessageBytes":7340032,"maxCount":20},"extra":{"x":[1]})");
  const auto r = read_list_response_text(text);
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->items.size(), 1u);
  EXPECT_EQ(r->items[0].id, "m1");
  EXPECT_EQ(r->total, 120u);
  EXPECT_EQ(r->unread, 3u);
  EXPECT_EQ(r->counts, (FolderCounts{5, 1, 0}));
  EXPECT_EQ(r->labels, (std::vector<LabelView>{{"l1", "Work", "#f00"}}));
  EXPECT_EQ(r->page, (PageInfo{"c2", true}));
  EXPECT_EQ(r->attachment_limits, (AttachmentLimits{7340032, 7340032, 20}));
  // Reading the parsed value must give an equal result as a whole, which also covers fields not
  // checked one by one above.
  EXPECT_EQ(read_list_response(*parse_json(text)), r);
}

TEST(ListResponse, NullsThatReadAsNone) {
  // Null means none for `counts`, `attachmentLimits` and the page cursor. This does not extend to
  // `total` or `labels`, where null is refused below.
  const auto r = read_list_response_text(
      answer_with(R"("counts":null,"page":{"cursor":null,"hasMore":false},"attachmentLimits":null)"));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_FALSE(r->counts);
  EXPECT_EQ(r->page, (PageInfo{{}, false}));
  EXPECT_FALSE(r->attachment_limits);

  // The positional page is the cursor followed by `hasMore`.
  const auto page_array = read_list_response_text(answer_with(R"("page":[null,true])"));
  ASSERT_TRUE(page_array) << page_array.error().text();
  EXPECT_EQ(page_array->page, (PageInfo{{}, true}));
}

TEST(ListResponse, RefusedAnswers) {
  // Groups of cases cover absent members, short arrays, wrong types and numbers out of range.
  // 4294967296 is one more than a u32 can hold, so `maxCount` is refused instead of wrapping to 0.
  // In the last case a good first row does not save the answer: one bad row refuses it all.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {R"({"total":1})", "missing field `items`"},
      {R"([])", "invalid length 0, expected struct ListResponse with 7 elements"},
      {R"({"items":null})", "invalid type: null, expected a sequence"},
      {answer_with(R"("page":{"cursor":"c"})"), "missing field `hasMore`"},
      {answer_with(R"("page":["c"])"), "invalid length 1, expected struct PageInfo with 2 elements"},
      {answer_with(R"("attachmentLimits":{"maxBytes":1,"maxMessageBytes":1,"maxCount":4294967296})"),
       "invalid value: integer `4294967296`, expected u32"},
      {answer_with(R"("attachmentLimits":{"maxBytes":7.5,"maxMessageBytes":1,"maxCount":1})"),
       "invalid type: floating point `7.5`, expected u64"},
      {answer_with(R"("attachmentLimits":[1,2])"),
       "invalid length 2, expected struct AttachmentLimits with 3 elements"},
      {answer_with(R"("total":-1)"), "invalid value: integer `-1`, expected u64"},
      {answer_with(R"("total":null)"), "invalid type: null, expected u64"},
      {answer_with(R"("unread":"3")"), R"(invalid type: string "3", expected u64)"},
      {answer_with(R"("labels":[{"id":"l1","name":"Work"}])"), "missing field `color`"},
      {answer_with(R"("labels":null)"), "invalid type: null, expected a sequence"},
      {answer_with(R"("counts":{"inbox":1,"drafts":2})"), "missing field `spam`"},
      {answer_with(R"("counts":[1,2])"), "invalid length 2, expected struct FolderCounts with 3 elements"},
      {R"({"items":[{"id":"m1","folder":"inbox","from":"a@x","unread":true,"starred":false}]})",
       "missing field `receivedAt`"},
      {R"({"items":[)" + std::string(kRow) + R"(,{"id":"m2"}]})", "missing field `folder`"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(ListResponse, AttachmentLimitsStoredForm) {
  const AttachmentLimits limits{7340032, 7340032, 20};
  const std::string text = write_attachment_limits_text(limits);
  // The stored text keeps `maxMessageBytes` ahead of `maxCount`; sorted keys would reverse those
  // two.
  EXPECT_EQ(text, R"({"maxBytes":7340032,"maxMessageBytes":7340032,"maxCount":20})");
  EXPECT_EQ(read_attachment_limits_text(text), limits);
  // The extremes must survive the round trip. The largest 64-bit value would lose digits if it
  // passed through a double, and it does not fit a signed 64-bit integer.
  const AttachmentLimits largest{UINT64_MAX, 0, UINT32_MAX};
  EXPECT_EQ(read_attachment_limits_text(write_attachment_limits_text(largest)), largest);
}

}  // namespace
}  // namespace mail_records
