/*
 * Exercises the life of a local draft: saving it, queueing its push, settling a conflict with the
 * server's copy, adopting that copy and deleting the draft. The fixture runs on a manual clock, so
 * times such as the push delay can be checked to the millisecond. Tests save through the engine,
 * then look at three results together: the rows in the database, the draft handed back and the
 * events published on the way. Subscribing has to come before the action, since the events are
 * read from that receiver afterwards.
 */
#include "mail_core/store/drafts.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "mail_core/drafts.hpp"
#include "store_rows.hpp"

using mail_base::Broadcast;
using mail_base::ManualClock;
using mail_records::AttachmentView;
using mail_records::Draft;
using mail_records::DraftAttachment;
using mail_records::MessageDetail;

namespace mail_core {
namespace {

using namespace mail_core::testing;

constexpr std::int64_t kNow = kT0 + 100'000;

class DraftStoreTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so tests can use engine_ without
  // checking it again.
  void SetUp() override {
    engine_ = open_test_engine(dir_.path(), &clock_);
    ASSERT_TRUE(engine_);
    add_account(*engine_, "acc1", "me@example.com");
  }

  // ASSERT macros cannot be used in a function that returns a value, so a failed save is recorded
  // as a test failure and an empty draft goes back to the caller. Callers keep the returned draft
  // because the save sets its id, time and sync label.
  Draft save(Draft d, bool push) {
    auto saved = save_draft(*engine_, std::move(d), push);
    EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().message);
    return saved ? *saved : Draft{};
  }
  // The id stays empty, which is what makes the first save hand out a new one.
  static Draft draft(std::string subject = "Hello") {
    Draft d;
    d.account_id = "acc1";
    d.subject = std::move(subject);
    d.to = {"bob@example.com"};
    d.body = "Body";
    return d;
  }
  std::int64_t next_at(const std::string& id) {
    return query_int(*engine_,
                     "SELECT next_at FROM pending_ops WHERE kind = 'draft_push' AND message_id = ?1", id);
  }
  // Takes what is already published and does not wait, so it has to be called after the actions
  // whose events are counted.
  std::vector<CoreEvent> drain(Broadcast<CoreEvent>::Receiver& events) {
    std::vector<CoreEvent> out;
    while (auto e = events.try_recv()) out.push_back(*e);
    return out;
  }
  // The values are awkward on purpose: a sender with spaces and capitals, an empty entry between
  // two commas, a subject with leading spaces, and HTML with an entity and a line break. The
  // adoption test states what becomes of each.
  static MessageDetail server_copy() {
    MessageDetail s;
    s.row = server_row("srv1", "drafts", kT0 + 3'089);
    s.row.from = " ME@example.com ";
    s.row.to = "a@example.com, ,b@example.com";
    s.row.cc = "c@example.com";
    s.row.subject = "  Server subject";
    s.body_html = "<p>Hi&amp;bye</p><div>x<br>y</div>";
    return s;
  }

  // The order matters: the engine is given the path and a pointer to the clock, so both are
  // declared before it and destroyed after the fixture's reference to it.
  TempDir dir_;
  ManualClock clock_{kNow};
  std::shared_ptr<Engine> engine_;
};

TEST_F(DraftStoreTest, SavesGiveIdsAndStrictlyGrowingTimes) {
  Draft first = save(draft(), false);
  // 36 characters with a '4' at index 14 is the text form of a version 4 UUID.
  ASSERT_EQ(first.id.size(), 36u);
  EXPECT_EQ(first.id[14], '4');
  EXPECT_EQ(first.updated_at, kNow);
  EXPECT_EQ(first.sync, "device");

  Draft again = first;
  // The "draft:" prefix is dropped on save and on load. If it were kept, this save would add a
  // second row instead of changing the first.
  again.id = "draft:" + first.id;
  again.subject = "Changed";
  Draft second = save(again, false);
  EXPECT_EQ(second.id, first.id);
  // The clock has not moved since the first save, so the time is taken from the stored draft plus
  // one. Equal times would leave the order of two saves unclear.
  EXPECT_EQ(second.updated_at, kNow + 1);  // same millisecond, still later
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM drafts"), 1);
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM pending_ops"), 0);

  auto loaded = load_draft(engine_->store(), "draft:" + first.id);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->subject, "Changed");
  EXPECT_EQ(loaded->server_draft_id, std::nullopt);
  EXPECT_NE(query_text(*engine_, "SELECT payload FROM drafts").find("\"serverDraftId\":null"),
            std::string::npos);

  auto missing = load_draft(engine_->store(), "draft:nope");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, "draft_not_found");
  EXPECT_EQ(missing.error().message, "That draft is no longer on this device.");
}

TEST_F(DraftStoreTest, PushOperationIsDebouncedButNotForever) {
  auto events = engine_->events.subscribe();
  Draft d = save(draft(), true);
  // A first save schedules its push 2,500 ms ahead, which leaves room for further edits to join
  // it.
  EXPECT_EQ(next_at(d.id), kNow + 2'500);
  EXPECT_EQ(query_text(*engine_, "SELECT payload || account_id FROM pending_ops"), "{}acc1");
  EXPECT_EQ(d.sync, "saving");
  // A wait of zero just takes a signal that is already stored, which shows that the save has woken
  // the loop.
  EXPECT_TRUE(engine_->change_wake.wait_for(std::chrono::milliseconds(0)));

  clock_.advance(std::chrono::milliseconds(1'000));
  save(d, true);
  // The second save comes at 1,000 ms and moves the push to 1,000 + 2,500 = 3,500.
  EXPECT_EQ(next_at(d.id), kNow + 3'500);
  clock_.advance(std::chrono::milliseconds(8'000));
  save(d, true);
  // At 9,000 ms the delay alone would give 11,500; the push is held at 10,000 ms after the first
  // save, so steady typing cannot put it off without end.
  EXPECT_EQ(next_at(d.id), kNow + 10'000);

  // Once an attempt has been made, a further save must leave next_at as it is. The 7 is an
  // arbitrary mark that would be lost if the delay were applied again.
  exec_sql(*engine_, "UPDATE pending_ops SET attempts = 1, next_at = 7");
  save(d, true);
  EXPECT_EQ(next_at(d.id), 7);
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM pending_ops"), 1);

  const auto published = drain(events);
  ASSERT_EQ(published.size(), 4u);
  EXPECT_EQ(std::get<events::MessagesChanged>(published[0]).account_id, "acc1");
}

TEST_F(DraftStoreTest, StaleCopyFromTheEditorKeepsTheReplacedContentApart) {
  Draft stored = save(draft("  Weekly plan "), false);
  // Stands for a draft whose content was replaced by the server's copy at time 5,000. An editor
  // that loaded the draft earlier does not know of it.
  exec_sql(
      *engine_,
      "INSERT INTO draft_sync (draft_id, account_id, server_id, replaced_at) VALUES (?1, 'acc1', 's', 5000)",
      stored.id);
  auto events = engine_->events.subscribe();

  Draft stale = stored;
  // 4,000 lies before the replacement at 5,000, so this copy comes from the old content. Together
  // with the different recipient that makes a conflict.
  stale.updated_at = 4'000;
  stale.to = {"someone-else@example.com"};
  Draft saved = save(stale, true);
  EXPECT_EQ(saved.to, stale.to);
  // The conflicting save also clears the replacement mark, so the same replacement is not taken
  // for a conflict again.
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM draft_sync WHERE replaced_at IS NULL"), 1);

  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM drafts"), 2);
  // The editor's version keeps the original id, and the stored version moves to a new row with an
  // id and a queued push of its own. Neither text is lost.
  const std::string copy_id = query_text(*engine_, "SELECT id FROM drafts WHERE id != ?1", stored.id);
  auto copy = load_draft(engine_->store(), copy_id);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->mode, "draft");
  EXPECT_EQ(copy->to, stored.to);
  EXPECT_TRUE(copy->attachments.empty());
  EXPECT_EQ(next_at(copy_id), kNow + 2'500);

  const auto published = drain(events);
  ASSERT_EQ(published.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<events::MessagesChanged>(published[0]));
  const auto& notice = std::get<events::Notice>(published[1]);
  EXPECT_EQ(notice.code, "draft_conflict");
  // The subject is trimmed before it is quoted: "  Weekly plan " appears without its outer spaces.
  EXPECT_EQ(notice.message,
            "\u201cWeekly plan\u201d was also changed on another device. The newer version is kept, and the "
            "other one"
            " is saved as a separate draft.");
  EXPECT_TRUE(std::holds_alternative<events::MessagesChanged>(published[2]));

  // Equal content, or a copy that is not older: nothing is kept apart.
  exec_sql(*engine_, "UPDATE draft_sync SET replaced_at = 5000");
  Draft same = saved;
  same.updated_at = 4'000;
  // Blank space at the end of the body does not count as a difference, so this old copy causes no
  // conflict.
  same.body = "Body \n\n";
  save(same, true);
  Draft newer = saved;
  // Exactly the time of the replacement: equal does not count as older, so the changed subject is
  // an ordinary edit.
  newer.updated_at = 5'000;
  newer.subject = "Different";
  // Sets the mark again so that the second case starts from the same state, whatever the save
  // before did to it.
  exec_sql(*engine_, "UPDATE draft_sync SET replaced_at = 5000");
  save(newer, true);
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM drafts"), 2);
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM draft_sync WHERE replaced_at = 5000"), 1);
}

// Blank recipients, outer spaces in recipients and subject, and blank space at the end of the body
// are ignored. Letter case in an address and a space at the start of the body still count as
// changes.
TEST(DraftContentRules, ComparisonAndNotice) {
  Draft a;
  a.to = {"bob@example.com ", " ", "cy@example.com"};
  a.subject = "  Plan";
  a.body = "Text\n \n";
  Draft b;
  b.to = {"bob@example.com", "cy@example.com"};
  b.subject = "Plan";
  b.body = "Text";
  EXPECT_EQ(local_draft_content(a), local_draft_content(b));
  b.to[0] = "Bob@example.com";
  EXPECT_NE(local_draft_content(a), local_draft_content(b));
  b.to[0] = "bob@example.com";
  b.body = " Text";
  EXPECT_NE(local_draft_content(a), local_draft_content(b));

  EXPECT_EQ(
      draft_conflict_message(" \t "),
      "A draft was also changed on another device. The newer version is kept, and the other one is saved as a"
      " separate draft.");

  DraftAttachment picked;
  // A picked file is known by the "file:" prefix in its state. An empty rest gives no id, and
  // neither does an attachment that already has an id of its own.
  picked.state = "file:f1";
  EXPECT_EQ(file_id_of_attachment(picked), "f1");
  picked.state = "file:";
  EXPECT_EQ(file_id_of_attachment(picked), std::nullopt);
  picked.state = "file:f1";
  picked.id = "a1";
  EXPECT_EQ(file_id_of_attachment(picked), std::nullopt);
}

TEST_F(DraftStoreTest, ServerCopyReplacesContentAndMergesAttachments) {
  exec_sql(*engine_,
           "INSERT INTO addresses (account_id, address, alias_id) VALUES ('acc1', 'me@example.com', 'al1')");
  auto attachment = [](std::optional<std::string> id, std::string name, std::uint64_t size,
                       std::string state) {
    DraftAttachment a;
    a.id = std::move(id);
    a.filename = std::move(name);
    a.content_type = "text/plain";
    a.size_bytes = size;
    a.state = std::move(state);
    return a;
  };
  Draft base = save(draft(), false);
  // Set after the save and not stored, so the reply target and attachments in the result must come
  // from the draft passed in, not from its row.
  base.reply_to_id = "orig";
  base.attachments = {attachment("k1", "kept.txt", 1, "ready"),    // the server lists it: its source stays
                      attachment("gone", "gone.txt", 2, "ready"),  // the server dropped it
                      attachment(std::nullopt, "up.txt", 3, "uploading"),
                      attachment(std::nullopt, "pick.txt", 4, "file:f1"),    // the server has it now
                      attachment(std::nullopt, "other.txt", 5, "file:f2")};  // not yet
  base.attachments[0].source_file_id = "src";
  MessageDetail server = server_copy();
  AttachmentView k1;
  k1.id = "k1";
  k1.filename = "kept.txt";
  k1.content_type = "text/plain";
  k1.size_bytes = 1;
  // The local pick.txt has no id yet, so "p1" cannot be matched by id; the shared file details
  // have to link the two.
  AttachmentView pick = k1;
  pick.id = "p1";
  pick.filename = "pick.txt";
  pick.size_bytes = 4;
  server.attachments = {k1, pick};

  auto events = engine_->events.subscribe();
  auto adopted = adopt_server_draft(*engine_, base, server);
  ASSERT_TRUE(adopted.has_value()) << adopted.error().message;
  EXPECT_EQ(adopted->to, (std::vector<std::string>{"a@example.com", "b@example.com"}));
  EXPECT_EQ(adopted->cc, std::vector<std::string>{"c@example.com"});
  EXPECT_EQ(adopted->subject, "  Server subject");
  // The entity is decoded, and the end of each block and the br become line breaks: "Hi&bye", "x"
  // and "y" on lines of their own.
  EXPECT_EQ(adopted->body, "Hi&bye\nx\ny\n");
  EXPECT_EQ(adopted->from_address, " ME@example.com ");
  EXPECT_EQ(adopted->from_alias_id, "al1");
  EXPECT_EQ(adopted->reply_to_id, "orig");
  std::vector<std::string> names;
  for (const auto& a : adopted->attachments) names.push_back(a.filename);
  // The server's attachments come first in its order, then the local ones it does not have yet.
  // gone.txt has an id that the server no longer lists, so it is dropped.
  EXPECT_EQ(names, (std::vector<std::string>{"kept.txt", "pick.txt", "up.txt", "other.txt"}));
  EXPECT_EQ(adopted->attachments[0].source_file_id, "src");
  EXPECT_EQ(adopted->attachments[1].uploaded_at, kNow);
  auto loaded = load_draft(engine_->store(), adopted->id);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->server_draft_id, "srv1");
  EXPECT_EQ(loaded->sync, "synced");

  // The version is the server row's time, kT0 + 3,089 ms, written as UTC text; that is where the
  // 03.089 comes from.
  EXPECT_EQ(query_text(*engine_, "SELECT server_version FROM draft_sync WHERE draft_id = ?1", adopted->id),
            "2024-01-01T00:00:03.089Z");
  // Equal push and update times make the draft "synced", and the same value in replaced_at lets a
  // later save recognise an older editor copy.
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM draft_sync WHERE replaced_at = ?1 AND pushed_at = ?1",
                      adopted->updated_at),
            1);
  const auto published = drain(events);
  ASSERT_EQ(published.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<events::MessagesChanged>(published[0]));
  EXPECT_EQ(std::get<events::DraftReplaced>(published[1]).draft_id, adopted->id);
}

TEST_F(DraftStoreTest, DeletingRemovesRowsAndTheOutgoingFolderOnly) {
  Draft d = save(draft(), false);
  exec_sql(*engine_, "INSERT INTO draft_sync (draft_id, account_id) VALUES (?1, 'acc1')", d.id);
  const auto folder = draft_outgoing_dir(*engine_, d.account_id, d.id);
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "file.bin") << "x";
  auto events = engine_->events.subscribe();

  ASSERT_TRUE(delete_local_draft(*engine_, d).has_value());
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM drafts"), 0);
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM draft_sync"), 0);
  EXPECT_FALSE(std::filesystem::exists(folder));
  ASSERT_TRUE(delete_local_draft(*engine_, d).has_value());  // nothing left: still announced
  EXPECT_EQ(drain(events).size(), 2u);

  // Ids from the web interface never lead outside the data directory.
  const auto outside = draft_outgoing_dir(*engine_, "..", "../../etc");
  // Two levels below "outgoing" must remain, one for the account and one for the draft, even when
  // the ids contain dots and slashes.
  EXPECT_EQ(outside.parent_path().parent_path(), engine_->data_dir / "outgoing");
  EXPECT_EQ(outside.filename().string().find('/'), std::string::npos);
  EXPECT_NE(outside.filename(), "..");
  EXPECT_NE(outside.parent_path().filename(), "..");
}

TEST_F(DraftStoreTest, DeletingIsOneCheckedTransaction) {
  Draft d = save(draft(), false);
  exec_sql(*engine_, "INSERT INTO draft_sync (draft_id, account_id) VALUES (?1, 'acc1')", d.id);
  const auto folder = draft_outgoing_dir(*engine_, d.account_id, d.id);
  std::filesystem::create_directories(folder);
  // The second delete fails: the first is rolled back and nothing is removed.
  exec_sql(*engine_,
           "CREATE TRIGGER keep BEFORE DELETE ON draft_sync BEGIN SELECT RAISE(ABORT, 'kept'); END");
  auto gone = delete_local_draft(*engine_, d);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().code, "storage");
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM drafts"), 1);
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM draft_sync"), 1);
  EXPECT_TRUE(std::filesystem::exists(folder));
}

TEST_F(DraftStoreTest, ExecuteStatementWantsExactlyOneParameter) {
  DbGuard guard(engine_->store());
  EXPECT_EQ(execute_statement(guard, "DELETE FROM drafts WHERE id = ?1", "x"), 0);
  // A second parameter would stay unbound, which SQLite treats as NULL, so the statement is
  // refused rather than run with a condition nobody gave.
  EXPECT_FALSE(execute_statement(guard, "DELETE FROM drafts WHERE id = ?1 OR id = ?2", "x").has_value());
  // Without a parameter the given value would be ignored, and this statement would empty the
  // table.
  EXPECT_FALSE(execute_statement(guard, "DELETE FROM drafts", "x").has_value());
}

}  // namespace
}  // namespace mail_core
