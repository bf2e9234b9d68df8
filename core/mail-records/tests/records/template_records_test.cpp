/*
 * Pins down how JSON answers about recurring sends and templates are read into records and written
 * back. The recurring send tests start from one minimal valid object, change a copy and pass it to
 * a reader, whose result holds either the record or an error. Records that read well mostly go
 * through the matching writer, so both directions are covered at once. Missing, null and wrongly
 * typed members are tested apart, since they do not lead to the same outcome.
 */
#include "mail_records/records/template_records.hpp"

#include <gtest/gtest.h>

namespace mail_records {
namespace {

using nlohmann::json;

// Seven members are enough for a valid send. The tests rely on the others being absent here, so
// adding an optional member would stop its default from being tested.
json send_json() {
  return {
      {"id", "0f3a-bc"},
      {"name", "Weekly"},
      {"status", "active"},
      {"sender", {{"mailboxId", "mb"}, {"address", "a@x.test"}}},
      {"template", {{"id", "t1"}, {"name", "T"}, {"available", true}}},
      {"rule", {{"frequency", "weekly"}, {"time", "09:00"}, {"timezone", "UTC"}, {"startsOn", "2024-01-01"}}},
      {"end", {{"kind", "never"}}}};
}

TEST(RecurringRecords, MissingMembersTakeTheirDefaultsAndExtraOnesAreDropped) {
  json in = send_json();
  in["__replayed"] = true;
  in["extra"] = {{"a", 1}};
  in["pausedReason"] = nullptr;
  auto read = read_recurring_send(in);
  ASSERT_TRUE(read) << read.error().text();
  const json out = write_recurring_send_json(*read);
  // The seven given members grow to twenty, because the writer puts out defaults and nulls for the
  // missing ones, while both unknown members are gone.
  EXPECT_EQ(out.size(), 20u);
  EXPECT_FALSE(out.contains("__replayed"));
  EXPECT_EQ(out["variables"], json::object());
  EXPECT_EQ(out["recipients"], json::array());
  EXPECT_EQ(out["upcoming"], json::array());
  EXPECT_EQ(out["runCount"], 0);
  EXPECT_EQ(out["createdVia"], "");
  EXPECT_TRUE(out["pausedReason"].is_null());
  EXPECT_TRUE(out["rule"]["weekday"].is_null());
  EXPECT_EQ(out["rule"]["businessDaysOnly"], false);
  EXPECT_EQ(out["sender"]["displayName"], "");

  json odd = send_json();
  odd["variables"] = {{"n", 3}, {"b", true}, {"o", {{"x", 1}}}};
  // 4294967295 is the largest value of 32 unsigned bits, and the weekday of 255 the largest of
  // eight; the next test shows that one more of either is refused.
  odd["runCount"] = 4294967295u;
  odd["rule"]["weekday"] = 255;
  auto kept = read_recurring_send(odd);
  ASSERT_TRUE(kept) << kept.error().text();
  EXPECT_EQ(write_recurring_send_json(*kept)["variables"], odd["variables"]);
  EXPECT_EQ(kept->run_count, 4294967295u);
}

TEST(RecurringRecords, AnyMemberOfTheWrongShapeFailsTheWholeAnswer) {
  // Null is not the same as missing: a missing list or count takes its default, but an explicit
  // null in these members fails the read.
  std::vector<std::pair<std::string, json>> breaks = {
      {"/variables", nullptr}, {"/recipients", nullptr},   {"/upcoming", nullptr},
      {"/runCount", nullptr},  {"/runCount", 4294967296u}, {"/runCount", -1},
      {"/runCount", 2.5},      {"/rule/weekday", 256},     {"/recipients", json::array({json::object()})},
  };
  for (const auto& [pointer, value] : breaks) {
    json in = send_json();
    // Indexing by pointer adds the member when the base object lacks it, as with runCount, and
    // replaces it otherwise.
    in[json::json_pointer(pointer)] = value;
    EXPECT_FALSE(read_recurring_send(in)) << pointer << " = " << value.dump();
  }
  for (const char* pointer : {"/template/available", "/sender/address", "/rule/time", "/end/kind", "/id"}) {
    json in = send_json();
    json::json_pointer p(pointer);
    // Erasing needs the container that holds the member, hence the parent pointer; for /id that is
    // the root object.
    in[p.parent_pointer()].erase(p.back());
    EXPECT_FALSE(read_recurring_send(in)) << pointer;
  }
  EXPECT_TRUE(read_recurring_sends(json::array()).value().empty());
  EXPECT_FALSE(read_recurring_sends(json::object()));
  EXPECT_FALSE(read_recurring_sends(nullptr));
  // One bad element fails the whole list, so the good send before it is not returned either.
  EXPECT_FALSE(read_recurring_sends(json::array({send_json(), json::object()})));
}

TEST(RecurringRecords, RunsPreviewsAndSmallAnswers) {
  json detail = send_json();
  EXPECT_EQ(write_recurring_send_detail_json(read_recurring_send_detail(detail).value())["runs"],
            json::array());

  json run = {{"id", "run-1"},    {"trigger", "manual"}, {"occurrenceAt", "t"},
              {"status", "sent"}, {"error", nullptr},    {"extra", 1}};
  detail["runs"] = json::array({run});
  auto read = read_recurring_send_detail(detail);
  ASSERT_TRUE(read) << read.error().text();
  const json out = write_recurring_send_detail_json(*read)["runs"][0];
  EXPECT_EQ(out["results"], json::array());
  EXPECT_EQ(out["recipientCount"], 0);
  EXPECT_EQ(out["sentCount"], 0);
  EXPECT_EQ(out["failedCount"], 0);
  EXPECT_TRUE(out["error"].is_null());
  EXPECT_FALSE(out.contains("extra"));

  for (auto [key, value] : std::vector<std::pair<std::string, json>>{
           {"results", nullptr}, {"recipientCount", -1}, {"sentCount", 2.5}}) {
    json bad = detail;
    bad["runs"][0][key] = value;
    EXPECT_FALSE(read_recurring_send_detail(bad)) << key;
  }
  EXPECT_FALSE(read_recurring_send_detail(json::array())) << "the detail is an object only";
  json null_runs = send_json();
  null_runs["runs"] = nullptr;
  EXPECT_FALSE(read_recurring_send_detail(null_runs));

  auto preview = read_recurrence_preview(json::object());
  ASSERT_TRUE(preview);
  // Comparing the dumped text also fixes the set of members; the library sorts object keys, so the
  // order of writing plays no part.
  EXPECT_EQ(write_recurrence_preview_json(*preview).dump(),
            R"({"problem":null,"summary":null,"upcoming":[]})");
  EXPECT_EQ(read_recurring_deleted(json{{"deleted", true}}).value(), true);
  EXPECT_FALSE(read_recurring_deleted(json::object()));
  EXPECT_EQ(read_recurring_run_started(json{{"runId", "r9"}}).value(), "r9");
  EXPECT_FALSE(read_recurring_run_started(json{{"runId", 9}}));
}

TEST(TemplateRecords, DetailDefaultsAndTheArrayFormOfSummaries) {
  auto detail =
      read_template_detail(json{{"id", "t"}, {"publicId", "p"}, {"name", "N"}, {"status", "draft"}});
  ASSERT_TRUE(detail) << detail.error().text();
  EXPECT_EQ(detail->subject, "");
  EXPECT_TRUE(detail->variables.required.empty());
  EXPECT_FALSE(read_template_detail(json::array({"t", "p", "N", "draft"})));
  // A summary may also come as an array read by position, here with the status fourth, whereas the
  // detail reader above refuses that form.
  auto summaries = read_template_summaries(json::array({json::array({"t", "p", "N", "published"})}));
  ASSERT_TRUE(summaries) << summaries.error().text();
  EXPECT_EQ((*summaries)[0].status, "published");
  EXPECT_FALSE(read_template_summaries(json::array({{{"id", "t"}}})));
  EXPECT_FALSE(read_signature_rows(json::array({{{"address", "a"}, {"name", "n"}}})));
}

}  // namespace
}  // namespace mail_records
