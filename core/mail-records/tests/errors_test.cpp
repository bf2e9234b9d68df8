/*
 * Pins how failures become error records and how these are written as JSON. Service responses pass
 * through api_error_from_response, which combines status, body and retry hint; bodies that cannot
 * be understood go through unexpected_response_error; local failures have constructors of their
 * own. to_core_error then turns an ApiError into the CoreError that write_error_json prints. The
 * last two tests cover the idempotency key and the clock.
 */
#include "mail_records/errors.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "mail_records/ids.hpp"

namespace mail_records {
namespace {

using nlohmann::json;

// One response and the error expected from it. The first group after the name is the input
// (status, body, header_retry), the rest is the outcome; header_retry goes in and retry is what
// must come out.
struct ResponseCase {
  const char* name;
  std::uint16_t status;
  std::string body;
  std::optional<std::uint64_t> header_retry;
  ErrorKind kind;
  std::string code;
  std::string message;
  std::vector<std::string> fields;
  // Empty braces in the table mean that no detail is expected, which is not the same as a detail
  // holding JSON null.
  std::optional<json> detail;
  std::optional<std::uint64_t> retry;
};

// Walks through the order of precedence: a usable `error` object beats a `message` list, the list
// makes a Validation error, and otherwise code and message are derived from the status. Members of
// the wrong type are passed over, so the 3 inside a list and a numeric code are skipped. A retry
// hint from the header beats the one in the detail, and a negative, fractional or exponent number
// is not taken as a hint, though it stays in the detail.
TEST(ApiErrorFromResponse, MapsStatusAndBody) {
  const std::vector<ResponseCase> cases = {
      {"validation fields",
       400,
       R"({"message":["a is bad",3,"b is bad"]})",
       {},
       ErrorKind::Validation,
       "validation",
       "a is bad",
       {"a is bad", "b is bad"},
       {},
       {}},
      {"error object wins over 400",
       400,
       R"({"error":{"code":"bad_to","message":"Check To."},"message":["x"]})",
       {},
       ErrorKind::Refused,
       "bad_to",
       "Check To.",
       {},
       {},
       {}},
      {"empty field list",
       400,
       R"({"message":[]})",
       {},
       ErrorKind::Refused,
       "refused",
       "The request was refused (400).",
       {},
       {},
       {}},
      {"top-level message text",
       403,
       R"({"message":"Nope."})",
       {},
       ErrorKind::Refused,
       "forbidden",
       "Nope.",
       {},
       {},
       {}},
      {"401", 401, "", {}, ErrorKind::Auth, "unauthorized", "The request was refused (401).", {}, {}, {}},
      {"429 header",
       429,
       "",
       3000,
       ErrorKind::RateLimited,
       "rate_limited",
       "Too many requests \u2014 trying again shortly.",
       {},
       {},
       3000},
      {"429 detail hint",
       429,
       R"({"error":{"detail":{"retryAfterMs":1500}}})",
       {},
       ErrorKind::RateLimited,
       "rate_limited",
       "Too many requests \u2014 trying again shortly.",
       {},
       json{{"retryAfterMs", 1500}},
       1500},
      {"header beats detail",
       429,
       R"({"error":{"detail":{"retryAfterMs":1500}}})",
       20,
       ErrorKind::RateLimited,
       "rate_limited",
       "Too many requests \u2014 trying again shortly.",
       {},
       json{{"retryAfterMs", 1500}},
       20},
      {"negative hint",
       429,
       R"({"error":{"detail":{"retryAfterMs":-5}}})",
       {},
       ErrorKind::RateLimited,
       "rate_limited",
       "Too many requests \u2014 trying again shortly.",
       {},
       json{{"retryAfterMs", -5}},
       {}},
      {"fractional hint",
       409,
       R"({"error":{"detail":{"retryAfterMs":1.5}}})",
       {},
       ErrorKind::Refused,
       "conflict",
       "The request was refused (409).",
       {},
       json{{"retryAfterMs", 1.5}},
       {}},
      {"exponent hint",
       409,
       R"({"error":{"detail":{"retryAfterMs":1e3}}})",
       {},
       ErrorKind::Refused,
       "conflict",
       "The request was refused (409).",
       {},
       json{{"retryAfterMs", 1000.0}},
       {}},
      {"503 not json",
       503,
       "<html>busy</html>",
       {},
       ErrorKind::Server,
       "server_error",
       "Ornevo had a problem. Try again in a moment.",
       {},
       {},
       {}},
      {"404 empty code",
       404,
       R"({"error":{"code":"","message":"Gone."}})",
       {},
       ErrorKind::Refused,
       "not_found",
       "Gone.",
       {},
       {},
       {}},
      {"302", 302, "", {}, ErrorKind::Refused, "refused", "The request was refused (302).", {}, {}, {}},
      {"413", 413, "{}", {}, ErrorKind::Refused, "too_large", "The request was refused (413).", {}, {}, {}},
      {"error as text",
       400,
       R"({"error":"x","message":["f1"]})",
       {},
       ErrorKind::Validation,
       "validation",
       "f1",
       {"f1"},
       {},
       {}},
      {"null detail",
       500,
       R"({"error":{"code":"boom","detail":null}})",
       {},
       ErrorKind::Server,
       "boom",
       "Ornevo had a problem. Try again in a moment.",
       {},
       {},
       {}},
      {"code not text",
       422,
       R"({"error":{"code":5,"message":7}})",
       {},
       ErrorKind::Refused,
       "refused",
       "The request was refused (422).",
       {},
       {},
       {}},
      {"truncated body",
       500,
       R"({"error":{"code":"x")",
       {},
       ErrorKind::Server,
       "server_error",
       "Ornevo had a problem. Try again in a moment.",
       {},
       {},
       {}},
  };
  for (const auto& c : cases) {
    // Adds the case name to each failure, since the expectations below share their lines across
    // the whole table.
    SCOPED_TRACE(c.name);
    ApiError e = api_error_from_response(c.status, c.body, c.header_retry);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(e.fields, c.fields);
    EXPECT_EQ(e.detail, c.detail);
    EXPECT_EQ(e.retry_after_ms, c.retry);
    EXPECT_EQ(e.status, c.status);
  }
}

// The code alone cannot tell where it came from: both answers below end up as "not_found".
// code_given is true when the body named the code and false when the status supplied it.
TEST(ApiErrorFromResponse, TellsACodeTheServiceGaveFromOneTakenFromTheStatus) {
  const auto bare = api_error_from_response(404, R"({"message":"Cannot POST /v1/x","statusCode":404})", {});
  EXPECT_EQ(bare.code, "not_found");
  EXPECT_FALSE(bare.code_given);
  const auto named =
      api_error_from_response(404, R"({"error":{"code":"not_found","message":"Cannot find it."}})", {});
  EXPECT_EQ(named.code, "not_found");
  EXPECT_TRUE(named.code_given);
}

// A null detail in the body counts as no detail, yet the written error still has the key, holding
// null.
TEST(ApiErrorFromResponse, NullDetailIsWrittenAsNull) {
  CoreError e = to_core_error(api_error_from_response(500, R"({"error":{"detail":null}})", std::nullopt));
  EXPECT_TRUE(write_error_json(e)["detail"].is_null());
}

TEST(UnexpectedResponse, DetailHoldsTheFirst300BytesAsText) {
  std::string body(1000, 'a');
  ApiError e = unexpected_response_error("missing field `id`", body);
  EXPECT_EQ(e.kind, ErrorKind::Server);
  EXPECT_EQ(e.code, "unexpected_response");
  EXPECT_EQ(e.message, "Ornevo answered in a way this app does not understand (missing field `id`).");
  // This constructor is given no status, so the member stays unset and is not written as 0.
  EXPECT_FALSE(e.status.has_value());
  ASSERT_TRUE(e.detail.has_value());
  EXPECT_EQ(*e.detail, json(std::string(300, 'a')));

  // A two-byte character cut at byte 300 becomes one replacement character.
  std::string cut = std::string(299, 'b') + "\xC3\xA9" + "tail";
  e = unexpected_response_error("x", cut);
  // The cut is made before the text is repaired: byte 300 is the lone \xC3, and its replacement
  // takes three bytes, so the result is 302 bytes long.
  EXPECT_EQ(*e.detail, json(std::string(299, 'b') + "\xEF\xBF\xBD"));
}

// With BodySecrets::credentials the body is left out of the detail entirely, not masked in part,
// so tokens do not travel along in an error.
TEST(UnexpectedResponse, CredentialBodiesCarryNoDetail) {
  std::string body = R"({"token":"secret-access-token-123","refreshToken":"r-456789","mailbox":5})";
  ApiError e = unexpected_response_error("invalid type", body, BodySecrets::credentials);
  EXPECT_EQ(e.code, "unexpected_response");
  EXPECT_FALSE(e.detail.has_value());
  // Searches the complete written error, so a token copied into the message or another member
  // would be found as well.
  EXPECT_EQ(write_error_json(to_core_error(e)).dump().find("secret-access"), std::string::npos);
}

// Compares the full text, which fixes the key set, the sorted order and the nulls for absent
// values.
TEST(ErrorJson, CoreErrorTextForm) {
  json j = write_error_json(core_error_text("not_found", "Gone."));
  EXPECT_EQ(
      j.dump(),
      R"({"code":"not_found","detail":null,"fields":[],"kind":"Refused","message":"Gone.","retryAfterMs":null})");

  // The retry hint is kept for a 400 as well; it is not tied to status 429.
  ApiError api = api_error_from_response(400, R"({"message":["a","b"]})", 250);
  j = write_error_json(to_core_error(api));
  EXPECT_EQ(j["kind"], "Validation");
  EXPECT_EQ(j["fields"], json::array({"a", "b"}));
  EXPECT_EQ(j["retryAfterMs"], 250);
  // Six keys in all: the HTTP status is not among them.
  EXPECT_EQ(j.size(), 6u);
}

// Pins the user-visible sentences, each with the technical cause in brackets at the end.
TEST(ErrorConstructors, MessagesAndKinds) {
  EXPECT_EQ(storage_error("disk I/O error").message,
            "The mail database on this device could not be read (disk I/O error).");
  EXPECT_EQ(storage_error("x").code, "storage");
  EXPECT_EQ(data_error("trailing characters at line 1 column 4").message,
            "Stored data could not be read (trailing characters at line 1 column 4).");
  CoreError f = file_error(std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(f.code, "file");
  // The bracketed part is the message of the std::error_code, so its wording comes from the
  // platform's library.
  EXPECT_EQ(f.message, "A file on this device could not be used (No such file or directory).");
  ApiError n = network_error_from_transport(std::string("request"), "Couldn't connect to server");
  EXPECT_EQ(n.kind, ErrorKind::Network);
  EXPECT_EQ(n.message,
            "Can't reach Ornevo. Check your connection and try again. (Couldn't connect to server)");
  // Local failures share one shape: kind Refused, with no fields, detail or retry hint. The code
  // is what tells them apart.
  for (const CoreError& e : {f, data_error("x"), core_error("c", "m")}) {
    EXPECT_EQ(e.kind, ErrorKind::Refused);
    EXPECT_TRUE(e.fields.empty());
    EXPECT_FALSE(e.detail || e.retry_after_ms);
  }
}

// The response carries its own code, message and detail plus a header hint, so a member lost in
// the conversion would show.
TEST(ErrorConversion, KeepsEveryMemberButStatus) {
  ApiError api = api_error_from_response(429, R"({"error":{"code":"slow","message":"m","detail":[1]}})", 7);
  CoreError core = to_core_error(api);
  EXPECT_EQ(core.kind, api.kind);
  EXPECT_EQ(core.code, "slow");
  EXPECT_EQ(core.message, "m");
  EXPECT_EQ(core.detail, json::array({1}));
  EXPECT_EQ(core.retry_after_ms, 7u);
}

// Checks the text layout of a version 4 UUID: 36 characters, hyphens at fixed places, '4' as the
// version digit at index 14 and one of 8, 9, a or b as the variant digit at index 19.
TEST(IdempotencyKey, FreshVersion4Uuids) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string key = new_idempotency_key();
    // Must hold before the fixed indexes below are used, so a wrong length ends the test.
    ASSERT_EQ(key.size(), 36u);
    EXPECT_EQ(key[14], '4');
    EXPECT_NE(std::string("89ab").find(key[19]), std::string::npos);
    for (int p : {8, 13, 18, 23}) EXPECT_EQ(key[p], '-');
    // Hex digits have to be lower case; "A" to "F" would fail.
    for (char c : key) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << key;
    // insert reports false for a key already in the set, so a repeat within the 50 draws fails the
    // test.
    EXPECT_TRUE(seen.insert(key).second);
  }
}

// Reads the real clock, so it also depends on the machine's date being set sensibly.
TEST(NowMs, IsCurrentUnixMilliseconds) {
  // 2024-01-01 and 2100-01-01: a seconds or microseconds clock would fall outside.
  std::int64_t now = now_ms();
  EXPECT_GT(now, 1704067200000);
  EXPECT_LT(now, 4102444800000);
}

}  // namespace
}  // namespace mail_records
