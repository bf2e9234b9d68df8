// Live sessions and their supervisor over real event streams of the stand-in.
#include "live/live.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "live/live_state.hpp"
#include "mail_core/store/settings.hpp"
#include "mail_core/sync/folder_sync.hpp"
#include "sync/sync_helpers.hpp"
#include "sync_fixture.hpp"

using mail_base::CancelToken;
using mail_records::read_login_response;

namespace mail_core::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

template <typename Pred>
bool eventually(Pred pred, milliseconds limit = milliseconds(20'000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return pred();
}

TEST(LiveEvents, DecodeByNameAndData) {
  struct Case {
    const char* name;
    const char* data;
    LiveEvent::Kind kind;
    std::optional<std::uint64_t> heartbeat;
    std::string folder;
  } cases[] = {
      {"ready", R"({"heartbeatMs":100})", LiveEvent::Kind::ready, 100, "inbox"},
      {"ready", R"({"heartbeatMs":-5})", LiveEvent::Kind::ready, std::nullopt, "inbox"},
      {"ready", R"({"heartbeatMs":2.5})", LiveEvent::Kind::ready, std::nullopt, "inbox"},
      {"ready", "not json", LiveEvent::Kind::ready, std::nullopt, "inbox"},
      {"message.received", R"({"id":"m1"})", LiveEvent::Kind::message_received, std::nullopt, "inbox"},
      {"message.received", R"({"id":"m1","folder":"archive"})", LiveEvent::Kind::message_received,
       std::nullopt, "archive"},
      {"message.received", R"({"id":7})", LiveEvent::Kind::other, std::nullopt, "inbox"},
      {"heartbeat", "", LiveEvent::Kind::heartbeat, std::nullopt, "inbox"},
      {"session_ended", "{}", LiveEvent::Kind::session_ended, std::nullopt, "inbox"},
      {"message", "{}", LiveEvent::Kind::other, std::nullopt, "inbox"},
  };
  for (auto& c : cases) {
    auto e = decode_live_event({c.name, c.data});
    EXPECT_EQ(e.kind, c.kind) << c.name << " " << c.data;
    EXPECT_EQ(e.heartbeat_ms, c.heartbeat) << c.data;
    if (e.kind == LiveEvent::Kind::message_received) {
      EXPECT_EQ(e.folder, c.folder);
    }
  }
  EXPECT_EQ(watchdog_from_heartbeat(100), 1'000);
  EXPECT_EQ(watchdog_from_heartbeat(0), 1'000);
  EXPECT_EQ(watchdog_from_heartbeat(20'000), 60'000);
  EXPECT_EQ(watchdog_from_heartbeat(200'000), 300'000);
  EXPECT_EQ(watchdog_from_heartbeat(UINT64_MAX), 300'000);
}

TEST(LiveEvents, ReconnectDelays) {
  auto exact = [](std::uint64_t ms) { return ms; };
  unsigned failures = 0;
  std::vector<std::int64_t> delays;
  for (int i = 0; i < 10; ++i)
    delays.push_back(live_reconnect_delay_ms(LiveEnd::failed, failures, 2'000, exact));
  EXPECT_EQ(delays, (std::vector<std::int64_t>{2'000, 4'000, 8'000, 16'000, 32'000, 64'000, 128'000, 256'000,
                                               256'000, 256'000}));
  // Unsupported leaves the count where it was; a clean end resets it.
  EXPECT_EQ(live_reconnect_delay_ms(LiveEnd::unsupported, failures, 2'000, exact), 1'800'000);
  EXPECT_EQ(failures, 8u);
  EXPECT_EQ(live_reconnect_delay_ms(LiveEnd::clean, failures, 2'000, exact), 2'000);
  EXPECT_EQ(failures, 0u);
  EXPECT_EQ(live_reconnect_delay_ms(LiveEnd::clean, failures, 0, exact), 1);
}

class Live : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    prepare();
  }
  void prepare() {
    engine->live_state().live_control.lock()->session_ms = 50;  // quick reconnects
    ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
    server.clear_requests();
  }
  void TearDown() override { stop_all(); }

  void stop_all() {
    set_live_mode(*engine, LiveMode::never);
    evaluate_live_sessions(engine);
    for (auto& s : sessions) EXPECT_TRUE(eventually([&] { return s->finished.load(); })) << s->account_id;
    EXPECT_TRUE(eventually([&] { return server.open_streams() == 0; }));
  }
  std::shared_ptr<LiveSession> session_of(const std::string& id) {
    auto live = engine->live_state().live_control.lock();
    auto it = live->accounts.find(id);
    return it == live->accounts.end() ? nullptr : it->second.session;
  }
  void start_sessions() {
    set_live_mode(*engine, LiveMode::always);
    evaluate_live_sessions(engine);
    auto live = engine->live_state().live_control.lock();
    for (auto& [id, state] : live->accounts) sessions.push_back(state.session);
  }
  bool is_live(const std::string& id) { return engine->live_state().live_control.lock()->up.contains(id); }

  std::vector<std::shared_ptr<LiveSession>> sessions;
};

TEST_F(Live, ReadyMarksTheAccountLiveAndNewMailSyncsTheInbox) {
  start_sessions();
  ASSERT_EQ(sessions.size(), 1u);
  ASSERT_TRUE(eventually([&] { return is_live("a1") && list_requests() >= 1; }));
  const auto before = list_requests();
  auto id = world.deliver({{"to", kAnn}, {"subject", "Live one"}});
  EXPECT_TRUE(
      eventually([&] { return query_int(*engine, "SELECT COUNT(*) FROM messages WHERE id = ?1", id) == 1; }));
  EXPECT_GT(list_requests(), before);
  EXPECT_EQ(requests_to("/mailbox/events").at(0).header("Accept"), "text/event-stream");
  // Focus plays no part in the mode `always`.
  set_view(*engine, ViewState{false, std::nullopt, "inbox"});
  evaluate_live_sessions(engine);
  EXPECT_EQ(session_of("a1"), sessions[0]);
  // The mode that follows focus stops it and clears the mark.
  set_live_mode(*engine, LiveMode::focused);
  evaluate_live_sessions(engine);
  EXPECT_EQ(session_of("a1"), nullptr);
  EXPECT_FALSE(is_live("a1"));
  EXPECT_TRUE(eventually([&] { return sessions[0]->finished.load(); }));
}

// New mail that arrives while the session reads a page is served by one more
// page, not one per message: a hundred deliveries behind a slow page cost two
// first-page reads (three at most), and every message is stored.
TEST_F(Live, MailArrivingDuringAPageReadIsServedByOneMorePage) {
  start_sessions();
  ASSERT_TRUE(eventually([&] { return is_live("a1") && list_requests() >= 1; }));
  std::mutex mutex;
  std::condition_variable delivered_all;
  bool released = false;
  std::atomic<int> held{0};
  server.on("GET", "/v1/mailbox/messages", [&](const RecordedRequest& r) {
    if (held++ == 0) {
      std::unique_lock lock(mutex);
      delivered_all.wait(lock, [&] { return released; });
    }
    return *world.handle(r);
  });
  server.clear_requests();
  std::vector<std::string> ids;
  ids.push_back(world.deliver({{"to", kAnn}, {"subject", "Burst 0"}}));
  // The session is now reading its page for the first one.
  ASSERT_TRUE(eventually([&] { return held.load() == 1; }));
  for (int i = 1; i < 100; ++i)
    ids.push_back(world.deliver({{"to", kAnn}, {"subject", "Burst " + std::to_string(i)}}));
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  delivered_all.notify_all();
  EXPECT_TRUE(eventually([&] {
    return query_int(*engine, "SELECT COUNT(*) FROM messages WHERE subject LIKE 'Burst %'") == 100;
  }));
  // First pages: the one held back, then one for the 99 that came meanwhile
  // (a third at most, should the last few reach the session only after it).
  std::size_t first_pages = 0;
  for (const auto& r : requests_to("/mailbox/messages"))
    if (r.query.find("cursor=") == std::string::npos) ++first_pages;
  EXPECT_GE(first_pages, 2u);
  EXPECT_LE(first_pages, 3u);
  server.clear_scripts();
}

TEST_F(Live, SilencePastTheWatchdogReconnects) {
  server.once("GET", "/v1/mailbox/events",
              Reply::event_stream("", fake_service::event_block("ready", R"({"heartbeatMs":100})")));
  start_sessions();
  ASSERT_TRUE(eventually([&] { return is_live("a1"); }));
  // Nothing more comes: after 1,000 ms the session ends the stream and opens another.
  EXPECT_TRUE(eventually([&] { return requests_to("/mailbox/events").size() >= 2; }));
}

TEST_F(Live, UnsupportedStreamsWaitHalfAnHour) {
  // The session waits on a clock of the test's own, so how long it waits is
  // read off the clock, and the wait ends when the test moves it on.
  manual_clock = std::make_unique<mail_base::ManualClock>();
  start(inbox_messages(3));
  prepare();
  for (auto reply : {Reply::empty(404), Reply::text(200, "{}", "application/json")}) {
    server.clear_requests();
    server.once("GET", "/v1/mailbox/events", reply);
    start_sessions();
    ASSERT_TRUE(eventually([&] { return requests_to("/mailbox/events").size() == 1; }));
    // A failure would reconnect after 50 ms; the unsupported answer waits 30 minutes.
    ASSERT_TRUE(manual_clock->wait_for_sleepers(1, seconds(20)));
    EXPECT_EQ(manual_clock->next_wake(), manual_clock->monotonic() + milliseconds(kLiveUnsupportedDelayMs));
    EXPECT_EQ(requests_to("/mailbox/events").size(), 1u);
    EXPECT_FALSE(is_live("a1"));
    manual_clock->advance(milliseconds(kLiveUnsupportedDelayMs));
    EXPECT_TRUE(eventually([&] { return requests_to("/mailbox/events").size() == 2; }));
    stop_all();
    sessions.clear();
  }
}

TEST_F(Live, SessionEndedAndDroppedStreamsReconnect) {
  start_sessions();
  ASSERT_TRUE(eventually([&] { return is_live("a1"); }));
  server.push_event("session_ended", "{}");
  EXPECT_TRUE(eventually([&] { return requests_to("/mailbox/events").size() >= 2; }));
  ASSERT_TRUE(eventually([&] { return is_live("a1"); }));
  server.drop_streams();
  EXPECT_TRUE(eventually([&] { return requests_to("/mailbox/events").size() >= 3; }));
}

TEST_F(Live, AStoppedSessionNeverMarksItsAccountAgain) {
  start_sessions();
  auto old = sessions.at(0);
  set_live_mode(*engine, LiveMode::never);
  evaluate_live_sessions(engine);
  set_live_mode(*engine, LiveMode::always);
  evaluate_live_sessions(engine);
  auto fresh = session_of("a1");
  ASSERT_NE(fresh, nullptr);
  ASSERT_NE(fresh, old);
  sessions.push_back(fresh);
  // The old session, caught between a "ready" and its mark, cannot set it.
  engine->live_state().live_control.lock()->up.clear();
  set_session_live(*engine, *old);
  EXPECT_FALSE(is_live("a1"));
  set_session_live(*engine, *fresh);
  EXPECT_TRUE(is_live("a1"));
}

TEST_F(Live, ABurstOfEventsAcrossTenAccountsStartsNoSessionTwice) {
  for (int i = 2; i <= 10; ++i) {
    const std::string id = "a" + std::to_string(i);
    add_account(*engine, id, "ann" + std::to_string(i) + "@example.test", i);
    auto session = read_login_response(login());
    ASSERT_TRUE(session);
    ASSERT_TRUE(store_session(*engine, id, *session, std::nullopt, false));
    exec_sql(*engine, "UPDATE accounts SET inbox_seeded = 1 WHERE id = ?1", id);
  }
  CancelToken stop;
  set_live_mode(*engine, LiveMode::always);
  std::thread supervisor([&] { run_live_supervisor_until(engine, &stop); });
  ASSERT_TRUE(eventually([&] {
    return server.open_streams() == 10 && engine->live_state().live_control.lock()->up.size() == 10;
  }));
  {
    auto live = engine->live_state().live_control.lock();
    for (auto& [id, state] : live->accounts) sessions.push_back(state.session);
  }
  // Every stream of the one mailbox hears each push: 300 events in all, then
  // the event of a real delivery last. The burst is done when every account
  // has listed its inbox with that last message in it.
  std::mutex mutex;
  std::set<std::string> saw_last;
  std::string last;
  server.on("GET", "/v1/mailbox/messages", [&](const RecordedRequest& r) {
    auto reply = *world.handle(r);
    std::lock_guard lock(mutex);
    if (!last.empty() && reply.body.find('"' + last + '"') != std::string::npos)
      saw_last.insert(r.header("Authorization").value_or(""));
    return reply;
  });
  for (int i = 0; i < 30; ++i) server.push_event("message.received", R"({"id":"x","folder":"inbox"})");
  {
    std::lock_guard lock(mutex);
    last = world.deliver({{"to", kAnn}, {"subject", "Last of the burst"}});
  }
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return saw_last.size() == 10;
  }));
  EXPECT_EQ(requests_to("/mailbox/events").size(), 10u);
  // At most one page per event read, fewer where events came together.
  EXPECT_LE(list_requests(), 10u + 310u);
  server.clear_scripts();
  // Removing the accounts ends every session, its thread and its connection.
  exec_sql(*engine, "DELETE FROM accounts");
  publish_event(*engine, events::AccountsChanged{});
  EXPECT_TRUE(eventually([&] { return server.open_streams() == 0; }));
  for (auto& s : sessions) EXPECT_TRUE(eventually([&] { return s->finished.load(); }));
  EXPECT_TRUE(engine->live_state().live_control.lock()->up.empty());
  stop.cancel();
  supervisor.join();
}

}  // namespace
}  // namespace mail_core::testing
