/*
 * Checks the JSON answers for recurring sends, their runs, templates, signatures and recurrence
 * previews. sample_send supplies a send with several optional members left empty, which tests use
 * as it is or adjust. Absent members are mostly written as null, but the results of a run leave
 * them out. The comparisons use whole dumps, so key order and missing keys are checked along with
 * the values.
 */
#include "mail_records/records/template_answers.hpp"

#include <gtest/gtest.h>

namespace mail_records {
namespace {

using nlohmann::json;

RecurringSend sample_send() {
  RecurringSend s;
  s.id = "r1";
  s.name = "Weekly report";
  s.status = "active";
  // The order is mailbox id, address, display name.
  s.sender = {"mb1", "me@example.com", "Me"};
  s.template_ref = {"t1", "Report", "Status {week}", true};
  s.recipients = {{"ann@example.com", "Ann", "c1"}, {"bob@example.com", {}, {}}};
  // The empty second member is the weekday, which has to appear as null even though the frequency
  // is weekly.
  s.rule = {"weekly", {}, "09:00", "Europe/Berlin", "2024-01-01", true};
  s.end = {"never", {}, {}};
  s.created_via = "app";
  s.created_at = "2024-01-01T00:00:00Z";
  s.updated_at = "2024-01-02T00:00:00Z";
  return s;
}

TEST(TemplateAnswers, RecurringSendWritesEveryMemberWithNullsAndEmptyVariables) {
  const json out = write_recurring_send_json(sample_send());
  // The total guards against a member being dropped or added unnoticed; the detail answer below
  // builds on the same 20.
  EXPECT_EQ(out.size(), 20u);
  // Variables that were not set give an empty object, not null.
  EXPECT_EQ(out.at("variables"), json::object());
  for (const char* key : {"pausedReason", "subject", "summary", "nextRunAt", "lastRunAt", "lastRunStatus"}) {
    EXPECT_TRUE(out.at(key).is_null()) << key;
  }
  EXPECT_EQ(out.at("sender").dump(), R"({"address":"me@example.com","displayName":"Me","mailboxId":"mb1"})");
  EXPECT_EQ(out.at("template").dump(),
            R"({"available":true,"id":"t1","name":"Report","subject":"Status {week}"})");
  EXPECT_EQ(out.at("recipients").dump(), R"([{"contactId":"c1","email":"ann@example.com","name":"Ann"},)"
                                         R"({"contactId":null,"email":"bob@example.com","name":null}])");
  EXPECT_EQ(out.at("rule").dump(),
            R"({"businessDaysOnly":true,"frequency":"weekly","startsOn":"2024-01-01","time":"09:00",)"
            R"("timezone":"Europe/Berlin","weekday":null})");
  EXPECT_EQ(out.at("end").dump(), R"({"afterCount":null,"kind":"never","onDate":null})");
  EXPECT_EQ(out.at("upcoming"), json::array());
  EXPECT_EQ(out.at("runCount"), 0);
}

TEST(TemplateAnswers, VariablesAreCopiedAsReceived) {
  RecurringSend s = sample_send();
  // A number, a text and a nested object are mixed to show that values keep their JSON kind: 12 is
  // not turned into "12", and the inner array stays intact.
  s.variables = {{"week", 12}, {"team", "core"}, {"extra", json{{"nested", json::array({1, 2})}}}};
  s.rule.weekday = 3;
  // With the kind "after", the second member is the count and the date stays empty.
  s.end = {"after", 5, {}};
  const json out = write_recurring_send_json(s);
  EXPECT_EQ(out.at("variables").dump(), R"({"extra":{"nested":[1,2]},"team":"core","week":12})");
  EXPECT_EQ(out.at("rule").at("weekday"), 3);
  EXPECT_TRUE(out.at("rule").at("weekday").is_number_unsigned());
  EXPECT_EQ(out.at("end").at("afterCount"), 5);
}

TEST(TemplateAnswers, DetailIsFlatAndRunResultsLeaveOutAbsentMembers) {
  RecurringSendDetail never_ran{sample_send(), {}};
  const json empty = write_recurring_send_detail_json(never_ran);
  // The 20 members of the send plus runs make 21, so the send's members lie beside runs and are
  // not nested under a key of their own.
  EXPECT_EQ(empty.size(), 21u);
  EXPECT_EQ(empty.at("runs"), json::array());
  EXPECT_EQ(empty.at("id"), "r1");

  RecurringRun run;
  run.id = "run1";
  run.trigger = "schedule";
  run.occurrence_at = "2024-01-08T09:00:00+01:00";
  run.status = "done";
  run.recipient_count = 2;
  run.sent_count = 1;
  run.failed_count = 1;
  // The second result has no message id, and neither has a value in the fourth place. Those keys
  // must be missing from the result objects, whereas error and startedAt on the run itself are
  // written as null.
  run.results = {{"ann@example.com", "sent", "m1", {}}, {"bob@example.com", "failed", {}, {}}};
  RecurringSendDetail detail{sample_send(), {run}};
  const json out = write_recurring_send_detail_json(detail).at("runs").at(0);
  EXPECT_TRUE(out.at("error").is_null());
  EXPECT_TRUE(out.at("startedAt").is_null());
  EXPECT_EQ(out.at("results").dump(), R"([{"email":"ann@example.com","messageId":"m1","status":"sent"},)"
                                      R"({"email":"bob@example.com","status":"failed"}])");
}

TEST(TemplateAnswers, TemplatesSignaturePreviewAndSmallAnswers) {
  // The two empty members at the end are updatedAt and madeBy, both written as null.
  EXPECT_EQ(write_template_summaries_json({{"t1", "p1", "Hello", {}, {}}}).dump(),
            R"([{"id":"t1","madeBy":null,"name":"Hello","publicId":"p1","updatedAt":null}])");
  // The filled list is the required names and the empty one the optional names, which still
  // appears as [].
  EXPECT_EQ(write_template_detail_json({"t1", "p1", "Hello", "Hi {name}", "<p>x</p>", {"name"}, {}}).dump(),
            R"({"id":"t1","name":"Hello","optional":[],"publicId":"p1","required":["name"],)"
            R"("sourceHtml":"<p>x</p>","subject":"Hi {name}"})");
  EXPECT_EQ(write_template_render_json({"<p>Hi</p>", "Hi", {"name"}}).dump(),
            R"({"html":"<p>Hi</p>","missing":["name"],"subject":"Hi"})");
  // With no signature the whole answer is null, not an object with null members.
  EXPECT_TRUE(write_signature_json(std::nullopt).is_null());
  EXPECT_EQ(write_signature_json(SignatureView{"Work", "<b>Me</b>"}).dump(),
            R"({"html":"<b>Me</b>","name":"Work"})");
  // The empty first member is the problem; here the rule was readable, so the summary and dates
  // are filled instead.
  EXPECT_EQ(write_recurrence_preview_json({{}, "Every Monday", {"2024-01-08"}}).dump(),
            R"({"problem":null,"summary":"Every Monday","upcoming":["2024-01-08"]})");
  EXPECT_EQ(write_recurring_deleted_json(true).dump(), R"({"deleted":true})");
  EXPECT_EQ(write_recurring_run_started_json("run9").dump(), R"({"runId":"run9"})");
  EXPECT_EQ(write_recurring_sends_json({}).dump(), "[]");
}

}  // namespace
}  // namespace mail_records
