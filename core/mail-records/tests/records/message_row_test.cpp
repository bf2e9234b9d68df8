/*
 * Checks the reading of a message row from a JSON object, from an array and from a list of members
 * set aside by another reader. Cases start from a minimal valid row and change one member, and
 * row_error turns the outcome into "ok" or the error text. The schedule error is also read by
 * itself, since it has its own object and array forms. A final test writes a row and reads it
 * back, expecting an equal record.
 */
#include "mail_records/records/message_row.hpp"

#include <gtest/gtest.h>

namespace mail_records {
namespace {

using nlohmann::json;

// The offset is chosen so that the conversion shows: 10:00 at +02:00 must come out as 08:00Z.
const char* kMinimal = R"({"id":"m1","folder":"inbox","from":"a@x","unread":true,"starred":false,
  "receivedAt":"2024-03-01T10:00:00+02:00"})";

json minimal() { return *parse_json(kMinimal); }

std::string row_error(const json& v) {
  auto r = read_message_row(v);
  return r ? "ok" : r.error().text();
}

TEST(MessageRow, MinimalObjectDefaultsTheRest) {
  auto r = read_message_row(minimal());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->id, "m1");
  EXPECT_TRUE(r->from_name.empty() && r->to.empty() && r->subject.empty() && r->snippet.empty());
  // Optional members stay empty when their key is missing, while the plain texts above become
  // empty strings.
  EXPECT_FALSE(r->cc || r->bcc || r->label || r->avatar_color || r->mailbox_id || r->thread_id || r->status);
  EXPECT_FALSE(r->scheduled_at || r->schedule_error || r->snoozed_until || r->resurfaced_at);
  EXPECT_FALSE(r->thread_count || r->thread_has_me);
  EXPECT_EQ(format_rfc3339(r->received_at), "2024-03-01T08:00:00Z");
}

TEST(MessageRow, MemberRules) {
  struct Case {
    const char* key;
    // A null value without erase is written into the row, which tests null itself and not absence.
    json value;  // null json with erase=true means: remove the key
    bool erase;
    std::string error;
  };
  // A member may be optional in two ways. fromName can be left out but not be null, while cc
  // accepts null. For threadCount the kind is checked before the range: 2.0 is refused as floating
  // point even though it is whole, and -1 as an integer with an invalid value.
  const std::vector<Case> cases = {
      {"fromName", nullptr, false, "invalid type: null, expected a string"},
      {"cc", nullptr, false, "ok"},
      {"to", nullptr, true, "ok"},
      {"id", nullptr, true, "missing field `id`"},
      {"receivedAt", nullptr, true, "missing field `receivedAt`"},
      {"receivedAt", 1709287200000, false,
       "invalid type: integer `1709287200000`, expected an RFC 3339 formatted date and time string"},
      {"receivedAt", "2024-03-01", false, "premature end of input"},
      {"receivedAt", "2024-03-01/10:00:00Z", false, "input contains invalid characters"},
      {"threadCount", 2.0, false, "invalid type: floating point `2.0`, expected u32"},
      {"threadCount", -1, false, "invalid value: integer `-1`, expected u32"},
      {"threadCount", nullptr, false, "ok"},
      {"scheduleError", json{{"code", "c"}}, false, "missing field `message`"},
      {"scheduleError", json::array({"c", "m"}), false, "ok"},
      {"scheduleError", nullptr, false, "ok"},
      {"scheduleError", "x", false, "invalid type: string \"x\", expected struct ScheduleError"},
      {"unread", "yes", false, "invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    json v = minimal();
    if (c.erase) {
      v.erase(c.key);
    } else {
      v[c.key] = c.value;
    }
    EXPECT_EQ(row_error(v), c.error);
  }
  // Keys are matched with their case, so "Id" is an unknown key and id counts as missing.
  json capital = minimal();
  capital.erase("id");
  capital["Id"] = "m1";
  EXPECT_EQ(row_error(capital), "missing field `id`");
}

TEST(MessageRow, ArrayForm) {
  // These are the first 14 of 23 positions and end with receivedAt, the last one that is required.
  // Unread is at index 11, after the members that have defaults.
  json first14 = json::array({"m1", "inbox", "a@x", "", "", nullptr, nullptr, "", "", nullptr, nullptr, true,
                              false, "2024-03-01T10:00:00Z"});
  auto r = read_message_row(first14);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(r->unread);
  EXPECT_FALSE(r->thread_count);

  // The number in the message is the index of the first required element that is missing, not
  // always the array's size. With 3 elements, indexes 3 to 10 fall back to defaults and the read
  // fails at 11, so the message says 11. With 2 elements the sender at index 2 is missing, so it
  // says 2.
  const std::pair<std::size_t, std::string> shorter[] = {
      {0, "invalid length 0, expected struct MessageRow with 23 elements"},
      {2, "invalid length 2, expected struct MessageRow with 23 elements"},
      {3, "invalid length 11, expected struct MessageRow with 23 elements"},
      {11, "invalid length 11, expected struct MessageRow with 23 elements"},
      {13, "invalid length 13, expected struct MessageRow with 23 elements"},
  };
  for (const auto& [size, error] : shorter) {
    json a = json::array();
    for (std::size_t i = 0; i < size; ++i) a.push_back(first14[i]);
    EXPECT_EQ(row_error(a), error) << size;
  }
  // Nulls fill the nine optional places up to 23; one more element is then too many, even though
  // it is null.
  json full = first14;
  while (full.size() < 23) full.push_back(nullptr);
  EXPECT_EQ(row_error(full), "ok");
  full.push_back(nullptr);
  EXPECT_EQ(row_error(full), "invalid length 24, expected fewer elements in array");
  EXPECT_EQ(row_error(json("row")), "invalid type: string \"row\", expected struct MessageRow");
}

TEST(MessageRow, ScheduleErrorForms) {
  // Null is a successful read with an empty result, not an error.
  EXPECT_EQ(read_schedule_error(json(nullptr)).value(), std::nullopt);
  EXPECT_EQ(read_schedule_error(json::array({"c", "m"})).value(), (ScheduleError{"c", "m"}));
  EXPECT_EQ(read_schedule_error(json::array({"c"})).error().text(),
            "invalid length 1, expected struct ScheduleError with 2 elements");
  EXPECT_EQ(read_schedule_error(json::array({"c", "m", "x"})).error().text(),
            "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(read_schedule_error(json{{"code", "c"}}).error().text(), "missing field `message`");
}

TEST(MessageRow, FlattenedReading) {
  SetAsideMembers members;
  // The object is kept in a named variable because items() only refers to it; called on a
  // temporary, it could outlive the object during the loop.
  const json row = minimal();
  for (const auto& [k, v] : row.items()) members.emplace_back(k, v);
  // A key that is not a row member must be passed over, since the list may hold more than the
  // row's own.
  members.emplace_back("bodyTextLater", json::object());
  auto r = read_flattened_message_row(members);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, *read_message_row(minimal()));
  // A list can hold the same key twice, so this reader has to refuse the repeat itself.
  members.emplace_back("id", json("again"));
  EXPECT_EQ(read_flattened_message_row(members).error().text(), "duplicate field `id`");
}

TEST(MessageRow, RoundTripThroughWriter) {
  json v = minimal();
  v["cc"] = "c@x";
  v["scheduleError"] = {{"code", "c"}, {"message", "m"}};
  // The fraction of a second has to survive writing and reading for the records to be equal.
  v["snoozedUntil"] = "2024-05-01T00:00:00.250Z";
  v["threadCount"] = 3;
  auto r = read_message_row(v);
  ASSERT_TRUE(r);
  auto again = read_message_row(write_record(*r));
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(*again, *r);
}

}  // namespace
}  // namespace mail_records
