// Account sync through the change feed, refresh, the sync helpers and the
// sync loop's pauses, over real HTTP to the stand-in world.
#include "mail_core/sync/account_sync.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

#include "mail_core/changes.hpp"
#include "mail_core/rpc.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_core/store/search.hpp"
#include "mail_core/store/settings.hpp"
#include "mail_core/sync/folder_sync.hpp"
#include "sync/refresh.hpp"
#include "sync/sync_helpers.hpp"
#include "sync_fixture.hpp"
#include "sync_loop.hpp"

using mail_base::CancelToken;
using mail_base::real_clock;
using mail_records::ErrorKind;

namespace mail_core::testing {
namespace {

using Feed = SyncFixture;

void control(World& world, std::string_view name, json body) {
  auto reply = world.control(name, body);
  ASSERT_TRUE(reply && reply->status == 200) << name;
}

TEST_F(Feed, AFirstSyncStartsTheFeedThenSeedsTheInbox) {
  ASSERT_TRUE(sync_account(*engine, "a1"));
  auto feed = requests_to("/mailbox/changes");
  ASSERT_EQ(feed.size(), 1u);
  EXPECT_EQ(feed[0].query, "limit=200");
  EXPECT_EQ(list_requests(), 1u);
  EXPECT_EQ(message_count(), 3);
  EXPECT_TRUE(change_feed_active(*engine, "a1"));
  EXPECT_TRUE(events_of<events::NewMail>().empty());

  // Following: new mail, a move and a removal come through the feed alone.
  drain_events();
  server.clear_requests();
  auto id = world.deliver({{"to", kAnn}, {"subject", "Hello"}});
  control(world, "move", {{"mailbox", kAnn}, {"id", "m1"}, {"folder", "archive"}});
  control(world, "delete", {{"mailbox", kAnn}, {"id", "m2"}});
  exec_sql(*engine,
           "INSERT INTO pending_ops (account_id, message_id, kind, payload, idem_key, created_at)"
           " VALUES ('a1', 'm2', 'flags', '{}', 'k', 1)");
  ASSERT_TRUE(sync_account(*engine, "a1"));
  EXPECT_EQ(requests_to("/mailbox/changes").size(), 1u);
  EXPECT_EQ(list_requests(), 0u);
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM messages WHERE id = ?1", id), 1);
  EXPECT_EQ(query_text(*engine, "SELECT folder FROM messages WHERE id = 'm1'"), "archive");
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM messages WHERE id = 'm2'"), 0);
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM pending_ops WHERE message_id = 'm2'"), 0);
  auto events = drain_events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::get<events::NewMail>(events[0]).items.at(0).id, id);
  EXPECT_EQ(std::get<events::MessagesChanged>(events[1]).account_id, "a1");
  EXPECT_TRUE(std::get<events::SyncStatus>(events[2]).ok);
}

// A feed page of more rows than one transaction stores: every row is stored,
// each new one announced once, and search finds the new mail of that very
// sync, with its thread's facts and its full-text row.
TEST_F(Feed, ALongPageIsStoredInShortTransactionsAndSearchFindsItsMail) {
  ASSERT_TRUE(sync_account(*engine, "a1"));
  drain_events();
  std::vector<std::string> ids;
  for (int i = 0; i < 120; ++i)
    ids.push_back(world.deliver({{"to", kAnn},
                                 {"subject", "Harvest plan " + std::to_string(i)},
                                 {"bodyText", "quince" + std::to_string(i)}}));
  ASSERT_TRUE(sync_account(*engine, "a1"));
  EXPECT_EQ(message_count(), 123);
  auto mail = events_of<events::NewMail>();
  std::set<std::string> announced;
  for (const auto& m : mail)
    for (const auto& item : m.items) EXPECT_TRUE(announced.insert(item.id).second) << item.id;
  EXPECT_EQ(announced, std::set<std::string>(ids.begin(), ids.end()));
  for (int i : {0, 49, 50, 77, 119}) {
    auto found = search_local(engine->store(), "harvest " + std::to_string(i), std::nullopt, std::nullopt);
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 1u) << i;
    EXPECT_EQ(found->at(0).id, ids[static_cast<std::size_t>(i)]);
  }
}

TEST_F(Feed, TenPagesAtMostPerCall) {
  exec_sql(*engine, "UPDATE accounts SET inbox_seeded = 1");
  exec_sql(*engine, "INSERT INTO feed_state (account_id, cursor) VALUES ('a1', 'c0')");
  server.on("GET", "/v1/mailbox/changes", [](const RecordedRequest& r) {
    std::string at = "c0";
    for (auto& [k, v] : r.query_pairs())
      if (k == "cursor") at = v;
    const int n = std::stoi(at.substr(1)) + 1;
    return Reply::json(200,
                       {{"changes", json::array()}, {"cursor", "c" + std::to_string(n)}, {"hasMore", true}});
  });
  ASSERT_TRUE(sync_account(*engine, "a1"));
  EXPECT_EQ(requests_to("/mailbox/changes").size(), 10u);
  EXPECT_EQ(read_feed_state(*engine, "a1")->cursor, "c10");
  EXPECT_EQ(events_of<events::SyncStatus>().size(), 1u);
}

TEST_F(Feed, ResetRestartsTheFoldersAndAnnouncesWhatCameBefore) {
  ASSERT_TRUE(sync_account(*engine, "a1"));
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "archive"));
  drain_events();
  server.clear_requests();
  auto fresh = world.deliver({{"to", kAnn}, {"subject", "Before the reset"}});
  // The first page, the world's own, brings the new message and says more
  // follow; the second resets.
  std::atomic<int> calls{0};
  server.on("GET", "/v1/mailbox/changes", [&](const RecordedRequest& r) -> Reply {
    if (calls++ == 0) {
      auto answer = world.handle(r);
      auto body = json::parse(answer->body);
      body["hasMore"] = true;
      return Reply::json(200, body);
    }
    return Reply::json(200, {{"changes", json::array()}, {"cursor", "s999"}, {"reset", true}});
  });
  ASSERT_TRUE(sync_account(*engine, "a1"));
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(read_feed_state(*engine, "a1")->cursor, "s999");
  auto mail = events_of<events::NewMail>();
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].items.at(0).id, fresh);
  // The inbox and every folder synced before get a page.
  std::set<std::string> folders;
  for (auto& r : requests_to("/mailbox/messages"))
    for (auto& [k, v] : r.query_pairs())
      if (k == "folder") folders.insert(v);
  EXPECT_EQ(folders, (std::set<std::string>{"inbox", "archive"}));
}

// What another device changed before the service reset its feed reaches the
// device however old the message: a reset lists each folder anew, and the
// local copy below the newest page is checked against the service too. The
// same when the service fails a few times around the reset.
TEST_F(Feed, AfterAResetChangesMadeElsewhereReachEveryHeldMessage) {
  struct Case {
    const char* name;
    json fault;  // scripted before the sync after the reset, or null
  } cases[] = {
      {"plain", nullptr},
      {"four 503s of the feed", {{"path", "/mailbox/changes"}, {"status", 503}, {"times", 4}}},
      {"four 503s of the listings", {{"path", "/mailbox/messages*"}, {"status", 503}, {"times", 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 120 messages an hour apart: more than two pages, all of them held.
    start(inbox_messages(120, 3'600'000));
    ASSERT_TRUE(sync_account(*engine, "a1"));
    ASSERT_TRUE(sync_account(*engine, "a1"));
    ASSERT_EQ(message_count(), 120);
    const std::string other = login().value("token", std::string());
    auto patch = [&](const std::string& id, const json& body) {
      RecordedRequest r;
      r.method = "PATCH";
      r.path = r.target = "/v1/mailbox/messages/" + id;
      r.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + other}};
      r.body = body.dump();
      ASSERT_EQ(world.handle(r)->status, 200);
    };
    for (const char* id : {"m0", "m118", "m119", "m60"})
      control(world, "delete", {{"mailbox", kAnn}, {"id", id}});
    control(world, "move", {{"mailbox", kAnn}, {"id", "m110"}, {"folder", "archive"}});
    patch("m100", {{"starred", true}});
    patch("m1", {{"starred", true}});
    patch("m90", {{"unread", false}});
    control(world, "feed-reset", {{"mailbox", kAnn}});
    if (!c.fault.is_null()) control(world, "mail-fault", c.fault);
    bool synced = false;
    for (int attempt = 0; attempt < 6 && !synced; ++attempt) synced = sync_account(*engine, "a1").has_value();
    ASSERT_TRUE(synced);

    for (const char* id : {"m0", "m118", "m119", "m60"})
      EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM messages WHERE id = ?1", id), 0) << id;
    EXPECT_EQ(query_text(*engine, "SELECT folder FROM messages WHERE id = 'm110'"), "archive");
    EXPECT_EQ(query_int(*engine, "SELECT starred FROM messages WHERE id = 'm100'"), 1);
    EXPECT_EQ(query_int(*engine, "SELECT starred FROM messages WHERE id = 'm1'"), 1);
    EXPECT_EQ(query_int(*engine, "SELECT unread FROM messages WHERE id = 'm90'"), 0);
    EXPECT_EQ(message_count(), 115);
  }
}

// Mail the device holds from older pages, below what any listing of the
// newest end reaches, is checked after a reset as well.
TEST_F(Feed, AfterAResetOlderPagesTheDeviceLoadedAreCheckedToo) {
  start(inbox_messages(700, 60'000));
  ASSERT_TRUE(sync_account(*engine, "a1"));
  ASSERT_TRUE(load_older(*engine, std::string("a1"), "inbox"));
  ASSERT_TRUE(load_older(*engine, std::string("a1"), "inbox"));
  ASSERT_EQ(message_count(), 600);
  for (const char* id : {"m520", "m599", "m30"}) control(world, "delete", {{"mailbox", kAnn}, {"id", id}});
  control(world, "move", {{"mailbox", kAnn}, {"id", "m580"}, {"folder", "trash"}});
  control(world, "feed-reset", {{"mailbox", kAnn}});
  server.clear_requests();
  ASSERT_TRUE(sync_account(*engine, "a1"));
  for (const char* id : {"m520", "m599", "m30"})
    EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM messages WHERE id = ?1", id), 0) << id;
  EXPECT_EQ(query_text(*engine, "SELECT folder FROM messages WHERE id = 'm580'"), "trash");
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM messages WHERE CAST(substr(id, 2) AS INTEGER) < 600"),
            597);
  // In one pass: the inbox page, the listing in pages of 200 down past what
  // the device held, and one look per message that left the inbox.
  EXPECT_EQ(requests_to("/mailbox/messages").size(), 1u + 3u);
  std::size_t looks = 0;
  for (const auto& r : server.requests()) looks += r.path.starts_with("/v1/mailbox/messages/") ? 1 : 0;
  EXPECT_EQ(looks, 4u);
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM reconcile_state"), 0);
}

// The check is bounded per pass and goes on where it stopped, also in a
// process started again: 200 messages deleted elsewhere take passes of at
// most 100 looks each; a pass that the service fails part-way keeps what it
// did.
TEST_F(Feed, TheCheckAfterAResetGoesOnWhereItStoppedAcrossPassesAndRestarts) {
  start(inbox_messages(400, 60'000));
  ASSERT_TRUE(sync_account(*engine, "a1"));
  ASSERT_EQ(message_count(), 400);
  std::set<std::string> deleted;
  for (int i = 0; i < 400; i += 2) {
    deleted.insert("m" + std::to_string(i));
    control(world, "delete", {{"mailbox", kAnn}, {"id", "m" + std::to_string(i)}});
  }
  control(world, "feed-reset", {{"mailbox", kAnn}});
  auto held_of_deleted = [&] {
    std::size_t n = 0;
    for (const auto& id : deleted) n += query_int(*engine, "SELECT COUNT(*) FROM messages WHERE id = ?1", id);
    return n;
  };
  auto looks_made = [&] {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path.starts_with("/v1/mailbox/messages/") ? 1 : 0;
    return n;
  };
  // The inbox page looks at 20 of its window; the check's 31st look fails.
  std::atomic<int> looks{0};
  server.set_fallback([&](const RecordedRequest& r) -> std::optional<Reply> {
    if (r.path.starts_with("/v1/mailbox/messages/") && ++looks == 51)
      return Reply::error(503, "unavailable", "Try again later.");
    return world.handle(r);
  });
  ASSERT_TRUE(sync_account(*engine, "a1"));
  world.attach(server);
  EXPECT_EQ(held_of_deleted(), 200u - 50u);
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM reconcile_state"), 1);

  // A process started again goes on from there, 100 looks a pass.
  engine.reset();
  OpenConfig config = test_config(dir->path());
  config.api_base = server.api_base();
  engine = *open_engine(config);
  auto session = mail_records::read_login_response(login());
  ASSERT_TRUE(session);
  ASSERT_TRUE(store_session(*engine, "a1", *session, std::nullopt, false));
  server.clear_requests();
  ASSERT_TRUE(sync_account(*engine, "a1"));
  EXPECT_EQ(held_of_deleted(), 50u);
  EXPECT_EQ(looks_made(), 100u);
  ASSERT_TRUE(sync_account(*engine, "a1"));
  EXPECT_EQ(held_of_deleted(), 0u);
  EXPECT_EQ(message_count(), 200);
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM reconcile_state"), 0);
  // Done: a pass with nothing to check lists nothing more.
  server.clear_requests();
  ASSERT_TRUE(sync_account(*engine, "a1"));
  EXPECT_EQ(list_requests(), 0u);
  EXPECT_EQ(looks_made(), 0u);
}

// Mail that comes in a burst while the first sync's feed request waits on a
// busy service, with a live catch-up listing the inbox as it arrives (fifty
// more come between its two pages): everything the inbox held when the feed
// took its starting point ends up on the device, and the feed brings the rest.
TEST_F(Feed, ABurstDuringTheFirstSyncOnASlowFeedLeavesNoHole) {
  // The sign-in's first inbox page, then the first few of the burst and the
  // live session's page for them.
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
  std::vector<std::string> burst;
  auto deliver = [&](int n) {
    for (int i = 0; i < n; ++i) {
      const auto number = std::to_string(burst.size());
      burst.push_back(world.deliver({{"to", kAnn}, {"subject", "Burst " + number}}));
    }
  };
  deliver(5);
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));

  control(world, "mail-fault", {{"method", "GET"}, {"path", "/mailbox/changes"}, {"stallMs", 1500}});
  server.clear_requests();
  std::thread first([&] { EXPECT_TRUE(sync_account(*engine, "a1")); });
  ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(10)));
  deliver(95);
  server.on("GET", "/v1/mailbox/messages", [&](const RecordedRequest& r) {
    if (r.query.find("cursor=") != std::string::npos) deliver(50);
    return *world.handle(r);
  });
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
  server.clear_scripts();
  deliver(50);
  first.join();
  const auto after_first = world.deliver({{"to", kAnn}, {"subject", "After the first sync"}});
  ASSERT_TRUE(sync_account(*engine, "a1"));

  std::vector<std::string> missing;
  for (const auto& id : burst)
    if (query_int(*engine, "SELECT COUNT(*) FROM messages WHERE id = ?1", id) != 1) missing.push_back(id);
  EXPECT_TRUE(missing.empty()) << missing.size() << " of the burst are not on the device, the first "
                               << (missing.empty() ? std::string() : missing.front());
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM messages WHERE id = ?1", after_first), 1);
  EXPECT_EQ(message_count(), 3 + 200 + 1);
}

// A feed answer the service worked out before a queued star was replayed, and
// that reaches the device after the replay was confirmed, leaves the star as
// the user set it; the next feed page, read after the replay, brings the
// other device's change of the same message too.
TEST_F(Feed, AFeedAnswerThatCrossesAReplayKeepsTheChange) {
  ASSERT_TRUE(sync_account(*engine, "a1"));
  ASSERT_EQ(query_int(*engine, "SELECT starred FROM messages WHERE id = 'm1'"), 0);
  ASSERT_TRUE(set_flags(*engine, {"m1"}, {.starred = true}));
  // Another device reads the message, so the feed has an entry for it.
  const std::string other = login().value("token", std::string());
  RecordedRequest read;
  read.method = "PATCH";
  read.path = read.target = "/v1/mailbox/messages/m1";
  read.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + other}};
  read.body = json{{"unread", false}}.dump();
  ASSERT_EQ(world.handle(read)->status, 200);

  control(world, "mail-fault", {{"method", "GET"}, {"path", "/mailbox/changes"}, {"delayMs", 800}});
  server.clear_requests();
  std::thread feed([&] { EXPECT_TRUE(sync_account(*engine, "a1")); });
  ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(10)));
  const auto op = query_int(*engine, "SELECT id FROM pending_ops WHERE message_id = 'm1'");
  ASSERT_TRUE(run_pending_op(*engine, op));
  ASSERT_EQ(query_int(*engine, "SELECT COUNT(*) FROM pending_ops"), 0);
  feed.join();
  EXPECT_EQ(query_int(*engine, "SELECT starred FROM messages WHERE id = 'm1'"), 1)
      << "the answer read before the replay put the old star back";

  ASSERT_TRUE(sync_account(*engine, "a1"));
  EXPECT_EQ(query_int(*engine, "SELECT starred FROM messages WHERE id = 'm1'"), 1);
  EXPECT_EQ(query_int(*engine, "SELECT unread FROM messages WHERE id = 'm1'"), 0);
}

// A star the service took from a run that was killed before it settled, and
// a read on another device after it that the feed reported while the star was
// still queued: once the repeat is confirmed the device shows both, though no
// later feed page reports the message again.
TEST_F(Feed, AChangeTakenBeforeAKilledRunSettledEndsWithTheServicesState) {
  ASSERT_TRUE(sync_account(*engine, "a1"));
  ASSERT_TRUE(set_flags(*engine, {"m1"}, {.starred = true}));
  const auto op = query_int(*engine, "SELECT id FROM pending_ops WHERE message_id = 'm1'");
  const std::string key = query_text(*engine, "SELECT idem_key FROM pending_ops WHERE id = ?1", op);
  exec_sql(*engine, "UPDATE pending_ops SET attempts = -1 WHERE id = ?1", op);
  const std::string other = login().value("token", std::string());
  auto patch = [&](const json& body, std::optional<std::string> idem) {
    RecordedRequest r;
    r.method = "PATCH";
    r.path = r.target = "/v1/mailbox/messages/m1";
    r.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + other}};
    if (idem) r.headers.emplace_back("Idempotency-Key", *idem);
    r.body = body.dump();
    ASSERT_EQ(world.handle(r)->status, 200);
  };
  patch({{"starred", true}}, key);  // what the killed run sent
  patch({{"unread", false}}, std::nullopt);
  ASSERT_TRUE(sync_account(*engine, "a1"));
  ASSERT_EQ(query_int(*engine, "SELECT unread FROM messages WHERE id = 'm1'"), 1)
      << "the queued star keeps its flags";

  ASSERT_TRUE(run_pending_op(*engine, op));
  ASSERT_TRUE(sync_account(*engine, "a1"));
  EXPECT_EQ(query_int(*engine, "SELECT starred FROM messages WHERE id = 'm1'"), 1);
  EXPECT_EQ(query_int(*engine, "SELECT unread FROM messages WHERE id = 'm1'"), 0);
}

TEST_F(Feed, RefusedCursorsAndAMissingFeedFallBackToTheInbox) {
  exec_sql(*engine, "UPDATE accounts SET inbox_seeded = 1");
  exec_sql(*engine, "INSERT INTO feed_state (account_id, cursor) VALUES ('a1', 'bogus')");
  ASSERT_TRUE(sync_account(*engine, "a1"));
  EXPECT_EQ(read_feed_state(*engine, "a1")->cursor, std::nullopt);
  EXPECT_EQ(list_requests(), 1u);

  server.clear_requests();
  server.once("GET", "/v1/mailbox/changes", Reply::error(404, "not_found", "No feed here."));
  const std::int64_t before = real_clock().wall_ms();
  ASSERT_TRUE(sync_account(*engine, "a1"));
  auto paused = read_feed_state(*engine, "a1").value();
  EXPECT_EQ(paused.cursor, std::nullopt);
  EXPECT_GE(paused.unsupported_until, before + kFeedPauseMs);
  EXPECT_LE(paused.unsupported_until, real_clock().wall_ms() + kFeedPauseMs);
  EXPECT_EQ(list_requests(), 1u);
  // Paused: no feed request, the inbox page alone.
  server.clear_requests();
  ASSERT_TRUE(sync_account(*engine, "a1"));
  EXPECT_EQ(requests_to("/mailbox/changes").size(), 0u);
  EXPECT_EQ(list_requests(), 1u);
  EXPECT_FALSE(change_feed_active(*engine, "a1"));
}

TEST_F(Feed, OtherFeedFailuresEndTheCallWithTheirStatus) {
  exec_sql(*engine, "INSERT INTO feed_state (account_id, cursor) VALUES ('a1', 's0')");
  struct Case {
    Reply reply;
    std::string code;
    bool offline;
  } cases[] = {
      {Reply::drop(), "network", true},
      {Reply::empty(429).with_header("Retry-After", "0"), "rate_limited", false},
      {Reply::json(200, {{"changes", json::array()}}), "unexpected_response", false},
  };
  for (auto& c : cases) {
    drain_events();
    server.once("GET", "/v1/mailbox/changes", c.reply);
    auto done = sync_account(*engine, "a1");
    ASSERT_FALSE(done) << c.code;
    EXPECT_EQ(done.error().code, c.code);
    auto status = events_of<events::SyncStatus>();
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].offline, c.offline);
  }
  EXPECT_GT(engine->backoff.lock()->stamp, real_clock().wall_ms());
}

TEST_F(Feed, AReportedMessageMovesToTheReportingAccount) {
  add_account(*engine, "a2", "other@example.test", 1);
  auto row = server_row("m0", "inbox", kT0);
  ASSERT_TRUE(upsert_server_message(engine->store(), "a2", {row}));
  exec_sql(*engine, "UPDATE accounts SET inbox_seeded = 1");
  exec_sql(*engine, "INSERT INTO feed_state (account_id, cursor) VALUES ('a1', 's0')");
  server.once("GET", "/v1/mailbox/changes", [&] {
    // The message with its new values, then the removal of one the device never had.
    json m = {{"id", "m0"},      {"folder", "archive"}, {"from", "x@example.net"},
              {"unread", false}, {"starred", true},     {"receivedAt", "2024-01-01T00:00:00.000Z"}};
    return Reply::json(
        200, {{"changes", json::array({{{"id", "m0"}, {"kind", "updated"}, {"message", m}},
                                       {{"id", "nope"}, {"kind", "deleted"}, {"message", nullptr}}})},
              {"cursor", "s1"}});
  }());
  ASSERT_TRUE(sync_account(*engine, "a1"));
  EXPECT_EQ(query_text(*engine, "SELECT account_id FROM messages WHERE id = 'm0'"), "a1");
  EXPECT_EQ(query_text(*engine, "SELECT folder FROM messages WHERE id = 'm0'"), "archive");
}

// Within one page an id's last entry is what holds, whichever comes first.
TEST_F(Feed, WithinAPageAnIdsLastEntryHolds) {
  ASSERT_TRUE(upsert_server_message(engine->store(), "a1",
                                    {server_row("m0", "inbox", kT0), server_row("m1", "inbox", kT0)}));
  exec_sql(*engine, "UPDATE accounts SET inbox_seeded = 1");
  exec_sql(*engine, "INSERT INTO feed_state (account_id, cursor) VALUES ('a1', 's0')");
  auto message = [](const std::string& id) {
    return json{{"id", id},        {"folder", "archive"}, {"from", "x@example.net"},
                {"unread", false}, {"starred", false},    {"receivedAt", "2024-01-01T00:00:00.000Z"}};
  };
  server.once("GET", "/v1/mailbox/changes",
              Reply::json(200, {{"changes",
                                 json::array({{{"id", "m0"}, {"kind", "deleted"}, {"message", nullptr}},
                                              {{"id", "m0"}, {"kind", "created"}, {"message", message("m0")}},
                                              {{"id", "m1"}, {"kind", "updated"}, {"message", message("m1")}},
                                              {{"id", "m1"}, {"kind", "deleted"}, {"message", nullptr}}})},
                                {"cursor", "s1"}}));
  ASSERT_TRUE(sync_account(*engine, "a1"));
  EXPECT_EQ(query_text(*engine, "SELECT folder FROM messages WHERE id = 'm0'"), "archive")
      << "removed, then back";
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM messages WHERE id = 'm1'"), 0)
      << "changed, then removed";
}

TEST_F(Feed, RefreshCoversTheViewedFolderUnlessTheFeedDoes) {
  ASSERT_TRUE(refresh_mail(*engine, std::nullopt, "inbox"));
  EXPECT_EQ(list_requests(), 1u);  // the seeding page, no extra inbox page
  server.clear_requests();
  ASSERT_TRUE(refresh_mail(*engine, std::nullopt, "archive"));
  EXPECT_EQ(list_requests(), 1u);  // archive was never listed
  server.clear_requests();
  ASSERT_TRUE(refresh_mail(*engine, std::nullopt, "archive"));
  EXPECT_EQ(list_requests(), 0u);  // followed through the feed now
}

TEST_F(Feed, RefreshOfflineAnswersTheNetworkError) {
  server.stop();
  auto done = refresh_mail(*engine, std::nullopt, "inbox");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code, "network");
  EXPECT_EQ(done.error().kind, ErrorKind::Network);
  auto status = events_of<events::SyncStatus>();
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].account_id, "a1");
  EXPECT_FALSE(status[0].ok);
  EXPECT_TRUE(status[0].offline);
}

TEST_F(Feed, RefreshAndLoadOlderThroughTheCallSurface) {
  auto refreshed = rpc_call(*engine, "refresh", json::object());
  ASSERT_TRUE(refreshed) << refreshed.error().message;
  EXPECT_TRUE(refreshed->is_null());
  auto older = rpc_call(*engine, "loadOlder", {{"accountId", nullptr}, {"folder", "inbox"}});
  ASSERT_TRUE(older);
  EXPECT_EQ(*older, json(false));
  auto refused = rpc_call(*engine, "loadOlder", json::object());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "bad_argument");
  EXPECT_NE(refused.error().message.find("folder"), std::string::npos);
}

TEST_F(Feed, OnlyActiveAccountsAreServed) {
  add_account(*engine, "a2", "locked@example.test", 1, "locked");
  add_account(*engine, "a3", "expired@example.test", 2, "session_expired");
  EXPECT_EQ(list_active_account_ids(*engine).value(), std::vector<std::string>{"a1"});
  EXPECT_FALSE(has_sync_state(*engine, "a1", "inbox"));
  exec_sql(*engine, "INSERT INTO feed_state (account_id, cursor, unsupported_until) VALUES ('a1', 'c', ?1)",
           real_clock().wall_ms() + 1000);
  EXPECT_FALSE(change_feed_active(*engine, "a1"));
  exec_sql(*engine, "UPDATE feed_state SET unsupported_until = ?1", real_clock().wall_ms() - 1);
  EXPECT_TRUE(change_feed_active(*engine, "a1"));
  exec_sql(*engine, "UPDATE feed_state SET cursor = NULL");
  EXPECT_FALSE(change_feed_active(*engine, "a1"));
}

TEST(SyncJitter, StaysWithinItsRange) {
  for (int i = 0; i < 2000; ++i) {
    auto v = jitter_duration(30'000);
    ASSERT_GE(v, 24'000u);
    ASSERT_LT(v, 36'000u);
  }
  EXPECT_EQ(jitter_duration(0), 0u);
  EXPECT_EQ(jitter_duration_at(30'000, 0.0), 24'000u);
  EXPECT_EQ(jitter_duration_at(30'000, 0.99999999), 35'999u);
  EXPECT_EQ(jitter_duration_at(UINT64_MAX, 0.99999999), UINT64_MAX);
}

TEST(SyncPause, FollowsFocusLiveStreamsBackOffAndFailures) {
  const auto low = [](std::uint64_t ms) { return jitter_duration_at(ms, 0.0); };
  const auto high = [](std::uint64_t ms) { return jitter_duration_at(ms, 0.99999999); };
  struct Case {
    SyncPauseInput in;
    std::uint64_t min, max;  // max is the highest draw
  } cases[] = {
      {{true, "inbox", false, false, 0}, 24'000, 35'999},  // one account of two is live
      {{true, "inbox", true, false, 0}, 96'000, 143'999},  // every account live
      {{false, "inbox", false, false, 0}, 96'000, 143'999},
      {{false, "sent", true, false, 0}, 96'000, 143'999},
      {{true, "sent", true, false, 0}, 24'000, 35'999},   // live streams matter only on the inbox
      {{true, "sent", false, true, 0}, 48'000, 71'998},   // rate-limited lately
      {{true, "sent", false, false, 3}, 32'000, 47'999},  // the failure floor wins
      {{true, "sent", false, false, 1}, 24'000, 35'999},  // the floor (8,000-12,000) is lower
      {{true, "sent", false, false, 7}, 128'000, 191'999},
  };
  for (auto& c : cases) {
    EXPECT_EQ(sync_pause_ms(c.in, low), c.min) << c.in.folder << " " << c.in.failures;
    EXPECT_EQ(sync_pause_ms(c.in, high), c.max) << c.in.folder << " " << c.in.failures;
  }
}

TEST_F(Feed, TheLoopRunsAPassAtOnceWhenTheViewChanges) {
  CancelToken stop;
  std::thread loop([&] { run_sync_loop_until(engine, &stop); });
  ASSERT_TRUE(server.wait_for_requests(2, std::chrono::seconds(30)));  // feed start, inbox seeding
  const std::size_t first = requests_to("/mailbox/changes").size();
  set_view(*engine, ViewState{true, std::nullopt, "archive"});
  // The pause (24 s or more) ends at once: the next pass syncs the account and
  // then lists the archive, which the feed has not covered.
  bool archived = false;
  for (int i = 0; i < 300 && !archived; ++i) {
    for (auto& r : requests_to("/mailbox/messages"))
      for (auto& [k, v] : r.query_pairs())
        if (k == "folder" && v == "archive") archived = true;
    if (!archived) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(archived);
  EXPECT_GT(requests_to("/mailbox/changes").size(), first);
  stop.cancel();
  loop.join();
}

}  // namespace
}  // namespace mail_core::testing
