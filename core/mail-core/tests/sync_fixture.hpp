// The sync tests' fixture: an engine over a real encrypted mail.db whose
// service is the stand-in world on a loopback port, one signed-in account
// "a1" (ann@example.test) with a session of the world, and a subscriber to
// the engine's events.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_service/fake_server.hpp"
#include "fake_service/world.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/engine.hpp"
#include "mail_records/records/login.hpp"
#include "store_rows.hpp"
#include "test_engine.hpp"

namespace mail_core::testing {

using fake_service::FakeServer;
using fake_service::RecordedRequest;
using fake_service::Reply;
using fake_service::World;
using nlohmann::json;

inline constexpr const char* kAnn = "ann@example.test";

// `count` inbox messages "m0".."m{count-1}", m0 the newest, `step_ms` apart,
// the newest `newest_age_ms` old.
inline json inbox_messages(int count, std::int64_t step_ms = 60'000, std::int64_t newest_age_ms = 60'000,
                           std::string folder = "inbox") {
  json out = json::array();
  const std::int64_t now = mail_base::real_clock().wall_ms();
  for (int i = 0; i < count; ++i) {
    out.push_back({{"id", "m" + std::to_string(i)},
                   {"folder", folder},
                   {"from", "bob@example.net"},
                   {"fromName", "Bob"},
                   {"to", kAnn},
                   {"subject", "Note " + std::to_string(i)},
                   {"unread", true},
                   {"receivedAt", fake_service::rfc3339_millis(now - newest_age_ms - i * step_ms)}});
  }
  return out;
}

class SyncFixture : public ::testing::Test {
 protected:
  void SetUp() override { start(inbox_messages(3)); }

  // Replaces the world with one mailbox holding `messages` (and the members
  // of `mailbox_extra`), opens the engine.
  void start(const json& messages, const json& mailbox_extra = json::object()) {
    json mailbox = {{"id", "mb-ann"},
                    {"address", kAnn},
                    {"password", "pw-ann"},
                    {"displayName", "Ann"},
                    {"labels", json::array({{{"id", "l1"}, {"name", "Work"}, {"color", "#111111"}}})},
                    {"messages", messages}};
    mailbox.update(mailbox_extra);
    json seed = {{"mailboxes", json::array({mailbox})}};
    auto loaded = world.load(seed);
    ASSERT_TRUE(loaded) << loaded.error();
    world.attach(server);
    receiver.reset();
    engine.reset();
    dir = std::make_unique<TempDir>();
    server.clear_requests();
    OpenConfig config = test_config(dir->path(), manual_clock.get());
    config.api_base = server.api_base();
    auto opened = open_engine(config);
    ASSERT_TRUE(opened) << opened.error().message;
    engine = *opened;
    receiver = std::make_unique<mail_base::Broadcast<CoreEvent>::Receiver>(engine->events.subscribe());
    add_account(*engine, "a1", kAnn);
    auto session = mail_records::read_login_response(login());
    ASSERT_TRUE(session);
    ASSERT_TRUE(store_session(*engine, "a1", *session, std::nullopt, false));
  }

  json login() {
    RecordedRequest r;
    r.method = "POST";
    r.path = r.target = "/v1/mailbox-auth/login";
    r.headers = {{"Content-Type", "application/json"}};
    r.body = json{{"address", kAnn}, {"password", "pw-ann"}}.dump();
    auto reply = world.handle(r);
    EXPECT_TRUE(reply && reply->status == 200);
    return json::parse(reply ? reply->body : "{}");
  }

  // The requests to one path so far, "/v1" left out of the name.
  std::vector<RecordedRequest> requests_to(std::string_view path) const {
    std::vector<RecordedRequest> out;
    for (auto& r : server.requests())
      if (r.path == "/v1" + std::string(path)) out.push_back(r);
    return out;
  }
  std::size_t list_requests() const { return requests_to("/mailbox/messages").size(); }

  std::vector<CoreEvent> drain_events() {
    std::vector<CoreEvent> out;
    for (;;) {
      auto e = receiver->try_recv();
      if (!e) {
        if (e.error().kind == mail_base::RecvError::Kind::lagged) continue;
        break;
      }
      out.push_back(std::move(*e));
    }
    return out;
  }
  template <typename T>
  std::vector<T> events_of() {
    std::vector<T> out;
    for (auto& e : drain_events())
      if (auto* v = std::get_if<T>(&e)) out.push_back(*v);
    return out;
  }

  std::int64_t message_count(std::string_view folder = "inbox") {
    return query_int(*engine, "SELECT COUNT(*) FROM messages WHERE folder = ?1", folder);
  }

  FakeServer server;
  World world;
  std::unique_ptr<TempDir> dir;
  // The engine's clock when a test sets one before start(); it outlives the engine.
  std::unique_ptr<mail_base::ManualClock> manual_clock;
  std::shared_ptr<Engine> engine;
  std::unique_ptr<mail_base::Broadcast<CoreEvent>::Receiver> receiver;
};

}  // namespace mail_core::testing
