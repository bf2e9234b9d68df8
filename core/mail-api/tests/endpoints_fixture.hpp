// The fixture of the endpoint tests: a stand-in service, a client on it and
// a table runner that checks each request's wire form.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "fake_service/fake_server.hpp"
#include "mail_api/auth_endpoints.hpp"
#include "mail_api/client.hpp"

namespace mail_api::testing_support {

using fake_service::FakeServer;
using fake_service::Reply;
using mail_records::ErrorKind;
using nlohmann::json;

// Gives the endpoint tests a scripted server, a client connected to it and a table runner. A test
// fills a vector of WireCase and hands it to check(), which scripts one answer per case, runs the
// call and compares the request the server saw with the expected one. Tests that need special
// answers script the same server directly.
inline constexpr const char* kKey = "0b7e4a52-8a4e-4f2e-9a51-5d1d2c3b4a59";
inline constexpr const char* kToken = "tok-1";

// Built by position, so the field order matters to every table. The defaults describe a request
// with a token and no body.
struct WireCase {
  std::string name;
  std::function<bool(const ApiClient&)> call;  // true on success
  std::string method;
  std::string target;
  std::string body = "";
  std::optional<std::string> content_type = std::nullopt;
  bool keyed = false;
  std::optional<std::string> bearer = "Bearer tok-1";
  json answer = json::object();
};

// Records the error's code and message as a test failure, which the bare bool would lose.
template <typename T>
bool ok(const std::expected<T, ApiError>& r) {
  if (!r) ADD_FAILURE() << r.error().code << ": " << r.error().message;
  return r.has_value();
}

class Endpoints : public ::testing::Test {
 protected:
  // Must stay above api, whose initializer asks the server for its address; members are built in
  // declaration order.
  FakeServer server;
  ApiClient api = ApiClient::create(server.api_base()).value();

  void check(const std::vector<WireCase>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      server.clear_scripts();
      server.clear_requests();
      // Answers are scripted by path alone, so the query is cut off here; the full target is
      // compared below.
      std::string path = "/v1" + c.target.substr(0, c.target.find('?'));
      server.on(c.method, path, Reply::json(200, c.answer));
      EXPECT_TRUE(c.call(api));
      auto seen = server.last_request();
      ASSERT_TRUE(seen);
      EXPECT_EQ(seen->method, c.method);
      EXPECT_EQ(seen->target, "/v1" + c.target);
      EXPECT_EQ(seen->body, c.body);
      EXPECT_EQ(seen->header("Content-Type"), c.content_type);
      EXPECT_EQ(seen->header_count("Idempotency-Key"), c.keyed ? 1u : 0u);
      if (c.keyed) {
        EXPECT_EQ(seen->header("Idempotency-Key"), kKey);
      }
      EXPECT_EQ(seen->header("Authorization"), c.bearer);
    }
  }
};

inline const std::optional<std::string> kJson = "application/json";

// Smallest answers that read as their records.
inline const json kListAnswer = {{"items", json::array()}};
// A row with all of these fields reads as a message record.
inline const json kDetailAnswer = {
    {"id", "m1"},      {"folder", "inbox"}, {"from", "a@example.test"},
    {"unread", false}, {"starred", false},  {"receivedAt", "2026-01-01T00:00:00Z"}};
inline const json kOperatorAnswer = {{"token", "op-tok"}};

}  // namespace mail_api::testing_support
