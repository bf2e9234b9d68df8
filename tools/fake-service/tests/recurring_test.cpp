// Recurring sends of the stand-in over loopback HTTP: dates worked out in the
// rule's time zone (clock changes included), automatic variables never asked
// for, and a run that lands in its recipients' inboxes like any send.
#include <gtest/gtest.h>
#include <httplib.h>

#include "fake_service/world.hpp"

namespace fake_service {
namespace {

using nlohmann::json;

// Ann has one template and Bob none, so a send can go from one mailbox to the other within this
// world. The addresses and passwords must match those given to `sign_in`. In the template, the
// text after a pipe is the fallback for a variable without a value.
const json seed = R"({
  "mailboxes": [
    {"id": "mb-a", "address": "ann@corp.example", "password": "pw-ann", "displayName": "Ann",
     "templates": [
       {"id": "tpl-bill", "name": "Bill", "subject": "Bill for {{first_name|you}}",
        "html": "<p>Hi {{first_name|there}}, you owe {{amount}} &amp; {{ note | nothing more }}.</p>",
        "required": ["first_name", "amount", "unsubscribe_url"], "optional": ["note"]}
     ]},
    {"id": "mb-b", "address": "bob@corp.example", "password": "pw-bob"}
  ]
})"_json;

class RecurringTest : public ::testing::Test {
 protected:
  // The order matters: the world is loaded before it is attached to the server, and `sign_in`
  // needs both, as it logs in over HTTP. A failed load ends the set-up, and gtest then skips the
  // test body.
  void SetUp() override {
    ASSERT_TRUE(world.load(seed));
    world.attach(server);
    token = sign_in("ann@corp.example", "pw-ann");
  }
  void TearDown() override { server.stop(); }

  // A null `body`, the default, sends no body and no content type, while an empty object is still
  // sent as `{}`. An empty `as` means Ann's token. The result is empty when the transport fails,
  // so callers check it before they dereference it.
  httplib::Result call(const std::string& method, const std::string& path, const json& body = nullptr,
                       const std::string& as = "") {
    httplib::Client cli("127.0.0.1", server.port());
    cli.set_read_timeout(5, 0);
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.headers.emplace("Authorization", "Bearer " + (as.empty() ? token : as));
    if (!body.is_null()) {
      req.body = body.dump();
      req.headers.emplace("Content-Type", "application/json");
    }
    return cli.send(req);
  }
  // This does not go through `call`, which would add a bearer token that does not exist yet. The
  // checks are `EXPECT_` because gtest's fatal `ASSERT_` forms need a function returning void;
  // without an answer the token comes back empty.
  std::string sign_in(const std::string& address, const std::string& password) {
    httplib::Client cli("127.0.0.1", server.port());
    json body = {
        {"address", address}, {"password", password}, {"device", {{"name", "t"}, {"platform", "linux"}}}};
    auto res = cli.Post("/v1/mailbox-auth/login", body.dump(), "application/json");
    EXPECT_TRUE(res && res->status == 200);
    return res ? json::parse(res->body).value("token", std::string()) : std::string();
  }
  // A rule that cannot be scheduled is answered with 200 too and carries a `problem`, so callers
  // look into the JSON rather than at the status.
  json preview(const json& rule) {
    auto res = call("POST", "/v1/mailbox/recurring-sends/preview", rule);
    EXPECT_TRUE(res && res->status == 200);
    return res ? json::parse(res->body) : json();
  }

  FakeServer server;
  World world;
  std::string token;
};

TEST_F(RecurringTest, DatesFollowTheRulesTimeZone) {
  struct Case {
    const char* name;
    json rule;
    std::vector<const char*> first;  // the first send instants, in UTC
  };
  auto daily = [](const char* zone, const char* time, const char* start) {
    return json{{"frequency", "daily"}, {"time", time}, {"timezone", zone}, {"startsOn", start}};
  };
  // In 2027 the 31st of January and the 28th of February are both Sundays, so the expected dates
  // below are the 29th and the 26th. March, April and May end on working days and stay put.
  json month_end = {{"frequency", "month_end"},
                    {"time", "09:00"},
                    {"timezone", "Europe/Berlin"},
                    {"startsOn", "2027-01-01"},
                    {"businessDaysOnly", true}};
  // New York is five hours behind UTC in winter, so 02:30 on 13 March is 07:30Z; from the 14th it
  // is four behind, giving 06:30Z on the 15th. Kiritimati is 14 hours ahead, so 00:30 on the 10th
  // falls on the 9th in UTC.
  const std::vector<Case> cases = {
      // 02:30 does not exist on the day the clocks go forward: New York's lands
      // at 01:30 local, Berlin's at 03:30, as the builder's preview shows.
      {"gap New York",
       daily("America/New_York", "02:30", "2027-03-13"),
       {"2027-03-13T07:30:00.000Z", "2027-03-14T06:30:00.000Z", "2027-03-15T06:30:00.000Z"}},
      {"gap Berlin",
       daily("Europe/Berlin", "02:30", "2027-03-27"),
       {"2027-03-27T01:30:00.000Z", "2027-03-28T01:30:00.000Z", "2027-03-29T00:30:00.000Z"}},
      // An hour that repeats: New York takes the first, Berlin the second.
      {"overlap New York",
       daily("America/New_York", "01:30", "2027-11-06"),
       {"2027-11-06T05:30:00.000Z", "2027-11-07T05:30:00.000Z", "2027-11-08T06:30:00.000Z"}},
      {"overlap Berlin",
       daily("Europe/Berlin", "02:30", "2027-10-30"),
       {"2027-10-30T00:30:00.000Z", "2027-10-31T01:30:00.000Z", "2027-11-01T01:30:00.000Z"}},
      {"far east", daily("Pacific/Kiritimati", "00:30", "2027-01-10"), {"2027-01-09T10:30:00.000Z"}},
      {"UTC", daily("UTC", "09:00", "2027-01-10"), {"2027-01-10T09:00:00.000Z"}},
      // Weekend month ends move back to the Friday; summer time moves the hour.
      {"month end, business days",
       month_end,
       {"2027-01-29T08:00:00.000Z", "2027-02-26T08:00:00.000Z", "2027-03-31T07:00:00.000Z",
        "2027-04-30T07:00:00.000Z", "2027-05-31T07:00:00.000Z"}},
  };
  for (const auto& c : cases) {
    const json p = preview(c.rule);
    ASSERT_TRUE(p.contains("upcoming")) << c.name << ": " << p.dump();
    // The preview may list more dates than a case names; only the leading ones are compared. The
    // size is asserted first so that the indexing below stays within the array.
    ASSERT_GE(p["upcoming"].size(), c.first.size()) << c.name;
    for (std::size_t i = 0; i < c.first.size(); ++i)
      EXPECT_EQ(p["upcoming"][i], c.first[i]) << c.name << " #" << i;
  }
  json unknown = daily("Mars/Olympus", "09:00", "2027-01-10");
  EXPECT_EQ(preview(unknown)["problem"], "That time zone is not known.");
}

TEST_F(RecurringTest, ARunIsDeliveredAndAutomaticVariablesAreNeverAsked) {
  json input = {{"name", "Monthly bill"},
                {"templateId", "tpl-bill"},
                {"variables", {{"amount", "12 <EUR>"}}},
                {"recipients", {{{"email", "bob@corp.example"}, {"name", "Bob Builder"}}}},
                {"frequency", "weekly"},
                {"weekday", 2},
                {"time", "08:00"},
                {"timezone", "Europe/Berlin"},
                {"startsOn", "2027-01-01"},
                {"endKind", "never"}};
  // Only the variables the sender fills are checked.
  json without = input;
  // The template also requires `first_name` and `unsubscribe_url`, yet the refusal must list
  // `amount` alone, since the other two are filled for the sender.
  without["variables"] = json::object();
  auto refused = call("POST", "/v1/mailbox/recurring-sends", without);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422);
  EXPECT_EQ(json::parse(refused->body)["error"]["detail"]["missing"], json({"amount"}));
  auto made = call("POST", "/v1/mailbox/recurring-sends", input);
  ASSERT_TRUE(made && made->status == 201) << (made ? made->body : "");
  const json send = json::parse(made->body);
  EXPECT_EQ(send["nextRunAt"], "2027-01-05T07:00:00.000Z");  // a Tuesday, 08:00 in Berlin

  // The run is asked for now, long before `nextRunAt`. The inbox is read right after the 202 with
  // no waiting, so the delivery has to be complete by the time this answer arrives.
  auto run = call("POST", "/v1/mailbox/recurring-sends/" + send["id"].get<std::string>() + "/run");
  ASSERT_TRUE(run && run->status == 202) << (run ? run->body : "");

  const std::string bob = sign_in("bob@corp.example", "pw-bob");
  auto inbox = call("GET", "/v1/mailbox/messages?folder=inbox", nullptr, bob);
  ASSERT_TRUE(inbox && inbox->status == 200);
  const json items = json::parse(inbox->body)["items"];
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["subject"], "Bill for Bob");
  auto message = call("GET", "/v1/mailbox/messages/" + items[0]["id"].get<std::string>(), nullptr, bob);
  ASSERT_TRUE(message && message->status == 200);
  const json detail = json::parse(message->body);
  // The value's angle brackets must arrive escaped, while the template's own `&amp;` must not be
  // escaped twice. `note` was not given, so its fallback appears without the spaces around it.
  // Searching the whole dump leaves open which field holds the body.
  EXPECT_NE(detail.dump().find("Hi Bob, you owe 12 &lt;EUR&gt; &amp; nothing more."), std::string::npos)
      << detail.dump();
  // The sender keeps its copy among the sent messages.
  auto sent = call("GET", "/v1/mailbox/messages?folder=sent");
  ASSERT_TRUE(sent && sent->status == 200);
  EXPECT_EQ(json::parse(sent->body)["items"].size(), 1u);
}

}  // namespace
}  // namespace fake_service
