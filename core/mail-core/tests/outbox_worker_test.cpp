// Sending through the outbox over real HTTP to the stand-in service: the
// undo window, scheduled sends, retries under one key, refusals and their
// retry, a process killed while a row is being sent, and the request built
// from a draft.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "auth/auth_state.hpp"
#include "compose/draft_links.hpp"
#include "fake_service/fake_server.hpp"
#include "fake_service/world.hpp"
#include "loops.hpp"
#include "mail_api/auth_endpoints.hpp"
#include "mail_api/compose_endpoints.hpp"
#include "mail_core/draft_attachments.hpp"
#include "mail_core/drafts.hpp"
#include "mail_core/rpc.hpp"
#include "mail_core/sending.hpp"
#include "mail_core/store/drafts.hpp"
#include "store/draft_sync.hpp"
#include "store/outbox.hpp"
#include "store_rows.hpp"
#include "test_engine.hpp"
#include "worker_fixture.hpp"

using mail_base::ManualClock;
using mail_records::CoreError;
using mail_records::Draft;
using mail_records::ErrorKind;

namespace mail_core {
namespace {

using fake_service::Reply;
using testing::exec_sql;
using testing::kFarFuture;
using testing::query_int;
using testing::query_text;

constexpr std::int64_t kNow = testing::kWorkerNow;

TEST(SendRequest, IsBuiltFromTheDraftAsTheServiceExpectsIt) {
  Draft d;
  // Addresses are trimmed and blank ones dropped. The request has room for one main recipient, so
  // the first real address becomes "to" and the others go to the front of cc: carol comes before
  // dan.
  d.to = {"  ", " bob@example.net ", "carol@example.net"};
  d.cc = {" dan@example.net", "   "};
  d.bcc = {"", " eve@example.net "};
  d.subject = "  ";
  d.body = "Plain words only.";
  auto r = build_send_request(d, kNow + 3'000, kNow);
  EXPECT_EQ(r.to, "bob@example.net");
  EXPECT_EQ(r.cc, (std::vector<std::string>{"carol@example.net", "dan@example.net"}));
  EXPECT_EQ(r.bcc, (std::vector<std::string>{"eve@example.net"}));
  EXPECT_EQ(r.subject, "(no subject)");
  EXPECT_FALSE(r.html.has_value());
  EXPECT_FALSE(r.send_at.has_value()) << "3 s ahead goes out at once";
  // Ten seconds ahead is far enough to keep its time. kNow is 15:06:40 UTC, so the text says
  // 15:06:50, with milliseconds and a Z.
  EXPECT_EQ(build_send_request(d, kNow + 10'000, kNow).send_at, "2025-06-15T15:06:50.000Z");

  // A list opens the Markdown gate, so this body gets an HTML part, which the plain sentence above
  // did not.
  d.body = "- milk\n- eggs";
  EXPECT_EQ(build_send_request(d, std::nullopt, kNow).html, "<ul>\n<li>milk</li>\n<li>eggs</li>\n</ul>\n");
  d.template_id = "tpl-1";
  d.variables = {{"name", "Ann"}, {"empty", "  "}};
  // The draft still holds the Markdown list, but with a template the body shrinks to one blank and
  // no HTML is made. A variable whose value is blank is dropped, so only "name" goes along.
  auto templated = build_send_request(d, std::nullopt, kNow);
  EXPECT_EQ(templated.body, " ");
  EXPECT_FALSE(templated.html.has_value());
  EXPECT_EQ(templated.variables, (nlohmann::json{{"name", "Ann"}}));

  Draft files;
  // A ready attachment is sent by its upload id. A state of the form "file:f1" gives the file id
  // after the colon, and one with nothing after the colon adds no id to either list.
  files.attachments.resize(3);
  files.attachments[0].id = "a1";
  files.attachments[0].state = "ready";
  files.attachments[1].state = "file:f1";
  files.attachments[2].state = "file:";
  auto with_files = build_send_request(files, std::nullopt, kNow);
  EXPECT_EQ(with_files.attachment_ids, (std::vector<std::string>{"a1"}));
  EXPECT_EQ(with_files.file_ids, (std::vector<std::string>{"f1"}));
}

TEST(SendRequest, RetryRuleOfTheOutbox) {
  // Only the kind, the code and the service's requested wait vary between the cases; the remaining
  // fields are left empty.
  auto err = [](ErrorKind kind, std::string code, std::optional<std::uint64_t> after = {}) {
    return CoreError{kind, std::move(code), "", {}, {}, after};
  };
  // The last argument is the number of attempts so far. The wait starts at 2 s and doubles; after
  // 8 attempts that would be 512 s, so the cap of 300 s applies in the next case.
  EXPECT_EQ(outbox_retry_delay_ms(err(ErrorKind::Network, "network"), 0), 2'000);
  EXPECT_EQ(outbox_retry_delay_ms(err(ErrorKind::Server, "boom"), 8), 300'000);
  // A wait the service asks for is kept in full, even where it exceeds the 300 s cap.
  EXPECT_EQ(outbox_retry_delay_ms(err(ErrorKind::RateLimited, "rate_limited", 600'000), 0), 600'000);
  // A refusal would normally end the row, but this code says that a request under the same key is
  // still being handled. It is tried again after one second, and 7 earlier attempts do not
  // lengthen that.
  EXPECT_EQ(outbox_retry_delay_ms(err(ErrorKind::Refused, "idempotency_key_in_flight"), 7), 1'000);
  // No delay means no further try.
  EXPECT_FALSE(outbox_retry_delay_ms(err(ErrorKind::Validation, "validation"), 0).has_value());
}

// Gives each test a signed-in engine and a service with one empty mailbox. A test moves the clock
// and calls send_due to make rows go out; only the test of the loop runs the loop itself.
class SendingTest : public testing::WorkerFixture {
 protected:
  void SetUp() override {
    start({{"mailboxes",
            {{{"id", "mb-me"},
              {"address", "me@example.test"},
              {"password", "pw-me"},
              {"messages", nlohmann::json::array()}}}}});
    sign_in(*engine_);
  }

  // Saves a draft that can be sent as it is and gives its id, or an empty string after a recorded
  // failure. A test that has reset engine_ must pass the engine it uses instead.
  std::string new_draft(std::string subject = "Hello", Engine* engine = nullptr) {
    Draft d;
    d.account_id = "mb-me";
    d.to = {"bob@example.net"};
    d.subject = std::move(subject);
    d.body = "Hi Bob,\nsee you.";
    auto saved = save_draft(engine ? *engine : *engine_, d, false);
    EXPECT_TRUE(saved.has_value());
    return saved ? saved->id : std::string();
  }

  // Sends every due row once, as the worker would.
  void send_due() {
    // The bound keeps a row that stays due from hanging the test.
    for (int guard = 0; guard < 20; ++guard) {
      std::string id;
      {
        // The guard and its statement end with this block, because send_outbox_item works on the
        // same store.
        DbGuard db(engine_->store());
        // A row that was sent or refused is no longer queued, and one to be retried gets a later
        // send_after, so each drops out of this query until the clock moves.
        auto st = db->prepare("SELECT id FROM outbox WHERE state = 'queued' AND send_after <= ?1 LIMIT 1");
        ASSERT_TRUE(st->bind(1, clock_.wall_ms()).has_value());
        auto row = st->step();
        if (!row || !*row) return;
        id = st->column_text(0);
      }
      (void)send_outbox_item(*engine_, id);
    }
  }

  // Lists the send requests that reached the service, whatever it answered, while world_sent
  // counts the messages it holds as sent. Comparing the two tells a repeated request from a
  // repeated mail.
  std::vector<fake_service::RecordedRequest> sends() {
    std::vector<fake_service::RecordedRequest> out;
    for (auto& r : server_.requests())
      if (r.method == "POST" && r.path == "/v1/mailbox/send") out.push_back(r);
    return out;
  }
  std::size_t world_sent() { return world_.state()["mailboxes"][0]["sent"].size(); }
};

TEST_F(SendingTest, CancelInsideTheUndoWindowSendsNothing) {
  const std::string draft = new_draft();
  auto item = rpc_call(*engine_, "send", {{"draftId", draft}, {"undoMs", 5'000}});
  ASSERT_TRUE(item.has_value()) << item.error().message;
  EXPECT_EQ((*item)["state"], "queued");
  EXPECT_EQ((*item)["sendAfter"], kNow + 5'000);
  // The row is due only in 5 s, so this pass must find nothing.
  send_due();
  // One millisecond before the window closes, a cancel still has to work.
  advance(4'999);
  // The id is passed here with the prefix "outbox:" in front of the row's own id.
  EXPECT_EQ(rpc_call(*engine_, "cancelSend", {{"outboxId", "outbox:" + (*item)["id"].get<std::string>()}}),
            nlohmann::json(true));
  // Well past the window: a cancelled row that was still queued would now go out.
  advance(10'000);
  send_due();
  EXPECT_TRUE(sends().empty());
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM drafts"), 1) << "the draft is back";
}

TEST_F(SendingTest, AnOutboxThatCannotBeReadIsLookedAtAgainWithoutAWake) {
  const std::string draft = new_draft();
  ASSERT_TRUE(rpc_call(*engine_, "send", {{"draftId", draft}, {"undoMs", 0}}).has_value());
  // Dropped first, so that the fixture's engine and the new one do not work on the same folder
  // together.
  engine_.reset();
  auto [shared, clock] = testing::open_loop_engine(dir_.path(), server_.api_base(), kNow);
  ASSERT_TRUE(shared);
  sign_in(*shared);
  // The outbox cannot be read when the loop first looks (a storage fault).
  testing::exec_sql(*shared, "ALTER TABLE outbox RENAME TO outbox_away");
  // The thread is detached and holds its own shared pointer, so the engine can outlive the test
  // body.
  std::thread([shared] { run_outbox_loop(shared); }).detach();
  // A sleeper on the clock shows that the loop has met the fault and chosen a timed wait. If the
  // table were put back earlier, the loop's first look might succeed and the test would prove
  // nothing.
  ASSERT_TRUE(clock->wait_for_sleepers(1, std::chrono::seconds(10)))
      << "the loop waits for a wake nobody will give instead of looking again";
  testing::exec_sql(*shared, "ALTER TABLE outbox_away RENAME TO outbox");
  // Moves the manual clock past the loop's timed wait, so that it looks again without a wake.
  clock->advance(std::chrono::minutes(5));
  // From here on real time counts, as the request travels over HTTP: 3000 polls of 10 ms allow it
  // up to 30 s.
  for (int i = 0; i < 3000 && sends().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(sends().size(), 1u);
  // A send still inside its undo window leaves the loop asleep on its clock:
  // the test ends with the loop idle, not halfway through storing the first.
  ASSERT_TRUE(rpc_call(*shared, "send", {{"draftId", new_draft("Later", shared.get())}, {"undoMs", 5'000}}));
  EXPECT_TRUE(clock->wait_for_sleepers(1, std::chrono::seconds(30)));
}

TEST_F(SendingTest, SendsOfOneDraftAtOnceQueueItOnce) {
  const std::string draft = new_draft();
  // Eight threads race for one draft. Looking for an existing row and adding one must act as a
  // single step, or two threads could both queue it. An error of another kind is counted in
  // neither number, so 1 and 7 also rule that out.
  std::atomic<int> queued{0}, refused{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < 8; ++i)
    senders.emplace_back([&] {
      auto item = queue_send(*engine_, draft, 60'000, std::nullopt);
      if (item)
        ++queued;
      else if (item.error().code == "already_sending")
        ++refused;
    });
  for (auto& t : senders) t.join();
  EXPECT_EQ(queued.load(), 1);
  EXPECT_EQ(refused.load(), 7);
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM outbox"), 1);
}

TEST_F(SendingTest, ASendGoesOutOnceWithItsKeyAndRemovesTheDraft) {
  const std::string draft = new_draft();
  auto item = queue_send(*engine_, draft, 0, std::nullopt);
  ASSERT_TRUE(item.has_value());
  // The first row is still only queued, and that is enough to block a second send of the draft.
  EXPECT_EQ(queue_send(*engine_, draft, 0, std::nullopt).error().code, "already_sending");
  // Subscribed before the send, so that the event it raises is the first one read below.
  auto rx = engine_->events.subscribe();
  send_due();
  auto posted = sends();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].header("Idempotency-Key"), query_text(*engine_, "SELECT idem_key FROM outbox"));
  // Compared as exact text, which pins the order of the fields and shows that unused ones, such as
  // cc and html, are left out instead of sent empty.
  EXPECT_EQ(posted[0].body, R"({"to":"bob@example.net","subject":"Hello","body":"Hi Bob,\nsee you."})");
  EXPECT_EQ(world_sent(), 1u);
  EXPECT_EQ(query_text(*engine_, "SELECT state FROM outbox"), "sent");
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM drafts"), 0);
  // The sent message is in the local store right after the send, with no sync run by the test in
  // between.
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM messages WHERE folder = 'sent'"), 1);
  auto first = rx.try_recv();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(std::holds_alternative<events::Sent>(*first));
  EXPECT_EQ(std::get<events::Sent>(*first).to, "bob@example.net");
}

TEST_F(SendingTest, AScheduledSendCarriesItsTimeToTheService) {
  // The engine's clock is set to the world's, so both agree on what is ahead.
  const std::int64_t now = *fake_service::parse_rfc3339(world_.state()["now"].get<std::string>());
  clock_.set_wall_ms(now);
  const std::string draft = new_draft();
  // Exactly 60 s ahead is still refused; one millisecond more is accepted further down. At the
  // other end a year is 365 days, or 31'536'000'000 ms, and the next case goes one millisecond
  // beyond it.
  EXPECT_EQ(queue_send(*engine_, draft, 0, now + 60'000).error().message,
            "Pick a send time at least a minute from now.");
  EXPECT_EQ(queue_send(*engine_, draft, 0, now + 31'536'000'001).error().message,
            "Pick a send time within a year from now.");
  ASSERT_TRUE(queue_send(*engine_, draft, 0, now + 60'001).has_value());
  EXPECT_EQ(query_int(*engine_, "SELECT send_after FROM outbox"), now) << "due at once, the time goes along";
  send_due();
  auto posted = sends();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(posted[0].json_body().contains("sendAt"));
  EXPECT_EQ(world_.state()["mailboxes"][0]["folders"]["scheduled"].size(), 1u);
  // The service's clock passes the chosen time, 60.001 s ahead, and the message moves to its sent
  // folder without another request from the engine.
  world_.advance_clock(61'000);
  EXPECT_EQ(world_.state()["mailboxes"][0]["folders"]["sent"].size(), 1u);
}

TEST_F(SendingTest, ServerErrorsAreRetriedUnderOneKey) {
  const std::string draft = new_draft();
  // Each of these replies is used for one request, so the first two sends fail and the third meets
  // the normal service.
  server_.once("POST", "/v1/mailbox/send", Reply::error(503, "unavailable", "Try later."));
  server_.once("POST", "/v1/mailbox/send", Reply::error(503, "unavailable", "Try later."));
  ASSERT_TRUE(queue_send(*engine_, draft, 0, std::nullopt).has_value());
  send_due();
  EXPECT_EQ(query_int(*engine_, "SELECT attempts FROM outbox"), 1);
  // The wait counts from the time of the failure: 2 s after the first, then 4 s after the second.
  EXPECT_EQ(query_int(*engine_, "SELECT send_after FROM outbox"), clock_.wall_ms() + 2'000);
  advance(2'000);
  send_due();
  EXPECT_EQ(query_int(*engine_, "SELECT send_after FROM outbox"), clock_.wall_ms() + 4'000);
  advance(4'000);
  send_due();
  auto posted = sends();
  ASSERT_EQ(posted.size(), 3u);
  // All tries must share one key, since that is how the service can recognise a repeat of a
  // request it has already taken.
  for (const auto& p : posted) EXPECT_EQ(p.header("Idempotency-Key"), posted[0].header("Idempotency-Key"));
  EXPECT_EQ(world_sent(), 1u);
  EXPECT_EQ(query_text(*engine_, "SELECT state FROM outbox"), "sent");
}

TEST_F(SendingTest, ARefusalShowsItsCodeAndCanBeRetried) {
  const std::string draft = new_draft();
  server_.once("POST", "/v1/mailbox/send",
               Reply::error(422, "recipient_blocked", "That address refuses mail."));
  auto item = queue_send(*engine_, draft, 0, std::nullopt);
  ASSERT_TRUE(item.has_value());
  auto rx = engine_->events.subscribe();
  send_due();
  // A refusal ends the tries but keeps the row, so that its code can be shown and the user can act
  // on it.
  auto refused = load_outbox_item(engine_->store(), item->id);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->state, "refused");
  EXPECT_EQ(refused->error_code, "recipient_blocked");
  auto notice = rx.try_recv();
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(std::get<events::Notice>(*notice).code, "recipient_blocked");

  // The refusing reply was used up by the first request, so the second one is accepted.
  ASSERT_TRUE(rpc_call(*engine_, "retrySend", {{"outboxId", item->id}}).has_value());
  send_due();
  EXPECT_EQ(query_text(*engine_, "SELECT state FROM outbox"), "sent");
  // A sent row stays sent: retrying it posts nothing more.
  ASSERT_TRUE(retry_send(*engine_, item->id).has_value());
  EXPECT_EQ(query_text(*engine_, "SELECT state FROM outbox"), "sent");
  // The refused request and the successful one; the retry of the sent row added none.
  EXPECT_EQ(sends().size(), 2u);
}

TEST_F(SendingTest, ARowLeftSendingByAKilledProcessIsSentOnce) {
  const std::string draft = new_draft();
  ASSERT_TRUE(queue_send(*engine_, draft, 0, std::nullopt).has_value());
  const std::string id = query_text(*engine_, "SELECT id FROM outbox");
  // The service takes the message but the answer never comes back.
  server_.once("POST", "/v1/mailbox/send", Reply::hang());
  // The child dies after marking the row and before it hears an answer, so nothing sets the row's
  // state again.
  ASSERT_NO_FATAL_FAILURE(killed_mid_request([&id](Engine& child) { (void)send_outbox_item(child, id); }));
  EXPECT_EQ(query_text(*engine_, "SELECT state FROM outbox"), "sending");

  ASSERT_NO_FATAL_FAILURE(restart());
  EXPECT_EQ(query_text(*engine_, "SELECT state FROM outbox"), "queued") << "the open puts it back";
  send_due();
  auto posted = sends();
  ASSERT_EQ(posted.size(), 2u);
  // The service has already taken a message under this key, so the second request adds none: two
  // requests, one mail.
  EXPECT_EQ(posted[0].header("Idempotency-Key"), posted[1].header("Idempotency-Key"));
  EXPECT_EQ(world_sent(), 1u);
  EXPECT_EQ(query_text(*engine_, "SELECT state FROM outbox"), "sent");
}

TEST_F(SendingTest, ADraftThatIsGoneRefusesItsRow) {
  const std::string draft = new_draft();
  ASSERT_TRUE(queue_send(*engine_, draft, 0, std::nullopt).has_value());
  // The draft is still needed at the time of sending. Without it no request goes out, and the row
  // ends as refused instead of being tried again and again.
  exec_sql(*engine_, "DELETE FROM drafts");
  send_due();
  EXPECT_EQ(query_text(*engine_, "SELECT state FROM outbox"), "refused");
  EXPECT_TRUE(sends().empty());
}

TEST_F(SendingTest, AttachOnlyReadsFilesTheUserChose) {
  const std::string draft = new_draft();
  testing::TempDir elsewhere;
  const auto file = elsewhere.path() / "notes.txt";
  { std::ofstream(file) << "some notes"; }
  // The file exists and can be read, so the refusal comes from the missing grant alone.
  auto refused = rpc_call(*engine_, "attach", {{"draftId", draft}, {"path", file.string()}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "validation");
  EXPECT_EQ(server_.request_count(), 1u) << "nothing uploaded";

  // Stands for the user picking this file; the same call that failed above now succeeds.
  grant_attach_path(*engine_, file);
  auto attached = rpc_call(*engine_, "attach", {{"draftId", draft}, {"path", file.string()}});
  ASSERT_TRUE(attached.has_value()) << attached.error().message;
  const auto& entry = (*attached)["attachments"][0];
  EXPECT_EQ(entry["state"], "ready");
  EXPECT_EQ(entry["contentType"], "text/plain");
  EXPECT_TRUE(entry["id"].is_string());

  // The grant runs on the engine's clock: one millisecond beyond kAttachGrantMs the same path is
  // refused again.
  advance(kAttachGrantMs + 1);
  EXPECT_EQ(attach_path(*engine_, draft, file).error().code, "validation") << "a grant lasts minutes";

  // The engine's own files are never attachable, granted or not.
  const auto own = dir_.path() / "mail.db";
  grant_attach_path(*engine_, own);
  EXPECT_EQ(attach_path(*engine_, draft, own).error().code, "validation");
}

TEST_F(SendingTest, AttachmentLimitsAndFailedUploads) {
  const std::string draft = new_draft();
  // 7 MiB is 7'340'032 bytes, so this file is one byte too large. The message rounds up, which is
  // why it speaks of 8 MiB and not of 7.
  auto big = attach_bytes(*engine_, draft, "big.bin", std::string(7'340'033, 'x'));
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().message, "big.bin is 8 MiB \u2014 each file can be up to 7 MiB.");
  ASSERT_TRUE(attach_bytes(*engine_, draft, "a/b\\c.TXT", std::string(4 * 1'048'576, 'x')).has_value());
  // Each file of 4 MiB fits alone, but the limit also holds for the sum: 4 + 4 = 8 MiB.
  auto together = attach_bytes(*engine_, draft, "more.bin", std::string(4 * 1'048'576, 'x'));
  ASSERT_FALSE(together.has_value());
  EXPECT_EQ(together.error().message,
            "Together these files are 8 MiB \u2014 a message can carry up to 7 MiB.");
  auto stored = load_draft(engine_->store(), draft);
  ASSERT_TRUE(stored.has_value());
  // The type is found from the extension without regard to case. In the name of the local copy,
  // slash and backslash become underscores, so it cannot point into another folder, and the number
  // in front is the attachment's index.
  EXPECT_EQ(stored->attachments[0].content_type, "text/plain");
  EXPECT_EQ(std::filesystem::path(*stored->attachments[0].local_path).filename(), "0-a_b_c.TXT");

  server_.once("POST", "/v1/mailbox/attachments",
               Reply::error(415, "attachment_type_refused", "That kind of file cannot be sent."));
  auto failed = attach_bytes(*engine_, draft, "x.exe", "MZ");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, "attachment_type_refused");
  stored = load_draft(engine_->store(), draft);
  // A failed upload stays on the draft as an entry, while more.bin, refused for its size, was not
  // added. That makes x.exe number 1.
  EXPECT_EQ(stored->attachments[1].state, "failed");
  // A draft with a failed attachment cannot be queued at all, so a mail does not leave without a
  // file its writer expects in it.
  auto refused = queue_send(*engine_, draft, 0, std::nullopt);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "attachment_failed");
  EXPECT_EQ(refused.error().message,
            "x.exe could not be attached: That kind of file cannot be sent. Remove it or attach it again.");

  // Taking the failed entry away is enough to unblock the draft; the good upload at index 0 is
  // kept and sent.
  ASSERT_TRUE(rpc_call(*engine_, "removeAttachment", {{"draftId", draft}, {"index", 1}}).has_value());
  ASSERT_TRUE(queue_send(*engine_, draft, 0, std::nullopt).has_value());
  send_due();
  auto posted = sends();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].json_body()["attachmentIds"].size(), 1u);
  EXPECT_EQ(world_sent(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "outgoing" / "mb-me" / draft))
      << "local copies go with the draft";
}

// The local copies of what is about to be sent are the user's alone,
// whatever the umask: 0700 folders up to the data folder, 0600 files.
TEST_F(SendingTest, LocalCopiesAreTheUsersAlone) {
  const std::string draft = new_draft();
  // Under this mask folders would come out as 0755 and files as 0644, so the modes below appear
  // only if the code sets them itself. The old mask is put back before an assertion can leave the
  // test, as it holds for the whole process.
  const mode_t old_mask = ::umask(022);
  auto attached = attach_bytes(*engine_, draft, "notes.txt", "some notes");
  ::umask(old_mask);
  ASSERT_TRUE(attached.has_value()) << attached.error().message;
  const std::filesystem::path copy = *attached->attachments[0].local_path;
  auto mode = [](const std::filesystem::path& p) {
    return std::filesystem::status(p).permissions() & std::filesystem::perms::all;
  };
  EXPECT_EQ(mode(copy), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Each folder from the copy upwards is checked, stopping short of the data folder itself.
  for (auto folder = copy.parent_path(); folder != dir_.path(); folder = folder.parent_path())
    EXPECT_EQ(mode(folder), std::filesystem::perms::owner_all) << folder;
}

TEST_F(SendingTest, StaleUploadsAreRefreshedBeforeSending) {
  const std::string draft = new_draft();
  ASSERT_TRUE(attach_bytes(*engine_, draft, "notes.txt", "some notes").has_value());
  auto uploads = [&] {
    std::size_t n = 0;
    for (auto& r : server_.requests()) n += r.path == "/v1/mailbox/attachments";
    return n;
  };
  EXPECT_EQ(uploads(), 1u);
  // 23 hours are 82'800'000 ms; at exactly that age the upload is still used as it is.
  advance(82'800'000);
  ASSERT_TRUE(queue_send(*engine_, draft, 0, std::nullopt).has_value());
  send_due();
  EXPECT_EQ(uploads(), 1u) << "23 hours to the millisecond is still fresh";
  EXPECT_EQ(world_sent(), 1u);

  const std::string second = new_draft("Second");
  ASSERT_TRUE(attach_bytes(*engine_, second, "notes.txt", "some notes").has_value());
  // One millisecond more and the file is uploaded again before the send: one upload for each draft
  // plus this refresh makes 3.
  advance(82'800'001);
  ASSERT_TRUE(queue_send(*engine_, second, 0, std::nullopt).has_value());
  send_due();
  EXPECT_EQ(uploads(), 3u);
  EXPECT_EQ(world_sent(), 2u);
}

TEST_F(SendingTest, LinkedDraftsFollowTheirServerCopy) {
  // Makes a local draft tied to a server draft. The last argument says by how many milliseconds
  // the last push trails the last edit: 0 means nothing is waiting to be pushed, 1 means there is
  // an edit the service has not seen. The draft is loaded again at the end so that the test holds
  // its stored form.
  auto linked = [&](const std::string& server_id, std::optional<std::string> version, std::int64_t behind) {
    auto draft = load_draft(engine_->store(), new_draft());
    EXPECT_TRUE(draft.has_value());
    DraftSyncRow row;
    row.server_id = server_id;
    row.server_version = std::move(version);
    row.pushed_at = draft->updated_at - behind;
    EXPECT_TRUE(save_draft_sync_row(engine_->store(), draft->id, "mb-me", row).has_value());
    return *load_draft(engine_->store(), draft->id);
  };

  const Draft gone = linked("no-such-draft", "2020-01-01T00:00:00.000Z", 0);
  sync_server_draft(*engine_, gone);
  EXPECT_EQ(load_draft(engine_->store(), gone.id).error().code, "draft_not_found") << "discarded elsewhere";

  // Created straight through the API, so the engine knows nothing of it. The version from 2020
  // that the local link carries then differs from the one the service gave.
  mail_api::DraftRequest request;
  request.to = "zoe@example.net";
  request.subject = "Edited elsewhere";
  request.body = "New words.";
  auto made = mail_api::post_draft(engine_->api, token_, "make-1", request);
  ASSERT_TRUE(made.has_value());
  const Draft stale = linked((*made)["id"].get<std::string>(), "2020-01-01T00:00:00.000Z", 0);
  auto rx = engine_->events.subscribe();
  sync_server_draft(*engine_, stale);
  auto adopted = load_draft(engine_->store(), stale.id);
  ASSERT_TRUE(adopted.has_value());
  EXPECT_EQ(adopted->subject, "Edited elsewhere");
  // Other events may stand before the one looked for, so the whole queue is read.
  bool replaced = false;
  while (auto e = rx.try_recv()) replaced = replaced || std::holds_alternative<events::DraftReplaced>(*e);
  EXPECT_TRUE(replaced);

  // Compared after the sync to show that the engine does not even ask the service when the device
  // holds a newer edit. The server id is one that would otherwise get the draft removed, as in the
  // first case.
  const std::size_t before = server_.request_count();
  const Draft edited = linked("no-such-draft", std::nullopt, 1);
  sync_server_draft(*engine_, edited);
  EXPECT_EQ(server_.request_count(), before) << "unpushed device edits win";
  EXPECT_TRUE(load_draft(engine_->store(), edited.id).has_value());
}

}  // namespace
}  // namespace mail_core
