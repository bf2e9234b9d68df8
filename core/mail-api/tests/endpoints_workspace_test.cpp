// Endpoint wire forms and answers (see endpoints_fixture.hpp).
#include "endpoints_fixture.hpp"
#include "mail_api/auth_endpoints.hpp"
#include "mail_api/compose_endpoints.hpp"
#include "mail_api/mailbox_endpoints.hpp"
#include "mail_api/message_endpoints.hpp"
#include "mail_api/template_endpoints.hpp"
#include "mail_api/workspace_endpoints.hpp"

namespace mail_api {
namespace {

using namespace testing_support;

TEST_F(Endpoints, Workspace) {
  std::vector<WireCase> cases = {
      {"audiences", [](auto& a) { return ok(get_audiences(a, "op")); }, "GET", "/audiences", "", std::nullopt,
       false, "Bearer op"},
      {"contacts, empty query", [](auto& a) { return ok(get_contacts(a, "op", {})); }, "GET",
       "/contacts?page=1&pageSize=100", "", std::nullopt, false, "Bearer op"},
      {"contacts, zeroes",
       [](auto& a) {
         return ok(get_contacts(a, "op", {"", "   ", 0, 0}));
       },
       "GET", "/contacts?page=1&pageSize=1", "", std::nullopt, false, "Bearer op"},
      {"contacts, everything",
       [](auto& a) {
         return ok(get_contacts(a, "op", {" au 1 ", " acme ", 3, 500}));
       },
       "GET", "/contacts?audienceId=+au+1+&q=acme&page=3&pageSize=200", "", std::nullopt, false, "Bearer op"},
      {"companies", [](auto& a) { return ok(get_companies(a, "op", " acme ")); }, "GET", "/companies?q=acme",
       "", std::nullopt, false, "Bearer op"},
      {"companies, blank", [](auto& a) { return ok(get_companies(a, "op", "\xE3\x80\x80 ")); }, "GET",
       "/companies", "", std::nullopt, false, "Bearer op"},
      {"company", [](auto& a) { return ok(get_company(a, "op", "a/b")); }, "GET", "/companies/a%2Fb", "",
       std::nullopt, false, "Bearer op"},
      {"pass-through post",
       [](auto& a) {
         return ok(forward_workspace_request(
             a, "op",
             {"post", "/contacts?page=2", "text/csv", "application/json", kKey, std::string("a,b\n")}));
       },
       "POST", "/contacts?page=2", "a,b\n", "text/csv", true, "Bearer op"},
      {"pass-through extension method",
       [](auto& a) {
         return ok(forward_workspace_request(a, "op", {"PURGE", "/cache", {}, {}, {}, {}}));
       },
       "PURGE", "/cache", "", std::nullopt, false, "Bearer op"},
      {"pass-through body without type",
       [](auto& a) {
         return ok(forward_workspace_request(a, "op", {"PUT", "/x", {}, {}, {}, std::string("raw")}));
       },
       "PUT", "/x", "raw", std::nullopt, false, "Bearer op"},
  };
  check(cases);
}

TEST_F(Endpoints, PassThroughAnswersAndRefusals) {
  server.once("GET", "/v1/contacts", Reply::text(404, "<html/>", "text/html"));
  server.once("GET", "/v1/contacts",
              Reply::text(429, "slow", "").with_header("Retry-After", "120").with_header("Content-Type", ""));
  server.once("GET", "/v1/contacts",
              Reply::text(200, "x").with_header("Content-Disposition", "attachment; filename=\"\xC3\xA9\""));
  server.once("GET", "/v1/contacts", Reply::error(401, "unauthorized", "Expired"));
  WorkspaceRequest get{"GET", "/contacts", {}, {}, {}, {}};

  auto not_found = forward_workspace_request(api, "op", get).value();
  EXPECT_EQ(not_found.status, 404);
  EXPECT_EQ(not_found.body, "<html/>");
  EXPECT_EQ(not_found.content_type, "text/html");
  auto limited = forward_workspace_request(api, "op", get).value();
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.retry_after, "120");
  EXPECT_EQ(limited.content_type, "");
  EXPECT_EQ(limited.content_disposition, std::nullopt);
  auto odd = forward_workspace_request(api, "op", get).value();
  EXPECT_EQ(odd.content_disposition, std::nullopt);
  auto auth = forward_workspace_request(api, "op", get);
  ASSERT_FALSE(auth);
  EXPECT_EQ(auth.error().kind, ErrorKind::Auth);

  // Over the limit: what arrives, and what is only declared (the rest never
  // comes, so reading any of it would end in a network error instead).
  server.once("GET", "/v1/contacts", Reply::text(200, std::string(11, 'x')));
  server.once("GET", "/v1/contacts", Reply::truncated(200, "xyz", 11));
  server.once("GET", "/v1/contacts", Reply::text(200, std::string(10, 'x')));
  for (int i = 0; i < 2; ++i) {
    auto big = forward_workspace_request(api, "op", get, 10);
    ASSERT_FALSE(big) << i;
    EXPECT_EQ(big.error().code, "workspace_answer_too_large") << i;
  }
  EXPECT_EQ(forward_workspace_request(api, "op", get, 10).value().body, std::string(10, 'x'));

  server.clear_requests();
  for (std::string method : {"", "GE T", "GET\r\n"}) {
    auto bad = forward_workspace_request(api, "op", {method, "/contacts", {}, {}, {}, {}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, "network");
    EXPECT_NE(bad.error().message.find("(bad method)"), std::string::npos);
  }
  for (std::string path :
       {"//evil.example/x", "/../mailbox/send", "/a/%2e%2e/b", "https://evil.example/", "/a\\b"}) {
    auto bad = forward_workspace_request(api, "op", {"GET", path, {}, {}, {}, {}});
    ASSERT_FALSE(bad) << path;
    EXPECT_EQ(bad.error().code, "workspace_route_not_allowed");
  }
  auto bad_header = forward_workspace_request(api, "op", {"GET", "/contacts", "a\r\nX-Evil: 1", {}, {}, {}});
  ASSERT_FALSE(bad_header);
  EXPECT_EQ(bad_header.error().code, "network");
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Endpoints, TemplatesAndRecurringSends) {
  json input{{"name", "Weekly"}, {"rule", {{"freq", "weekly"}}}};
  const json tmpl{{"id", "t1"}, {"publicId", "p1"}, {"name", "T"}, {"status", "published"}};
  const json send{
      {"id", "ab-12"},
      {"name", "Weekly"},
      {"status", "active"},
      {"sender", {{"mailboxId", "mb"}, {"address", "a@x.test"}}},
      {"template", {{"id", "t1"}, {"name", "T"}, {"available", true}}},
      {"rule", {{"frequency", "daily"}, {"time", "09:00"}, {"timezone", "UTC"}, {"startsOn", "2024-01-01"}}},
      {"end", {{"kind", "never"}}}};
  const std::string b = "Bearer tok-1";
  std::vector<WireCase> cases = {
      {"templates", [](auto& a) { return ok(get_templates(a, kToken)); }, "GET", "/mailbox/templates", "",
       std::nullopt, false, "Bearer tok-1", json::array()},
      {"template", [](auto& a) { return ok(get_template(a, kToken, "t/1")); }, "GET",
       "/mailbox/templates/t%2F1", "", std::nullopt, false, b, tmpl},
      {"signatures", [](auto& a) { return ok(get_signatures(a, kToken)); }, "GET", "/mailbox/signatures", "",
       std::nullopt, false, "Bearer tok-1", json::array()},
      {"recurring list", [](auto& a) { return ok(get_recurring_sends(a, kToken)); }, "GET",
       "/mailbox/recurring-sends", "", std::nullopt, false, "Bearer tok-1", json::array()},
      {"recurring one", [](auto& a) { return ok(get_recurring_send(a, kToken, "ab-12")); }, "GET",
       "/mailbox/recurring-sends/ab-12", "", std::nullopt, false, b, send},
      {"preview", [input](auto& a) { return ok(post_recurrence_preview(a, kToken, input["rule"])); }, "POST",
       "/mailbox/recurring-sends/preview", R"({"freq":"weekly"})", kJson},
      {"create", [input](auto& a) { return ok(post_recurring_send(a, kToken, input)); }, "POST",
       "/mailbox/recurring-sends", R"({"name":"Weekly","rule":{"freq":"weekly"}})", kJson, false, b, send},
      {"change",
       [](auto& a) {
         return ok(patch_recurring_send(a, kToken, "ab-12", json{{"name", "W"}}));
       },
       "PATCH", "/mailbox/recurring-sends/ab-12", R"({"name":"W"})", kJson, false, b, send},
      {"delete", [](auto& a) { return ok(delete_recurring_send(a, kToken, "ab-12")); }, "DELETE",
       "/mailbox/recurring-sends/ab-12", "", std::nullopt, false, b, json{{"deleted", true}}},
      {"skip", [](auto& a) { return ok(post_recurring_skip(a, kToken, "ab-12")); }, "POST",
       "/mailbox/recurring-sends/ab-12/skip", "", std::nullopt, false, b, send},
      {"run", [](auto& a) { return ok(post_recurring_run(a, kToken, "ab-12")); }, "POST",
       "/mailbox/recurring-sends/ab-12/run", "", std::nullopt, false, b, json{{"runId", "run-1"}}},
  };
  check(cases);
}

TEST_F(Endpoints, TemplateAnswers) {
  server.once("GET", "/v1/mailbox/templates", Reply::empty(204));
  server.once("GET", "/v1/mailbox/templates", Reply::json(200, json::object()));
  for (int i = 0; i < 2; ++i) {
    auto list = get_templates(api, kToken);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().code, "unexpected_response");
  }
  const std::string html = "/v1/mailbox/templates/t1/html";
  server.once("GET", html, Reply::text(200, "<p>caf\xE9</p>", "application/octet-stream"));
  server.once("GET", html, Reply::empty(204));
  server.once("GET", html, Reply::empty(404));
  server.once("GET", html, Reply::empty(429).with_header("Retry-After", "9"));
  EXPECT_EQ(get_template_html(api, kToken, "t1").value(), "<p>caf\xEF\xBF\xBD</p>");
  EXPECT_EQ(get_template_html(api, kToken, "t1").value(), "");
  EXPECT_EQ(get_template_html(api, kToken, "t1").error().code, "not_found");
  auto limited = get_template_html(api, kToken, "t1");
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().kind, ErrorKind::RateLimited);
  EXPECT_FALSE(limited.error().retry_after_ms);
}

}  // namespace
}  // namespace mail_api
