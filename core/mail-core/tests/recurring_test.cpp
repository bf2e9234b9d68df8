// Recurring sends: the argument rules, the missing-variables fields, and the
// eight calls over real HTTP to the stand-in world, which keeps and runs them.
#include "mail_core/recurring.hpp"

#include "mail_core/rpc.hpp"
#include "sync_fixture.hpp"

using mail_records::core_error;
using mail_records::CoreError;
using mail_records::ErrorKind;

namespace mail_core::testing {
namespace {

TEST(RecurringArguments, TheIdRuleTrimsAndAllowsOnlyHexDigitsAndHyphens) {
  EXPECT_EQ(recurring_id_argument("  0f3a-BC \xE3\x80\x80").value(), "0f3a-BC");
  EXPECT_TRUE(recurring_id_argument(std::string(64, 'a')));
  for (std::string bad : {std::string(65, 'a'), std::string(), std::string("   "), std::string("0f3a_bc"),
                          std::string("g1"), std::string("abc/def"), std::string("ab\xC3\xA9")}) {
    auto refused = recurring_id_argument(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().code, "bad_argument");
    EXPECT_EQ(refused.error().message, "id: not a recurring send id");
    EXPECT_EQ(refused.error().kind, ErrorKind::Refused);
  }
}

TEST(RecurringArguments, OnlyObjectsPassAndLoseTheirTopLevelMailboxId) {
  EXPECT_EQ(take_mailbox_id(json{{"mailboxId", 5}, {"name", "W"}}, "input").value(), (json{{"name", "W"}}));
  const json nested = {{"sender", {{"mailboxId", "x"}}}};
  EXPECT_EQ(take_mailbox_id(nested, "input").value(), nested);
  for (const json& bad : {json(nullptr), json::array(), json("x"), json(1), json(true)}) {
    auto refused = take_mailbox_id(bad, "rule");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "rule: expected an object");
  }
}

TEST(RecurringArguments, MissingTemplateVariablesBecomeTheErrorsFields) {
  auto with = [](json detail, std::vector<std::string> fields = {}) {
    CoreError e = core_error("template_variables_missing", "Fill in every variable.");
    e.detail = std::move(detail);
    e.fields = std::move(fields);
    return template_missing_fields(e).fields;
  };
  EXPECT_EQ(with(json{{"missing", {"a", 3, "b"}}}), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(with(json{{"missing", "a"}}).empty());
  EXPECT_TRUE(with(json{{"missing", json::array()}}).empty());
  EXPECT_EQ(with(json{{"missing", {"a"}}}, {"kept"}), std::vector<std::string>{"kept"});
  CoreError other = core_error("other", "x");
  other.detail = json{{"missing", {"a"}}};
  EXPECT_TRUE(template_missing_fields(other).fields.empty());
}

json recurring_seed() {
  return {{"templates", json::array({{{"id", "tpl-weekly"},
                                      {"name", "Weekly"},
                                      {"subject", "Weekly for {{company}}"},
                                      {"html", "<p>Hi {{first_name}}</p>"},
                                      {"required", json::array({"first_name", "company"})}}})}};
}

json weekly_input() {
  return {{"name", "Monday note"},
          {"templateId", "tpl-weekly"},
          {"variables", {{"first_name", "Bob"}, {"company", "Acme"}}},
          {"recipients", json::array({{{"email", "bob@example.net"}, {"name", "Bob"}}})},
          {"frequency", "weekly"},
          {"weekday", 1},
          {"time", "09:00"},
          {"timezone", "Europe/Oslo"},
          {"startsOn", "2024-01-01"},
          {"endKind", "never"},
          {"mailboxId", "someone-else"}};
}

class Recurring : public SyncFixture {
 protected:
  void SetUp() override { start(json::array(), recurring_seed()); }
  json call(const std::string& method, json args) {
    args["accountId"] = "a1";
    auto r = rpc_call(*engine, method, args);
    EXPECT_TRUE(r) << method << ": " << (r ? "" : r.error().code + " " + r.error().message);
    return r ? *r : json();
  }
  CoreError refusal(const std::string& method, json args) {
    args["accountId"] = "a1";
    auto r = rpc_call(*engine, method, args);
    EXPECT_FALSE(r) << method;
    return r ? CoreError{} : r.error();
  }
};

TEST_F(Recurring, CreateUpdateSkipRunAndDeleteAgainstTheService) {
  const json created = call("recurringCreate", {{"input", weekly_input()}});
  const std::string id = created["id"];
  auto posted = requests_to("/mailbox/recurring-sends");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_FALSE(json::parse(posted[0].body).contains("mailboxId")) << "the token's mailbox acts";
  EXPECT_EQ(created["status"], "active");
  EXPECT_EQ(created["sender"]["address"], kAnn);
  EXPECT_EQ(created["upcoming"].size(), 5u);
  EXPECT_EQ(created["nextRunAt"], created["upcoming"][0]);

  const json paused = call("recurringUpdate", {{"id", "  " + id + " "}, {"patch", {{"status", "paused"}}}});
  EXPECT_EQ(paused["status"], "paused");
  EXPECT_EQ(requests_to("/mailbox/recurring-sends/" + id).back().body, R"({"status":"paused"})");
  EXPECT_EQ(call("recurringUpdate", {{"id", id}, {"patch", {{"status", "active"}}}})["status"], "active");

  const json skipped = call("recurringSkip", {{"id", id}});
  EXPECT_EQ(skipped["nextRunAt"], created["upcoming"][1]);
  EXPECT_TRUE(requests_to("/mailbox/recurring-sends/" + id + "/skip").back().body.empty());

  const json started = call("recurringRun", {{"id", id}});
  const json detail = call("recurringGet", {{"id", id}});
  ASSERT_EQ(detail["runs"].size(), 1u);
  EXPECT_EQ(detail["runs"][0]["id"], started["runId"]);
  EXPECT_EQ(detail["runs"][0]["trigger"], "manual");
  EXPECT_EQ(detail["runs"][0]["results"][0]["email"], "bob@example.net");
  EXPECT_EQ(detail["runCount"], 1);
  EXPECT_EQ(call("recurringList", json::object()).size(), 1u);

  const json preview =
      call("recurringPreview",
           {{"rule",
             {{"frequency", "daily"}, {"time", "07:30"}, {"timezone", "UTC"}, {"startsOn", "2024-01-01"}}}});
  EXPECT_TRUE(preview["problem"].is_null());
  EXPECT_EQ(preview["upcoming"].size(), 5u);
  EXPECT_FALSE(call("recurringPreview", {{"rule", {{"frequency", "hourly"}}}})["problem"].is_null());

  EXPECT_EQ(call("recurringDelete", {{"id", id}}), (json{{"deleted", true}}));
  EXPECT_TRUE(call("recurringList", json::object()).empty());
  EXPECT_EQ(refusal("recurringGet", {{"id", id}}).code, "recurring_send_not_found");
}

TEST_F(Recurring, ArgumentRefusalsComeBeforeAnyWaitOrRequest) {
  server.clear_requests();
  engine->backoff.lock()->until = engine->clock.wall_ms() + 60'000;  // a wait would stall the test
  EXPECT_EQ(refusal("recurringUpdate", {{"id", "g1"}, {"patch", 5}}).message, "id: not a recurring send id");
  EXPECT_EQ(refusal("recurringCreate", json::object()).message, "input: expected an object");
  EXPECT_EQ(refusal("recurringCreate", {{"input", json::array()}}).message, "input: expected an object");
  EXPECT_EQ(refusal("recurringPreview", {{"rule", "daily"}}).message, "rule: expected an object");
  EXPECT_EQ(refusal("recurringUpdate", {{"id", "ab"}}).message, "patch: expected an object");
  for (const char* method : {"recurringGet", "recurringDelete", "recurringSkip", "recurringRun"})
    EXPECT_EQ(refusal(method, {{"id", "abc/def"}}).message, "id: not a recurring send id") << method;
  EXPECT_EQ(refusal("recurringGet", json::object()).code, "bad_argument");
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Recurring, MissingVariablesOfACreateReachTheCallerAsFields) {
  json input = weekly_input();
  input["variables"] = {{"first_name", " "}};
  const CoreError refused = refusal("recurringCreate", {{"input", input}});
  EXPECT_EQ(refused.code, "template_variables_missing");
  // first_name is one the service fills for each recipient, so only company is missing.
  EXPECT_EQ(refused.fields, (std::vector<std::string>{"company"}));

  // The same code on a skip keeps its empty field list.
  server.once(
      "POST", "/v1/mailbox/recurring-sends/ab/skip",
      Reply::json(
          422,
          {{"error",
            {{"code", "template_variables_missing"}, {"message", "m"}, {"detail", {{"missing", {"x"}}}}}}}));
  EXPECT_TRUE(refusal("recurringSkip", {{"id", "ab"}}).fields.empty());
}

TEST_F(Recurring, AnAnswerThatDoesNotReadIsUnexpected) {
  server.once("GET", "/v1/mailbox/recurring-sends", Reply::json(200, json::object()));
  const CoreError e = refusal("recurringList", json::object());
  EXPECT_EQ(e.code, "unexpected_response");
  EXPECT_EQ(e.kind, ErrorKind::Server);
}

}  // namespace
}  // namespace mail_core::testing
