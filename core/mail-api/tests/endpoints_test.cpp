// Every endpoint's request exactly as it goes on the wire (method, target,
// header set, body bytes), and the answer handling each endpoint adds.
#include <gtest/gtest.h>

#include <functional>

#include "fake_service/fake_server.hpp"
#include "mail_api/auth_endpoints.hpp"
#include "mail_api/compose_endpoints.hpp"
#include "mail_api/mailbox_endpoints.hpp"
#include "mail_api/message_endpoints.hpp"
#include "mail_api/template_endpoints.hpp"
#include "mail_api/workspace_endpoints.hpp"

namespace mail_api {
namespace {

using fake_service::FakeServer;
using fake_service::Reply;
using mail_core::ErrorKind;
using nlohmann::json;

// Checks the request and answer handling of the mail endpoints, from sign-in to workspace
// pass-through and recurring sends. Tables of WireCase go to check(), which scripts an answer,
// runs the call and compares what the server received. Other tests queue replies on the same
// server and call endpoints in the matching order, since queued replies are used up one by one.
// Each test has its own server and client, so no scripts or recorded requests carry over between
// tests.
constexpr const char* kKey = "0b7e4a52-8a4e-4f2e-9a51-5d1d2c3b4a59";
constexpr const char* kToken = "tok-1";

// One row of a request table: the call to make, the request it must produce, and the answer to
// give. Rows are filled by position, so a new field belongs at the end with a default, or the
// existing rows shift.
struct WireCase {
  std::string name;
  // The client is passed as const, so the generic lambdas in the tables can use just its const
  // operations.
  std::function<bool(const ApiClient&)> call;  // true on success
  std::string method;
  // Written without the /v1 prefix, which check() adds, but with the query exactly as encoded.
  std::string target;
  std::string body = "";
  // Unset means that the request must have no Content-Type at all.
  std::optional<std::string> content_type = std::nullopt;
  // When true, the request must carry kKey as its one Idempotency-Key; when false, the header must
  // be absent.
  bool keyed = false;
  // The whole header value. Sign-in cases pass nullopt, which demands that no Authorization header
  // is sent.
  std::optional<std::string> bearer = "Bearer tok-1";
  // An empty object by default; a case whose reader needs a list or certain fields supplies its
  // own.
  json answer = json::object();
};

// Works for any result type, since it looks at the error alone. A failed call shows up twice: here
// with its code and message, and again in check() as a false result.
template <typename T>
bool ok(const std::expected<T, ApiError>& r) {
  if (!r) ADD_FAILURE() << r.error().code << ": " << r.error().message;
  return r.has_value();
}

// GoogleTest builds a new fixture object for each test, and with it a new server and client.
class Endpoints : public ::testing::Test {
 protected:
  // Declared before api because the client is created from this server's address. Members are
  // destroyed in reverse, so the server also outlives the client.
  FakeServer server;
  // value() throws if the client can't be created, which fails the test before its body runs.
  ApiClient api = ApiClient::create(server.api_base()).value();

  // Runs the cases one after another on the shared server. An unmet expectation lets the remaining
  // comparisons go on, but a missing request returns from the function and skips the cases after
  // it.
  void check(const std::vector<WireCase>& cases) {
    for (const auto& c : cases) {
      // Adds the case name to each failure below, as the line numbers are the same for all cases.
      SCOPED_TRACE(c.name);
      // Drops the former case's answer, which could otherwise serve a call that went to the wrong
      // path.
      server.clear_scripts();
      // Without this, last_request() could return the former case's request when the current call
      // sent none.
      server.clear_requests();
      // For "/mailbox/files?q=report&limit=30" the scripted path is "/v1/mailbox/files". Without a
      // '?', find returns npos and substr keeps the whole target.
      std::string path = "/v1" + c.target.substr(0, c.target.find('?'));
      server.on(c.method, path, Reply::json(200, c.answer));
      EXPECT_TRUE(c.call(api));
      auto seen = server.last_request();
      // Must be an assertion, because the lines below dereference the optional.
      ASSERT_TRUE(seen);
      EXPECT_EQ(seen->method, c.method);
      // Compares raw text, so the order of the query pairs and the exact escaping are part of the
      // test.
      EXPECT_EQ(seen->target, "/v1" + c.target);
      // A byte comparison: key order and spacing in JSON bodies count. Cases without a body expect
      // an empty one.
      EXPECT_EQ(seen->body, c.body);
      EXPECT_EQ(seen->header("Content-Type"), c.content_type);
      // Counting also catches a key sent twice, which reading a single value might not show.
      EXPECT_EQ(seen->header_count("Idempotency-Key"), c.keyed ? 1u : 0u);
      if (c.keyed) {
        EXPECT_EQ(seen->header("Idempotency-Key"), kKey);
      }
      EXPECT_EQ(seen->header("Authorization"), c.bearer);
    }
  }
};

const std::optional<std::string> kJson = "application/json";
const LoginDevice kDevice{"desk", "linux"};

// Sign-in and refresh identify the caller in the body and must go out without a bearer, while
// renew and the operator mailbox list send the operator token and no body. The two-factor code is
// trimmed of blanks and the line break before it is sent.
TEST_F(Endpoints, SignInAndSession) {
  std::vector<WireCase> cases = {
      {"mailbox login", [](auto& a) { return ok(post_mailbox_login(a, "ann@example.test", "pw", kDevice)); }, "POST",
       "/mailbox-auth/login", R"({"address":"ann@example.test","device":{"name":"desk","platform":"linux"},"password":"pw"})",
       kJson, false, std::nullopt},
      {"refresh", [](auto& a) { return ok(post_mailbox_refresh(a, "r1")); }, "POST", "/mailbox-auth/refresh",
       R"({"refreshToken":"r1"})", kJson, false, std::nullopt},
      {"workspace login", [](auto& a) { return ok(post_workspace_login(a, "op@example.test", "pw")); }, "POST",
       "/auth/login", R"({"email":"op@example.test","password":"pw"})", kJson, false, std::nullopt},
      {"two-factor", [](auto& a) { return ok(post_two_factor_login(a, "ch", " 123456 \n")); }, "POST",
       "/auth/2fa/login", R"({"challengeToken":"ch","code":"123456"})", kJson, false, std::nullopt},
      {"renew", [](auto& a) { return ok(post_workspace_renew(a, "op-tok")); }, "POST", "/auth/session/renew", "",
       std::nullopt, false, "Bearer op-tok"},
      {"operator mailboxes", [](auto& a) { return ok(post_operator_mailboxes(a, "op-tok")); }, "POST",
       "/mailbox-auth/operator", "", std::nullopt, false, "Bearer op-tok"},
      {"unified sign-in", [](auto& a) { return ok(post_sign_in(a, "x@example.test", "pw", kDevice)); }, "POST",
       "/auth/sign-in", R"({"device":{"name":"desk","platform":"linux"},"email":"x@example.test","password":"pw"})",
       kJson, false, std::nullopt},
      {"app session", [](auto& a) { return ok(post_google_app_session(a, "v")); }, "POST", "/auth/google/app-session",
       R"({"verifier":"v"})", kJson, false, std::nullopt},
  };
  check(cases);
}

// Two success replies that can't be read as sessions. Both must give unexpected_response, and the
// second must not leak the answer's text into the error.
TEST_F(Endpoints, SessionAnswersThatDoNotReadKeepTokensOutOfTheDetail) {
  server.once("POST", "/v1/auth/google/app-session", Reply::empty(204));
  auto poll = post_google_app_session(api, "v");
  ASSERT_FALSE(poll);
  EXPECT_EQ(poll.error().code, "unexpected_response");
  EXPECT_EQ(poll.error().kind, ErrorKind::Server);

  // An array instead of an object, with a marker text in it that is easy to search for afterwards.
  server.once("POST", "/v1/mailbox-auth/refresh", Reply::json(200, {1, "secret-token-value"}));
  auto refresh = post_mailbox_refresh(api, "r1");
  ASSERT_FALSE(refresh);
  EXPECT_EQ(refresh.error().code, "unexpected_response");
  // Searches the serialized detail, so the marker would be found at any depth. Without a detail
  // the search runs over "null".
  EXPECT_EQ(refresh.error().detail.value_or(json()).dump().find("secret-token-value"), std::string::npos);
}

// Checks the proof-key values used by browser sign-in. The verifier must be 43 characters of the
// base64url alphabet without padding, and the challenge is tested against a published pair, so the
// hash and the encoding are both fixed.
TEST_F(Endpoints, BrowserSignInPages) {
  std::string verifier = new_sign_in_verifier();
  EXPECT_EQ(verifier.size(), 43u);
  EXPECT_EQ(verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  // Guards against a constant or cached verifier.
  EXPECT_NE(verifier, new_sign_in_verifier());
  // RFC 7636, appendix B.
  EXPECT_EQ(sign_in_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  std::string google = google_sign_in_url(api, verifier);
  // The address is rebuilt from the same verifier, which works because the challenge depends on
  // nothing else.
  EXPECT_EQ(google, server.api_base() + "/auth/google?app=" + sign_in_challenge(verifier));
  std::string apple = apple_sign_in_url(api, verifier);
  EXPECT_EQ(apple, server.api_base() + "/auth/apple?app=" + sign_in_challenge(verifier));
}

// Shows which calls take an idempotency key, how ids are escaped in the path and which optional
// fields are dropped. An inbox with just a local part sends one key; with all three values it
// sends localPart, displayName and password in that order. The confirmation text "delete me & all"
// becomes delete+me+%26+all, so its '&' can't start a new query pair.
TEST_F(Endpoints, DevicesAddressesAliasesInboxes) {
  std::vector<WireCase> cases = {
      {"devices", [](auto& a) { return ok(get_devices(a, kToken)); }, "GET", "/mailbox-auth/devices"},
      {"end device", [](auto& a) { return ok(delete_device(a, kToken, "d/1", kKey)); }, "DELETE",
       "/mailbox-auth/devices/d%2F1", "", std::nullopt, true},
      {"push register", [](auto& a) { return ok(post_push_device(a, kToken, kKey, "fcm", "pt")); }, "POST",
       "/mailbox/devices", R"({"platform":"fcm","token":"pt"})", kJson, true},
      {"push remove", [](auto& a) { return delete_push_device(a, kToken, kKey).has_value(); }, "DELETE",
       "/mailbox/devices", "", std::nullopt, true},
      {"addresses", [](auto& a) { return ok(get_addresses(a, kToken)); }, "GET", "/mailbox/addresses"},
      {"alias", [](auto& a) { return ok(post_alias(a, kToken, "sales")); }, "POST", "/mailbox/aliases",
       R"({"localPart":"sales"})", kJson},
      {"alias remove", [](auto& a) { return ok(delete_alias(a, kToken, "al1")); }, "DELETE", "/mailbox/aliases/al1"},
      {"inbox, local part only", [](auto& a) { return ok(post_inbox(a, kToken, {"zed", {}, {}})); }, "POST",
       "/mailbox/inboxes", R"({"localPart":"zed"})", kJson},
      {"inbox, all three", [](auto& a) { return ok(post_inbox(a, kToken, {"zed", "Zed", "pw"})); }, "POST",
       "/mailbox/inboxes", R"({"localPart":"zed","displayName":"Zed","password":"pw"})", kJson},
      {"remove address", [](auto& a) { return ok(delete_mailbox_address(a, kToken, "delete me & all")); }, "DELETE",
       "/mailbox/me?confirm=delete+me+%26+all"},
  };
  check(cases);
}

// Separates an empty answer, which a delete accepts, from a body that isn't JSON, which it refuses
// even with status 200.
TEST_F(Endpoints, DeleteAnswers) {
  server.once("DELETE", "/v1/mailbox/aliases/a", Reply::empty(204));
  EXPECT_TRUE(delete_alias(api, kToken, "a"));
  server.once("DELETE", "/v1/mailbox/aliases/a", Reply::text(200, "done"));
  auto unreadable = delete_alias(api, kToken, "a");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().code, "unexpected_response");
  server.once("POST", "/v1/mailbox/devices",
              Reply::json(200, {{"id", "p1"}}).with_header("idempotency-replayed", "true"));
  // The reply body holds just the id; "__replayed" is added by the client from the reply's header.
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(post_push_device(api, kToken, kKey, "fcm", "pt").value(), (json{{"id", "p1"}, {"__replayed", true}}));
}

// Unset and empty options are different: an unset search or cursor is left out, an empty one is
// sent as "search=" or "cursor=". The same holds for flags, where an unset flag is absent and a
// change with no flags at all still sends "{}". Clearing a snooze, by contrast, needs an explicit
// null.
TEST_F(Endpoints, MessagesAndChangeFeed) {
  std::vector<WireCase> cases = {
      {"folder page", [](auto& a) { return ok(get_messages(a, kToken, {"inbox", {}, {}, {}, {}})); }, "GET",
       "/mailbox/messages?folder=inbox&limit=50"},
      {"search", [](auto& a) { return ok(get_messages(a, kToken, {"inbox", "quarterly report", {}, {}, 20})); }, "GET",
       "/mailbox/messages?folder=inbox&search=quarterly+report&limit=20"},
      {"all pairs", [](auto& a) { return ok(get_messages(a, kToken, {"", "", "l/1", "", 5})); }, "GET",
       "/mailbox/messages?folder=&search=&label=l%2F1&cursor=&limit=5"},
      {"detail", [](auto& a) { return ok(get_message(a, kToken, "m?1")); }, "GET", "/mailbox/messages/m%3F1"},
      {"changes", [](auto& a) { return ok(get_changes(a, kToken, std::nullopt, 200)); }, "GET",
       "/mailbox/changes?limit=200"},
      {"changes with cursor", [](auto& a) { return ok(get_changes(a, kToken, "c1", 200)); }, "GET",
       "/mailbox/changes?cursor=c1&limit=200"},
      {"star", [](auto& a) { return ok(patch_message_flags(a, kToken, "m1", kKey, {}, true, {})); }, "PATCH",
       "/mailbox/messages/m1", R"({"starred":true})", kJson, true},
      {"read and move", [](auto& a) { return ok(patch_message_flags(a, kToken, "m1", kKey, false, {}, "archive")); },
       "PATCH", "/mailbox/messages/m1", R"({"unread":false,"folder":"archive"})", kJson, true},
      {"no flags", [](auto& a) { return ok(patch_message_flags(a, kToken, "m1", kKey, {}, {}, {})); }, "PATCH",
       "/mailbox/messages/m1", "{}", kJson, true},
      {"unsnooze", [](auto& a) { return ok(patch_snooze(a, kToken, "m1", kKey, std::nullopt)); }, "PATCH",
       "/mailbox/messages/m1", R"({"snoozeUntil":null})", kJson, true},
      {"snooze",
       [](auto& a) { return ok(patch_snooze(a, kToken, "m1", kKey, datetime_from_millis(1'767'225'600'000))); },
       "PATCH", "/mailbox/messages/m1", R"({"snoozeUntil":"2026-01-01T00:00:00.000Z"})", kJson, true},
      {"delete", [](auto& a) { return ok(delete_server_message(a, kToken, "m1", kKey)); }, "DELETE",
       "/mailbox/messages/m1", "", std::nullopt, true},
      {"bulk", [](auto& a) { return ok(post_bulk_action(a, kToken, kKey, "archive", {"m1"}, std::nullopt)); }, "POST",
       "/mailbox/messages/bulk", R"({"action":"archive","conversation":true,"ids":["m1"]})", kJson, true,
       "Bearer tok-1", json{{"done", 1}, {"failed", json::array()}}},
      {"bulk from folder", [](auto& a) { return ok(post_bulk_action(a, kToken, kKey, "trash", {"m1", "m2"}, "inbox")); },
       "POST", "/mailbox/messages/bulk",
       R"({"action":"trash","conversation":true,"fromFolder":"inbox","ids":["m1","m2"]})", kJson, true,
       "Bearer tok-1", json{{"done", 2}, {"failed", json::array()}}},
      {"empty trash", [](auto& a) { return ok(post_empty_trash(a, kToken, kKey)); }, "POST", "/mailbox/trash/empty", "",
       std::nullopt, true},
      {"cancel schedule", [](auto& a) { return ok(delete_message_schedule(a, kToken, "m1", kKey)); }, "DELETE",
       "/mailbox/messages/m1/schedule", "", std::nullopt, true},
  };
  check(cases);
}

// One status, two outcomes: a 204 has no record to read, so the detail call fails, while the
// delete ignores the answer and succeeds.
TEST_F(Endpoints, RecordAnswersRefuseNullButIgnoredAnswersDoNot) {
  server.on("GET", "/v1/mailbox/messages/m1", Reply::empty(204));
  auto detail = get_message(api, kToken, "m1");
  ASSERT_FALSE(detail);
  EXPECT_EQ(detail.error().code, "unexpected_response");
  server.on("DELETE", "/v1/mailbox/messages/m1", Reply::empty(204));
  EXPECT_TRUE(delete_server_message(api, kToken, "m1", kKey));
}

// Feeds the reader JSON values directly. Objects are read by name and may hold extra keys, arrays
// are read by position and must have the exact length. The expected texts say which field is
// missing or which length was found.
TEST(BulkResultReader, ObjectAndArrayForms) {
  // A set done means success with that count. Where done is unset and error is empty, a failure is
  // enough and its wording is left open, as for the counts 1.5, -1 and 4294967296.
  struct Case {
    json in;
    std::optional<std::uint32_t> done;
    std::string error = "";
  } cases[] = {
      {json{{"done", 1}, {"failed", json::array()}}, 1},
      {json{{"done", 1}, {"failed", json::array()}, {"__replayed", true}}, 1},
      {json{2, json::array()}, 2},
      {json{{"done", 4294967295u}, {"failed", {{{"id", "m"}, {"code", "c"}, {"message", "t"}}}}}, 4294967295u},
      {json{{"done", 0}, {"failed", {{"m", "c", "t"}}}}, 0},
      {json{{"done", 1}}, std::nullopt, "missing field `failed`"},
      {json{{"failed", json::array()}}, std::nullopt, "missing field `done`"},
      {json{{"done", 1.5}, {"failed", json::array()}}, std::nullopt},
      {json{{"done", -1}, {"failed", json::array()}}, std::nullopt},
      {json{{"done", 4294967296u}, {"failed", json::array()}}, std::nullopt},
      {json{{"done", 1}, {"failed", {{{"id", "m"}, {"code", "c"}}}}}, std::nullopt, "missing field `message`"},
      {json{{"done", 1}, {"failed", json::array({json::array({"m", "c"})})}}, std::nullopt,
       "invalid length 2, expected struct BulkFailure with 3 elements"},
      {json{1}, std::nullopt, "invalid length 1, expected struct BulkResult with 2 elements"},
      {json{1, json::array(), 3}, std::nullopt, "invalid length 3, expected fewer elements in array"},
      {json(nullptr), std::nullopt, "invalid type: null, expected struct BulkResult"},
  };
  for (const auto& c : cases) {
    auto read = read_bulk_result(c.in);
    if (c.done) {
      // Prints the input JSON with the reader's message, since the rows have no names.
      ASSERT_TRUE(read) << c.in.dump() << ": " << read.error().text();
      EXPECT_EQ(read->done, *c.done);
    } else {
      ASSERT_FALSE(read) << c.in.dump();
      if (!c.error.empty()) {
        EXPECT_EQ(read.error().text(), c.error);
      }
    }
  }
  // The single failure is the array ["m", "c", "t"]. Checking its first and last element shows
  // that the positions were not shifted.
  auto failures = read_bulk_result(json{{"done", 0}, {"failed", {{"m", "c", "t"}}}}).value().failed;
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].id, "m");
  EXPECT_EQ(failures[0].message, "t");
}

// Five replies wait on one escaped path: m/1 becomes m%2F1 and p?2 becomes p%3F2. Each call takes
// the next reply, so scripts and calls must be reordered together.
TEST_F(Endpoints, PartDownload) {
  server.once("GET", "/v1/mailbox/messages/m%2F1/parts/p%3F2", Reply::text(200, "", ""));
  server.once("GET", "/v1/mailbox/messages/m%2F1/parts/p%3F2",
              Reply::text(200, "hi", "text/plain; charset=utf-8").with_header("idempotency-replayed", "true"));
  // A content type with bytes outside ASCII is not passed on; the third call expects the general
  // binary type instead.
  server.once("GET", "/v1/mailbox/messages/m%2F1/parts/p%3F2", Reply::text(200, "x", "text/\xC3\xA9"));
  server.once("GET", "/v1/mailbox/messages/m%2F1/parts/p%3F2", Reply::empty(204));
  server.once("GET", "/v1/mailbox/messages/m%2F1/parts/p%3F2", Reply::empty(429).with_header("Retry-After", "5"));
  auto part = get_part(api, kToken, "m/1", "p?2").value();
  // The first reply had an empty type, which gets the same fallback.
  EXPECT_EQ(part.content_type, "application/octet-stream");
  part = get_part(api, kToken, "m/1", "p?2").value();
  EXPECT_EQ(part.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(part.bytes, "hi");
  EXPECT_EQ(get_part(api, kToken, "m/1", "p?2").value().content_type, "application/octet-stream");
  EXPECT_EQ(get_part(api, kToken, "m/1", "p?2").value().bytes, "");
  auto limited = get_part(api, kToken, "m/1", "p?2");
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().kind, ErrorKind::RateLimited);
  // A rate limit is recognised by its kind, but the Retry-After value of the reply is not turned
  // into a delay here. The file download below does report one for its 404.
  EXPECT_FALSE(limited.error().retry_after_ms);
  EXPECT_EQ(server.last_request()->header_count("Idempotency-Key"), 0u);
}

// Sets just recipient, subject and text. The receipt test uses it too, where the request's content
// is of no interest.
SendRequest minimal_send() {
  SendRequest send;
  send.to = "bob@example.test";
  send.subject = "Hi";
  send.body = "Hello";
  return send;
}

// Sends leave unset fields out, but drafts write some of them anyway: a new draft has empty cc,
// bcc and attachmentIds lists and a null fromAliasId. Without an id a draft goes out as a POST,
// with an id as a PATCH on that draft. The draft's recipients are one text, "ann, bob", passed
// through unsplit.
TEST_F(Endpoints, SendDraftsAttachmentsFiles) {
  SendRequest full = minimal_send();
  full.cc = {"c@example.test"};
  full.bcc = {"d@example.test"};
  full.html = "<p>Hello</p>";
  full.reply_to_id = "m0";
  full.from_alias_id = "al1";
  full.draft_id = "d1";
  full.attachment_ids = {"a1"};
  full.file_ids = {"f1"};
  full.template_id = "t1";
  // Inserted in reverse so that the expected {"a":"x","b":1} shows the sorted key order of
  // nlohmann::json.
  full.variables = json{{"b", 1}, {"a", "x"}};
  full.send_at = "2026-01-01T00:00:00.000Z";
  DraftRequest draft;
  draft.to = "ann, bob";
  draft.subject = "S";
  draft.body = "B";
  // Starts from the sparse draft, so to, subject and body are the same in both cases and bcc stays
  // empty.
  DraftRequest full_draft = draft;
  full_draft.cc = {"c"};
  full_draft.reply_to_id = "m0";
  full_draft.from_alias_id = "al1";
  full_draft.attachment_ids = {"a1"};
  full_draft.file_ids = {"f1"};
  full_draft.base_version = "v3";

  // The request objects are captured by value, so each stored call holds its own copy. The three
  // file listings show that the kind "all", blank queries and empty cursors add no query pair, and
  // that a request with no options has no '?' at all.
  std::vector<WireCase> cases = {
      {"minimal send", [](auto& a) { return ok(post_send(a, kToken, kKey, minimal_send())); }, "POST", "/mailbox/send",
       R"({"to":"bob@example.test","subject":"Hi","body":"Hello"})", kJson, true},
      {"full send", [full](auto& a) { return ok(post_send(a, kToken, kKey, full)); }, "POST", "/mailbox/send",
       R"({"to":"bob@example.test","cc":["c@example.test"],"bcc":["d@example.test"],"subject":"Hi","body":"Hello",)"
       R"("html":"<p>Hello</p>","replyToId":"m0","fromAliasId":"al1","draftId":"d1","attachmentIds":["a1"],)"
       R"("fileIds":["f1"],"templateId":"t1","variables":{"a":"x","b":1},"sendAt":"2026-01-01T00:00:00.000Z"})",
       kJson, true},
      {"new draft", [draft](auto& a) { return ok(push_draft(a, kToken, std::nullopt, kKey, draft)); }, "POST",
       "/mailbox/drafts",
       R"({"to":"ann, bob","cc":[],"bcc":[],"subject":"S","body":"B","fromAliasId":null,"attachmentIds":[]})", kJson,
       true},
      {"draft update", [full_draft](auto& a) { return ok(push_draft(a, kToken, "d1", kKey, full_draft)); }, "PATCH",
       "/mailbox/drafts/d1",
       R"({"to":"ann, bob","cc":["c"],"bcc":[],"subject":"S","body":"B","replyToId":"m0","fromAliasId":"al1",)"
       R"("attachmentIds":["a1"],"fileIds":["f1"],"baseVersion":"v3"})",
       kJson, true},
      {"draft delete", [](auto& a) { return ok(delete_server_draft(a, kToken, "d1", kKey)); }, "DELETE",
       "/mailbox/drafts/d1", "", std::nullopt, true},
      {"attachment delete", [](auto& a) { return ok(delete_attachment(a, kToken, "a1")); }, "DELETE",
       "/mailbox/attachments/a1"},
      {"files, all", [](auto& a) { return ok(get_files(a, kToken, {"all", "  report  ", "", 30})); }, "GET",
       "/mailbox/files?q=report&limit=30"},
      {"files, kind", [](auto& a) { return ok(get_files(a, kToken, {"pdf", "   ", "c2", {}})); }, "GET",
       "/mailbox/files?kind=pdf&cursor=c2"},
      {"files, nothing", [](auto& a) { return ok(get_files(a, kToken, {})); }, "GET", "/mailbox/files"},
  };
  check(cases);
}

// A receipt is given for each of these success answers, with as much as can be read from it. A
// full row may be nested or stand alone, an emailId text wins over the row's id, and an answer
// with neither leaves both unset.
TEST_F(Endpoints, SendReceipts) {
  json row{{"id", "m9"},          {"folder", "sent"},   {"from", "ann@example.test"},
           {"unread", false},     {"starred", false},   {"receivedAt", "2026-01-01T00:00:00Z"}};
  // A complete row at the top level with one more key, which must not stop it from being read as a
  // row.
  json row_and_more = row;
  row_and_more["emailId"] = 7;  // not a text: the row's id stands in
  // Expected parts of the receipt beside the reply that leads to them. For {"message":{"id":"m9"}}
  // the row is incomplete, so the id m9 inside it is not used as the email id.
  struct Case {
    Reply reply;
    bool row;
    std::optional<std::string> email_id;
    bool replayed;
  } cases[] = {
      {Reply::json(200, {{"message", row}, {"emailId", "e1"}}), true, "e1", false},
      {Reply::json(200, row_and_more), true, "m9", false},
      {Reply::json(200, row).with_header("idempotency-replayed", "true"), true, "m9", true},
      {Reply::json(200, {{"message", {{"id", "m9"}}}}), false, std::nullopt, false},
      {Reply::json(200, {{"ok", true}, {"emailId", "e2"}}), false, "e2", false},
      {Reply::text(200, "[1,2]", "application/json").with_header("idempotency-replayed", "true"), false, std::nullopt,
       false},
      {Reply::empty(204).with_header("idempotency-replayed", "true"), false, std::nullopt, false},
  };
  for (auto& c : cases) {
    // One reply is queued and used per round, so each case sees its own answer.
    server.once("POST", "/v1/mailbox/send", c.reply);
    auto receipt = post_send(api, kToken, kKey, minimal_send()).value();
    EXPECT_EQ(receipt.row.has_value(), c.row);
    EXPECT_EQ(receipt.email_id, c.email_id);
    EXPECT_EQ(receipt.replayed, c.replayed);
  }
}

// Checks the multipart body in detail, because its boundary isn't known beforehand and a fixed
// body can't be compared in the table.
TEST_F(Endpoints, AttachmentUploadIsOneMultipartPart) {
  server.on("POST", "/v1/mailbox/attachments", Reply::json(200, {{"id", "a3"}}));
  ASSERT_TRUE(post_attachment(api, kToken, "notes.txt", "text/plain", "hello\r\nworld", {"a1", "a2"}));
  // Takes a copy of the request, which stays usable after the later uploads and the clearing of
  // the record.
  auto seen = server.last_request().value();
  EXPECT_EQ(seen.target, "/v1/mailbox/attachments?attached=a1%2Ca2");
  EXPECT_EQ(seen.header_count("Idempotency-Key"), 0u);
  auto type = seen.header("Content-Type").value_or("");
  // Must hold before the boundary is cut out; otherwise the checks after it would search for a
  // wrong text.
  ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=")) << type;
  std::string boundary = type.substr(type.find('=') + 1);
  EXPECT_EQ(seen.body.find("--" + boundary + "\r\n"), 0u);
  EXPECT_NE(seen.body.find("Content-Disposition: form-data; name=\"file\"; filename=\"notes.txt\"\r\n"),
            std::string::npos);
  EXPECT_NE(seen.body.find("Content-Type: text/plain\r\n\r\nhello\r\nworld\r\n--" + boundary + "--"),
            std::string::npos);
  // Exactly one part.
  std::size_t parts = 0;
  // Looks for "--boundary" followed by CRLF. The search resumes one character after the last
  // match, so the loop moves on and ends at npos. The final delimiter ends in "--" and isn't
  // counted.
  for (auto pos = seen.body.find("--" + boundary + "\r\n"); pos != std::string::npos;
       pos = seen.body.find("--" + boundary + "\r\n", pos + 1)) {
    ++parts;
  }
  EXPECT_EQ(parts, 1u);

  ASSERT_TRUE(post_attachment(api, kToken, "n.txt", "text/plain", "x", {}));
  // With no ids the whole "attached" pair is gone, not sent empty.
  EXPECT_EQ(server.last_request()->target, "/v1/mailbox/attachments");

  server.clear_requests();
  auto bad = post_attachment(api, kToken, "n.txt", "not a type", "x", {});
  ASSERT_FALSE(bad);
  // The refusal happens on the client's side but has the code "network"; the request count of zero
  // tells it apart from a real exchange.
  EXPECT_EQ(bad.error().code, "network");
  EXPECT_EQ(server.request_count(), 0u);
}

// The stream appends to the text it is given, so the parts add up in one string. An error ends the
// loop like a normal end does.
std::string read_all(BodyStream& body) {
  std::string out;
  for (;;) {
    auto read = body.read_some(out);
    if (!read || *read == BodyStream::Read::end) return out;
  }
}

// The call returns once the headers are in, and the body is read afterwards from the returned
// stream. Errors of status therefore come from the open, while errors of transfer come from a
// read.
TEST_F(Endpoints, FileDownloadIsOpenOnTheStreamClient) {
  const std::string path = "/v1/mailbox/files/f%2F1/content";
  server.once("GET", path,
              Reply::text(200, "%PDF-1.7", "application/pdf")
                  .with_header("Content-Disposition", "attachment; filename=\"../report.pdf\""));
  auto file = get_file_content(api, kToken, "f/1");
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(file->content_type, "application/pdf");
  // The separator is replaced, not cut away with what precedes it, so the two dots remain as plain
  // characters.
  EXPECT_EQ(file->file_name, ".._report.pdf");
  // The length of "%PDF-1.7", known before the body is read.
  EXPECT_EQ(file->length, 8u);
  EXPECT_EQ(read_all(file->body), "%PDF-1.7");
  EXPECT_EQ(server.last_request()->header_count("Idempotency-Key"), 0u);
  EXPECT_EQ(server.last_request()->header("Authorization"), "Bearer tok-1");

  server.once("GET", path,
              Reply::text(200, "x", "").with_header("Content-Disposition", "attachment; filename*=UTF-8''%C3%A9t%C3%A9.txt"));
  file = get_file_content(api, kToken, "f/1");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->content_type, "application/octet-stream");
  // %C3%A9 decodes to the two UTF-8 bytes of an accented e, and the UTF-8'' prefix is not part of
  // the name.
  EXPECT_EQ(file->file_name, "\xC3\xA9t\xC3\xA9.txt");

  server.once("GET", path, Reply::text(404, "{}", "application/json").with_header("Retry-After", "30"));
  auto missing = get_file_content(api, kToken, "f/1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "not_found");
  EXPECT_EQ(missing.error().kind, ErrorKind::Refused);
  // The header's 30 seconds are given in milliseconds, even though the status is 404 and not 429.
  EXPECT_EQ(missing.error().retry_after_ms, 30000u);

  // A body cut short fails the caller's read, not the open.
  server.once("GET", path, Reply::truncated(200, "abc", 10));
  file = get_file_content(api, kToken, "f/1");
  // The open must succeed, as the status and headers arrived in full.
  ASSERT_TRUE(file);
  std::string got;
  bool failed = false;
  // Bounded so that endless successful reads can't hang the test. Reaching the end normally leaves
  // failed at false, which the last line reports.
  for (int i = 0; i < 100; ++i) {
    auto read = file->body.read_some(got);
    if (!read) {
      failed = true;
      break;
    }
    if (*read == BodyStream::Read::end) break;
  }
  EXPECT_TRUE(failed);
}

// Contact listings always show page and pageSize here: unset values go out as 1 and 100, zeroes
// are raised to 1, and a size of 500 is lowered to 200. Search texts are trimmed, also of the wide
// space U+3000 in the blank company query, but the audience id is not: " au 1 " becomes +au+1+.
TEST_F(Endpoints, Workspace) {
  std::vector<WireCase> cases = {
      {"audiences", [](auto& a) { return ok(get_audiences(a, "op")); }, "GET", "/audiences", "", std::nullopt, false,
       "Bearer op"},
      {"contacts, empty query", [](auto& a) { return ok(get_contacts(a, "op", {})); }, "GET",
       "/contacts?page=1&pageSize=100", "", std::nullopt, false, "Bearer op"},
      {"contacts, zeroes", [](auto& a) { return ok(get_contacts(a, "op", {"", "   ", 0, 0})); }, "GET",
       "/contacts?page=1&pageSize=1", "", std::nullopt, false, "Bearer op"},
      {"contacts, everything", [](auto& a) { return ok(get_contacts(a, "op", {" au 1 ", " acme ", 3, 500})); }, "GET",
       "/contacts?audienceId=+au+1+&q=acme&page=3&pageSize=200", "", std::nullopt, false, "Bearer op"},
      {"companies", [](auto& a) { return ok(get_companies(a, "op", " acme ")); }, "GET", "/companies?q=acme", "",
       std::nullopt, false, "Bearer op"},
      {"companies, blank", [](auto& a) { return ok(get_companies(a, "op", "\xE3\x80\x80 ")); }, "GET", "/companies",
       "", std::nullopt, false, "Bearer op"},
      {"company", [](auto& a) { return ok(get_company(a, "op", "a/b")); }, "GET", "/companies/a%2Fb", "", std::nullopt,
       false, "Bearer op"},
      {"pass-through post",
       [](auto& a) {
         // The lower-case "post" must arrive as POST, the body unchanged with its given type, and
         // the key as the Idempotency-Key. The later cases show that an extension method such as
         // PURGE is allowed and that a body without a type gets no Content-Type.
         return ok(forward_workspace_request(a, "op", {"post", "/contacts?page=2", "text/csv", "application/json", kKey,
                                                        std::string("a,b\n")}));
       },
       "POST", "/contacts?page=2", "a,b\n", "text/csv", true, "Bearer op"},
      {"pass-through extension method",
       [](auto& a) { return ok(forward_workspace_request(a, "op", {"PURGE", "/cache", {}, {}, {}, {}})); }, "PURGE",
       "/cache", "", std::nullopt, false, "Bearer op"},
      {"pass-through body without type",
       [](auto& a) { return ok(forward_workspace_request(a, "op", {"PUT", "/x", {}, {}, {}, std::string("raw")})); },
       "PUT", "/x", "raw", std::nullopt, false, "Bearer op"},
  };
  check(cases);
}

// The pass-through hands most answers back as they are, so a 404 or 429 is a value with a status
// and not an error. A 401 is the exception and becomes an Auth error. The second half covers
// requests that are refused before anything is sent.
TEST_F(Endpoints, PassThroughAnswersAndRefusals) {
  server.once("GET", "/v1/contacts", Reply::text(404, "<html/>", "text/html"));
  // Replies are used in order: the HTML 404, this 429, the odd header, then the 401. The content
  // type is set to an empty text to see whether empty and absent are kept apart.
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
  // Kept as the header's own text; here it isn't converted to milliseconds.
  EXPECT_EQ(limited.retry_after, "120");
  // Present but empty stays an empty text, while the missing Content-Disposition below is unset.
  EXPECT_EQ(limited.content_type, "");
  EXPECT_EQ(limited.content_disposition, std::nullopt);
  auto odd = forward_workspace_request(api, "op", get).value();
  // The header was sent, but its value has bytes outside ASCII, and it is then treated as absent.
  EXPECT_EQ(odd.content_disposition, std::nullopt);
  auto auth = forward_workspace_request(api, "op", get);
  ASSERT_FALSE(auth);
  EXPECT_EQ(auth.error().kind, ErrorKind::Auth);

  // From here on no request may reach the server; the count at the end covers each refusal at
  // once.
  server.clear_requests();
  // An empty method, one with a space and one with a line break. None is a valid HTTP token, and
  // the message must name the method as the cause.
  for (std::string method : {"", "GE T", "GET\r\n"}) {
    auto bad = forward_workspace_request(api, "op", {method, "/contacts", {}, {}, {}, {}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, "network");
    EXPECT_NE(bad.error().message.find("(bad method)"), std::string::npos);
  }
  // Paths that could leave the API's base address: a second leading slash, parent segments in
  // plain and percent-encoded form, a full address, and a backslash, which some parsers read as a
  // slash.
  for (std::string path : {"//evil.example/x", "/../mailbox/send", "/a/%2e%2e/b", "https://evil.example/", "/a\\b"}) {
    auto bad = forward_workspace_request(api, "op", {"GET", path, {}, {}, {}, {}});
    ASSERT_FALSE(bad) << path;
    EXPECT_EQ(bad.error().code, "workspace_route_not_allowed");
  }
  // The line break in the content type would start a new header if it were written out, so the
  // request is refused with the code "network".
  auto bad_header = forward_workspace_request(api, "op", {"GET", "/contacts", "a\r\nX-Evil: 1", {}, {}, {}});
  ASSERT_FALSE(bad_header);
  EXPECT_EQ(bad_header.error().code, "network");
  EXPECT_EQ(server.request_count(), 0u);
}

// Recurring sends are checked from preview to run; none of these calls sends an idempotency key,
// not even those that create or change something. Skip and run are POSTs with no body. The list
// calls are given an array as the answer, since the default empty object would not read as a list.
TEST_F(Endpoints, TemplatesAndRecurringSends) {
  // The create case sends the whole object, while the preview sends just the value under "rule".
  // The lambdas hold const copies, and const lookup requires the key to exist.
  json input{{"name", "Weekly"}, {"rule", {{"freq", "weekly"}}}};
  std::vector<WireCase> cases = {
      {"templates", [](auto& a) { return ok(get_templates(a, kToken)); }, "GET", "/mailbox/templates", "",
       std::nullopt, false, "Bearer tok-1", json::array()},
      {"template", [](auto& a) { return ok(get_template(a, kToken, "t/1")); }, "GET", "/mailbox/templates/t%2F1"},
      {"signatures", [](auto& a) { return ok(get_signatures(a, kToken)); }, "GET", "/mailbox/signatures", "",
       std::nullopt, false, "Bearer tok-1", json::array()},
      {"recurring list", [](auto& a) { return ok(get_recurring_sends(a, kToken)); }, "GET", "/mailbox/recurring-sends",
       "", std::nullopt, false, "Bearer tok-1", json::array()},
      {"recurring one", [](auto& a) { return ok(get_recurring_send(a, kToken, "ab-12")); }, "GET",
       "/mailbox/recurring-sends/ab-12"},
      {"preview", [input](auto& a) { return ok(post_recurrence_preview(a, kToken, input["rule"])); }, "POST",
       "/mailbox/recurring-sends/preview", R"({"freq":"weekly"})", kJson},
      {"create", [input](auto& a) { return ok(post_recurring_send(a, kToken, input)); }, "POST",
       "/mailbox/recurring-sends", R"({"name":"Weekly","rule":{"freq":"weekly"}})", kJson},
      {"change", [](auto& a) { return ok(patch_recurring_send(a, kToken, "ab-12", json{{"name", "W"}})); }, "PATCH",
       "/mailbox/recurring-sends/ab-12", R"({"name":"W"})", kJson},
      {"delete", [](auto& a) { return ok(delete_recurring_send(a, kToken, "ab-12")); }, "DELETE",
       "/mailbox/recurring-sends/ab-12"},
      {"skip", [](auto& a) { return ok(post_recurring_skip(a, kToken, "ab-12")); }, "POST",
       "/mailbox/recurring-sends/ab-12/skip"},
      {"run", [](auto& a) { return ok(post_recurring_run(a, kToken, "ab-12")); }, "POST",
       "/mailbox/recurring-sends/ab-12/run"},
  };
  check(cases);
}

// Lists must be JSON arrays, whereas template HTML is taken as raw text whatever its content type.
TEST_F(Endpoints, TemplateAnswers) {
  server.once("GET", "/v1/mailbox/templates", Reply::empty(204));
  server.once("GET", "/v1/mailbox/templates", Reply::json(200, json::object()));
  // The first round gets the empty 204 and the second the JSON object; both must fail in the same
  // way.
  for (int i = 0; i < 2; ++i) {
    auto list = get_templates(api, kToken);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().code, "unexpected_response");
  }
  const std::string html = "/v1/mailbox/templates/t1/html";
  // The lone byte E9 is not valid UTF-8. It is expected to come back as U+FFFD, the bytes EF BF
  // BD, so the returned text is valid UTF-8.
  server.once("GET", html, Reply::text(200, "<p>caf\xE9</p>", "application/octet-stream"));
  server.once("GET", html, Reply::empty(204));
  server.once("GET", html, Reply::empty(404));
  server.once("GET", html, Reply::empty(429).with_header("Retry-After", "9"));
  EXPECT_EQ(get_template_html(api, kToken, "t1").value(), "<p>caf\xEF\xBF\xBD</p>");
  // An empty answer is an empty page, not an error as it is for the list above.
  EXPECT_EQ(get_template_html(api, kToken, "t1").value(), "");
  EXPECT_EQ(get_template_html(api, kToken, "t1").error().code, "not_found");
  auto limited = get_template_html(api, kToken, "t1");
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().kind, ErrorKind::RateLimited);
  // As with message parts, the kind says that the limit was hit, but the 9 seconds from the header
  // are not reported.
  EXPECT_FALSE(limited.error().retry_after_ms);
}

}  // namespace
}  // namespace mail_api
