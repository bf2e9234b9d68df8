// The change worker over real HTTP to the stand-in service: what reaches the
// service for each kind, how failures are retried and refusals undone, and
// that queued changes survive a killed process and are sent once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "auth/auth_state.hpp"
#include "fake_service/fake_server.hpp"
#include "fake_service/world.hpp"
#include "loops.hpp"
#include "mail_api/auth_endpoints.hpp"
#include "mail_api/message_endpoints.hpp"
#include "mail_core/changes.hpp"
#include "store_rows.hpp"
#include "test_engine.hpp"
#include "worker_fixture.hpp"

using mail_base::ManualClock;
using mail_records::ErrorKind;

namespace mail_core {
namespace {

using fake_service::RecordedRequest;
using fake_service::Reply;
using testing::exec_sql;
using testing::kFarFuture;
using testing::query_int;
using testing::query_text;

// The snooze test ties this to a calendar time: kNow plus one hour has to print as
// 2025-06-15T16:06:40.000Z, so kNow stands for 15:06:40 UTC on that day. Changing the shared
// constant breaks that literal.
constexpr std::int64_t kNow = testing::kWorkerNow;

// The four messages have separate uses: m1 and m2 share thread t1, so a conversation change can
// reach a message it does not name; m3 lies in the trash, ready to be deleted for good; m4 has no
// thread, so changes to it stay on one row.
nlohmann::json seed() {
  auto message = [](const char* id, const char* folder, const char* thread) {
    nlohmann::json m = {{"id", id},
                        {"folder", folder},
                        {"from", "ann@example.net"},
                        {"to", "me@example.test"},
                        {"subject", "Hello"},
                        {"unread", true},
                        {"receivedAt", "2026-01-01T10:00:00.000Z"}};
    // Without a thread the key is left out altogether rather than sent as null.
    if (thread) m["threadId"] = thread;
    return m;
  };
  // nlohmann turns a list into an object when its elements are all pairs starting with a string,
  // and into an array otherwise. The extra pair of braces after "mailboxes" is what makes it an
  // array holding one mailbox.
  return {{"mailboxes",
           {{{"id", "mb-me"},
             {"address", "me@example.test"},
             {"password", "pw-me"},
             {"messages",
              {message("m1", "inbox", "t1"), message("m2", "inbox", "t1"), message("m3", "trash", nullptr),
               message("m4", "inbox", nullptr)}}}}}};
}

// Plays the worker by hand: tests queue changes through the engine, move the manual clock and call
// run_due, so no loop thread runs unless a test starts one. Database ids and request counts are
// predictable because the fixture is set up afresh for each test.
class ChangeWorkerTest : public testing::WorkerFixture {
 protected:
  void SetUp() override {
    start(seed());
    // These rows must match seed(), since the device's copy is written directly and not synced. An
    // empty thread becomes NULL through nullif, as for m3 and m4.
    for (auto [id, folder, thread] :
         {std::tuple{"m1", "inbox", "t1"}, {"m2", "inbox", "t1"}, {"m3", "trash", ""}, {"m4", "inbox", ""}})
      exec_sql(*engine_,
               "INSERT INTO messages (id, account_id, folder, thread_id, unread, received_at, subject)"
               " VALUES (?1, 'mb-me', ?2, nullif(?3, ''), 1, 1000, 'Hello')",
               id, folder, thread);
    // This sends one request, which stays in the server's record. Tests that count all requests
    // include it: a count of 1 means nothing but the sign-in, and waiting for 2 means waiting for
    // the first change.
    sign_in(*engine_);
  }

  // Runs every due operation once, oldest first, as the worker would.
  void run_due() {
    // The loop ends because a run either removes its row or moves next_at beyond the clock, which
    // stands still here. An operation that stayed due after a successful run would be picked again
    // without end.
    for (;;) {
      std::int64_t id = -1;
      {
        // The inner block releases the guard and the statement before run_pending_op uses the same
        // store, so nothing is held on the database while a request is under way.
        DbGuard db(engine_->store());
        // Due time comes first and the id breaks ties. A trash emptying that is due at once
        // therefore runs before a star queued earlier with its 1,500 ms delay.
        auto st = db->prepare("SELECT id FROM pending_ops WHERE next_at <= ?1 ORDER BY next_at, id LIMIT 1");
        ASSERT_TRUE(st.has_value());
        ASSERT_TRUE(st->bind(1, clock_.wall_ms()).has_value());
        auto row = st->step();
        if (!row || !*row) return;
        id = st->column_int64(0);
      }
      // A failed ASSERT returns from this helper alone; the calling test carries on with its own
      // checks. An operation that is put off for a later retry still counts as a success here.
      ASSERT_TRUE(run_pending_op(*engine_, id).has_value());
    }
  }

  // Method and path must match exactly, and the record's order is kept, so index 0 is the first
  // attempt and later ones are its repeats.
  std::vector<RecordedRequest> requests_to(const std::string& method, const std::string& path) {
    std::vector<RecordedRequest> out;
    for (auto& r : server_.requests())
      if (r.method == method && r.path == path) out.push_back(r);
    return out;
  }

  // Asks the service rather than the device's database, which shows that a change really arrived.
  // The question is itself an HTTP request. A failed fetch gives a null value, whose fields
  // compare unequal, so the expectation fails instead of throwing.
  nlohmann::json service_message(const std::string& id) {
    auto got = mail_api::get_message(engine_->api, token_, id);
    return got ? *got : nlohmann::json();
  }

  std::int64_t ops() { return query_int(*engine_, "SELECT count(*) FROM pending_ops"); }
};

// Two changes to one message within the delay are merged into a single queued row, and so into a
// single request.
TEST_F(ChangeWorkerTest, StarThenArchiveSendsOnePatchWithBoth) {
  ASSERT_TRUE(set_flags(*engine_, {"m4"}, {.starred = true}).has_value());
  ASSERT_TRUE(set_flags(*engine_, {"m4"}, {.folder = "archive"}).has_value());
  // The key is read before anything is sent: the request has to carry the key stored with the row,
  // not one made up at sending time.
  const std::string key = query_text(*engine_, "SELECT idem_key FROM pending_ops");
  run_due();
  EXPECT_TRUE(requests_to("PATCH", "/v1/mailbox/messages/m4").empty()) << "not due before 1,500 ms";
  advance(1'500);
  // Subscribing after the changes were queued keeps their own events out, so the first event
  // received comes from the worker's run.
  auto rx = engine_->events.subscribe();
  run_due();
  auto patches = requests_to("PATCH", "/v1/mailbox/messages/m4");
  ASSERT_EQ(patches.size(), 1u);
  // The comparison is on the raw text, so it also fixes the field order and proves that unchanged
  // fields such as unread are left out.
  EXPECT_EQ(patches[0].body, R"({"starred":true,"folder":"archive"})");
  EXPECT_EQ(patches[0].header("Idempotency-Key"), key);
  EXPECT_EQ(service_message("m4")["folder"], "archive");
  EXPECT_EQ(ops(), 0);
  auto event = rx.try_recv();
  ASSERT_TRUE(event.has_value());
  EXPECT_TRUE(std::holds_alternative<events::MessagesChanged>(*event));
}

TEST_F(ChangeWorkerTest, ARefusalIsUndoneWithANotice) {
  server_.once("PATCH", "/v1/mailbox/messages/m4",
               Reply::error(409, "folder_refused", "That folder cannot take this message."));
  // Two fields are changed in one operation so that the undo has to restore both: folder back to
  // inbox and unread back to 1.
  ASSERT_TRUE(set_flags(*engine_, {"m4"}, {.unread = false, .folder = "archive"}).has_value());
  advance(1'500);
  auto rx = engine_->events.subscribe();
  run_due();
  EXPECT_EQ(query_text(*engine_, "SELECT folder FROM messages WHERE id = 'm4'"), "inbox");
  EXPECT_EQ(query_int(*engine_, "SELECT unread FROM messages WHERE id = 'm4'"), 1);
  EXPECT_EQ(ops(), 0);
  // The order matters here: the notice is received first, and the event for the restored list
  // comes after it.
  auto notice = rx.try_recv();
  ASSERT_TRUE(notice.has_value());
  ASSERT_TRUE(std::holds_alternative<events::Notice>(*notice));
  EXPECT_EQ(std::get<events::Notice>(*notice).code, "folder_refused");
  EXPECT_EQ(std::get<events::Notice>(*notice).message, "That folder cannot take this message.");
  EXPECT_TRUE(rx.try_recv().has_value()) << "messagesChanged follows";
}

// A 404 means the message is gone, so there is nothing to put back. The row is deleted, and the
// first event is the list change, where a refusal would have sent a notice.
TEST_F(ChangeWorkerTest, NotFoundRemovesTheMessageWithoutNotice) {
  server_.once("PATCH", "/v1/mailbox/messages/m4", Reply::error(404, "not_found", "Gone."));
  ASSERT_TRUE(set_flags(*engine_, {"m4"}, {.starred = true}).has_value());
  advance(1'500);
  auto rx = engine_->events.subscribe();
  run_due();
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM messages WHERE id = 'm4'"), 0);
  auto event = rx.try_recv();
  ASSERT_TRUE(event.has_value());
  EXPECT_TRUE(std::holds_alternative<events::MessagesChanged>(*event));
}

TEST_F(ChangeWorkerTest, ServerErrorsAreRetriedWithOneKeyAtGrowingIntervals) {
  // Two scripted failures make three attempts: the runs at 1,500 ms and 2,000 ms later fail, and
  // the one 4,000 ms after that finds no script left and reaches the world.
  server_.once("PATCH", "/v1/mailbox/messages/m4", Reply::error(503, "unavailable", "Try later."));
  server_.once("PATCH", "/v1/mailbox/messages/m4", Reply::error(503, "unavailable", "Try later."));
  ASSERT_TRUE(set_flags(*engine_, {"m4"}, {.starred = true}).has_value());
  advance(1'500);
  run_due();
  EXPECT_EQ(query_int(*engine_, "SELECT attempts FROM pending_ops"), 1);
  // Exact equality works because the manual clock does not move during a run. The wait doubles
  // from 2,000 ms after the first failure to 4,000 ms after the second.
  EXPECT_EQ(query_int(*engine_, "SELECT next_at FROM pending_ops"), clock_.wall_ms() + 2'000);
  advance(2'000);
  run_due();
  EXPECT_EQ(query_int(*engine_, "SELECT next_at FROM pending_ops"), clock_.wall_ms() + 4'000);
  advance(4'000);
  run_due();
  auto patches = requests_to("PATCH", "/v1/mailbox/messages/m4");
  ASSERT_EQ(patches.size(), 3u);
  // One key for all three attempts lets the service recognise a repeat of a request it may already
  // have carried out.
  for (const auto& p : patches) EXPECT_EQ(p.header("Idempotency-Key"), patches[0].header("Idempotency-Key"));
  EXPECT_EQ(ops(), 0);
  EXPECT_EQ(service_message("m4")["starred"], true);
}

TEST_F(ChangeWorkerTest, AnEndedSessionIsRetriedNotUndone) {
  // Nothing is stored to renew the session with: the renewal answers
  // "session_expired", which waits for the next sign-in instead of undoing.
  server_.once("PATCH", "/v1/mailbox/messages/m4", Reply::error(401, "token_expired", "Sign in again."));
  ASSERT_TRUE(set_flags(*engine_, {"m4"}, {.starred = true}).has_value());
  advance(1'500);
  run_due();
  EXPECT_EQ(query_int(*engine_, "SELECT attempts FROM pending_ops"), 1);
  // The star stays on the device, and the counted attempt above shows that the row is still
  // queued. An undo would have reset the star and removed the row.
  EXPECT_EQ(query_int(*engine_, "SELECT starred FROM messages WHERE id = 'm4'"), 1);
}

TEST_F(ChangeWorkerTest, RateLimitHoldsTheNextAttempt) {
  server_.once("POST", "/v1/mailbox/trash/empty",
               Reply::error(429, "rate_limited", "Slow down.").with_header("Retry-After", "900"));
  ASSERT_TRUE(queue_empty_trash(*engine_, "mb-me").has_value());
  // No advance is needed: emptying the trash is due as soon as it is queued, unlike a flag change
  // with its 1,500 ms.
  run_due();
  // Retry-After is in seconds, so 900 becomes 900,000 ms. It takes the place of the 2,000 ms that
  // a first failure would otherwise get.
  EXPECT_EQ(query_int(*engine_, "SELECT next_at FROM pending_ops"), clock_.wall_ms() + 900'000);
  EXPECT_EQ(query_int(*engine_, "SELECT attempts FROM pending_ops"), 1);
  // The limit is also recorded on the engine itself, apart from the row's own next_at.
  EXPECT_GT(engine_->backoff.get().until, clock_.wall_ms());
}

TEST_F(ChangeWorkerTest, EachKindReachesItsEndpoint) {
  ASSERT_TRUE(snooze_messages(*engine_, {"m4"}, kNow + 3'600'000).has_value());
  // Asking for the conversation sends this through the bulk endpoint, with only m1 in the list of
  // ids. The service finds the rest of thread t1 itself, which is why m2 is checked at the end.
  ASSERT_TRUE(set_flags(*engine_, {"m1"}, {.folder = "archive", .conversation = true}).has_value());
  ASSERT_TRUE(delete_forever(*engine_, "m3").has_value());
  // Far enough for all three changes to be due in one run; a longer delay on one of them would
  // show as a row left in the queue.
  advance(6'000);
  run_due();
  EXPECT_EQ(ops(), 0);
  auto snooze = requests_to("PATCH", "/v1/mailbox/messages/m4");
  ASSERT_EQ(snooze.size(), 1u);
  // kNow is 15:06:40 and 3,600,000 ms is one hour, hence 16:06:40, written in UTC with
  // milliseconds.
  EXPECT_EQ(snooze[0].body, R"({"snoozeUntil":"2025-06-15T16:06:40.000Z"})");
  auto bulk = requests_to("POST", "/v1/mailbox/messages/bulk");
  ASSERT_EQ(bulk.size(), 1u);
  EXPECT_EQ(bulk[0].body, R"({"action":"archive","conversation":true,"fromFolder":"inbox","ids":["m1"]})");
  EXPECT_EQ(requests_to("DELETE", "/v1/mailbox/messages/m3").size(), 1u);
  EXPECT_EQ(service_message("m2")["folder"], "archive");
}

TEST_F(ChangeWorkerTest, ARefusedDeletionPutsTheRowBack) {
  server_.once("DELETE", "/v1/mailbox/messages/m3", Reply::error(409, "locked", "That message is held."));
  ASSERT_TRUE(delete_forever(*engine_, "m3").has_value());
  // The deletion is due at once, so the clock is not moved. The refusal then brings the row back
  // in the folder it came from.
  run_due();
  EXPECT_EQ(query_text(*engine_, "SELECT folder FROM messages WHERE id = 'm3'"), "trash");
  EXPECT_EQ(ops(), 0);
}

TEST_F(ChangeWorkerTest, UnreadablePayloadsAndUnknownKinds) {
  // The rows are written by hand to get contents the queueing functions are not asked for here.
  // The table is still empty, so they get ids 1 and 2, which the calls below rely on.
  exec_sql(
      *engine_,
      "INSERT INTO pending_ops (account_id, message_id, kind, payload, idem_key, created_at)"
      " VALUES ('mb-me', 'm4', 'flags', 'not json', 'k-1', 0), ('mb-me', NULL, 'future', '{}', 'k-2', 0)");
  auto broken = run_pending_op(*engine_, 1);
  // An unreadable payload is reported to the caller without counting an attempt, while an unknown
  // kind is dropped with success. Neither sends a request.
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().code, "data");
  EXPECT_EQ(query_int(*engine_, "SELECT attempts FROM pending_ops WHERE id = 1"), 0) << "left as it was";
  ASSERT_TRUE(run_pending_op(*engine_, 2).has_value());
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM pending_ops WHERE id = 2"), 0);
  EXPECT_TRUE(run_pending_op(*engine_, 99).has_value()) << "a row removed meanwhile ends quietly";
  EXPECT_EQ(server_.request_count(), 1u) << "only the sign-in";
}

TEST_F(ChangeWorkerTest, DraftDeletions) {
  // Four shapes of a draft deletion: a known server id, nothing to delete, a create whose outcome
  // is unknown, and a create that cannot be read. For the third, the create is sent again under
  // its first key to learn the draft's id, and that draft is then deleted.
  exec_sql(*engine_,
           "INSERT INTO pending_ops (account_id, message_id, kind, payload, idem_key, created_at) VALUES"
           " ('mb-me', 'd1', 'draft_delete', '{\"serverId\":\"d1\"}', 'k-1', 0),"
           " ('mb-me', NULL, 'draft_delete', '{}', 'k-2', 0),"
           " ('mb-me', NULL, 'draft_delete', '{\"create\":{\"to\":\"bob@example.net\",\"cc\":[],\"bcc\":[],"
           "\"subject\":\"Hi\",\"body\":\"x\",\"fromAliasId\":null,\"attachmentIds\":[]},"
           "\"createKey\":\"create-key-1\"}', 'k-3', 0),"
           " ('mb-me', NULL, 'draft_delete', '{\"create\":{\"to\":5},\"createKey\":\"k\"}', 'k-4', 0)");
  auto rx = engine_->events.subscribe();
  run_due();
  EXPECT_EQ(ops(), 0);
  EXPECT_EQ(requests_to("DELETE", "/v1/mailbox/drafts/d1").size(), 1u) << "not_found counts as done";
  auto posts = requests_to("POST", "/v1/mailbox/drafts");
  ASSERT_EQ(posts.size(), 1u) << "the unreadable create sends nothing";
  // The key comes from createKey in the payload, not from the row's own k-3. With a new key the
  // service could make a second draft instead of answering with the first.
  EXPECT_EQ(posts[0].header("Idempotency-Key"), "create-key-1");
  EXPECT_EQ(world_.state()["mailboxes"][0]["folders"].count("drafts"), 0u)
      << "the replayed copy is gone again";
  bool data_notice = false;
  // Takes all waiting events, since the notice may come anywhere among the list changes.
  while (auto e = rx.try_recv())
    if (auto* n = std::get_if<events::Notice>(&*e)) data_notice = data_notice || n->code == "data";
  EXPECT_TRUE(data_notice);
}

TEST_F(ChangeWorkerTest, AChangeMadeWhileSendingStillReachesTheService) {
  // The first PATCH is held until the user has changed the message again.
  std::atomic<bool> release{false};
  // The handler runs on the server's side while the test thread goes on, so both the counter and
  // the release flag are atomic.
  std::atomic<int> seen{0};
  ASSERT_TRUE(set_flags(*engine_, {"m4"}, {.starred = true}).has_value());
  advance(1'500);
  // Unlike once(), this handler stays for later requests as well. Only the first is held, because
  // seen is 0 just for that one; the second PATCH is answered straight away.
  server_.on("PATCH", "/v1/mailbox/messages/m4", [&](const RecordedRequest&) {
    if (seen++ == 0)
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return Reply::json(200, nlohmann::json::object());
  });
  // Sending blocks until the reply comes, so it needs a thread of its own. Id 1 is the star, the
  // first row of an empty queue.
  std::thread worker([&] { EXPECT_TRUE(run_pending_op(*engine_, 1).has_value()); });
  // The sign-in is the first request and the held PATCH the second. Waiting for both makes sure
  // that the star is already on its way when the next change is made.
  ASSERT_TRUE(server_.wait_for_requests(2, std::chrono::seconds(30)));
  // This must come before the release. The row being sent can no longer take in a change, so
  // unread gets a new row with its own key and body.
  ASSERT_TRUE(set_flags(*engine_, {"m4"}, {.unread = false}).has_value());
  release = true;
  worker.join();
  EXPECT_EQ(ops(), 1) << "the later change waits in a row of its own";
  advance(1'500);
  run_due();
  auto patches = requests_to("PATCH", "/v1/mailbox/messages/m4");
  ASSERT_EQ(patches.size(), 2u);
  EXPECT_EQ(patches[0].body, R"({"starred":true})");
  EXPECT_EQ(patches[1].body, R"({"unread":false})");
  EXPECT_NE(patches[0].header("Idempotency-Key"), patches[1].header("Idempotency-Key"));
}

TEST_F(ChangeWorkerTest, QueuedChangesSurviveAKilledProcessAndAreSentOnce) {
  ASSERT_TRUE(set_flags(*engine_, {"m4"}, {.starred = true}).has_value());
  ASSERT_TRUE(queue_empty_trash(*engine_, "mb-me").has_value());
  advance(1'500);
  // The first request hangs: the process dies while it is on its way.
  server_.once("PATCH", "/v1/mailbox/messages/m4", Reply::hang());
  // The child process runs operation 1 and is killed while the request hangs, so the row is
  // neither removed nor rescheduled.
  ASSERT_NO_FATAL_FAILURE(killed_mid_request([](Engine& child) { (void)run_pending_op(child, 1); }));

  ASSERT_NO_FATAL_FAILURE(restart());
  // The star and the trash emptying are both still queued: a row leaves the queue after the
  // answer, not when its request goes out.
  EXPECT_EQ(ops(), 2);
  run_due();
  EXPECT_EQ(ops(), 0);
  auto patches = requests_to("PATCH", "/v1/mailbox/messages/m4");
  ASSERT_EQ(patches.size(), 2u) << "the lost one and its repeat";
  // The repeat takes its key from the surviving row, so a service that had received the first
  // request could tell that it is the same change.
  EXPECT_EQ(patches[0].header("Idempotency-Key"), patches[1].header("Idempotency-Key"));
  EXPECT_EQ(requests_to("POST", "/v1/mailbox/trash/empty").size(), 1u);
  EXPECT_EQ(service_message("m4")["starred"], true);
}

// A change not yet due leaves a detached loop asleep on its clock, so the
// test ends with the loop idle rather than in the middle of a run.
void end_with_the_loop_asleep(Engine& engine, ManualClock& clock) {
  ASSERT_TRUE(set_flags(engine, {"m1"}, {.starred = false}).has_value());
  // The clock is not moved after this, so the change just queued does not become due. The 30
  // seconds are real time, a limit for slow machines.
  EXPECT_TRUE(clock.wait_for_sleepers(1, std::chrono::seconds(30)));
}

TEST_F(ChangeWorkerTest, TheLoopWaitsForDueTimesAndSendsNothingForANetZeroChange) {
  // The fixture's engine is closed first, because the next line opens another one on the same
  // directory.
  engine_.reset();
  auto [shared, clock] = testing::open_loop_engine(dir_.path(), server_.api_base(), kNow);
  ASSERT_TRUE(shared);
  // The token from the fixture's sign-in is put in the cache with an expiry far ahead, so the loop
  // needs no sign-in of its own and the request count stays predictable.
  shared->auth_state().token_cache.lock()->insert_or_assign("mb-me", CachedToken{token_, kFarFuture});
  // The thread is detached and holds its own shared pointer, so the engine stays alive for the
  // loop after the test body has returned.
  std::thread([shared] { run_change_worker(shared); }).detach();

  ASSERT_TRUE(set_flags(*shared, {"m4"}, {.unread = false}).has_value());
  // m4 starts unread, so false followed by true ends where it began and leaves nothing to send.
  // The star on m1 is a real change, which shows that the loop was working.
  ASSERT_TRUE(set_flags(*shared, {"m4"}, {.unread = true}).has_value());
  ASSERT_TRUE(set_flags(*shared, {"m1"}, {.starred = true}).has_value());
  // The loop has to be asleep before the clock moves; otherwise the advance might come before it
  // has worked out how long to wait.
  ASSERT_TRUE(clock->wait_for_sleepers(1, std::chrono::seconds(30)));
  clock->advance(std::chrono::milliseconds(1'500));
  ASSERT_TRUE(server_.wait_for_requests(2, std::chrono::seconds(30)));
  // The request is seen before its answer has been handled, so the row may remain for a moment.
  // The polling allows 3,000 times 10 ms, about 30 seconds.
  for (int i = 0; i < 3000 && testing::query_int(*shared, "SELECT count(*) FROM pending_ops") != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(testing::query_int(*shared, "SELECT count(*) FROM pending_ops"), 0);
  EXPECT_TRUE(requests_to("PATCH", "/v1/mailbox/messages/m4").empty());
  EXPECT_EQ(requests_to("PATCH", "/v1/mailbox/messages/m1").size(), 1u);
  end_with_the_loop_asleep(*shared, *clock);
}

TEST_F(ChangeWorkerTest, AQueueThatCannotBeReadIsLookedAtAgainWithoutAWake) {
  engine_.reset();
  auto [shared, clock] = testing::open_loop_engine(dir_.path(), server_.api_base(), kNow);
  ASSERT_TRUE(shared);
  shared->auth_state().token_cache.lock()->insert_or_assign("mb-me", CachedToken{token_, kFarFuture});
  // Queued before the table is renamed, since afterwards there is no table to write to.
  ASSERT_TRUE(set_flags(*shared, {"m1"}, {.starred = true}).has_value());
  // The queue cannot be read when the loop first looks (a storage fault).
  testing::exec_sql(*shared, "ALTER TABLE pending_ops RENAME TO pending_ops_away");
  std::thread([shared] { run_change_worker(shared); }).detach();
  ASSERT_TRUE(clock->wait_for_sleepers(1, std::chrono::seconds(10)))
      << "the loop waits for a wake nobody will give instead of looking again";
  // The table is back before the clock moves, so the loop finds it when its timed wait ends. No
  // new change is queued in between that could wake it.
  testing::exec_sql(*shared, "ALTER TABLE pending_ops_away RENAME TO pending_ops");
  clock->advance(std::chrono::milliseconds(kPendingRetryCapMs));
  for (int i = 0; i < 3000 && testing::query_int(*shared, "SELECT count(*) FROM pending_ops") != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(requests_to("PATCH", "/v1/mailbox/messages/m1").size(), 1u);
  end_with_the_loop_asleep(*shared, *clock);
}

TEST_F(ChangeWorkerTest, CancelScheduled) {
  EXPECT_EQ(cancel_scheduled(*engine_, "nowhere").error().message, "That message is no longer here.");
  // Counted after the unknown id was tried, so the single extra request expected below belongs to
  // m4 alone.
  const std::size_t before = server_.request_count();
  // For a scheduled message, a 404 means that it has already gone out: the caller gets an error,
  // and the row is removed from the device as well.
  server_.once("DELETE", "/v1/mailbox/messages/m4/schedule", Reply::error(404, "not_found", "Gone."));
  auto sent = cancel_scheduled(*engine_, "m4");
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().message, "This message was already sent.");
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM messages WHERE id = 'm4'"), 0);
  EXPECT_EQ(server_.request_count(), before + 1);

  // A dropped connection that was reused is tried once more by the HTTP
  // client itself: drop that one too.
  server_.once("DELETE", "/v1/mailbox/messages/m1/schedule", Reply::drop());
  server_.once("DELETE", "/v1/mailbox/messages/m1/schedule", Reply::drop());
  auto offline = cancel_scheduled(*engine_, "m1");
  // Removes a drop that was not used up, so it cannot hit the successful attempt on the same path
  // below.
  server_.clear_scripts();
  ASSERT_FALSE(offline.has_value());
  EXPECT_EQ(offline.error().kind, ErrorKind::Network);
  EXPECT_EQ(offline.error().message, "You're offline \u2014 connect to cancel the scheduled send.");

  // Starting from the service's real answer keeps the other fields valid; only folder and status
  // are changed to what a cancelled send looks like.
  nlohmann::json detail = service_message("m1");
  detail["folder"] = "drafts";
  detail["status"] = "draft";
  server_.once("DELETE", "/v1/mailbox/messages/m1/schedule", Reply::json(200, detail));
  auto row = cancel_scheduled(*engine_, "m1");
  ASSERT_TRUE(row.has_value()) << row.error().message;
  EXPECT_EQ(row->folder, "drafts");
}

}  // namespace
}  // namespace mail_core
