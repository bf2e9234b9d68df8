/*
 * Fills a store with mail of two accounts and checks the pages that list_messages gives for a
 * folder query: which rows, in what order, with what totals and facts. Server rows go in through
 * the store's own upsert, drafts through save_draft, and the other tables by plain SQL; then a
 * ListQuery is run and its page compared. Time comes from a manual clock that starts at kNow, so
 * an offset from kNow decides whether a snooze or a planned send has come due. Several expected
 * numbers follow from how the rows are generated, so a change to the data means working them out
 * again.
 */
#include "mail_core/store/list_query.hpp"

#include <gtest/gtest.h>

#include "mail_core/drafts.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_core/store/messages.hpp"
#include "store_rows.hpp"

using mail_base::ManualClock;
using mail_records::Draft;
using mail_records::FolderCount;
using mail_records::ListLabel;
using mail_records::MessagePage;
using mail_records::MessageRow;
using mail_records::MessageRowView;

namespace mail_core {
namespace {

using namespace mail_core::testing;

// 100 seconds after kT0, so mail received at kT0 plus a few milliseconds is older than anything
// dated close to kNow.
constexpr std::int64_t kNow = kT0 + 100'000;

// The engine gets a raw pointer to clock_. Members are destroyed in reverse order of declaration,
// so keep engine_ last: the fixture then lets go of it before the clock and the directory.
class ListQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = open_test_engine(dir_.path(), &clock_);
    ASSERT_TRUE(engine_);
    add_account(*engine_, "acc1", "me@example.com", 0);
    add_account(*engine_, "acc2", "two@example.com", 1);
  }

  // A failed ASSERT here leaves only this helper; the test is marked as failed but runs on without
  // the rows.
  void put(std::string_view account, std::vector<MessageRow> rows) {
    auto done = upsert_server_message(engine_->store(), account, rows);
    ASSERT_TRUE(done.has_value()) << done.error().message;
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. On an error the
  // test fails and the caller goes on with an empty page.
  MessagePage list(ListQuery q) {
    auto page = list_messages(engine_->store(), q);
    EXPECT_TRUE(page.has_value()) << (page ? "" : page.error().message);
    return page ? *page : MessagePage{};
  }
  static ListQuery folder(std::string name) {
    ListQuery q;
    q.folder = std::move(name);
    return q;
  }
  // Keeps the page's order, so comparing the result checks the sorting as well as the selection.
  static std::vector<std::string> ids(const MessagePage& page) {
    std::vector<std::string> out;
    for (const auto& r : page.rows) out.push_back(r.id);
    return out;
  }
  // Adds an outbox row of acc1. send_after is bound as ?5, which fills created_at too, so the two
  // times are equal in these tests.
  void add_outbox(std::string id, std::string draft_id, std::string state, std::int64_t send_after,
                  std::optional<std::int64_t> send_at = std::nullopt,
                  std::optional<std::string> error = std::nullopt) {
    nlohmann::json payload = {{"to", "bob@example.com"}, {"subject", "Out " + id}};
    // The key is left out altogether when no time is given; its presence is what separates a
    // scheduled row from a queued one in the Sent test.
    if (send_at) payload["sendAt"] = *send_at;
    exec_sql(
        *engine_,
        "INSERT INTO outbox (id, account_id, draft_id, payload, idem_key, state, send_after, error_message,"
        " created_at) VALUES (?1, 'acc1', ?2, ?3, 'k', ?4, ?5, ?6, ?5)",
        id, draft_id, payload.dump(), state, send_after, error);
  }

  TempDir dir_;
  ManualClock clock_{kNow};
  std::shared_ptr<Engine> engine_;
};

// A locked account and an unknown one are treated alike. Comparing with a default MessagePage also
// proves that no totals, counts or labels of acc1 leak into the answer.
TEST_F(ListQueryTest, NoAccountInScopeGivesTheEmptyPage) {
  put("acc1", {server_row("m1", "inbox", kT0)});
  exec_sql(*engine_, "UPDATE accounts SET state = 'locked' WHERE id = 'acc2'");
  for (const char* account : {"acc2", "nobody"}) {
    ListQuery q = folder("inbox");
    q.account_id = account;
    EXPECT_EQ(list(q), MessagePage{}) << account;
  }
}

// The order comes from the time each message returned: due at kNow - 10, back at kNow - 20, then
// plain, which was never snoozed and keeps its receive time of kT0 + 2.
TEST_F(ListQueryTest, InboxHidesSnoozedMailAndSortsReturnedMailByItsSnoozeTime) {
  MessageRow snoozed = server_row("snoozed", "inbox", kT0 + 5);
  snoozed.snoozed_until = at_ms(kNow + 60'000);
  MessageRow due = server_row("due", "inbox", kT0);
  due.snoozed_until = at_ms(kNow - 10);  // newer than every receive time
  MessageRow back = server_row("back", "inbox", kT0 + 1);
  back.snoozed_until = at_ms(kNow - 50);
  // Both times are set to show which one wins: the row must report kNow - 20, not the snooze time
  // of kNow - 50.
  back.resurfaced_at = at_ms(kNow - 20);
  put("acc1",
      {snoozed, due, back, server_row("plain", "inbox", kT0 + 2), server_row("Other", "Inbox", kT0 + 3)});

  const MessagePage inbox = list(folder("inbox"));
  EXPECT_EQ(ids(inbox), (std::vector<std::string>{"due", "back", "plain"}));
  // A snooze that has run out is no longer reported as a snooze; its time moves to resurfaced_at.
  EXPECT_EQ(inbox.rows[0].snoozed_until, std::nullopt);
  EXPECT_EQ(inbox.rows[0].resurfaced_at, kNow - 10);
  EXPECT_EQ(inbox.rows[1].resurfaced_at, kNow - 20);
  // The message still snoozed and the one in "Inbox" are left out of the totals as well as the
  // rows.
  EXPECT_EQ(inbox.total, 3u);
  EXPECT_EQ(inbox.unread, 3u);

  const MessagePage later = list(folder("snoozed"));
  EXPECT_EQ(ids(later), std::vector<std::string>{"snoozed"});
  EXPECT_EQ(later.rows[0].snoozed_until, kNow + 60'000);
  // Case matters: "Inbox" is a folder of its own, without the snooze rule.
  EXPECT_EQ(ids(list(folder("Inbox"))), std::vector<std::string>{"Other"});
}

TEST_F(ListQueryTest, VirtualFoldersFiltersLabelsAndPaging) {
  MessageRow starred = server_row("starred", "archive", kT0 + 1);
  starred.starred = true;
  MessageRow trashed = server_row("trashed", "trash", kT0 + 2);
  // Starred but in the trash, so the starred folder must leave it out.
  trashed.starred = true;
  MessageRow late = server_row("late", "drafts", kT0);
  // late and soon share a receive time and late is stored first, so only sorting by the planned
  // time, soonest first, gives the expected order.
  late.scheduled_at = at_ms(kNow + 2'000);
  late.status = "draft";
  MessageRow soon = server_row("soon", "drafts", kT0);
  soon.scheduled_at = at_ms(kNow + 1'000);
  MessageRow labelled = server_row("labelled", "inbox", kT0 + 3);
  labelled.label = "Work";
  labelled.unread = false;
  put("acc1", {starred, trashed, late, soon, labelled, server_row("plain", "inbox", kT0 + 4)});
  put("acc2", {server_row("other", "inbox", kT0 + 5)});

  EXPECT_EQ(ids(list(folder("starred"))), std::vector<std::string>{"starred"});
  const MessagePage scheduled = list(folder("scheduled"));
  EXPECT_EQ(ids(scheduled), (std::vector<std::string>{"soon", "late"}));
  // The stored status is "draft"; the listing replaces it because a send time is set.
  EXPECT_EQ(scheduled.rows[1].status, "scheduled");

  ListQuery unread = folder("inbox");
  unread.filter = "unread";
  // With no account set, the rows of both accounts merge by time: other at kT0 + 5, then plain at
  // kT0 + 4. labelled is already read.
  EXPECT_EQ(ids(list(unread)), (std::vector<std::string>{"other", "plain"}));
  ListQuery unknown_filter = folder("inbox");
  // An unknown filter acts as none: labelled, plain and other all count.
  unknown_filter.filter = "everything";
  EXPECT_EQ(list(unknown_filter).total, 3u);
  ListQuery work = folder("inbox");
  work.label = "Work";
  EXPECT_EQ(ids(list(work)), std::vector<std::string>{"labelled"});

  ListQuery none = folder("inbox");
  // A limit of zero asks for the figures alone: no rows, but totals and folder counts are still
  // worked out.
  none.limit = 0;
  const MessagePage counted = list(none);
  EXPECT_TRUE(counted.rows.empty());
  EXPECT_EQ(counted.total, 3u);
  EXPECT_EQ(counted.unread, 2u);
  // Folders with nothing to count keep their entry: there is no spam or snoozed mail here, yet the
  // size is five.
  EXPECT_EQ(counted.counts.size(), 5u);
  ListQuery second = folder("inbox");
  second.limit = 1;
  // The full order is other, plain, labelled, so skipping one row and taking one gives plain.
  second.offset = 1;
  EXPECT_EQ(ids(list(second)), std::vector<std::string>{"plain"});

  ListQuery one = folder("inbox");
  one.account_id = "acc2";
  EXPECT_EQ(ids(list(one)), std::vector<std::string>{"other"});
}

TEST_F(ListQueryTest, RowsCarryThreadFactsLabelsAndMorePages) {
  MessageRow alone = server_row("alone", "inbox", kT0);
  MessageRow in_thread = server_row("t-in", "inbox", kT0 + 1);
  in_thread.thread_id = "t";
  // The store holds just two messages of this thread, so the expected 5 shows that the larger
  // stored count wins.
  in_thread.thread_count = 5;
  in_thread.label = "Work";
  // This message in Sent is what sets thread_has_me on the inbox row of the same thread.
  MessageRow mine = server_row("t-sent", "sent", kT0 + 2);
  mine.thread_id = "t";
  put("acc1", {alone, in_thread, mine});
  MessageRow other = server_row("o", "inbox", kT0 + 3);
  other.label = "Work";
  put("acc2", {other});
  // Both accounts have a "Work" label with a different colour. A row takes the colour of its own
  // account, "#bb" for t-in, while the page's label list merges the two into one entry with "#aa"
  // and omits "Unused", which no message carries.
  exec_sql(
      *engine_,
      "INSERT INTO labels (account_id, name, color) VALUES ('acc1', 'Work', '#bb'), ('acc2', 'Work', '#aa'),"
      " ('acc1', 'Unused', '#cc')");
  // One account with more to fetch is enough to set has_more for an inbox page that spans both.
  // For sent, acc1 says 0 and acc2 has no row, which gives false.
  exec_sql(*engine_,
           "INSERT INTO sync_state (account_id, folder, has_more) VALUES ('acc2', 'inbox', 1),"
           " ('acc1', 'sent', 0)");
  exec_sql(*engine_,
           "INSERT INTO pending_ops (account_id, message_id, kind, payload, idem_key, created_at)"
           " VALUES ('acc1', 'alone', 'flags', '{}', 'k', 0)");

  const MessagePage inbox = list(folder("inbox"));
  ASSERT_EQ(ids(inbox), (std::vector<std::string>{"o", "t-in", "alone"}));
  EXPECT_EQ(inbox.rows[1].thread_count, 5u);
  EXPECT_TRUE(inbox.rows[1].thread_has_me);
  EXPECT_EQ(inbox.rows[1].label_color, "#bb");
  EXPECT_EQ(inbox.rows[2].thread_count, 1u);
  EXPECT_FALSE(inbox.rows[2].thread_has_me);
  EXPECT_TRUE(inbox.rows[2].pending);
  EXPECT_EQ(inbox.rows[2].source, "server");
  EXPECT_FALSE(inbox.rows[2].outgoing);
  EXPECT_TRUE(inbox.has_more);
  EXPECT_EQ(inbox.labels, (std::vector<ListLabel>{{"Work", "#aa"}}));
  EXPECT_FALSE(list(folder("sent")).has_more);
}

// A long page (hundreds of conversations, counted in several statements)
// answers each row's thread size and the user's part as the row alone does.
TEST_F(ListQueryTest, LongPageCountsEachConversationAsItsRowAlone) {
  std::vector<MessageRow> rows;
  for (int t = 0; t < 700; ++t) {
    const std::string thread = "t" + std::to_string(t);
    // Every fourth thread has one inbox message and the others two: 175 + 2 * 525 = 1225 rows, the
    // size expected below.
    for (int k = 0; k < (t % 4 == 0 ? 1 : 2); ++k) {
      MessageRow r = server_row(thread + "-" + std::to_string(k), "inbox", kT0 + t * 10 + k);
      r.thread_id = thread;
      // No thread stores more than three messages, two in the inbox and one in Sent, so a count
      // above 3 can only come from this 9.
      if (t % 5 == 0) r.thread_count = 9;
      rows.push_back(r);
    }
    if (t % 3 == 0) {
      MessageRow mine = server_row(thread + "-sent", "sent", kT0 + t * 10 + 5);
      mine.thread_id = thread;
      rows.push_back(mine);
    }
  }
  put("acc1", rows);
  ListQuery q = folder("inbox");
  q.limit = 5000;
  const MessagePage page = list(q);
  ASSERT_EQ(page.rows.size(), 1225u);
  int larger = 0;
  int mine = 0;
  for (const MessageRowView& row : page.rows) {
    // Loading the row by itself gives the reference value. The check covers both a failed load and
    // a row that was not found.
    auto alone = load_message_row(engine_->store(), row.id);
    ASSERT_TRUE(alone && *alone) << row.id;
    EXPECT_EQ(row.thread_count, (*alone)->thread_count) << row.id;
    EXPECT_EQ(row.thread_has_me, (*alone)->thread_has_me) << row.id;
    larger += row.thread_count > 3;
    mine += row.thread_has_me;
  }
  // Both sides of each figure occur: the service's size and the stored count,
  // a part in Sent and none.
  EXPECT_GT(larger, 0);
  EXPECT_GT(mine, 0);
  // Threads with t divisible by 3 have a Sent message: 59 of them with one inbox row and 175 with
  // two, so 409 of the 1225 rows.
  EXPECT_LT(mine, 1225);
}

TEST_F(ListQueryTest, LongPageOfBothAddressesKeepsTheOrderOfItsShortPages) {
  // Seven messages at each time, in both addresses: the order among equal
  // times is the walk's, and a long page must give the rows in the same order
  // as the short pages that page through it.
  for (const char* account : {"acc1", "acc2"}) {
    std::vector<MessageRow> rows;
    for (int i = 0; i < 600; ++i) {
      const std::string id = std::string(account) + "-" + std::to_string(i);
      // Integer division puts i = 0 to 6 at kT0, 7 to 13 one second later, and so on. Every tenth
      // message goes to the archive, which leaves 540 inbox rows per account and 1080 in all.
      rows.push_back(server_row(id, i % 10 == 9 ? "archive" : "inbox", kT0 + (i / 7) * 1000));
    }
    put(account, rows);
  }
  ListQuery all = folder("inbox");
  all.limit = 5000;
  const MessagePage page = list(all);
  ASSERT_EQ(page.rows.size(), 1080u);
  // Checks only that times never rise; the order among equal times is settled by the comparison
  // with the short pages.
  for (std::size_t i = 1; i < page.rows.size(); ++i)
    ASSERT_GE(page.rows[i - 1].received_at, page.rows[i].received_at) << i;
  std::vector<std::string> paged;
  // Eleven pages, the last with 80 rows. A row repeated or skipped where two pages meet would make
  // the lists differ.
  for (std::uint32_t offset = 0; offset < 1080; offset += 100) {
    ListQuery q = folder("inbox");
    q.limit = 100;
    q.offset = offset;
    const auto part = ids(list(q));
    paged.insert(paged.end(), part.begin(), part.end());
  }
  EXPECT_EQ(paged, ids(page));
}

TEST_F(ListQueryTest, DraftsMergeDeviceDraftsIntoTheFirstPage) {
  MessageRow server = server_row("srv", "drafts", kNow - 5'000);
  // Tied to the device draft "Plans" through draft_sync below, so the page must show that draft
  // once, as the local row, and not this server copy.
  MessageRow continued = server_row("continued", "drafts", kNow);
  put("acc1", {server, continued});
  Draft blank;
  blank.account_id = "acc1";
  // Only white space, which must give an empty snippet; the missing subject becomes "(no
  // subject)".
  blank.body = " \n\t\n";
  auto saved_blank = save_draft(*engine_, blank, false);
  ASSERT_TRUE(saved_blank.has_value());
  Draft letter;
  letter.account_id = "acc1";
  letter.subject = "Plans";
  letter.to = {"bob@example.com", "cy@example.com"};
  // The blank lines at the start are skipped and the text is cut after 140 characters, so neither
  // they nor "second" reach the snippet.
  letter.body = "\n  \r\n" + std::string(300, 'x') + "\nsecond";
  // Makes this draft one millisecond newer than the blank one, so that their order is certain.
  clock_.advance(std::chrono::milliseconds(1));
  auto saved = save_draft(*engine_, letter, false);
  ASSERT_TRUE(saved.has_value());
  exec_sql(*engine_,
           "INSERT INTO draft_sync (draft_id, account_id, server_id) VALUES (?1, 'acc1', 'continued')",
           saved->id);

  const MessagePage page = list(folder("drafts"));
  ASSERT_EQ(ids(page), (std::vector<std::string>{"draft:" + saved->id, "draft:" + saved_blank->id, "srv"}));
  EXPECT_EQ(page.total, 3u);
  const MessageRowView& local = page.rows[0];
  EXPECT_EQ(local.subject, "Plans");
  EXPECT_EQ(local.to, "bob@example.com, cy@example.com");
  EXPECT_EQ(local.snippet, std::string(140, 'x'));
  EXPECT_EQ(local.from, "me@example.com");
  EXPECT_EQ(local.from_name, "Name of acc1");
  EXPECT_EQ(local.avatar_color, "#123456");
  EXPECT_EQ(local.status, "draft");
  EXPECT_EQ(local.source, "local");
  EXPECT_TRUE(local.outgoing);
  EXPECT_FALSE(local.pending);
  EXPECT_EQ(page.rows[1].subject, "(no subject)");
  EXPECT_EQ(page.rows[1].snippet, "");

  // Not on later pages, and not under a filter.
  ListQuery later = folder("drafts");
  later.offset = 1;
  // Only srv is counted: the device drafts are not added here, yet the server copy of a continued
  // draft stays hidden.
  EXPECT_EQ(list(later).total, 1u);
  ListQuery filtered = folder("drafts");
  filtered.filter = "starred";
  EXPECT_TRUE(list(filtered).rows.empty());
}

TEST_F(ListQueryTest, SentLeadsWithScheduledDraftsThenTheUnsentOutbox) {
  MessageRow scheduled = server_row("sched", "drafts", kT0);
  scheduled.scheduled_at = at_ms(kNow + 1'000);
  put("acc1", {scheduled, server_row("sent1", "sent", kT0 + 1)});
  Draft draft;
  draft.account_id = "acc1";
  // An outbox row takes its sender from its draft. o2, whose draft does not exist, falls back to
  // the account's address.
  draft.from_address = "alias@example.com";
  draft.body = "Hello\nthere";
  auto saved = save_draft(*engine_, draft, false);
  ASSERT_TRUE(saved.has_value());
  add_outbox("o1", saved->id, "queued", kNow + 5'000);
  // Refused is shown as "failed", with the error message in place of the snippet.
  add_outbox("o2", "missing-draft", "refused", kNow + 6'000, std::nullopt, "Mailbox full");
  add_outbox("o3", "missing-draft", "queued", kNow + 7'000, kNow + 9'000);
  // Canceled and sent entries are finished, so o4 and o5 must appear neither in the rows nor in
  // the total.
  add_outbox("o4", saved->id, "canceled", kNow + 8'000);
  add_outbox("o5", saved->id, "sent", kNow + 8'000);

  const MessagePage page = list(folder("sent"));
  ASSERT_EQ(ids(page), (std::vector<std::string>{"sched", "outbox:o1", "outbox:o2", "outbox:o3", "sent1"}));
  EXPECT_EQ(page.total, 5u);
  const MessageRowView& queued = page.rows[1];
  EXPECT_EQ(queued.from, "alias@example.com");
  EXPECT_EQ(queued.snippet, "Hello\nthere");
  EXPECT_EQ(queued.status, "queued");
  EXPECT_EQ(queued.received_at, kNow + 5'000);
  EXPECT_TRUE(queued.pending);
  EXPECT_EQ(queued.source, "outbox");
  EXPECT_EQ(page.rows[2].status, "failed");
  EXPECT_EQ(page.rows[2].snippet, "Mailbox full");
  EXPECT_EQ(page.rows[2].from, "me@example.com");
  EXPECT_EQ(page.rows[3].status, "scheduled");
  EXPECT_EQ(page.rows[3].scheduled_at, kNow + 9'000);
  // With neither a draft nor an error to take text from, the snippet is empty.
  EXPECT_EQ(page.rows[3].snippet, "");
}

TEST_F(ListQueryTest, FolderCountsForTheSidebar) {
  MessageRow snoozed = server_row("s", "inbox", kT0);
  snoozed.snoozed_until = at_ms(kNow + 1);
  MessageRow read = server_row("r", "inbox", kT0);
  read.unread = false;
  MessageRow sched = server_row("d2", "drafts", kT0);
  sched.scheduled_at = at_ms(kNow + 1);
  put("acc1", {snoozed, read, server_row("u", "inbox", kT0), server_row("spam1", "spam", kT0),
               server_row("d1", "drafts", kT0), sched});
  Draft draft;
  draft.account_id = "acc1";
  auto saved = save_draft(*engine_, draft, false);
  ASSERT_TRUE(saved.has_value());
  auto saved2 = save_draft(*engine_, draft, false);
  ASSERT_TRUE(saved2.has_value());
  // Queues the second draft, which moves it out of the drafts count. It has no sendAt, so it does
  // not add to scheduled either.
  add_outbox("o1", saved2->id, "queued", kNow);

  // Inbox counts only u, since s is snoozed and r is read. Drafts counts d1 and the draft not
  // queued; d2 has a send time and counts as scheduled instead.
  EXPECT_EQ(
      list(folder("inbox")).counts,
      (std::vector<FolderCount>{{"inbox", 1}, {"drafts", 2}, {"spam", 1}, {"scheduled", 1}, {"snoozed", 1}}));
}

// A name written in the To header is used as it is. A bare address is looked up among the senders
// of stored mail.
TEST_F(ListQueryTest, OutgoingRowsGetTheRecipientsName) {
  MessageRow named = server_row("n", "sent", kT0);
  named.to = "\"Bob Builder\" <bob@example.com>, cy@example.com";
  MessageRow known = server_row("k", "sent", kT0 + 1);
  known.to = "cy@example.com";
  MessageRow from_cy = server_row("from-cy", "inbox", kT0);
  // Differs in case from the recipient's address and has spaces around the name, so the match must
  // ignore case and the name must be trimmed.
  from_cy.from = "CY@example.com";
  from_cy.from_name = "  Cy Young ";
  MessageRow older = server_row("from-cy-old", "inbox", kT0 - 10);
  older.from = "cy@example.com";
  older.from_name = "Old Name";
  // The newest mail from this address, but its name merely repeats the address, so it is passed
  // over. Of the two real names the newer wins: "Cy Young" at kT0 over "Old Name" at kT0 - 10.
  MessageRow nameless = server_row("nameless", "inbox", kT0 + 5);
  nameless.from = "cy@example.com";
  nameless.from_name = "cy@example.com";
  put("acc1", {named, known, from_cy, older, nameless});

  const MessagePage page = list(folder("sent"));
  ASSERT_EQ(ids(page), (std::vector<std::string>{"k", "n"}));
  EXPECT_EQ(page.rows[0].to_name, "Cy Young");
  EXPECT_EQ(page.rows[1].to_name, "Bob Builder");
}

}  // namespace
}  // namespace mail_core
