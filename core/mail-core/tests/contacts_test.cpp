// The workspace's contacts, audiences and companies and the workspace request
// pass-through, through the call surface over real HTTP to the stand-in.
#include "mail_core/contacts.hpp"

#include <gtest/gtest.h>

#include "fake_service/fake_server.hpp"
#include "fake_service/world.hpp"
#include "mail_base/background.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/rpc.hpp"
#include "mail_records/records/workspace_readers.hpp"
#include "stand_in_fixture.hpp"
#include "test_engine.hpp"
#include "workspace/workspace.hpp"

using mail_base::join_background_tasks;
using mail_records::ErrorKind;
using mail_records::read_company_detail;
using mail_records::read_company_list;

namespace mail_core {
namespace {

using namespace mail_core::testing;
using namespace std::chrono_literals;
using fake_service::Reply;
using nlohmann::json;

// The creation time carries a +02:00 offset, the company is an explicit null and one key belongs
// to no known field, so a single contact exercises time conversion, null handling and the dropping
// of unknown keys.
const json kContact = {{"id", "ct-1"},
                       {"name", "Ada"},
                       {"email", "ada@client.test"},
                       {"audiences", {{{"id", "au-1"}, {"name", "Clients"}}}},
                       {"company", nullptr},
                       {"createdAt", "2024-03-01T10:00:00+02:00"},
                       {"futureKey", 1}};

// One mailbox has its own password and the other is reached through the workspace account. The
// gaps are deliberate: ct-2 has no name, the audience has no color and the company has no people
// count, so tests can see what the answers put in their place. The company id holds "/" and "?" to
// force escaping when it goes into a path.
const json kSeed = {{"mailboxes",
                     {{{"id", "mb-ann"}, {"address", "ann@example.test"}, {"password", "ann-password-1"}},
                      {{"id", "mb-w1"}, {"address", "one@corp.test"}}}},
                    {"workspaces",
                     {{{"email", "boss@corp.test"},
                       {"password", "boss-pass"},
                       {"mailboxes", {"one@corp.test"}},
                       {"audiences", {{{"id", "au-1"}, {"name", "Clients"}, {"count", 1}}}},
                       {"contacts", {kContact, {{"id", "ct-2"}, {"email", "bo@client.test"}}}},
                       {"companies",
                        {{{"id", "a/b?c"},
                          {"name", "Acme"},
                          {"logo", nullptr},
                          {"people", {{{"id", "p1"}, {"email", "p1@acme.test"}}}}}}}}}}};

class ContactsTest : public StandInTest {
 protected:
  void SetUp() override { serve(kSeed); }
  // Background work must finish within 60 seconds, and a task that hangs fails the test instead of
  // going unnoticed.
  void TearDown() override { EXPECT_TRUE(join_background_tasks(60s)); }
  // Returns void because the ASSERT macros can only be used in a function without a return value.
  void workspace_signed_in() {
    ASSERT_TRUE(sign_in_any(*engine_, "boss@corp.test", "boss-pass", std::nullopt, false));
    ASSERT_TRUE(join_background_tasks(60s));
    // The log is cleared only after the background tasks are joined. The other way round, a late
    // request from the sign-in could land in the log and upset the exact counts the tests make.
    server_.clear_requests();
  }
  RpcResult call(const std::string& method, json args) { return rpc_call(*engine_, method, std::move(args)); }
  // Matches on the path without its query and returns the target with it. Later matches overwrite
  // earlier ones, so the newest request wins, and an empty string means that nothing matched.
  // Percent escapes stay as sent, so the path argument has to be given in its encoded form.
  std::string last_target(const std::string& path) const {
    std::string target;
    for (const auto& r : server_.requests())
      if (r.path == path) target = r.target;
    return target;
  }
};

// A mailbox sign-in alone is not enough. Asking for the account answers null, since having none is
// a valid state, while every call that would need workspace data fails with one shared code and
// message.
TEST_F(ContactsTest, EveryCallNeedsAWorkspaceSignIn) {
  ASSERT_TRUE(sign_in(*engine_, "ann@example.test", "ann-password-1", false));
  ASSERT_TRUE(join_background_tasks(60s));
  server_.clear_requests();
  EXPECT_TRUE(call("contactsAccount", {{"accountId", "mb-ann"}})->is_null());
  // Only the first element spells out std::pair. It fixes the element type of the list, and the
  // bare braces after it convert to that type.
  for (auto [method, args] :
       {std::pair{"contactAudiences", json::object()},
        {"contacts", json::object()},
        {"companies", json::object()},
        {"company", json{{"id", "x"}}},
        {"workspaceRequest", json{{"request", {{"method", "GET"}, {"path", "/contacts"}}}}}}) {
    auto refused = call(method, args);
    ASSERT_FALSE(refused) << method;
    EXPECT_EQ(refused.error().code, "workspace_signin_required");
    EXPECT_EQ(refused.error().message,
              "Contacts come from your Ornevo account. Sign in with it to see them here.");
  }
  // The refusals are decided locally, before any request goes out.
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(ContactsTest, CallsSendTheirQueryPairsAndAnswerTheRecords) {
  workspace_signed_in();
  // The answer is the workspace account's address, although the mailbox id passed in belongs to
  // another seeded mailbox.
  EXPECT_EQ(*call("contactsAccount", {{"accountId", "mb-ann"}}), json({{"email", "boss@corp.test"}}));

  auto audiences = call("contactAudiences", json::object());
  ASSERT_TRUE(audiences.has_value()) << audiences.error().message;
  // The total follows the two seeded contacts, not the audience's own count of 1.
  EXPECT_EQ((*audiences)["totalContacts"], 2);
  EXPECT_EQ((*audiences)["audiences"][0]["color"], "");

  auto page = call("contacts", json::object());
  ASSERT_TRUE(page.has_value()) << page.error().message;
  // With no query given, the call still sends explicit paging: page 1 with 100 items.
  EXPECT_EQ(last_target("/v1/contacts"), "/v1/contacts?page=1&pageSize=100");
  const json& ada = (*page)["items"][0];
  // Times are normalised to UTC, so 10:00 at +02:00 becomes 08:00Z.
  EXPECT_EQ(ada["createdAt"], "2024-03-01T08:00:00Z");
  EXPECT_TRUE(ada["company"].is_null());
  EXPECT_FALSE(ada.contains("futureKey"));
  // The second contact was seeded without a name. A missing name reads as an empty string, whereas
  // a missing email is an error, as UnreadableAnswersFailWhole shows.
  EXPECT_EQ((*page)["items"][1]["name"], "");

  // Every value here needs adjusting before it is sent: the search text is trimmed and its inner
  // space becomes "+", page size 500 is cut to 200, page 0 is raised to 1, and the empty audience
  // id is left out altogether.
  ASSERT_TRUE(call(
      "contacts", {{"query", {{"q", "  ada client "}, {"pageSize", 500}, {"page", 0}, {"audienceId", ""}}}}));
  EXPECT_EQ(last_target("/v1/contacts"), "/v1/contacts?q=ada+client&page=1&pageSize=200");

  auto companies = call("companies", {{"q", " Acme "}});
  ASSERT_TRUE(companies.has_value()) << companies.error().message;
  EXPECT_EQ(last_target("/v1/companies"), "/v1/companies?q=Acme");
  EXPECT_TRUE((*companies)["items"][0]["logo"].is_null());

  // The id must stay one path segment. Unescaped, its "/" would start a new segment and its "?"
  // would begin a query, so they travel as %2F and %3F.
  auto company = call("company", {{"id", "a/b?c"}});
  ASSERT_TRUE(company.has_value()) << company.error().message;
  EXPECT_EQ(last_target("/v1/companies/a%2Fb%3Fc"), "/v1/companies/a%2Fb%3Fc");
  EXPECT_EQ((*company)["people"][0]["email"], "p1@acme.test");
  // The count is a field of its own and is not worked out from the people list, which holds one
  // entry here.
  EXPECT_EQ((*company)["peopleCount"], 0);
}

// A reply queued with once() answers one matching request, after which the seeded data answers
// again. One queued 401 therefore tests recovery, and two in a row test that the call gives up
// after its single repeat.
TEST_F(ContactsTest, A401RenewsOnceAndRepeatsOnce) {
  workspace_signed_in();
  server_.once("GET", "/v1/audiences", Reply::error(401, "unauthorized", "Expired."));
  auto audiences = call("contactAudiences", json::object());
  ASSERT_TRUE(audiences.has_value()) << audiences.error().message;
  std::size_t gets = 0, listings = 0;
  for (const auto& r : server_.requests()) {
    gets += r.path == "/v1/audiences";
    listings += r.path == "/v1/mailbox-auth/operator";
  }
  // Two reads, the refused one and its repeat, with a single request to the operator route between
  // them to renew the sign-in.
  EXPECT_EQ(gets, 2u);
  EXPECT_EQ(listings, 1u);

  server_.once("GET", "/v1/audiences", Reply::error(401, "unauthorized", "Expired."));
  server_.once("GET", "/v1/audiences", Reply::error(401, "unauthorized", "Still expired."));
  auto twice = call("contactAudiences", json::object());
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().kind, ErrorKind::Auth);
  // The second reply's message comes back, which shows that the error is taken from the repeated
  // request and not from the first refusal.
  EXPECT_EQ(twice.error().message, "Still expired.");

  server_.once("GET", "/v1/companies",
               Reply::error(429, "rate_limited", "Slow down.").with_header("Retry-After", "5"));
  auto limited = call("companies", json::object());
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().kind, ErrorKind::RateLimited);
  // The header counts in seconds and the error in milliseconds, so 5 becomes 5000.
  EXPECT_EQ(limited.error().retry_after_ms, 5000u);
}

TEST_F(ContactsTest, UnreadableAnswersFailWhole) {
  workspace_signed_in();
  // One contact without an email spoils the whole page; the call does not skip it and return the
  // rest.
  server_.once("GET", "/v1/contacts", Reply::json(200, {{"items", {{{"id", "x"}}}}}));
  auto page = call("contacts", json::object());
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().code, "unexpected_response");
  EXPECT_NE(page.error().message.find("missing field `email`"), std::string::npos) << page.error().message;
  server_.once("GET", "/v1/companies",
               Reply::json(200, {{"items", {{{"id", "x"}, {"name", "n"}, {"teamSize", 5}}}}}));
  EXPECT_EQ(call("companies", json::object()).error().code, "unexpected_response");
  // The array form is a record too.
  server_.once("GET", "/v1/audiences",
               Reply::json(200, json::array({json::array({json::array({"a", "A"})}), 3})));
  // Fields are taken by position in this form: the list of audiences comes first, then the total
  // of 3. The audience itself is an array too, giving just its id and name.
  auto array_form = call("contactAudiences", json::object());
  ASSERT_TRUE(array_form.has_value()) << array_form.error().message;
  EXPECT_EQ((*array_form)["totalContacts"], 3);

  EXPECT_EQ(read_company_detail(json{{"name", "n"}}).error().text(), "missing field `id`");
  // A null logo is accepted, but a logo that is present as an object must have its url.
  EXPECT_EQ(read_company_detail(json{{"id", "i"}, {"name", "n"}, {"logo", json::object()}}).error().text(),
            "missing field `url`");
  // Unlike logo, domain does not accept an explicit null.
  EXPECT_EQ(
      read_company_list(json{{"items", {{{"id", "i"}, {"name", "n"}, {"domain", nullptr}}}}}).has_value(),
      false);
}

TEST_F(ContactsTest, TheGuardRefusesEveryHostilePathUnsent) {
  workspace_signed_in();
  // The first segment must match a known route exactly, including case, so "/contactsx",
  // "/Contacts" and "/contact" all fail. Dot segments, doubled slashes, backslashes, control
  // characters and a raw "@" are refused further along the path, and so are escaped dots and
  // separators.
  for (const char* path :
       {"", "contacts", "//contacts", "/contacts/../auth/me", "/contacts/./x", "/contacts/%2E%2E/x",
        "/contacts/%2e/x", "/contacts/a%2Fb", "/contacts/a%5cb", "/contacts\\x", "/contacts//x",
        "/contacts/@evil.example", "/contacts/\x01", "/contactsx", "/Contacts", "/contact",
        "https://evil.example/contacts", "/workspaces"}) {
    auto refused = call("workspaceRequest", {{"request", {{"method", "GET"}, {"path", path}}}});
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error().code, "workspace_route_not_allowed") << path;
    EXPECT_EQ(refused.error().message, "Ornevo Mail can't do that here. Open the dashboard to do it.");
  }
  // The method counts as well as the path: GET is allowed on "/contacts" and "/auth/me", while
  // HEAD on the first and POST on the second are not.
  for (auto [method, path] : {std::pair{"HEAD", "/contacts"}, {"POST", "/auth/me"}, {"POST", "/workspace"}}) {
    EXPECT_FALSE(workspace_route_allowed(method, path)) << method << " " << path;
  }
  // However often a server on the way decodes the path, no form of it may
  // name another route.
  for (const char* path : {"/contacts/..;/auth/me",
                           "/contacts/a/..;/b",
                           "/contacts/.;/x",
                           "/contacts;x",
                           "/contacts/a%3bb",
                           "/contacts/a%3Bb",
                           "/contacts/%252e%252e/auth/me",
                           "/contacts/%25252e%25252e/auth/me",
                           "/contacts/%2525252e%2525252e/x",
                           "/contacts/.%2e/x",
                           "/contacts/%2E",
                           "/contacts/%252E/x",
                           "/contacts/a%5cb",
                           "/contacts/a%255cb",
                           "/contacts/a%252fb",
                           "/contacts/%00",
                           "/contacts/a%2500b",
                           "/contacts/a%0ab",
                           "/contacts/a%7fb",
                           "/contacts/\x7f",
                           "/contacts/\t",
                           "/contacts/a..b",
                           "/contacts/%252525252525252e"}) {
    // For example, "%25252e" decodes to "%252e", then "%2e", then ".", so checking after one round
    // of decoding would let it through. A ";" is refused in any segment, raw or escaped, and so is
    // ".." inside a longer name such as "a..b".
    EXPECT_FALSE(workspace_route_allowed("GET", path)) << path;
  }
  // The pages encode an address in a path, so a decoded "@" is a route like any other.
  for (const char* path :
       {"/contacts/42", "/contacts/ada%40acme.example", "/companies/c-1/ai/assist", "/contacts/J%C3%BCrgen",
        "/contacts/100%25", "/contacts/a%20b", "/contacts/a.b", "/contacts/.well-known",
        "/contacts?q=..;%252e%00", "/sandboxes/s1/messages/m.2"}) {
    // These mark how far the guard may go. Single dots within a name, a leading dot, escaped UTF-8
    // and "100%25", which decodes to a plain percent sign, all stay usable. The path rules do not
    // reach into the query, so the same sequences pass after "?".
    EXPECT_TRUE(workspace_route_allowed("GET", path)) << path;
  }
  // Methods match in either case, and neither a query nor a fragment affects which route is
  // recognised.
  for (auto [method, path] : {std::pair{"get", "/contacts"},
                              {"DELETE", "/contacts/42"},
                              {"post", "/companies"},
                              {"GET", "/contacts?q=a..b"},
                              {"GET", "/contacts#x"},
                              {"get", "/auth/me"},
                              {"GET", "/workspace/settings"},
                              {"GET", "/mailboxes/7"}}) {
    EXPECT_TRUE(workspace_route_allowed(method, path)) << method << " " << path;
  }
  // The route is allowed here, so this refusal comes from decoding the body, which also happens
  // before anything is sent.
  auto bad_body = call("workspaceRequest",
                       {{"request", {{"method", "POST"}, {"path", "/contacts"}, {"body", "not base64!"}}}});
  ASSERT_FALSE(bad_body);
  EXPECT_EQ(bad_body.error().message, "body: not base64");
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(ContactsTest, PassThroughForwardsAndAnswersEveryStatus) {
  workspace_signed_in();
  // {"email":"new@client.test"}
  auto created = call("workspaceRequest", {{"request",
                                            {{"method", "post"},
                                             {"path", "/contacts?via=app"},
                                             {"contentType", "application/json"},
                                             {"idempotencyKey", "k-1"},
                                             {"body", "eyJlbWFpbCI6Im5ld0BjbGllbnQudGVzdCJ9"}}}});
  ASSERT_TRUE(created.has_value()) << created.error().message;
  EXPECT_EQ((*created)["status"], 201);
  // The forwarded request has its method in upper case, "/v1" put before the path, the query kept
  // as given, the key moved into a header and the body decoded from base64 to the original JSON.
  const auto sent = server_.last_request().value();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/v1/contacts?via=app");
  EXPECT_EQ(sent.header("Idempotency-Key"), "k-1");
  EXPECT_EQ(sent.json_body()["email"], "new@client.test");

  // Creating the same address again is a conflict on the server, yet the call itself succeeds. The
  // pass-through hands the status to its caller instead of turning it into an error.
  auto conflict =
      call("workspaceRequest",
           {{"request",
             {{"method", "POST"}, {"path", "/contacts"}, {"body", "eyJlbWFpbCI6Im5ld0BjbGllbnQudGVzdCJ9"}}}});
  ASSERT_TRUE(conflict.has_value());
  EXPECT_EQ((*conflict)["status"], 409);

  // A 401 is the exception to handing statuses straight back: the sign-in is renewed and the
  // request repeated, so the caller sees only the final 200.
  server_.once("GET", "/v1/contacts", Reply::error(401, "unauthorized", "Expired."));
  auto renewed = call("workspaceRequest", {{"request", {{"method", "GET"}, {"path", "/contacts"}}}});
  ASSERT_TRUE(renewed.has_value()) << renewed.error().message;
  EXPECT_EQ((*renewed)["status"], 200);

  auto binary =
      call("workspaceRequest", {{"request", {{"method", "GET"}, {"path", "/contacts/export?bytes=3"}}}});
  ASSERT_TRUE(binary.has_value()) << binary.error().message;
  // Answer bodies are returned as base64 so that binary data survives in JSON; three bytes make
  // exactly four characters with no padding.
  EXPECT_EQ((*binary)["body"], "Wlpa");
  EXPECT_EQ((*binary)["contentDisposition"], "attachment; filename=\"contacts.bin\"");
}

TEST_F(ContactsTest, BodiesOverTheLimitAreRefusedCleanly) {
  workspace_signed_in();
  auto big = call("workspaceRequest",
                  {{"request", {{"method", "GET"}, {"path", "/contacts/export?bytes=73400320"}}}});  // 70 MiB
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().code, "workspace_answer_too_large");
  // Four base64 characters carry three bytes, so this text decodes to just over the limit. With a
  // limit of 10 it would be (10 / 3 + 1) * 4 = 16 characters, or 12 bytes. A run of "A" is valid
  // base64, so the size is what gets refused and not the encoding.
  const std::string body((kWorkspaceBodyLimit / 3 + 1) * 4, 'A');
  auto too_much =
      call("workspaceRequest", {{"request", {{"method", "POST"}, {"path", "/contacts"}, {"body", body}}}});
  ASSERT_FALSE(too_much);
  EXPECT_EQ(too_much.error().code, "workspace_request_too_large");
}

}  // namespace
}  // namespace mail_core
