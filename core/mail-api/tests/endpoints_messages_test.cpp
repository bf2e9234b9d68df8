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

// Checks the message endpoints: listing, the change feed, flags, snooze, bulk actions and the
// download of single parts. Request shapes run through the check() table, where calls whose
// answers are read into records are given a fitting answer. Further tests script replies by hand
// to show how empty, malformed and rate-limited answers are treated. The reader of bulk results is
// tested without a server, straight on JSON values.
TEST_F(Endpoints, MessagesAndChangeFeed) {
  std::vector<WireCase> cases = {
      {"folder page",
       [](auto& a) {
         // Unset options add no pair, except the limit, which then goes out as 50.
         return ok(get_messages(a, kToken, {"inbox", {}, {}, {}, {}}));
       },
       "GET", "/mailbox/messages?folder=inbox&limit=50", "", std::nullopt, false, "Bearer tok-1",
       kListAnswer},
      {"search",
       [](auto& a) {
         // The space in the search text is written as '+', as in form encoding.
         return ok(get_messages(a, kToken, {"inbox", "quarterly report", {}, {}, 20}));
       },
       "GET", "/mailbox/messages?folder=inbox&search=quarterly+report&limit=20", "", std::nullopt, false,
       "Bearer tok-1", kListAnswer},
      {"all pairs",
       [](auto& a) {
         // Empty strings that are set differ from unset ones: search= and cursor= are sent with no
         // value. The label's slash is escaped as %2F.
         return ok(get_messages(a, kToken, {"", "", "l/1", "", 5}));
       },
       "GET", "/mailbox/messages?folder=&search=&label=l%2F1&cursor=&limit=5", "", std::nullopt, false,
       "Bearer tok-1", kListAnswer},
      {"detail", [](auto& a) { return ok(get_message(a, kToken, "m?1")); }, "GET", "/mailbox/messages/m%3F1",
       "", std::nullopt, false, "Bearer tok-1", kDetailAnswer},
      {"changes", [](auto& a) { return ok(get_changes(a, kToken, std::nullopt, 200)); }, "GET",
       "/mailbox/changes?limit=200"},
      {"changes with cursor", [](auto& a) { return ok(get_changes(a, kToken, "c1", 200)); }, "GET",
       "/mailbox/changes?cursor=c1&limit=200"},
      {"star", [](auto& a) { return ok(patch_message_flags(a, kToken, "m1", kKey, {}, true, {})); }, "PATCH",
       "/mailbox/messages/m1", R"({"starred":true})", kJson, true},
      {"read and move",
       [](auto& a) { return ok(patch_message_flags(a, kToken, "m1", kKey, false, {}, "archive")); }, "PATCH",
       "/mailbox/messages/m1", R"({"unread":false,"folder":"archive"})", kJson, true},
      {"no flags", [](auto& a) { return ok(patch_message_flags(a, kToken, "m1", kKey, {}, {}, {})); },
       "PATCH", "/mailbox/messages/m1", "{}", kJson, true},
      {"unsnooze", [](auto& a) { return ok(patch_snooze(a, kToken, "m1", kKey, std::nullopt)); }, "PATCH",
       "/mailbox/messages/m1", R"({"snoozeUntil":null})", kJson, true, "Bearer tok-1", kDetailAnswer},
      {"snooze",
       [](auto& a) {
         // 1,767,225,600,000 ms after the epoch is midnight UTC on 1 January 2026, and the text
         // keeps three digits of milliseconds. The unsnooze case sends an explicit null instead of
         // leaving the key out.
         return ok(patch_snooze(a, kToken, "m1", kKey, datetime_from_millis(1'767'225'600'000)));
       },
       "PATCH", "/mailbox/messages/m1", R"({"snoozeUntil":"2026-01-01T00:00:00.000Z"})", kJson, true,
       "Bearer tok-1", kDetailAnswer},
      {"delete", [](auto& a) { return ok(delete_server_message(a, kToken, "m1", kKey)); }, "DELETE",
       "/mailbox/messages/m1", "", std::nullopt, true},
      {"bulk", [](auto& a) { return ok(post_bulk_action(a, kToken, kKey, "archive", {"m1"}, std::nullopt)); },
       "POST", "/mailbox/messages/bulk", R"({"action":"archive","conversation":true,"ids":["m1"]})", kJson,
       true, "Bearer tok-1", json{{"done", 1}, {"failed", json::array()}}},
      {"bulk from folder",
       [](auto& a) {
         // The source folder appears as fromFolder when given and is absent in the case before.
         // Both bodies carry "conversation":true, which the caller does not pass.
         return ok(post_bulk_action(a, kToken, kKey, "trash", {"m1", "m2"}, "inbox"));
       },
       "POST", "/mailbox/messages/bulk",
       R"({"action":"trash","conversation":true,"fromFolder":"inbox","ids":["m1","m2"]})", kJson, true,
       "Bearer tok-1", json{{"done", 2}, {"failed", json::array()}}},
      {"empty trash", [](auto& a) { return ok(post_empty_trash(a, kToken, kKey)); }, "POST",
       "/mailbox/trash/empty", "", std::nullopt, true},
      {"cancel schedule", [](auto& a) { return ok(delete_message_schedule(a, kToken, "m1", kKey)); },
       "DELETE", "/mailbox/messages/m1/schedule", "", std::nullopt, true, "Bearer tok-1", kDetailAnswer},
  };
  check(cases);
}

// The same empty 204 is a failure where a record must come back and a success where the answer is
// not used. A delete therefore works with a bodiless reply, while a detail fetch reports
// unexpected_response.
TEST_F(Endpoints, RecordAnswersRefuseNullButIgnoredAnswersDoNot) {
  server.on("GET", "/v1/mailbox/messages/m1", Reply::empty(204));
  auto detail = get_message(api, kToken, "m1");
  ASSERT_FALSE(detail);
  EXPECT_EQ(detail.error().code, "unexpected_response");
  server.on("DELETE", "/v1/mailbox/messages/m1", Reply::empty(204));
  EXPECT_TRUE(delete_server_message(api, kToken, "m1", kKey));
}

// A bulk result may be an object with named fields or an array in field order, so [2, []] reads as
// two done and no failures. Each failure entry has the same two forms. Unknown keys such as
// __replayed are ignored, but an array with an extra element is refused.
TEST(BulkResultReader, ObjectAndArrayForms) {
  // An unset done means that the read must fail, and an empty error means the message text is not
  // compared. The count must fit 32 unsigned bits: 4294967295 passes, while 4294967296, -1 and 1.5
  // fail. The failure given as two texts is spelled with json::array because nlohmann would turn a
  // bare list of pairs that start with a string into an object.
  struct Case {
    json in;
    std::optional<std::uint32_t> done;
    std::string error = "";
  } cases[] = {
      {json{{"done", 1}, {"failed", json::array()}}, 1},
      {json{{"done", 1}, {"failed", json::array()}, {"__replayed", true}}, 1},
      {json{2, json::array()}, 2},
      {json{{"done", 4294967295u}, {"failed", {{{"id", "m"}, {"code", "c"}, {"message", "t"}}}}},
       4294967295u},
      {json{{"done", 0}, {"failed", {{"m", "c", "t"}}}}, 0},
      {json{{"done", 1}}, std::nullopt, "missing field `failed`"},
      {json{{"failed", json::array()}}, std::nullopt, "missing field `done`"},
      {json{{"done", 1.5}, {"failed", json::array()}}, std::nullopt},
      {json{{"done", -1}, {"failed", json::array()}}, std::nullopt},
      {json{{"done", 4294967296u}, {"failed", json::array()}}, std::nullopt},
      {json{{"done", 1}, {"failed", {{{"id", "m"}, {"code", "c"}}}}}, std::nullopt,
       "missing field `message`"},
      {json{{"done", 1}, {"failed", json::array({json::array({"m", "c"})})}}, std::nullopt,
       "invalid length 2, expected struct BulkFailure with 3 elements"},
      {json{1}, std::nullopt, "invalid length 1, expected struct BulkResult with 2 elements"},
      {json{1, json::array(), 3}, std::nullopt, "invalid length 3, expected fewer elements in array"},
      {json(nullptr), std::nullopt, "invalid type: null, expected struct BulkResult"},
  };
  for (const auto& c : cases) {
    auto read = read_bulk_result(c.in);
    if (c.done) {
      // An assertion rather than an expectation, since the next line reads the value.
      ASSERT_TRUE(read) << c.in.dump() << ": " << read.error().text();
      EXPECT_EQ(read->done, *c.done);
    } else {
      ASSERT_FALSE(read) << c.in.dump();
      if (!c.error.empty()) {
        EXPECT_EQ(read.error().text(), c.error);
      }
    }
  }
  // Reads the array form once more to check that positions map to fields: the first text is the id
  // and the third is the message.
  auto failures = read_bulk_result(json{{"done", 0}, {"failed", {{"m", "c", "t"}}}}).value().failed;
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].id, "m");
  EXPECT_EQ(failures[0].message, "t");
}

// The five replies are queued for one path and taken in order, so the calls below must stay in the
// same sequence as the scripts. Slash and question mark in the two ids are escaped, which keeps
// them out of the path and query syntax.
TEST_F(Endpoints, PartDownload) {
  server.once("GET", "/v1/mailbox/messages/m%2F1/parts/p%3F2", Reply::text(200, "", ""));
  // The replay header has to leave a part alone: the bytes are expected as plain "hi".
  server.once(
      "GET", "/v1/mailbox/messages/m%2F1/parts/p%3F2",
      Reply::text(200, "hi", "text/plain; charset=utf-8").with_header("idempotency-replayed", "true"));
  // The media type holds bytes outside ASCII, and the part is expected to fall back to
  // application/octet-stream.
  server.once("GET", "/v1/mailbox/messages/m%2F1/parts/p%3F2", Reply::text(200, "x", "text/\xC3\xA9"));
  server.once("GET", "/v1/mailbox/messages/m%2F1/parts/p%3F2", Reply::empty(204));
  server.once("GET", "/v1/mailbox/messages/m%2F1/parts/p%3F2",
              Reply::empty(429).with_header("Retry-After", "5"));
  auto part = get_part(api, kToken, "m/1", "p?2").value();
  EXPECT_EQ(part.content_type, "application/octet-stream");
  part = get_part(api, kToken, "m/1", "p?2").value();
  EXPECT_EQ(part.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(part.bytes, "hi");
  EXPECT_EQ(get_part(api, kToken, "m/1", "p?2").value().content_type, "application/octet-stream");
  // An empty 204 is a valid part with no bytes, not an error.
  EXPECT_EQ(get_part(api, kToken, "m/1", "p?2").value().bytes, "");
  auto limited = get_part(api, kToken, "m/1", "p?2");
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().kind, ErrorKind::RateLimited);
  // The reply did carry Retry-After: 5, but this endpoint's error is expected without a delay.
  EXPECT_FALSE(limited.error().retry_after_ms);
  EXPECT_EQ(server.last_request()->header_count("Idempotency-Key"), 0u);
}

}  // namespace
}  // namespace mail_api
