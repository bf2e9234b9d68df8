// New drafts, deleting and continuing drafts, draft pushes with their
// outcomes and conflicts, and forwarded parts, over real HTTP to the
// stand-in world.
#include <fstream>

#include "compose/compose.hpp"
#include "mail_api/message_endpoints.hpp"
#include "mail_base/background.hpp"
#include "mail_core/changes.hpp"
#include "mail_core/draft_push.hpp"
#include "mail_core/drafts.hpp"
#include "mail_core/forwarded_parts.hpp"
#include "mail_core/rpc.hpp"
#include "mail_core/sending.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_core/sync/folder_sync.hpp"
#include "store/draft_sync.hpp"
#include "sync_fixture.hpp"

using mail_base::join_background_tasks;
using mail_base::real_clock;
using mail_records::core_error;
using mail_records::CoreError;
using mail_records::Draft;
using mail_records::DraftAttachment;
using mail_records::ThreadItem;

namespace mail_core::testing {
namespace {

// ---- the pure rules -------------------------------------------------------

TEST(NewDraftRules, BaseSubjectDropsTheLeadingRunOfPrefixes) {
  // Prefixes and bracketed counts are dropped from the front until something else is met: "RE: [2]
  // Fwd: Plans" loses "RE:", "[2]" and "Fwd:". A prefix needs its colon, so "Fwd Plans" stays
  // whole, and one in the middle of the text is left alone.
  const std::pair<const char*, const char*> cases[] = {{"RE: [2] Fwd: Plans", "Plans"},
                                                       {"Re:Re:  Plans ", "Plans"},
                                                       {"[3] Plans", "Plans"},
                                                       {"Fwd Plans", "Fwd Plans"},
                                                       {"AW: SV: Antw: x", "x"},
                                                       {"Re[2]: y", "y"},
                                                       {"", ""},
                                                       {"Plans Re: later", "Plans Re: later"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(base_subject(in), out) << in;
}

TEST(NewDraftRules, GreetingNameIsTheFirstWordOrTheLocalPart) {
  // The name is trimmed and cut at its first space. A blank name falls back to the part of the
  // address before the @, or to the whole text if there is no @.
  EXPECT_EQ(greeting_name("  Anna Maria Berg ", "anna@example.net"), "Anna");
  EXPECT_EQ(greeting_name("  ", "anna@example.net"), "anna");
  // A name that is itself an address is one word and is used whole; the cut at the @ applies to
  // the fallback alone.
  EXPECT_EQ(greeting_name("anna@example.net", "anna@example.net"), "anna@example.net");
  EXPECT_EQ(greeting_name("", "no-at-sign"), "no-at-sign");
  EXPECT_EQ(greeting_name("", ""), "");
}

TEST(NewDraftRules, ReplyAllDropsOwnAddressesTheTargetAndEveryRepeatWhateverTheCase) {
  ThreadItem item;
  // The To field is one string with commas and may hold blank entries, while cc is already a list.
  // Both have to go through the same trimming and comparison.
  item.to = "Me@Example.test, carol@example.net, , bob@example.net";
  item.cc = {"CAROL@example.net", "dan@example.net", "carol@example.net", " Bob@Example.net "};
  // The own address is stored with capitals; it is still the user's.
  const auto cc = reply_all_recipients(item, {"me@EXAMPLE.test"}, "bob@example.net");
  // Traced in order: Me is the user, carol is kept, the blank is skipped, bob is the target, CAROL
  // repeats carol, dan is kept, and the last two are repeats of carol and bob. The first spelling
  // met is the one that stays.
  EXPECT_EQ(cc, (std::vector<std::string>{"carol@example.net", "dan@example.net"}));
  EXPECT_TRUE(reply_all_recipients(ThreadItem{}, {}, "x@example.net").empty());
}

// ---- the world ------------------------------------------------------------

json message(const std::string& id, json extra = json::object()) {
  // The defaults are untidy on purpose for the tests: spaces around the sender's name, capitals in
  // the cc and a counted prefix in the subject. The date is one minute before the real time.
  json m = {{"id", id},
            {"folder", "inbox"},
            {"from", "bob@example.net"},
            {"fromName", "  Bob Robert Jones "},
            {"to", std::string(kAnn) + ", carol@example.net"},
            {"cc", "Dan@Example.net"},
            {"subject", "Re: [2] Plans"},
            {"bodyText", "See the plans."},
            {"receivedAt", fake_service::rfc3339_millis(real_clock().wall_ms() - 60'000)}};
  // Fields in extra replace whole top-level fields, so a nested value such as attachments is taken
  // as given and not merged.
  m.update(extra);
  return m;
}

// Fetches a part the way the parts cache does, into a file of the test.
PartDownload download_into(const std::filesystem::path& dir) {
  // The directory is captured by value because the returned function is stored and called long
  // after this one has returned.
  return [dir](Engine& engine, std::string_view message_id,
               std::string_view part_id) -> std::expected<std::filesystem::path, CoreError> {
    auto bytes = authorized_call(engine, "a1", [&](const std::string& token) {
      return mail_api::get_part(engine.api, token, message_id, part_id);
    });
    if (!bytes) return std::unexpected(bytes.error());
    // Message and part id together name the file, so two parts of one message do not overwrite
    // each other.
    auto file = dir / (std::string(message_id) + "-" + std::string(part_id));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is handed back.
    std::ofstream(file, std::ios::binary) << bytes->bytes;
    return file;
  };
}

class ComposeDrafts : public SyncFixture {
 protected:
  void SetUp() override {
    // m1 is the plain mail to answer, m2 has an HTML body and two parts of different sizes, m3 was
    // sent by the user to two people, and d1 is a draft that exists on the service alone until the
    // sync below.
    start(json::array(
        {message("m1"),
         message("m2",
                 {{"subject", "Photos"},
                  {"bodyText", nullptr},
                  {"bodyHtml", "<p>Two <b>photos</b></p>"},
                  {"attachments", json::array({{{"id", "p1"}, {"filename", "a.jpg"}, {"content", "AAAA"}},
                                               {{"id", "p2"}, {"filename", "b.jpg"}, {"content", "BB"}}})}}),
         message("m3", {{"folder", "sent"}, {"from", kAnn}, {"to", " zed@example.net , yan@example.net"}}),
         message("d1", {{"folder", "drafts"},
                        {"from", kAnn},
                        {"to", "kim@example.net"},
                        {"subject", "Half done"},
                        {"bodyText", "Dear Kim,"}})}));
    exec_sql(*engine, "INSERT INTO addresses (account_id, address) VALUES ('a1', ?1)", std::string(kAnn));
    // Brings the three folders onto the device first, so that tests start from synced messages.
    for (const char* folder : {"inbox", "sent", "drafts"})
      ASSERT_TRUE(sync_folder_page(*engine, "a1", folder));
    parts_dir = dir->path() / "test-parts";
    std::filesystem::create_directories(parts_dir);
    // The download function is set for the whole process and not for one engine, so TearDown has
    // to take it away again.
    set_part_download(download_into(parts_dir));
    // Drops the requests made by the sync, so that a test counts only its own.
    server.clear_requests();
  }
  void TearDown() override {
    // Joined before the download function is removed, because a copy still running in the
    // background may call it.
    join_background_tasks(std::chrono::seconds(20));
    set_part_download(nullptr);
  }

  // Leaves the account open, so the engine picks it. A failure is recorded and a blank draft
  // returned, which lets the test go on to its other checks.
  Draft made(std::string mode, std::optional<std::string> source) {
    auto d = new_draft(*engine, std::nullopt, mode, source);
    EXPECT_TRUE(d) << (d ? "" : d.error().message);
    return d ? *d : Draft{};
  }
  json control(const std::string& name, const json& body) {
    auto reply = world.control(name, body);
    return reply ? json::parse(reply->body, nullptr, false) : json();
  }
  // Matches the start of the path, so it catches both the POST that creates a draft and the PATCH
  // that names one by id. Deletions are left out.
  std::vector<RecordedRequest> draft_writes() {
    std::vector<RecordedRequest> out;
    for (auto& r : server.requests())
      if (r.path.starts_with("/v1/mailbox/drafts") && r.method != "DELETE") out.push_back(r);
    return out;
  }
  // The id must name a stored draft. Saving with true also queues a push, which the last test runs
  // as a pending operation; other tests call push_draft_outcome themselves.
  Draft edited(const std::string& id, const std::string& body) {
    auto d = load_draft(engine->store(), id);
    EXPECT_TRUE(d);
    d->body = body;
    auto saved = save_draft(*engine, *d, true);
    EXPECT_TRUE(saved);
    return *saved;
  }
  std::vector<events::Notice> notices() { return events_of<events::Notice>(); }

  std::filesystem::path parts_dir;
};

TEST_F(ComposeDrafts, RepliesCarryTheSubjectGreetingAndRecipients) {
  const Draft reply = made("reply", "m1");
  // The source subject "Re: [2] Plans" is first cut to "Plans" and then given one new prefix, so
  // prefixes do not pile up.
  EXPECT_EQ(reply.subject, "Re: Plans");
  EXPECT_EQ(reply.to, (std::vector<std::string>{"bob@example.net"}));
  EXPECT_TRUE(reply.cc.empty());
  // The name is stored as "  Bob Robert Jones ", so this also covers the trimming.
  EXPECT_EQ(reply.body, "Hi Bob \u2014 ");
  EXPECT_EQ(reply.reply_to_id, "m1");
  EXPECT_EQ(reply.from_address, kAnn);
  EXPECT_EQ(reply.sync, "device");
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM pending_ops"), 0) << "no push before the first save";

  const Draft all = made("replyAll", "m1");
  // Ann is the user and bob is already in the To field, which leaves carol from the To list and
  // Dan from the cc, now in lower case.
  EXPECT_EQ(all.cc, (std::vector<std::string>{"carol@example.net", "dan@example.net"}));
  EXPECT_EQ(all.mode, "replyAll");

  // A reply to the user's own sent message goes to its first recipient.
  const Draft own = made("reply", "m3");
  EXPECT_EQ(own.to, (std::vector<std::string>{"zed@example.net"}));
  EXPECT_EQ(own.body, "Hi zed \u2014 ");

  const Draft copy = made("resend", "m3");
  // A resend is a copy and not an answer: both recipients are kept, the subject and body are
  // unchanged, and there is no link to the source.
  EXPECT_EQ(copy.to, (std::vector<std::string>{"zed@example.net", "yan@example.net"}));
  EXPECT_EQ(copy.subject, "Re: [2] Plans");
  EXPECT_EQ(copy.body, "See the plans.");
  EXPECT_FALSE(copy.reply_to_id);
}

TEST_F(ComposeDrafts, BlankDraftsComeFromAnAccountAndSourcesStillOpen) {
  const Draft blank = made("new", std::nullopt);
  EXPECT_EQ(blank.account_id, "a1");
  EXPECT_EQ(blank.from_address, kAnn);
  EXPECT_TRUE(blank.subject.empty() && blank.body.empty() && blank.to.empty());

  // "new" with a source opens it (and so fails with it), but stays blank.
  const Draft fresh = made("new", "m1");
  EXPECT_TRUE(fresh.to.empty());
  EXPECT_EQ(new_draft(*engine, std::nullopt, "reply", "gone").error().code, "not_found");
  EXPECT_EQ(new_draft(*engine, "nobody", "new", std::nullopt).error().code, "account_not_found");

  exec_sql(*engine, "INSERT INTO settings (key, value) VALUES ('last_from_account', 'removed')");
  EXPECT_EQ(made("reply", std::nullopt).account_id, "a1") << "a removed account is passed over";
  // With its one account locked, the device has none left to write from, which is a different
  // error from naming an unknown account.
  exec_sql(*engine, "UPDATE accounts SET state = 'locked'");
  EXPECT_EQ(new_draft(*engine, std::nullopt, "new", std::nullopt).error().code, "no_account");

  // Here the account is named outright, so the choice among usable accounts is skipped and the
  // locked one is accepted. A missing mode counts as "new".
  auto answered = rpc_call(*engine, "newDraft", {{"accountId", "a1"}});
  ASSERT_TRUE(answered) << answered.error().message;
  EXPECT_EQ((*answered)["mode"], "new");
}

TEST_F(ComposeDrafts, AForwardCopiesBothAttachmentsIntoTheDraft) {
  const Draft fwd = made("forward", "m2");
  EXPECT_EQ(fwd.subject, "Fwd: Photos");
  // The sender's name is inserted as stored, which explains the extra spaces around it. m2 has no
  // plain text, so the quoted text is its HTML with the tags removed.
  EXPECT_EQ(fwd.body,
            "\n\n\u2014\u2014 Forwarded message \u2014\u2014\nFrom:   Bob Robert Jones  <bob@example.net>\n"
            "Subject: Photos\n\nTwo photos\n");
  ASSERT_EQ(fwd.attachments.size(), 2u);
  // Until the part is copied, the state holds where it comes from: the message id, then the part
  // id. There is no attachment id yet, because nothing has been uploaded.
  EXPECT_EQ(fwd.attachments[0].state, "forward:m2:p1");
  EXPECT_FALSE(fwd.attachments[0].id);
  Draft addressed = fwd;
  // A recipient is filled in so that the unfinished attachments are what the send is refused for.
  addressed.to = {"zed@example.net"};
  ASSERT_TRUE(save_draft(*engine, addressed, false));
  EXPECT_EQ(queue_send(*engine, fwd.id, 0, std::nullopt).error().code, "attachments_uploading");

  // Creating the forward does not wait for the parts. Joining the tasks is what makes the states
  // checked below final.
  ASSERT_TRUE(join_background_tasks(std::chrono::seconds(20)));
  auto copied = load_draft(engine->store(), fwd.id);
  ASSERT_TRUE(copied);
  for (const auto& a : copied->attachments) {
    EXPECT_EQ(a.state, "ready") << a.filename;
    EXPECT_TRUE(a.id);
  }
  EXPECT_EQ(requests_to("/mailbox/attachments").size(), 2u);
  // The second part holds "BB", so its size is 2 bytes once the real content has been fetched.
  EXPECT_EQ(copied->attachments[1].size_bytes, 2u);
}

TEST_F(ComposeDrafts, AForwardedPartThatCannotBeFetchedIsMarkedFailed) {
  const Draft fwd = made("forward", "m2");
  ASSERT_TRUE(join_background_tasks(std::chrono::seconds(20)));
  // Two more forwarded entries whose parts the service does not have, one
  // of them a marker without a part id.
  auto d = load_draft(engine->store(), fwd.id);
  for (const char* marker : {"forward:m2:nope", "forward:m2"}) {
    d->attachments.push_back(d->attachments[0]);
    d->attachments.back().state = marker;
    // The copied entry is already uploaded and has an id; it is cleared so that the new entry
    // looks like one not yet copied.
    d->attachments.back().id.reset();
  }
  d->to = {"zed@example.net"};
  ASSERT_TRUE(save_draft(*engine, *d, false));
  // Called directly this time and not through a background task, so the result can be read
  // straight after it.
  copy_forwarded_parts(*engine, fwd.id);
  auto after = load_draft(engine->store(), fwd.id);
  EXPECT_EQ(after->attachments[0].state, "ready") << "copied entries stay as they are";
  EXPECT_EQ(after->attachments[2].state, "failed");
  // The service's own message is kept as the reason. The marker without a part id also ends as
  // failed with some text, and does not stay pending.
  EXPECT_EQ(after->attachments[2].error, "That part of the message does not exist.");
  EXPECT_EQ(after->attachments[3].state, "failed");
  EXPECT_FALSE(after->attachments[3].error.value_or("").empty());
  EXPECT_EQ(queue_send(*engine, fwd.id, 0, std::nullopt).error().code, "attachment_failed");
}

TEST_F(ComposeDrafts, AttachmentsLeftUnfinishedAreTakenUpAgainAtOpen) {
  // What a process killed in the middle leaves: a forwarded part not yet
  // copied, an upload with its local copy, and one whose copy is gone.
  Draft d = made("forward", "m2");
  ASSERT_TRUE(join_background_tasks(std::chrono::seconds(20)));
  d = *load_draft(engine->store(), d.id);
  // The entry is replaced as a whole, so no id or size from the finished copy is left behind. What
  // remains is what a forward has before its first copy.
  d.attachments[0] = DraftAttachment{};
  d.attachments[0].filename = "a.jpg";
  d.attachments[0].content_type = "image/jpeg";
  d.attachments[0].state = "forward:m2:p1";
  const auto local = draft_outgoing_dir(*engine, "a1", d.id) / "note.txt";
  std::filesystem::create_directories(local.parent_path());
  std::ofstream(local) << "note";
  DraftAttachment up;
  up.filename = "note.txt";
  up.content_type = "text/plain";
  up.size_bytes = 4;
  up.local_path = local.string();
  up.state = "uploading";
  d.attachments.push_back(up);
  // The second entry reuses the first one's values, but no file is ever written at its path, so
  // there is nothing to upload again.
  up.filename = "lost.txt";
  up.local_path = (local.parent_path() / "lost.txt").string();
  d.attachments.push_back(up);
  ASSERT_TRUE(save_draft(*engine, d, false));

  resume_interrupted_attachments(*engine);
  ASSERT_TRUE(join_background_tasks(std::chrono::seconds(20)));
  auto after = load_draft(engine->store(), d.id);
  ASSERT_EQ(after->attachments.size(), 4u);
  EXPECT_EQ(after->attachments[0].state, "ready") << after->attachments[0].error.value_or("");
  EXPECT_EQ(after->attachments[2].state, "ready") << after->attachments[2].error.value_or("");
  // The two entries with a source, a marker or a local file, are finished. This one has lost its
  // source, so the user is asked to attach the file again.
  EXPECT_EQ(after->attachments[3].state, "failed");
  EXPECT_EQ(after->attachments[3].error, "The upload was interrupted. Attach the file again.");
}

TEST_F(ComposeDrafts, DeletingADeviceDraftRemovesItsUploadsQueuedSendAndServerCopy) {
  Draft fwd = made("forward", "m2");
  ASSERT_TRUE(join_background_tasks(std::chrono::seconds(20)));
  fwd = edited(fwd.id, "Look at these.");
  ASSERT_TRUE(push_draft_outcome(*engine, fwd.id));
  // Read before the deletion, which removes the row that links the draft to its copy on the
  // service.
  const std::string server_id = *load_draft(engine->store(), fwd.id)->server_draft_id;
  fwd.to = {"zed@example.net"};
  ASSERT_TRUE(save_draft(*engine, fwd, false));
  // The delay of 60,000 ms keeps the send waiting in the outbox, so the deletion has something to
  // cancel.
  ASSERT_TRUE(queue_send(*engine, fwd.id, 60'000, std::nullopt));
  server.clear_requests();

  // The call accepts the id with the "draft:" prefix here and without it in the last line of this
  // test.
  auto deleted = rpc_call(*engine, "deleteDraft", {{"id", "draft:" + fwd.id}});
  ASSERT_TRUE(deleted) << deleted.error().message;
  std::size_t attachment_deletes = 0;
  for (auto& r : server.requests())
    if (r.method == "DELETE" && r.path.starts_with("/v1/mailbox/attachments/")) ++attachment_deletes;
  // The two uploads are removed by requests during the call itself, while the draft's copy on the
  // service is left to a queued operation carrying its server id.
  EXPECT_EQ(attachment_deletes, 2u);
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM drafts"), 0);
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM outbox"), 0) << "the queued send is cancelled";
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM draft_sync"), 0);
  EXPECT_EQ(query_text(*engine, "SELECT payload FROM pending_ops WHERE kind = 'draft_delete'"),
            json({{"serverId", server_id}}).dump());
  EXPECT_EQ(rpc_call(*engine, "deleteDraft", {{"id", fwd.id}}).error().code, "draft_not_found");
}

TEST_F(ComposeDrafts, DeletingAServerDraftQueuesItsRemoval) {
  (void)receiver->try_recv();  // the event the set-up sent is not what this test reads
  // The id is that of a synced message, not of a device draft. The row goes at once, and the
  // service hears of it when the queued operation runs.
  ASSERT_TRUE(delete_draft(*engine, "d1"));
  EXPECT_EQ(message_count("drafts"), 0);
  EXPECT_EQ(query_text(*engine, "SELECT message_id FROM pending_ops WHERE kind = 'draft_delete'"), "d1");
  ASSERT_TRUE(run_pending_op(*engine, query_int(*engine, "SELECT id FROM pending_ops")));
  EXPECT_FALSE(world.state()["mailboxes"][0]["folders"].contains("drafts"));
}

TEST_F(ComposeDrafts, ContinuingAServerDraftMakesOneDeviceDraft) {
  auto first = rpc_call(*engine, "continueDraft", {{"id", "d1"}});
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ((*first)["mode"], "draft");
  EXPECT_EQ((*first)["subject"], "Half done");
  EXPECT_EQ((*first)["body"], "Dear Kim,");
  EXPECT_EQ((*first)["serverDraftId"], "d1");
  EXPECT_EQ((*first)["sync"], "synced");
  EXPECT_FALSE(query_int(*engine, "SELECT replaced_at IS NOT NULL FROM draft_sync"));
  // Opening the same server draft twice has to give the same device draft; two copies linked to
  // one server id would overwrite each other's text.
  auto again = continue_draft(*engine, "d1");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, (*first)["id"]);
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM drafts"), 1);

  EXPECT_EQ(continue_draft(*engine, "nothing").error().message, "This draft is no longer on this device.");
  // Gone on the service: the message goes from the device too.
  control("delete", {{"mailbox", kAnn}, {"id", "m1"}});
  EXPECT_EQ(continue_draft(*engine, "m1").error().code, "draft_not_found");
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM messages WHERE id = 'm1'"), 0);
}

TEST_F(ComposeDrafts, PushesCreateThenUpdateAndRepeatAnUnansweredTextUnderItsKey) {
  const Draft greeting = edited(made("new", std::nullopt).id, "Hi Bob \u2014 ");
  // A body with nothing but the greeting counts as empty. The push reports success without
  // sending, so opening and closing a new message leaves no draft on the service.
  EXPECT_TRUE(push_draft_outcome(*engine, greeting.id)) << "a blank draft with only a greeting is not pushed";
  EXPECT_TRUE(draft_writes().empty());

  Draft d = made("reply", "m1");
  d = edited(d.id, "Hi Bob \u2014 see you.");
  server.once("POST", "/v1/mailbox/drafts", Reply::error(503, "unavailable", "Try later."));
  // After a 503 it is unknown whether the draft was made. The text has not changed, so the second
  // push repeats the same body under the same key and cannot create it twice.
  EXPECT_EQ(push_draft_outcome(*engine, d.id).error().code, "unavailable");
  ASSERT_TRUE(push_draft_outcome(*engine, d.id));
  auto writes = draft_writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].header("Idempotency-Key"), writes[1].header("Idempotency-Key"));
  EXPECT_EQ(writes[1].body,
            R"({"to":"bob@example.net","cc":[],"bcc":[],"subject":"Re: Plans","body":"Hi Bob — see you.",)"
            R"("replyToId":"m1","fromAliasId":null,"attachmentIds":[]})");
  auto linked = load_draft(engine->store(), d.id);
  ASSERT_TRUE(linked->server_draft_id);
  EXPECT_TRUE(is_draft_push_settled(*engine, d.id).value());

  d = edited(d.id, "Hi Bob \u2014 see you soon.");
  // Now that the draft has a server id, the push is a PATCH to that id. It names the version it
  // builds on, and the changed text needs a new key.
  ASSERT_TRUE(push_draft_outcome(*engine, d.id));
  writes = draft_writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[2].method, "PATCH");
  EXPECT_EQ(writes[2].path, "/v1/mailbox/drafts/" + *linked->server_draft_id);
  EXPECT_TRUE(json::parse(writes[2].body).contains("baseVersion"));
  EXPECT_NE(writes[2].header("Idempotency-Key"), writes[1].header("Idempotency-Key"));
}

// The engine's edits are stamped by a clock the test sets on either side of
// the stand-in's, which keeps real time: which copy is newer is then decided
// by the test, never by how far the real clock moved between two calls.
class ComposeDraftsOnAClock : public ComposeDrafts {
 protected:
  void SetUp() override {
    // The clock has to exist before the base SetUp, which opens the engine. It starts ten minutes
    // behind the service, so edits made here count as older.
    manual_clock = std::make_unique<mail_base::ManualClock>(real_clock().wall_ms() - kTenMinutes);
    ComposeDrafts::SetUp();
  }
  // Wide enough that the real time passing during a test cannot change which copy is newer.
  static constexpr std::int64_t kTenMinutes = 600'000;
};

TEST_F(ComposeDraftsOnAClock, AnEditOnAnotherDeviceKeepsBothTextsWithTheNotice) {
  Draft d = edited(made("reply", "m1").id, "Mine, first.");
  ASSERT_TRUE(push_draft_outcome(*engine, d.id));
  const std::string server_id = *load_draft(engine->store(), d.id)->server_draft_id;

  // Edited here, then on another device: the other device's copy is newer.
  d = edited(d.id, "Mine, second.");
  // The service stamps this with real time, ten minutes later than the edit above. Its text
  // therefore stays under the same draft id, and this device's text moves to a new draft.
  control("edit-draft", {{"mailbox", kAnn}, {"id", server_id}, {"body", "Theirs."}});
  // Clears earlier events, so that the notices counted below come from the push alone.
  drain_events();
  ASSERT_TRUE(push_draft_outcome(*engine, d.id));
  auto kept = load_draft(engine->store(), d.id);
  EXPECT_EQ(kept->body, "Theirs.");
  auto all = list_drafts(engine->store());
  ASSERT_EQ(all->size(), 2u);
  // The order of the list is not relied on: whichever entry does not have the original id is the
  // separate one.
  const Draft& separate = (*all)[0].id == d.id ? (*all)[1] : (*all)[0];
  EXPECT_EQ(separate.body, "Mine, second.");
  EXPECT_EQ(separate.mode, "draft");
  auto seen = notices();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].code, "draft_conflict");
  EXPECT_EQ(
      seen[0].message,
      "\u201cRe: Plans\u201d was also changed on another device. The newer version is kept, and the other "
      "one is saved as a separate draft.");

  // Edited on the other device first, then here: this device's text goes over
  // it under a new key, and the other device's text becomes the separate draft.
  control("edit-draft", {{"mailbox", kAnn}, {"id", server_id}, {"body", "Theirs again."}});
  // Puts the device's clock ten minutes ahead, so its next edit is newer than the one just made on
  // the service and the outcome is reversed.
  manual_clock->set_wall_ms(real_clock().wall_ms() + kTenMinutes);
  d = edited(d.id, "Mine, third.");
  server.clear_requests();
  ASSERT_TRUE(push_draft_outcome(*engine, d.id));
  auto writes = draft_writes();
  // The first write is refused because its base version is outdated; the second builds on the
  // version that the conflict returned.
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_NE(writes[0].header("Idempotency-Key"), writes[1].header("Idempotency-Key"))
      << "the retry over the newer version is another body";
  EXPECT_TRUE(is_draft_push_settled(*engine, d.id).value());
  all = list_drafts(engine->store());
  // One more than before: the overwritten text is saved as a draft too, so neither side loses its
  // words.
  ASSERT_EQ(all->size(), 3u);
  EXPECT_TRUE(std::ranges::any_of(*all, [](const Draft& x) { return x.body == "Theirs again."; }));
}

TEST_F(ComposeDrafts, ADraftDeletedOnTheServiceWhileEditedHereIsCreatedAgain) {
  Draft d = edited(made("reply", "m1").id, "Still mine.");
  ASSERT_TRUE(push_draft_outcome(*engine, d.id));
  const std::string first = *load_draft(engine->store(), d.id)->server_draft_id;
  // The device still holds the old server id when it pushes its next edit. The push finds that id
  // gone and creates a new draft, so the text is not lost.
  control("delete", {{"mailbox", kAnn}, {"id", first}});
  d = edited(d.id, "Still mine, edited.");
  drain_events();
  ASSERT_TRUE(push_draft_outcome(*engine, d.id));
  auto again = load_draft(engine->store(), d.id);
  ASSERT_TRUE(again->server_draft_id);
  EXPECT_NE(*again->server_draft_id, first);
  auto seen = notices();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].code, "draft_recreated");
  EXPECT_EQ(
      seen[0].message,
      "\u201cRe: Plans\u201d was sent or discarded on another device. Your latest changes are kept as a "
      "draft.");
}

TEST_F(ComposeDrafts, NotFoundAnswersAreToldApartByTheirCode) {
  // A reply to a message the service no longer has: the service names the
  // code, so its "Cannot …" text is not taken for a missing drafts route.
  Draft d = edited(made("reply", "m1").id, "About the plans.");
  control("delete", {{"mailbox", kAnn}, {"id", "m1"}});
  ASSERT_TRUE(push_draft_outcome(*engine, d.id));
  auto writes = draft_writes();
  // The first write names m1 and is refused, since that message is gone. The second leaves
  // replyToId out and goes through, which keeps the text at the cost of the link.
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_FALSE(json::parse(writes[1].body).contains("replyToId")) << "sent again without the reply";
  EXPECT_TRUE(load_draft(engine->store(), d.id)->server_draft_id);

  // A service without drafts answers the framework's bare 404: the draft
  // stays on the device and counts as pushed.
  control("drafts-route", {{"served", false}});
  Draft other = edited(made("new", std::nullopt).id, "Device only.");
  server.clear_requests();
  ASSERT_TRUE(push_draft_outcome(*engine, other.id));
  // One write and no repeat: once the route is known to be missing, trying without the reply link
  // would not help.
  EXPECT_EQ(draft_writes().size(), 1u);
  auto row = load_draft_sync_row(engine->store(), other.id);
  EXPECT_FALSE((*row)->server_id);
  // The draft counts as pushed because pushed_at equals its own updated_at; the next edit would
  // make the two differ again.
  EXPECT_EQ((*row)->pushed_at, load_draft(engine->store(), other.id)->updated_at);
  EXPECT_TRUE(is_draft_push_settled(*engine, other.id).value());

  // The route counts as missing only for the framework's own text, with method and path, and only
  // if the service did not name the code itself, which the second argument tells. The bare word
  // "Cannot" is not enough.
  EXPECT_TRUE(is_drafts_route_missing(core_error("not_found", "Cannot POST /v1/mailbox/drafts"), false));
  EXPECT_FALSE(is_drafts_route_missing(core_error("not_found", "Cannot POST /v1/mailbox/drafts"), true));
  EXPECT_FALSE(is_drafts_route_missing(core_error("not_found", "Cannot"), false));
}

TEST_F(ComposeDrafts, EightAttemptsWithoutAnEndGiveUp) {
  Draft d = edited(made("reply", "m1").id, "Round and round.");
  ASSERT_TRUE(push_draft_outcome(*engine, d.id));
  const std::string server_id = *load_draft(engine->store(), d.id)->server_draft_id;
  d = edited(d.id, "Round again.");
  // The copy a conflict carries, with the same content as the device's.
  control("edit-draft", {{"mailbox", kAnn}, {"id", server_id}, {"body", "Round again."}});
  // The request is built by hand and given to the world directly, so it does not pass through the
  // HTTP server that replays scripts and records requests.
  RecordedRequest get;
  get.method = "GET";
  get.path = get.target = "/v1/mailbox/messages/" + server_id;
  get.headers = {{"Authorization", "Bearer " + login()["token"].get<std::string>()}};
  const json current = json::parse(world.handle(get)->body);
  server.clear_requests();
  // Nine conflicts are scripted for eight allowed attempts. A ninth attempt would again be refused
  // and show up in the count, instead of reaching the world and succeeding.
  for (int i = 0; i < 9; ++i)
    server.once(
        "PATCH", "/v1/mailbox/drafts/" + server_id,
        Reply::json(
            409,
            {{"error",
              {{"code", "draft_conflict"}, {"message", "Changed."}, {"detail", {{"current", current}}}}}}));
  // Both sides hold the same text, so a conflict leaves nothing to set aside and leads to another
  // attempt. The limit is what ends this, with an error that leaves the device's copy in place.
  auto result = push_draft_outcome(*engine, d.id);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "draft_sync_failed");
  EXPECT_EQ(result.error().message, "This draft could not be saved to Ornevo. It is safe on this device.");
  EXPECT_EQ(draft_writes().size(), 8u);
}

TEST_F(ComposeDrafts, TheWorkerRunsQueuedPushes) {
  Draft d = edited(made("reply", "m1").id, "From the worker.");
  // The save inside edited() has queued exactly one push, so the query finds its id. Running it
  // has the same effect as a direct push and also removes the row.
  ASSERT_TRUE(run_pending_op(*engine, query_int(*engine, "SELECT id FROM pending_ops")));
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM pending_ops"), 0);
  EXPECT_EQ(load_draft(engine->store(), d.id)->sync, "synced");
}

}  // namespace
}  // namespace mail_core::testing
