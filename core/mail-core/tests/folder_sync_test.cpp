// Folder page sync and older pages over real HTTP to the stand-in world.
#include "mail_core/sync/folder_sync.hpp"

#include <gtest/gtest.h>

#include "mail_core/store/messages.hpp"
#include "sync_fixture.hpp"

using mail_base::real_clock;
using mail_records::MessageRow;

namespace mail_core::testing {
namespace {

using Folder = SyncFixture;

std::string query_of(const RecordedRequest& r, std::string_view key) {
  for (auto& [k, v] : r.query_pairs())
    if (k == key) return v;
  return "<none>";
}

// With 50 messages a page, ten pages reach 500 of the 2000. The stored position is then o500,
// where older paging would go on, and has_more stays 1 because 1500 messages are still unlisted.
TEST_F(Folder, SeedingStopsAtFiveHundredMessages) {
  start(inbox_messages(2000));
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
  auto lists = requests_to("/mailbox/messages");
  ASSERT_EQ(lists.size(), 10u);
  EXPECT_EQ(query_of(lists[0], "cursor"), "<none>");
  EXPECT_EQ(query_of(lists[0], "limit"), "50");
  EXPECT_EQ(query_of(lists[1], "cursor"), "o50");
  EXPECT_EQ(message_count(), 500);
  EXPECT_EQ(
      query_text(*engine, "SELECT older_cursor FROM sync_state WHERE account_id = 'a1' AND folder = 'inbox'"),
      "o500");
  EXPECT_EQ(query_int(*engine, "SELECT has_more FROM sync_state WHERE account_id = 'a1'"), 1);
  // This flag moves later inbox calls from seeding to catch-up; the catch-up tests below set it by
  // hand to get that path.
  EXPECT_EQ(query_int(*engine, "SELECT inbox_seeded FROM accounts WHERE id = 'a1'"), 1);
  EXPECT_EQ(query_text(*engine, "SELECT color FROM labels WHERE account_id = 'a1' AND name = 'Work'"),
            "#111111");
  EXPECT_EQ(query_text(*engine, "SELECT value FROM settings WHERE key = 'attachment_limits'"),
            R"({"maxBytes":10485760,"maxMessageBytes":26214400,"maxCount":20})");
  // Seeding announces nothing; the list and the status bar hear of it.
  auto events = drain_events();
  // The order matters as well as the count: the std::get calls below throw if the status comes
  // before the list change.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<events::MessagesChanged>(events[0]).account_id, "a1");
  auto status = std::get<events::SyncStatus>(events[1]);
  EXPECT_TRUE(status.ok);
  EXPECT_FALSE(status.offline);
}

TEST_F(Folder, SeedingStopsAtMailOlderThanNinetyDays) {
  // 150 messages a day apart: the second page reaches back past 90 days.
  start(inbox_messages(150, 86'400'000LL));
  // Page one covers days 0 to 49 and page two days 50 to 99. Page two passes the limit, so no
  // third page is asked for, but it is stored whole: 100 messages, not 90.
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
  EXPECT_EQ(list_requests(), 2u);
  EXPECT_EQ(message_count(), 100);
}

TEST_F(Folder, CatchUpStopsAtTheFirstPageWithoutNewMail) {
  start(inbox_messages(120));
  // The store is still empty when the flag is set, so catch-up finds each listed id new.
  exec_sql(*engine, "UPDATE accounts SET inbox_seeded = 1");
  // Everything new: pages follow while each brings new ids, to the end (3 pages).
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
  EXPECT_EQ(list_requests(), 3u);
  EXPECT_EQ(query_int(*engine, "SELECT has_more FROM sync_state WHERE account_id = 'a1'"), 0);
  // Discards the events of the first call, so that the NewMail count further down covers the
  // second call alone.
  drain_events();

  for (int i = 0; i < 3; ++i) world.deliver({{"to", kAnn}, {"subject", "fresh " + std::to_string(i)}});
  server.clear_requests();
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
  // Page 1 brings the three, page 2 nothing new: it stops there, and the
  // two-page listing replaces the stored older position.
  EXPECT_EQ(list_requests(), 2u);
  // 123 messages now exist and two pages cover 100, so the position becomes o100 and has_more goes
  // back to 1, although the first call had reached the end of the mailbox.
  EXPECT_EQ(query_text(*engine, "SELECT older_cursor FROM sync_state WHERE account_id = 'a1'"), "o100");
  EXPECT_EQ(query_int(*engine, "SELECT has_more FROM sync_state WHERE account_id = 'a1'"), 1);
  auto mail = events_of<events::NewMail>();
  // All three messages travel in one event, not one event each.
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].items.size(), 3u);
}

// The store starts empty, so the fifth page still brings new ids; only the page limit ends the
// call, at 5 x 50 = 250 of 400 messages.
TEST_F(Folder, CatchUpFollowsNewMailAtMostFivePages) {
  start(inbox_messages(400));
  exec_sql(*engine, "UPDATE accounts SET inbox_seeded = 1");
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
  EXPECT_EQ(list_requests(), 5u);
  EXPECT_EQ(message_count(), 250);
}

// A listing of one page says nothing about how far back earlier paging went, so o950 has to
// survive it. Replacing it would send load_older back over pages that are already stored.
TEST_F(Folder, OnePageCatchUpKeepsTheStoredOlderPosition) {
  exec_sql(*engine, "UPDATE accounts SET inbox_seeded = 1");
  exec_sql(*engine,
           "INSERT INTO sync_state (account_id, folder, last_sync, older_cursor, has_more)"
           " VALUES ('a1', 'inbox', 5, 'o950', 1)");
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
  EXPECT_EQ(query_text(*engine, "SELECT older_cursor FROM sync_state WHERE account_id = 'a1'"), "o950");
  // The row starts with last_sync 5, so a larger value shows that this call updated the same row
  // while leaving its position alone.
  EXPECT_GT(query_int(*engine, "SELECT last_sync FROM sync_state WHERE account_id = 'a1'"), 5);
}

// Absence from the listing is no proof of deletion: each local message that should have been
// listed is asked for by its own id, and the answer decides whether it moves or goes.
TEST_F(Folder, MissingMessagesAreCheckedOneByOne) {
  start(inbox_messages(5));
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
  ASSERT_EQ(message_count(), 5);
  // Inside the listed window, m1 moves to the archive and m2 is deleted on the service.
  ASSERT_EQ(world.control("move", {{"mailbox", kAnn}, {"id", "m1"}, {"folder", "archive"}})->status, 200);
  ASSERT_EQ(world.control("delete", {{"mailbox", kAnn}, {"id", "m2"}})->status, 200);
  // A message with a queued local change is never a candidate.
  auto local = server_row("m-local", "inbox", real_clock().wall_ms());
  ASSERT_TRUE(upsert_server_message(engine->store(), "a1", {local}));
  exec_sql(*engine,
           "INSERT INTO pending_ops (account_id, message_id, kind, payload, idem_key, created_at)"
           " VALUES ('a1', 'm-local', 'flags', '{}', 'k', 1)");
  server.clear_requests();
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
  EXPECT_EQ(requests_to("/mailbox/messages/m1").size(), 1u);
  EXPECT_EQ(requests_to("/mailbox/messages/m2").size(), 1u);
  EXPECT_EQ(requests_to("/mailbox/messages/m-local").size(), 0u);
  EXPECT_EQ(query_text(*engine, "SELECT folder FROM messages WHERE id = 'm1'"), "archive");
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM messages WHERE id = 'm2'"), 0);
  // The full-text entry has to go together with the message row.
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM messages_fts WHERE message_id = 'm2'"), 0);
}

TEST_F(Folder, OnlyTheNotFoundCodeDeletesAMessage) {
  // The local message sits inside the window (newer than the listed ones) but
  // the service's answer to its check is another refusal that says "not found".
  auto local = server_row("m-kept", "inbox", real_clock().wall_ms());
  ASSERT_TRUE(upsert_server_message(engine->store(), "a1", {local}));
  // The canned reply answers one matching request only, which is why the second half of the test
  // queues another.
  server.once("GET", "/v1/mailbox/messages/m-kept",
              Reply::error(404, "mailbox_moved", "Mailbox not found on this node"));
  auto done = sync_folder_page(*engine, "a1", "inbox");
  // The refusal ends the sync with the service's own code, and the row stays. Both replies have
  // status 404, so neither the status nor the message text may decide a deletion.
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code, "mailbox_moved");
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM messages WHERE id = 'm-kept'"), 1);
  // The service's own not-found code removes it.
  server.once("GET", "/v1/mailbox/messages/m-kept", Reply::error(404, "not_found", "Gone."));
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM messages WHERE id = 'm-kept'"), 0);
}

// The empty page makes all 25 local rows candidates. The first call checks and removes 20, leaving
// 5; the second call removes those.
TEST_F(Folder, AnEmptyTrashPageChecksTwentyLocalMessagesPerCall) {
  std::vector<MessageRow> rows;
  for (int i = 0; i < 25; ++i) rows.push_back(server_row("t" + std::to_string(i), "trash", kT0 + i));
  ASSERT_TRUE(upsert_server_message(engine->store(), "a1", rows));
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "trash"));
  EXPECT_EQ(message_count("trash"), 5);
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "trash"));
  EXPECT_EQ(message_count("trash"), 0);
}

TEST_F(Folder, ListingFailuresAreReported) {
  // Each case gives one way to fail: a lost connection, a refusal whose code is passed through,
  // and a 200 answer of the wrong shape. Only the lost connection counts as offline.
  struct Case {
    Reply reply;
    std::string code;
    bool offline;
  } cases[] = {
      {Reply::drop(), "network", true},
      {Reply::error(500, "boom", "Broken."), "boom", false},
      {Reply::json(200, {{"items", "not a list"}}), "unexpected_response", false},
  };
  for (auto& c : cases) {
    // Clears what the previous case left, so that exactly one status event can belong to this
    // call.
    drain_events();
    server.once("GET", "/v1/mailbox/messages", c.reply);
    auto done = sync_folder_page(*engine, "a1", "inbox");
    ASSERT_FALSE(done) << c.code;
    EXPECT_EQ(done.error().code, c.code);
    auto status = events_of<events::SyncStatus>();
    ASSERT_EQ(status.size(), 1u) << c.code;
    EXPECT_FALSE(status[0].ok);
    EXPECT_EQ(status[0].offline, c.offline) << c.code;
    // A failed listing leaves no sync_state row, so the folder still counts as never synced.
    EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM sync_state"), 0) << c.code;
  }
}

TEST_F(Folder, AnAuthAnswerCostsOneRenewalAndOneRepeat) {
  server.once("GET", "/v1/mailbox/messages", Reply::error(401, "unauthorized", "Sign in again."));
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
  auto lists = requests_to("/mailbox/messages");
  ASSERT_EQ(lists.size(), 2u);
  // Differing headers show that the repeat used the renewed token instead of sending the refused
  // one again.
  EXPECT_NE(lists[0].header("Authorization"), lists[1].header("Authorization"));
  EXPECT_EQ(requests_to("/mailbox-auth/refresh").size(), 1u);
  EXPECT_EQ(message_count(), 3);
}

// An answer with no page object is taken as the end of the folder: the position is stored as NULL
// and has_more as 0.
TEST_F(Folder, AnAnswerWithoutPageIsOnePage) {
  server.once("GET", "/v1/mailbox/messages", Reply::json(200, {{"items", json::array()}}));
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "archive"));
  EXPECT_EQ(list_requests(), 1u);
  EXPECT_EQ(query_text(*engine, "SELECT older_cursor IS NULL FROM sync_state WHERE folder = 'archive'"), "1");
  EXPECT_EQ(query_int(*engine, "SELECT has_more FROM sync_state WHERE folder = 'archive'"), 0);
}

TEST_F(Folder, OlderPagesMoveThePositionBack) {
  start(inbox_messages(120));
  // Never synced: no request, false, and the list still hears of it.
  auto none = load_older(*engine, std::nullopt, "inbox");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_EQ(list_requests(), 0u);
  EXPECT_EQ(events_of<events::MessagesChanged>().size(), 1u);

  exec_sql(*engine,
           "INSERT INTO sync_state (account_id, folder, last_sync, older_cursor, has_more)"
           " VALUES ('a1', 'inbox', 1, 'o50', 1)");
  // Starting from o50, this call stores messages 51 to 100 and moves the position to o100. The
  // next call stores the last 20, which makes 70 because the newest 50 were never fetched here.
  auto more = load_older(*engine, std::string("a1"), "inbox");
  ASSERT_TRUE(more);
  EXPECT_TRUE(*more);
  EXPECT_EQ(message_count(), 50);
  EXPECT_EQ(query_text(*engine, "SELECT older_cursor FROM sync_state"), "o100");
  auto last = load_older(*engine, std::nullopt, "inbox");
  ASSERT_TRUE(last);
  EXPECT_FALSE(*last);
  EXPECT_EQ(message_count(), 70);
  EXPECT_EQ(query_text(*engine, "SELECT older_cursor IS NULL FROM sync_state"), "1");
  EXPECT_EQ(query_int(*engine, "SELECT has_more FROM sync_state"), 0);
  server.clear_requests();
  // With has_more at 0 the call still succeeds but sends nothing.
  ASSERT_TRUE(load_older(*engine, std::nullopt, "inbox"));
  EXPECT_EQ(list_requests(), 0u);
}

// An answer claiming more without a cursor gives no place to continue from, so has_more is stored
// as 0 and the caller is told there is nothing older.
TEST_F(Folder, OlderPagesWithMoreButNoCursorStop) {
  exec_sql(*engine,
           "INSERT INTO sync_state (account_id, folder, last_sync, older_cursor, has_more)"
           " VALUES ('a1', 'inbox', 1, 'o1', 1)");
  server.once("GET", "/v1/mailbox/messages",
              Reply::json(200, {{"items", json::array()}, {"page", {{"hasMore", true}}}}));
  auto more = load_older(*engine, std::nullopt, "inbox");
  ASSERT_TRUE(more);
  EXPECT_FALSE(*more);
  EXPECT_EQ(query_int(*engine, "SELECT has_more FROM sync_state"), 0);
}

TEST_F(Folder, AFailedOlderPageEndsTheCallWithoutEvents) {
  exec_sql(*engine,
           "INSERT INTO sync_state (account_id, folder, last_sync, older_cursor, has_more)"
           " VALUES ('a1', 'inbox', 1, 'o1', 1)");
  drain_events();
  server.once("GET", "/v1/mailbox/messages", Reply::drop());
  auto more = load_older(*engine, std::nullopt, "inbox");
  ASSERT_FALSE(more);
  EXPECT_EQ(more.error().code, "network");
  EXPECT_TRUE(drain_events().empty());
  // The position is unchanged, so the next call can ask for the same page again.
  EXPECT_EQ(query_text(*engine, "SELECT older_cursor FROM sync_state"), "o1");
}

}  // namespace
}  // namespace mail_core::testing
