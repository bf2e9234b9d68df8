// The development host over real loopback HTTP: what it answers a page's body.
#include "devhost.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "test_engine.hpp"

namespace {

using nlohmann::json;

// Each test gets its own engine, data folder and host, with run() on a second thread so the test
// body can post real HTTP requests to it.
class DevHostCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = mail_core::testing::open_test_engine(tmp_.path() / "data");
    ASSERT_TRUE(engine_);
    devhost::DevHostConfig config;
    // Port 0 lets bind() pick a free port, so port_ must come from its answer.
    config.port = 0;
    host_ = std::make_unique<devhost::DevHost>(*engine_, config);
    auto port = host_->bind();
    ASSERT_TRUE(port);
    port_ = *port;
    server_ = std::thread([this] { host_->run(); });
  }
  void TearDown() override {
    // run() returns only after stop(), so joining first would hang. The guards matter because
    // TearDown also runs when an assertion in SetUp fails.
    if (host_) host_->stop();
    if (server_.joinable()) server_.join();
  }

  httplib::Result post_call(const std::string& body) {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(std::chrono::seconds(30));
    const std::string origin = "http://127.0.0.1:" + std::to_string(port_);
    // A POST needs both an allowed Origin and the token cookie; without them the body would not be
    // reached.
    httplib::Headers headers = {{"Origin", origin}, {"Cookie", "ov_devhost=" + host_->token()}};
    return client.Post("/call", headers, body, "application/json");
  }

  test_support::TempDir tmp_;
  // Declared before host_, which keeps a reference to the engine and so must be destroyed first.
  std::shared_ptr<mail_core::Engine> engine_;
  std::unique_ptr<devhost::DevHost> host_;
  std::thread server_;
  int port_ = 0;
};

// Arguments nested far past the engine reader's cap get a clear refusal and
// the host goes on serving.
TEST_F(DevHostCalls, DeeplyNestedArgumentsAreRefusedAndTheHostLivesOn) {
  constexpr std::size_t kDepth = 100'000;
  // The brackets balance, so depth alone, not broken syntax, causes the refusal.
  const std::string deep =
      R"({"method":"diagnostics","args":{"x":)" + std::string(kDepth, '[') + std::string(kDepth, ']') + "}}";
  auto refused = post_call(deep);
  ASSERT_TRUE(refused) << httplib::to_string(refused.error());
  EXPECT_EQ(refused->status, 400);
  const json answer = json::parse(refused->body);
  EXPECT_EQ(answer["err"]["code"], "bad_request");
  EXPECT_NE(answer["err"]["message"].get<std::string>().find("recursion limit exceeded"), std::string::npos);

  auto fine = post_call(R"({"method":"diagnostics","args":{}})");
  ASSERT_TRUE(fine) << httplib::to_string(fine.error());
  EXPECT_EQ(fine->status, 200);
  EXPECT_TRUE(json::parse(fine->body).contains("ok")) << fine->body;
}

}  // namespace
