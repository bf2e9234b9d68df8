/*
 * Runs the API client over real connections to a local FakeServer and checks both what the caller
 * gets and what the server saw. A test sets replies with on, which keeps answering, or once, which
 * serves a single request in the order queued, and then sends requests through send_request. The
 * cases cover how requests are built, how statuses and bodies become results or errors, size and
 * time limits, and the reuse of connections. Two tests stand outside the fixture because they need
 * no running server during the call.
 */
#include "mail_api/client.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "fake_service/fake_server.hpp"

namespace mail_api {
namespace {

using fake_service::FakeServer;
using fake_service::Reply;
using mail_records::ErrorKind;
using nlohmann::json;

// GoogleTest builds a new fixture for each test, so the request and connection counts start from
// zero.
class Pipeline : public ::testing::Test {
 protected:
  FakeServer server;
  // Must be declared after server, since members are initialised in that order and the address
  // comes from it. The added slash makes the tests also show that the base is trimmed before a
  // path is joined.
  ApiClient api = ApiClient::create(server.api_base() + "/").value();

  // Without a reader send_request returns the parsed JSON as it is.
  std::expected<json, ApiError> get(std::string path = "/mailbox/addresses") {
    return send_request(api, build_authorized_request(api, "GET", path, "tok"));
  }
};

TEST_F(Pipeline, JoinsBaseAndPathAndSendsBearerAndUserAgent) {
  server.on("GET", "/v1/mailbox/addresses", Reply::json(200, {{"a", 1}}));
  auto answer = get();
  ASSERT_TRUE(answer) << answer.error().message;
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(*answer, (json{{"a", 1}}));
  auto seen = server.last_request().value();
  EXPECT_EQ(seen.target, "/v1/mailbox/addresses");
  EXPECT_EQ(seen.header("Authorization"), "Bearer tok");
  EXPECT_EQ(seen.header("User-Agent"), "OrnevoMail/0.1.0");
  EXPECT_EQ(seen.header_count("Content-Type"), 0u);
  EXPECT_EQ(seen.body, "");
}

TEST_F(Pipeline, EmptyTokenStillSendsTheHeader) {
  server.on("GET", "/v1/x", Reply::json(200, json::object()));
  ASSERT_TRUE(send_request(api, build_authorized_request(api, "GET", "/x", "")));
  auto auth = server.last_request()->header("Authorization");
  ASSERT_TRUE(auth);
  // Only the start is compared, so it does not matter whether the blank after "Bearer" survives
  // the trip.
  EXPECT_TRUE(auth->starts_with("Bearer"));
}

TEST_F(Pipeline, UnauthorizedRequestHasNoAuthorization) {
  server.on("POST", "/v1/x", Reply::json(200, json::object()));
  ASSERT_TRUE(send_request(
      api, with_json_body(build_unauthorized_request(api, "POST", "/x"), json{{"b", 1}, {"a", 2}})));
  auto seen = server.last_request().value();
  EXPECT_EQ(seen.header_count("Authorization"), 0u);
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  // The keys come out sorted because nlohmann::json keeps objects in key order, whatever order
  // they were given in.
  EXPECT_EQ(seen.body, R"({"a":2,"b":1})");
}

TEST_F(Pipeline, BadHeaderOrUrlFailsWithoutContactingTheService) {
  // The bad parts are a line break in a header value, one in the token, a space in a header name
  // and a NUL in a value. The last needs its length given, as a C string would end at the NUL.
  for (auto request :
       {add_header(build_authorized_request(api, "GET", "/x", "tok"), "Idempotency-Key", "k\r\nX: y"),
        build_authorized_request(api, "GET", "/x", "t\nok"),
        add_header(build_authorized_request(api, "GET", "/x", "tok"), "Bad Name", "v"),
        add_header(build_authorized_request(api, "GET", "/x", "tok"), "K", std::string("a\0b", 3))}) {
    auto answer = send_request(api, std::move(request));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, ErrorKind::Network);
    EXPECT_EQ(answer.error().code, "network");
    // No answer came, so there is no HTTP status to report.
    EXPECT_FALSE(answer.error().status);
  }
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(server.connection_count(), 0u);
}

// Walks through the statuses and the fallbacks between them. An empty or absent code gives way to
// a name chosen by status, and entries of a message list that are not strings, like the 7, are
// left out of the fields.
TEST_F(Pipeline, ErrorMapping) {
  struct Case {
    Reply reply;
    ErrorKind kind;
    std::string code;
    // In milliseconds, while the header counts seconds: "30" becomes 30000. When the header is a
    // date, retryAfterMs from the body's detail is used instead, here 1500.
    std::optional<std::uint64_t> retry;
    std::vector<std::string> fields = {};
  };
  Case cases[] = {
      {Reply::json(400, {{"message", {"Name is required", 7, "Too long"}}}),
       ErrorKind::Validation,
       "validation",
       std::nullopt,
       {"Name is required", "Too long"}},
      {Reply::error(401, "", "Sign in again"), ErrorKind::Auth, "unauthorized", std::nullopt},
      {Reply::empty(403), ErrorKind::Refused, "forbidden", std::nullopt},
      {Reply::text(404, "<html>no</html>", "text/html"), ErrorKind::Refused, "not_found", std::nullopt},
      {Reply::error(409, "draft_conflict", "Changed elsewhere"), ErrorKind::Refused, "draft_conflict",
       std::nullopt},
      {Reply::empty(413), ErrorKind::Refused, "too_large", std::nullopt},
      {Reply::empty(429).with_header("Retry-After", "2.5"), ErrorKind::RateLimited, "rate_limited", 2500},
      {Reply::empty(429).with_header("Retry-After", "-1"), ErrorKind::RateLimited, "rate_limited", 0},
      {Reply::json(429, {{"error", {{"code", ""}, {"detail", {{"retryAfterMs", 1500}}}}}})
           .with_header("Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"),
       ErrorKind::RateLimited, "rate_limited", 1500},
      {Reply::empty(429).with_header("Retry-After", "2\xC3\xA9"), ErrorKind::RateLimited, "rate_limited",
       std::nullopt},
      {Reply::text(500, "boom"), ErrorKind::Server, "server_error", std::nullopt},
      {Reply::empty(503).with_header("Retry-After", "30"), ErrorKind::Server, "server_error", 30000},
      {Reply::empty(302).with_header("Location", "http://127.0.0.1:1/steal"), ErrorKind::Refused, "refused",
       std::nullopt},
  };
  // Each case sends one request, so the count after the loop also shows that 429 and 503 are not
  // tried again by the client.
  for (auto& c : cases) {
    int status = c.reply.status;
    server.once("GET", "/v1/mailbox/addresses", c.reply);
    auto answer = get();
    ASSERT_FALSE(answer) << status;
    EXPECT_EQ(answer.error().kind, c.kind) << status;
    EXPECT_EQ(answer.error().code, c.code) << status;
    EXPECT_EQ(answer.error().status, status);
    EXPECT_EQ(answer.error().retry_after_ms, c.retry) << status;
    EXPECT_EQ(answer.error().fields, c.fields) << status;
  }
  // The redirect was not followed.
  EXPECT_EQ(server.request_count(), std::size(cases));
}

// A 204 reads as null even with a body, as does an empty 200. The replay mark leaves an array
// unchanged, since it has no place for a key, and Retry-After on a success has no effect.
TEST_F(Pipeline, SuccessBodies) {
  server.once("GET", "/v1/x", Reply::text(204, "ignored"));
  server.once("GET", "/v1/x", Reply::text(200, "", ""));
  server.once("GET", "/v1/x", Reply::json(200, {1, 2}).with_header("idempotency-replayed", "true"));
  server.once("GET", "/v1/x", Reply::json(200, {{"id", "a"}}).with_header("Retry-After", "5"));
  EXPECT_EQ(get("/x").value(), json(nullptr));
  EXPECT_EQ(get("/x").value(), json(nullptr));
  EXPECT_EQ(get("/x").value(), json({1, 2}));
  EXPECT_EQ(get("/x").value(), (json{{"id", "a"}}));
}

// Only the exact value "true" sets the mark, and it then replaces a __replayed field that the body
// brought along; "True" and "1" leave that field alone.
TEST_F(Pipeline, ReplayMarkOnlyForExactlyTrue) {
  for (std::string value : {"true", "True", "1"}) {
    server.once(
        "POST", "/v1/x",
        Reply::json(200, {{"id", "a"}, {"__replayed", "no"}}).with_header("idempotency-replayed", value));
    auto answer = send_request(api, build_authorized_request(api, "POST", "/x", "tok")).value();
    if (value == "true") {
      EXPECT_EQ(answer, (json{{"id", "a"}, {"__replayed", true}}));
    } else {
      EXPECT_EQ(answer, (json{{"id", "a"}, {"__replayed", "no"}})) << value;
    }
  }
}

TEST_F(Pipeline, UnreadableSuccessIsUnexpectedResponseWithTheBodyStart) {
  server.once("GET", "/v1/x", Reply::text(200, "plain words"));
  auto answer = get("/x");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, "unexpected_response");
  EXPECT_EQ(answer.error().kind, ErrorKind::Server);
  EXPECT_FALSE(answer.error().status);
  EXPECT_EQ(answer.error().detail, json("plain words"));

  // A record answer that does not convert: the detail is the first 300 bytes.
  std::string big = "[" + std::string(998, ' ') + "]";
  // The body is 1000 bytes of valid JSON, but an array, so it parses and only the record reader
  // turns it down.
  server.once("GET", "/v1/x", Reply::text(200, big, "application/json"));
  auto record = send_request(api, build_authorized_request(api, "GET", "/x", "tok"),
                             [](const json& v) { return read_json_object(v, "Thing"); });
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().code, "unexpected_response");
  EXPECT_EQ(record.error().detail, json(big.substr(0, 300)));

  // 204 on a record endpoint.
  server.once("GET", "/v1/x", Reply::empty(204));
  // The 204 reads as null, which is no object, so a record call fails where a plain JSON call
  // succeeds.
  record = send_request(api, build_authorized_request(api, "GET", "/x", "tok"),
                        [](const json& v) { return read_json_object(v, "Thing"); });
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().code, "unexpected_response");
}

TEST_F(Pipeline, AnswerLongerThanTheLimitIsUnexpectedResponse) {
  // One byte over the limit, as a success and as an error answer: the read
  // ends there instead of holding the whole body.
  std::string huge = "[" + std::string(kJsonAnswerLimit - 1, ' ') + "]";
  // With both brackets and kJsonAnswerLimit - 1 blanks the body is kJsonAnswerLimit + 1 bytes. The
  // size outranks the status: the 500 gives unexpected_response and not server_error.
  server.once("GET", "/v1/x", Reply::text(200, huge, "application/json"));
  server.once("GET", "/v1/x", Reply::text(500, huge, "application/json"));
  for (int i = 0; i < 2; ++i) {
    auto answer = get("/x");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, "unexpected_response");
    EXPECT_EQ(answer.error().kind, ErrorKind::Server);
    EXPECT_NE(answer.error().message.find("longer than"), std::string::npos) << answer.error().message;
  }
  // At the limit it still reads.
  server.once("GET", "/v1/x", Reply::text(200, huge.substr(1), "application/json"));
  auto at_limit = get("/x");
  EXPECT_FALSE(at_limit);  // not JSON (no opening bracket), but read whole
  EXPECT_EQ(at_limit.error().code, "unexpected_response");
  // The detail shows that the body was read and failed later, at parsing.
  EXPECT_TRUE(at_limit.error().detail);
}

// A connection dropped without an answer and a body that breaks off after a 200 count the same:
// the status alone does not make a success.
TEST_F(Pipeline, TransportFailuresAreNetworkErrors) {
  server.once("GET", "/v1/x", Reply::drop());
  server.once("GET", "/v1/x", Reply::truncated(200, "{\"a\":", 100));
  for (int i = 0; i < 2; ++i) {
    auto answer = get("/x");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, "network");
    EXPECT_EQ(answer.error().kind, ErrorKind::Network);
    EXPECT_TRUE(
        answer.error().message.starts_with("Can't reach Ornevo. Check your connection and try again. ("))
        << answer.error().message;
    // The cause in parentheses must not show the user the service address.
    EXPECT_EQ(answer.error().message.find(server.api_base()), std::string::npos) << answer.error().message;
  }
}

TEST(PipelineRefused, ConnectionRefusedIsANetworkError) {
  std::string base;
  {
    // The inner scope ends the server before the request is made, so its address is well formed
    // but nobody listens there. The base is copied out while the server still lives.
    FakeServer gone;
    base = gone.api_base();
  }
  auto api = ApiClient::create(base).value();
  auto answer = send_request(api, build_authorized_request(api, "GET", "/x", "tok"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, "network");
}

TEST_F(Pipeline, OwnTimeLimitEndsAHungRequest) {
  server.on("GET", "/v1/x", Reply::hang());
  auto start = std::chrono::steady_clock::now();
  auto answer = send_request(api, with_time_limit(build_authorized_request(api, "GET", "/x", "tok"),
                                                  std::chrono::milliseconds(300)));
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, "network");
  // The bound is far above the 300 ms limit so that a slow machine does not fail the test, yet a
  // request that really hangs would.
  EXPECT_LT(took, std::chrono::seconds(5));
  // A limit that has room lets a slow answer through.
  server.on("GET", "/v1/y", Reply::json(200, json::object()).with_delay(std::chrono::milliseconds(300)));
  EXPECT_TRUE(send_request(api, with_time_limit(build_authorized_request(api, "GET", "/y", "tok"),
                                                std::chrono::milliseconds(5000))));
}

TEST_F(Pipeline, ConnectionsAreReusedAcrossRequestsAndThreads) {
  server.on("GET", "/v1/x", Reply::json(200, json::object()));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(get("/x"));
  // Twenty requests in a row share one connection, so each has to hand it back before the next
  // begins.
  EXPECT_EQ(server.connection_count(), 1u);
  // Ten threads at once need at most ten connections, kept across rounds.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 10; ++t) {
      threads.emplace_back([&] {
        // EXPECT is used since a failed ASSERT would only leave the lambda, not the test. The
        // threads share one api, so this also exercises concurrent use of the client.
        for (int i = 0; i < 10; ++i) EXPECT_TRUE(get("/x"));
      });
    }
    // Joined before the vector goes away, because destroying a thread that is still joinable ends
    // the program.
    for (auto& t : threads) t.join();
  }
  // Eleven is the one connection from the first loop plus at most ten more; without reuse the 300
  // threaded requests would go far beyond it.
  EXPECT_LE(server.connection_count(), 11u);
}

// Plain http to another computer would send the bearer token unencrypted, so create itself refuses
// and no client exists to send with. The last case shows that several trailing slashes are
// removed, not just one.
TEST(ApiClientCreate, RefusesBasesThatWouldLeakCredentials) {
  auto refused = ApiClient::create("http://api.ornevo.example/v1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "api_base_refused");
  EXPECT_EQ(refused.error().kind, ErrorKind::Refused);
  EXPECT_TRUE(ApiClient::create("https://api.ornevo.example/v1/"));
  EXPECT_EQ(ApiClient::create("https://api.ornevo.example/v1//")->base(), "https://api.ornevo.example/v1");
}

}  // namespace
}  // namespace mail_api
