/*
 * Tests how messages, whole threads, attachments and check results are read from JSON, down to the
 * exact error text. Many cases go through a helper that turns a read into one string, so success
 * and failure fit in the same table. Records can come as objects, where members are found by name,
 * or as arrays, where position decides. The last test turns to the local calendar day of a message
 * and sets the process time zone for it.
 */
#include "mail_records/records/thread.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace mail_records {
namespace {

using nlohmann::json;

json message() {
  return json{
      {"id", "t1"}, {"direction", "inbound"}, {"from", "a@x"}, {"occurredAt", "2024-03-01T10:00:00+02:00"}};
}

// A good read gives ok and a failed one its error text, so the record itself is lost; tests that
// look at fields call the reader directly.
template <typename T>
std::string error_of(const json& v) {
  auto r = read_record<T>(v);
  return r ? "ok" : r.error().text();
}

TEST(ThreadMessage, MinimalObjectDefaultsTheRest) {
  auto r = read_record<ThreadMessage>(message());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(r->from_name.empty() && r->to.empty() && r->subject.empty() && r->snippet.empty());
  EXPECT_FALSE(r->unread);
  EXPECT_FALSE(r->cc || r->body_text || r->body_html || r->folder || r->status || r->avatar_color ||
               r->safety);
  // The offset is folded into UTC: 10:00 at +02:00 comes back as 08:00Z.
  EXPECT_EQ(format_rfc3339(r->occurred_at), "2024-03-01T08:00:00Z");
}

TEST(ThreadMessage, MemberRules) {
  // Members differ in how strict they are. Null is fine for cc but not for fromName or unread, and
  // a safety of the wrong shape does not fail the message.
  const std::vector<std::tuple<std::string, json, std::string>> cases = {
      {"occurredAt", 1709280000000,
       "invalid type: integer `1709280000000`, expected an RFC 3339 formatted date and time string"},
      {"fromName", nullptr, "invalid type: null, expected a string"},
      {"cc", nullptr, "ok"},
      {"cc", "c@x", "invalid type: string \"c@x\", expected a sequence"},
      {"safety", "scanned", "ok"},
      {"safety", json{{"total", -1}}, "ok"},
      {"unread", nullptr, "invalid type: null, expected a boolean"},
  };
  for (const auto& [key, value, error] : cases) {
    SCOPED_TRACE(key);
    json v = message();
    v[key] = value;
    EXPECT_EQ(error_of<ThreadMessage>(v), error);
  }
  json with_safety = message();
  with_safety["safety"] = {{"level", "warn"}, {"total", 2}};
  EXPECT_EQ(read_record<ThreadMessage>(with_safety)->safety->level, "warn");
}

TEST(ThreadMessage, ArrayForm) {
  // The array form needs the first eleven positions. Ten values end just before occurredAt, and
  // the length in the error is the position where reading stopped; the five members after it may
  // be missing.
  json ten = json::array({"t1", "inbound", "a@x", "", "", nullptr, "", "", nullptr, nullptr});
  EXPECT_EQ(error_of<ThreadMessage>(ten),
            "invalid length 10, expected struct ThreadMessage with 16 elements");
  ten.push_back("2024-03-01T10:00:00Z");
  EXPECT_EQ(error_of<ThreadMessage>(ten), "ok");
  EXPECT_EQ(error_of<ThreadMessage>(json::array({"t1", "x"})),
            "invalid length 2, expected struct ThreadMessage with 16 elements");
}

TEST(ThreadView, Rules) {
  json view = {{"id", "th"}, {"subject", "s"}, {"messageCount", 2}, {"messages", json::array()}};
  EXPECT_EQ(error_of<ThreadView>(view), "ok");
  view["messageCount"] = -1;
  EXPECT_EQ(error_of<ThreadView>(view), "invalid value: integer `-1`, expected u32");
  view["messageCount"] = 1;
  view["messages"] = nullptr;
  EXPECT_EQ(error_of<ThreadView>(view), "invalid type: null, expected a sequence");
  // The second message lacks direction, from and occurredAt; the error names the first of them,
  // and the whole thread fails.
  view["messages"] = json::array({message(), json{{"id", "t2"}}});
  EXPECT_EQ(error_of<ThreadView>(view), "missing field `direction`");
  EXPECT_EQ(error_of<ThreadView>(json::array({"th", "s", 1})),
            "invalid length 3, expected struct ThreadView with 4 elements");
  EXPECT_EQ(read_thread_messages(json::array({message()}))->size(), 1u);
  EXPECT_EQ(read_thread_messages(json::object()).error().text(), "invalid type: map, expected a sequence");
}

TEST(AttachmentView, Rules) {
  json a = {{"id", "p1"}, {"filename", "f.pdf"}, {"contentType", "application/pdf"}, {"sizeBytes", 10}};
  EXPECT_EQ(error_of<AttachmentView>(a), "ok");
  const std::vector<std::tuple<std::string, json, std::string>> cases = {
      {"sizeBytes", 12.0, "invalid type: floating point `12.0`, expected u64"},
      {"sizeBytes", -1, "invalid value: integer `-1`, expected u64"},
      {"fileSafety", json{{"examined", "yes"}}, "ok"},
      {"safety", json{{"pages", -1}}, "ok"},
  };
  for (const auto& [key, value, error] : cases) {
    json v = a;
    v[key] = value;
    EXPECT_EQ(error_of<AttachmentView>(v), error) << key;
  }
  // A text where examined needs a boolean drops fileSafety alone, while the well-formed safety
  // next to it is kept.
  json both = a;
  both["fileSafety"] = {{"examined", "yes"}};
  both["safety"] = {{"kind", "pdf"}, {"examined", true}, {"linkCount", 2}};
  auto r = read_attachment_view(both);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->file_safety);
  ASSERT_TRUE(r->safety);
  EXPECT_EQ(r->safety->link_count, 2u);

  auto four = read_attachment_view(json::array({"p1", "f", "t", 1}));
  ASSERT_TRUE(four);
  EXPECT_FALSE(four->safety || four->file_safety);
  EXPECT_EQ(error_of<AttachmentView>(json::array({"p1", "f", "t"})),
            "invalid length 3, expected struct AttachmentView with 6 elements");
}

TEST(Authentication, Rules) {
  auto only_summary = read_record<Authentication>(json{{"summary", "passed"}});
  ASSERT_TRUE(only_summary);
  EXPECT_FALSE(only_summary->spf || only_summary->dkim || only_summary->dmarc || only_summary->spam ||
               only_summary->dmarc_policy || only_summary->routing_reason);
  EXPECT_EQ(error_of<Authentication>(json{{"spf", "pass"}}), "missing field `summary`");
  EXPECT_EQ(error_of<Authentication>(json::array({nullptr, nullptr, nullptr, nullptr, nullptr, "passed"})),
            "ok");
  // By position the fourth member must be there, even if null, although the object form may leave
  // it out.
  EXPECT_EQ(error_of<Authentication>(json::array({nullptr, nullptr, nullptr})),
            "invalid length 3, expected struct Authentication with 7 elements");
  // Four values get past the missing fifth member, which may be absent, and stop at the sixth, the
  // required summary, so the length reported is 5 and not 4.
  EXPECT_EQ(error_of<Authentication>(json::array({nullptr, nullptr, nullptr, nullptr})),
            "invalid length 5, expected struct Authentication with 7 elements");
}

TEST(SameLocalDay, DayAndFolder) {
  // The sign in a POSIX TZ value is reversed, so TEST-1 lies one hour ahead of UTC. The tzset call
  // after it makes the C library take up the new value.
  setenv("TZ", "TEST-1", 1);  // UTC+1 without a time-zone database
  tzset();
  auto m = *read_record<ThreadMessage>(message());  // 08:00 UTC on 1 March
  m.folder = "inbox";
  using namespace std::chrono;
  const year_month_day march1{year(2024), month(3), day(1)};
  // Without a folder argument the folder is not compared; 08:00 UTC is 09:00 local, still 1 March.
  EXPECT_TRUE(same_local_day(march1, std::nullopt, m));
  EXPECT_TRUE(same_local_day(march1, std::string("inbox"), m));
  EXPECT_FALSE(same_local_day(march1, std::string("archive"), m));
  EXPECT_FALSE(same_local_day(year_month_day{year(2024), month(3), day(2)}, std::nullopt, m));
  // 23:30 UTC on 1 March is 2 March at UTC+1.
  m.occurred_at = *parse_rfc3339("2024-03-01T23:30:00Z");
  EXPECT_TRUE(same_local_day(year_month_day{year(2024), month(3), day(2)}, std::nullopt, m));
  // The day still matches here, so the refusal comes from the missing folder alone.
  m.folder.reset();
  EXPECT_FALSE(same_local_day(year_month_day{year(2024), month(3), day(2)}, std::string("inbox"), m));
}

}  // namespace
}  // namespace mail_records
