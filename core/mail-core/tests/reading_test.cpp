// Opening messages over real HTTP to the stand-in world: fetch and cache,
// remote-picture allowances, stored detail rows, and the group rules.
#include "mail_core/reading.hpp"

#include "mail_core/sync/folder_sync.hpp"
#include "mail_html/html.hpp"
#include "mail_html_client/isolated.hpp"
#include "mail_records/ids.hpp"
#include "sync_fixture.hpp"

using mail_base::real_clock;
using mail_records::DateTime;
using mail_records::now_ms;
using mail_records::ThreadItem;
using mail_records::ThreadMessage;
using mail_records::ThreadView;

namespace mail_core::testing {
namespace {

json mail(const std::string& id, const std::string& html, std::int64_t age_ms = 60'000) {
  return {{"id", id},
          {"folder", "inbox"},
          {"from", "Bob@Example.net"},
          {"fromName", "Bob"},
          {"to", kAnn},
          {"subject", "Pictures " + id},
          {"unread", true},
          {"bodyHtml", html},
          {"authentication", {{"summary", "passed"}, {"dmarc", "FAIL"}, {"spf", "fail"}}},
          {"receivedAt", fake_service::rfc3339_millis(real_clock().wall_ms() - age_ms)}};
}

class Reading : public SyncFixture {
 protected:
  void SetUp() override {
    start(json::array({mail("m1", "<p>Hi<img src=\"https://t.example/p.gif\"><script>x()</script></p>"),
                       mail("m2", "<p>Other<img src=\"https://t.example/q.gif\"></p>", 120'000)}));
    ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
    server.clear_requests();
  }
  std::size_t detail_requests(const std::string& id) { return requests_to("/mailbox/messages/" + id).size(); }
};

TEST_F(Reading, OpeningFetchesOnceThenServesTheCachedCopy) {
  auto opened = open_message(*engine, "m1", false);
  ASSERT_TRUE(opened) << opened.error().message;
  ASSERT_EQ(opened->items.size(), 1u);
  const ThreadItem& item = opened->items[0];
  EXPECT_EQ(item.blocked_images, 1u);
  EXPECT_FALSE(item.images_allowed);
  EXPECT_EQ(item.html, "<p>Hi<img data-ov-src=\"https://t.example/p.gif\"></p>");
  ASSERT_TRUE(item.auth);
  EXPECT_EQ(item.auth->fail_chip, "DMARC fail");
  EXPECT_EQ(opened->subject, "Pictures m1");
  EXPECT_EQ(detail_requests("m1"), 1u);
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM bodies WHERE message_id = 'm1' AND blocked_images = 1"),
            1);
  EXPECT_EQ(query_text(*engine, "SELECT auth_fail_chip FROM messages WHERE id = 'm1'"), "DMARC fail");

  ASSERT_TRUE(open_message(*engine, "m1", false));
  EXPECT_EQ(detail_requests("m1"), 1u);  // fresh for five minutes

  // A copy older than five minutes is fetched again.
  exec_sql(*engine, "UPDATE bodies SET fetched_at = ?1 WHERE message_id = 'm1'", now_ms() - 300'000);
  ASSERT_TRUE(open_message(*engine, "m1", false));
  EXPECT_EQ(detail_requests("m1"), 2u);
}

// A body whose markup trips the sanitiser's budget (shown as its text) is
// cached like any other: the second open asks the service for nothing.
TEST_F(Reading, ABodyOverTheSanitisersBudgetIsCachedLikeAnyOther) {
  std::string nested;
  for (int i = 0; i < 200'000; ++i) nested += "<div>";
  nested += "deep text";
  start(json::array({mail("m9", nested)}));
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
  server.clear_requests();

  auto first = open_message(*engine, "m9", false);
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_EQ(first->items.size(), 1u);
  ASSERT_TRUE(first->items[0].html);
  EXPECT_NE(first->items[0].html->find("deep text"), std::string::npos);
  EXPECT_EQ(detail_requests("m9"), 1u);

  auto second = open_message(*engine, "m9", false);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->items[0].html, first->items[0].html);
  EXPECT_EQ(detail_requests("m9"), 1u);
  EXPECT_EQ(server.requests().size(), 1u) << "the second open made a request";
}

// gumbo 0.10.1 fails an assertion on this body and aborts its process. The
// parse runs in a sanitiser worker: the open answers the body as its text,
// the engine stays up, and the next open answers the same without costing a
// worker again.
TEST_F(Reading, AMessageThatAbortsTheParserIsShownAsTextOnEveryOpen) {
  const std::string hostile = "<table><math><select><mi><select><td>";
  start(json::array({mail("m13", hostile), mail("m14", "<p>after</p>")}));
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
  auto& sanitiser = mail_html::IsolatedSanitiser::shared();
  const std::uint64_t lost_before = sanitiser.workers_lost();
  const std::string as_text = mail_html::plain_text_answer(hostile).html;

  for (int open = 0; open < 2; ++open) {
    auto shown = open_message(*engine, "m13", false);
    ASSERT_TRUE(shown) << shown.error().message;
    ASSERT_EQ(shown->items.size(), 1u);
    EXPECT_EQ(shown->items[0].html, as_text) << "open " << open;
  }
  EXPECT_EQ(sanitiser.workers_lost(), lost_before + 1);
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM text_only_messages WHERE message_id = 'm13'"), 1);

  auto other = open_message(*engine, "m14", false);
  ASSERT_TRUE(other) << other.error().message;
  EXPECT_EQ(other->items[0].html, "<p>after</p>");
}

// The mark outlives the process: a message marked on an earlier run is shown
// as text without being sent to a worker.
TEST_F(Reading, AMessageMarkedShownAsTextIsNotSanitisedAgain) {
  start(json::array({mail("m15", "<p>plain <b>mail</b></p>")}));
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
  {
    DbGuard db(engine->store());
    ASSERT_TRUE(db->run("INSERT INTO text_only_messages (message_id) VALUES ('m15')"));
  }
  auto shown = open_message(*engine, "m15", false);
  ASSERT_TRUE(shown) << shown.error().message;
  EXPECT_EQ(shown->items[0].html, mail_html::plain_text_answer("<p>plain <b>mail</b></p>").html);
}

TEST_F(Reading, PicturesLoadOnceAllowedForTheMessageThenForTheSender) {
  ASSERT_TRUE(allow_images(*engine, "m1", false));
  auto m1 = open_message(*engine, "m1", false);
  ASSERT_TRUE(m1);
  EXPECT_TRUE(m1->items[0].images_allowed);
  EXPECT_EQ(m1->items[0].html, "<p>Hi<img src=\"https://t.example/p.gif\"></p>");
  EXPECT_EQ(m1->items[0].blocked_images, 1u);
  auto m2 = open_message(*engine, "m2", false);
  ASSERT_TRUE(m2);
  EXPECT_FALSE(m2->items[0].images_allowed);

  ASSERT_TRUE(allow_images(*engine, "m1", true));
  EXPECT_EQ(list_allowed_senders(*engine).value(), std::vector<std::string>{"bob@example.net"});
  m2 = open_message(*engine, "m2", false);
  ASSERT_TRUE(m2);
  EXPECT_TRUE(m2->items[0].images_allowed);

  ASSERT_TRUE(remove_allowed_sender(*engine, "BOB@example.net"));
  EXPECT_EQ(list_allowed_senders(*engine).value().size(), 1u);
  ASSERT_TRUE(remove_allowed_sender(*engine, "bob@example.net"));
  EXPECT_TRUE(list_allowed_senders(*engine).value().empty());
  EXPECT_TRUE(open_message(*engine, "m1", false)->items[0].images_allowed);  // allowed one by one
}

TEST_F(Reading, MissingRowsAndUnreadableCopiesAnswerTheirErrors) {
  auto missing = open_message(*engine, "nope", false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "not_found");
  EXPECT_EQ(missing.error().message, "This message is no longer on this device.");

  ASSERT_TRUE(open_message(*engine, "m1", false));
  exec_sql(*engine, "UPDATE bodies SET detail_json = '[1]' WHERE message_id = 'm1'");
  auto broken = open_message(*engine, "m1", false);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().code, "data");
  EXPECT_EQ(broken.error().message,
            "Stored data could not be read (invalid type: sequence, expected struct MessageDetail at line 1 "
            "column 0).");
}

TEST_F(Reading, OpeningMarksReadThroughTheChangeQueue) {
  auto opened = open_message(*engine, "m1", false);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_FALSE(opened->row.unread);
  EXPECT_EQ(query_int(*engine, "SELECT unread FROM messages WHERE id = 'm1'"), 0);
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM pending_ops WHERE message_id = 'm1'"), 1);
  EXPECT_EQ(query_int(*engine, "SELECT unread FROM messages WHERE id = 'm2'"), 1);

  // Opening it again changes nothing more.
  ASSERT_TRUE(open_message(*engine, "m1", false));
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM pending_ops WHERE message_id = 'm1'"), 1);
}

// Three messages of one conversation from one sender on one day: all three
// show newest first and the unread ones are marked read together.
class ReadingThread : public SyncFixture {
 protected:
  void SetUp() override {
    json messages = json::array();
    for (int i = 0; i < 3; ++i) {
      json m = mail("t" + std::to_string(i), "<p>Part " + std::to_string(i) + "</p>", 60'000 + i * 1'000);
      m["threadId"] = "th1";
      m["subject"] = "Plans";
      messages.push_back(m);
    }
    start(messages);
    ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
  }
};

TEST_F(ReadingThread, OneSendersDayShowsNewestFirstAndMarksTheGroupRead) {
  auto opened = open_message(*engine, "t1", false);
  ASSERT_TRUE(opened) << opened.error().message;
  ASSERT_EQ(opened->items.size(), 3u);
  EXPECT_EQ(opened->items[0].id, "t0");
  EXPECT_EQ(opened->items[2].id, "t2");
  EXPECT_EQ(opened->subject, "Plans");
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM messages WHERE unread = 1"), 0);
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM pending_ops"), 3);
}

class RemoteSearch : public SyncFixture {
 protected:
  void SetUp() override {
    json archived = mail("r2", "<p>old</p>", 86'400'000);
    archived["folder"] = "archive";
    archived["subject"] = "Invoice archived";
    json other = mail("r3", "<p>x</p>");
    other["subject"] = "Lunch";
    json first = mail("r1", "<p>new</p>");
    first["subject"] = "Invoice March";
    start(json::array({first, archived, other}));  // nothing synced yet
  }
};

TEST_F(RemoteSearch, HitsOfEveryFolderAreStoredAndAnsweredInTheServicesOrder) {
  auto rows = search_remote(*engine, "invoice", std::nullopt, std::nullopt);
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].id, "r1");
  EXPECT_EQ((*rows)[1].id, "r2");
  EXPECT_EQ((*rows)[1].folder, "archive");
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM messages"), 2);
  const auto requests = requests_to("/mailbox/messages");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].target.find("folder=all"), std::string::npos) << requests[0].target;
  EXPECT_NE(requests[0].target.find("search=invoice"), std::string::npos) << requests[0].target;
  EXPECT_NE(requests[0].target.find("limit=50"), std::string::npos) << requests[0].target;

  auto none = search_remote(*engine, "invoice", std::string("nobody"), std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  server.once("GET", "/v1/mailbox/messages", Reply::error(503, "unavailable", "Try later."));
  auto failed = search_remote(*engine, "lunch", std::nullopt, std::string("inbox"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "unavailable");
}

ThreadMessage thread_message(std::string id, std::string from, std::int64_t at_ms,
                             std::string direction = "inbound") {
  ThreadMessage m;
  m.id = std::move(id);
  m.from = std::move(from);
  m.direction = std::move(direction);
  m.occurred_at = DateTime::from_unix_ms(at_ms);
  return m;
}

TEST(ReadingGroups, OneSendersSameDayMessagesShowNewestFirst) {
  // Noon on one day, in the device's time zone, and two days later.
  tm noon{};
  noon.tm_year = 126, noon.tm_mon = 0, noon.tm_mday = 10, noon.tm_hour = 12, noon.tm_isdst = -1;
  const std::int64_t day = static_cast<std::int64_t>(mktime(&noon)) * 1000;
  const std::vector<ThreadMessage> one_sender = {thread_message("a", "x@y.z", day - 3'600'000),
                                                 thread_message("b", "X@Y.Z", day),
                                                 thread_message("c", "x@y.z", day + 2 * 86'400'000)};
  EXPECT_EQ(same_day_group(one_sender, "a"), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(same_day_group(one_sender, "c"), (std::vector<std::string>{"c"}));
  EXPECT_EQ(same_day_group(one_sender, "zz"), std::nullopt);
  ThreadView thread;
  thread.messages = one_sender;
  auto shown = list_thread_messages(thread, "a");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].id, "b");

  auto with_me = one_sender;
  with_me.push_back(thread_message("d", "ann@example.test", day, "outbound"));
  EXPECT_EQ(same_day_group(with_me, "a"), std::nullopt);
  thread.messages = with_me;
  shown = list_thread_messages(thread, "a");
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown.front().id, "a");  // oldest first
  EXPECT_EQ(shown.back().id, "c");
}

}  // namespace
}  // namespace mail_core::testing
