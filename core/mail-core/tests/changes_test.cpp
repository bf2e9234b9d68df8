// Local-first changes against a real encrypted store: what each change does to
// the messages, which pending operations it leaves with which payloads, and
// the events it publishes; the stored 'flags' form and the retry rules.
#include "mail_core/changes.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mail_core/rpc.hpp"
#include "store_rows.hpp"
#include "test_engine.hpp"

using mail_base::ManualClock;
using mail_records::core_error;
using mail_records::CoreError;
using mail_records::ErrorKind;

namespace mail_core {
namespace {

using testing::exec_sql;
using testing::query_int;
using testing::query_text;

// Millisecond timestamp the manual clock starts at. The expected due times below are offsets from
// it, such as kNow + 1'500, so they hold whatever the real time is.
constexpr std::int64_t kNow = 1'750'000'000'000;

// The text is compared byte for byte, so member order and explicit nulls are part of the stored
// form. A null target means the change leaves that property alone; the three prev members hold the
// values from before it.
TEST(FlagOpForm, WritesSixMembersInOrderAndReadsBothForms) {
  EXPECT_EQ(
      write_flag_op({}),
      R"({"unread":null,"starred":null,"folder":null,"prev_unread":null,"prev_starred":null,"prev_folder":null})");
  FlagOp full{false, std::nullopt, "archive", true, false, "inbox"};
  EXPECT_EQ(
      write_flag_op(full),
      R"({"unread":false,"starred":null,"folder":"archive","prev_unread":true,"prev_starred":false,"prev_folder":"inbox"})");
  EXPECT_EQ(read_flag_op(write_flag_op(full)), full);

  // Unknown members and surrounding white space are accepted, and members that are absent read as
  // unset.
  auto extra = read_flag_op(R"( {"unread":true,"extra":[1,2]} )");
  ASSERT_TRUE(extra.has_value());
  EXPECT_EQ(*extra, (FlagOp{true, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));

  // The array form is positional, in the same order as the object's members: three targets, then
  // the three previous values.
  auto array = read_flag_op(R"([true,null,"trash",false,null,"inbox"])");
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(*array, (FlagOp{true, std::nullopt, "trash", false, std::nullopt, "inbox"}));

  // Refused in turn: an array of five instead of six, a repeated member, a number where a boolean
  // belongs, a bare string, and text after the closing brace.
  for (const char* bad : {R"([true,null,"trash",false,null])", R"({"unread":true,"unread":false})",
                          R"({"unread":1})", R"("x")", R"({"unread":true} x)"})
    EXPECT_FALSE(read_flag_op(bad).has_value()) << bad;
  EXPECT_NE(read_flag_op(R"({"unread":true,"unread":false})").error().find("duplicate field `unread`"),
            std::string::npos);
}

// The delay is 2,000 ms doubled once per earlier attempt: 7 attempts give 2,000 * 128 = 256,000.
// From 8 attempts on it stays at 512,000, so a large count such as 20 neither grows nor overflows.
TEST(RetryRule, DelaysDoubleToTheirCapAndHonourRetryAfter) {
  const std::vector<std::pair<std::int64_t, std::int64_t>> table = {
      {0, 2'000}, {1, 4'000}, {2, 8'000}, {7, 256'000}, {8, 512'000}, {20, 512'000}};
  for (auto [attempts, delay] : table) EXPECT_EQ(retry_delay_ms(attempts, kPendingRetryCapMs), delay);
  // A smaller cap passed by the caller wins: the 512,000 due at 8 attempts is cut to 300,000.
  EXPECT_EQ(retry_delay_ms(8, 300'000), 300'000);

  // The last member carries the server's own wait. It replaces the 2,000 ms of a first attempt and
  // may exceed the 512,000 where doubling stops.
  CoreError limited{ErrorKind::RateLimited, "rate_limited", "slow down", {}, {}, 900'000};
  EXPECT_EQ(retry_due_at(kNow, 0, limited), kNow + 900'000);
  EXPECT_EQ(retry_due_at(kNow, 0, core_error("x", "y")), kNow + 2'000);

  // The wait is clamped to 50 to 60,000 ms: 10 ms ahead is raised to 50, two hours ahead is cut to
  // a minute, and 1,234 passes through unchanged.
  EXPECT_EQ(queue_wait(kNow + 10, kNow).count(), 50);
  EXPECT_EQ(queue_wait(kNow + 7'200'000, kNow).count(), 60'000);
  EXPECT_EQ(queue_wait(kNow + 1'234, kNow).count(), 1'234);

  // The kind alone does not decide. Two Auth errors part ways by code: session_expired is retried,
  // unauthorized is not.
  CoreError expired{ErrorKind::Auth, "session_expired", "", {}, {}, {}};
  EXPECT_TRUE(is_retryable_change_error(expired));
  EXPECT_TRUE(is_retryable_change_error({ErrorKind::Server, "boom", "", {}, {}, {}}));
  EXPECT_TRUE(is_retryable_change_error({ErrorKind::Network, "network", "", {}, {}, {}}));
  EXPECT_TRUE(is_retryable_change_error(core_error("account_locked", "")));
  EXPECT_FALSE(is_retryable_change_error({ErrorKind::Validation, "validation", "", {}, {}, {}}));
  EXPECT_FALSE(is_retryable_change_error({ErrorKind::Auth, "unauthorized", "", {}, {}, {}}));
}

// Each test gets a fresh store in its own temporary directory, with the one account a1 and a clock
// that moves only when the test advances it.
class ChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = testing::open_test_engine(dir_.path(), &clock_);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to
    // dereference a null engine.
    ASSERT_TRUE(engine_);
    testing::add_account(*engine_, "a1", "me@example.com");
  }

  // Inserts the row directly, past the change functions, so seeding leaves no pending operation
  // behind. That is why tests can count operations from zero.
  void add(const std::string& id, const std::string& folder, std::optional<std::string> thread = {},
           std::int64_t received = 1'000, bool unread = true, const std::string& account = "a1") {
    exec_sql(*engine_,
             "INSERT INTO messages (id, account_id, folder, thread_id, unread, received_at, subject)"
             " VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'Hello')",
             id, account, folder, thread, unread, received);
  }

  std::string folder(const std::string& id) {
    return query_text(*engine_, "SELECT folder FROM messages WHERE id = ?1", id);
  }
  std::int64_t ops(const std::string& kind) {
    return query_int(*engine_, "SELECT count(*) FROM pending_ops WHERE kind = ?1", kind);
  }
  // Rows come in id order, so for a message with several pending operations the lowest id is
  // first.
  std::string payload_of(const std::string& message_id) {
    return query_text(*engine_, "SELECT payload FROM pending_ops WHERE message_id = ?1 ORDER BY id",
                      message_id);
  }

  // The ASSERT returns from this helper only; after a failed change the calling test still runs
  // its remaining lines.
  void set(const std::vector<std::string>& ids, FlagChange change) {
    auto done = set_flags(*engine_, ids, change);
    ASSERT_TRUE(done.has_value()) << done.error().message;
  }

  // Members are destroyed in reverse order, so the fixture lets go of the engine before the
  // directory and the clock it was opened with. Keep engine_ last.
  ManualClock clock_{kNow};
  testing::TempDir dir_;
  std::shared_ptr<Engine> engine_;
};

TEST_F(ChangesTest, ReadThenUnreadLeavesNothingToSend) {
  add("m1", "inbox");
  auto rx = engine_->events.subscribe();
  set({"m1"}, {.unread = false});
  EXPECT_EQ(ops("flags"), 1);
  // A flag change is held for 1,500 ms before it is due, which leaves time for a later change to
  // fold into it or cancel it.
  EXPECT_EQ(query_int(*engine_, "SELECT next_at FROM pending_ops"), kNow + 1'500);
  set({"m1"}, {.unread = true});
  // The second change brings unread back to the recorded previous value, so the operation has no
  // net effect and its row is removed.
  EXPECT_EQ(ops("flags"), 0);
  EXPECT_EQ(query_int(*engine_, "SELECT unread FROM messages WHERE id = 'm1'"), 1);
  auto first = rx.try_recv();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(std::get<events::MessagesChanged>(*first).account_id, "a1");
}

TEST_F(ChangesTest, StarThenArchiveFoldsIntoOneOperationUnderItsFirstKey) {
  add("m1", "inbox");
  set({"m1"}, {.starred = true});
  // The key has to survive folding, so it is read before the second change and compared after it.
  const std::string key = query_text(*engine_, "SELECT idem_key FROM pending_ops");
  // 700 ms is inside the 1,500 ms hold. The due time stays at kNow + 1'500 rather than moving to
  // kNow + 2'200, so repeated changes cannot keep postponing the send.
  clock_.advance(std::chrono::milliseconds(700));
  set({"m1"}, {.folder = "archive"});
  EXPECT_EQ(ops("flags"), 1);
  // All three previous values are recorded, even for unread, which neither change touched.
  EXPECT_EQ(
      payload_of("m1"),
      R"({"unread":null,"starred":true,"folder":"archive","prev_unread":true,"prev_starred":false,"prev_folder":"inbox"})");
  EXPECT_EQ(query_text(*engine_, "SELECT idem_key FROM pending_ops"), key);
  EXPECT_EQ(query_int(*engine_, "SELECT next_at FROM pending_ops"), kNow + 1'500);

  set({"m1"}, {.folder = "inbox"});
  set({"m1"}, {.starred = false});
  EXPECT_EQ(ops("flags"), 0) << "Inbox, Archive, Inbox and the star undone leave nothing net";
}

TEST_F(ChangesTest, AChangeAfterAFailedSendGetsItsOwnOperation) {
  add("m1", "inbox");
  set({"m1"}, {.unread = false});
  // Marks the operation as already tried. Its payload may have reached the server, so a later
  // change must not be folded into it.
  exec_sql(*engine_, "UPDATE pending_ops SET attempts = 1");
  set({"m1"}, {.starred = true});
  EXPECT_EQ(ops("flags"), 2);
  // The new operation's previous values come from the local row as the first change left it, hence
  // prev_unread is false and not the original true.
  EXPECT_EQ(
      query_text(*engine_, "SELECT payload FROM pending_ops WHERE attempts = 0"),
      R"({"unread":null,"starred":true,"folder":null,"prev_unread":false,"prev_starred":false,"prev_folder":"inbox"})");
}

TEST_F(ChangesTest, ConversationArchiveAndBackCancelsAndReturnsOnlyWhatItMoved) {
  add("m1", "inbox", "t1", 3'000);
  add("m2", "inbox", "t1", 2'000);
  add("m3", "archive", "t1", 1'000);  // archived before: stays there
  set({"m1"}, {.folder = "archive", .conversation = true});
  // The move queues one operation for the conversation and one flags operation for each message
  // that moved: m1 and m2, but not m3.
  EXPECT_EQ(ops("conv"), 1);
  EXPECT_EQ(query_text(*engine_, "SELECT payload FROM pending_ops WHERE kind = 'conv'"),
            R"({"action":"archive","from":"inbox","seed":"m1","thread":"t1"})");
  // The conversation operation is held for 6,000 ms, longer than the 1,500 of a single flag
  // change.
  EXPECT_EQ(query_int(*engine_, "SELECT next_at FROM pending_ops WHERE kind = 'conv'"), kNow + 6'000);
  EXPECT_EQ(ops("flags"), 2);

  set({"m1"}, {.folder = "inbox", .conversation = true});
  // Moving back within the hold cancels the conversation operation and both flags operations. m3
  // stays archived because the first move never touched it.
  EXPECT_EQ(ops("conv"), 0);
  EXPECT_EQ(ops("flags"), 0);
  EXPECT_EQ(folder("m1"), "inbox");
  EXPECT_EQ(folder("m2"), "inbox");
  EXPECT_EQ(folder("m3"), "archive");
}

TEST_F(ChangesTest, MovingOneMessageBackCancelsTheUnsentConversationMove) {
  add("m1", "inbox", "t1", 2'000);
  add("m2", "inbox", "t1", 1'000);
  set({"m1"}, {.folder = "archive", .conversation = true});
  set({"m2"}, {.folder = "inbox"});
  // The conversation operation covers m2 as well, so it cannot stand once m2 is back in the inbox.
  // m1's move then survives only through its own flags operation.
  EXPECT_EQ(ops("conv"), 0);
  EXPECT_EQ(ops("flags"), 1) << "m1 keeps its own move";
  EXPECT_EQ(folder("m1"), "archive");
}

TEST_F(ChangesTest, ConversationChangesOutsideTheMoveTargets) {
  add("m1", "inbox", "t1", 2'000);
  add("m2", "inbox", "t1", 1'000);
  add("m3", "inbox", std::nullopt, 500);
  add("s1", "spam", std::nullopt, 400);
  set({"m1", "m2", "m3"}, {.unread = false, .conversation = true});
  // A read change on a conversation queues no conversation operation, just one flags operation per
  // message. m1 and m2 share a thread and are both listed, yet each is counted once, giving 3 with
  // m3.
  EXPECT_EQ(ops("conv"), 0);
  EXPECT_EQ(ops("flags"), 3);
  set({"m1"}, {.folder = "spam", .conversation = true});
  // Moving to spam still takes the whole thread along, as m2 shows, but without a conversation
  // operation.
  EXPECT_EQ(ops("conv"), 0);
  EXPECT_EQ(folder("m2"), "spam");

  set({"s1"}, {.folder = "inbox"});
  EXPECT_EQ(query_int(*engine_, "SELECT unread FROM messages WHERE id = 's1'"), 1);

  auto rx = engine_->events.subscribe();
  set({}, {.unread = true});
  // An empty id list succeeds and publishes nothing.
  EXPECT_FALSE(rx.try_recv().has_value());
}

TEST_F(ChangesTest, ExpandingKeepsOneGroupPerConversation) {
  add("m1", "inbox", "t1", 2'000);
  add("m2", "inbox", "t1", 1'000);
  // The first listed id of a thread becomes the group's seed, here m2 although m1 is newer. m1
  // then joins that group instead of opening a second, and the unknown id stays in the list
  // without failing the call.
  auto expanded = expand_conversations(*engine_, {"m2", "m1", "nope"}, "trash");
  ASSERT_TRUE(expanded.has_value());
  EXPECT_EQ(expanded->ids, (std::vector<std::string>{"m2", "m1", "nope"}));
  ASSERT_EQ(expanded->groups.size(), 1u);
  EXPECT_EQ(expanded->groups[0], (ConversationGroup{"a1", "t1", "m2", "inbox", "trash"}));
}

TEST_F(ChangesTest, EventsFollowTheAccountsInOrder) {
  testing::add_account(*engine_, "a2", "other@example.com", 1);
  add("m1", "inbox");
  add("m2", "inbox", {}, 1'000, true, "a2");
  add("m3", "inbox", {}, 1'000, true, "a2");
  add("m4", "inbox");
  auto rx = engine_->events.subscribe();
  set({"m1", "m2", "m3", "m4"}, {.starred = true});
  std::vector<std::string> seen;
  while (auto e = rx.try_recv()) seen.push_back(*std::get<events::MessagesChanged>(*e).account_id);
  // Only neighbouring ids of the same account share an event: m1, then m2 with m3, then m4. a1
  // therefore appears twice; events are not merged across the whole call.
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "a2", "a1"}));
}

TEST_F(ChangesTest, SnoozeRules) {
  add("m1", "inbox");
  add("m2", "archive");
  add("m3", "spam");
  // The time must lie strictly in the future: kNow itself is refused, while kNow + 1 is accepted
  // below.
  EXPECT_EQ(snooze_messages(*engine_, {"m1"}, kNow).error().code, "snooze_until_invalid");
  // One message in spam refuses the whole call, so m1 and m2 must be left without a snooze too.
  EXPECT_EQ(snooze_messages(*engine_, {"m1", "m2", "m3"}, kNow + 60'000).error().code, "snooze_unavailable");
  EXPECT_EQ(ops("snooze"), 0);
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM messages WHERE snoozed_until IS NOT NULL"), 0);

  ASSERT_TRUE(snooze_messages(*engine_, {"m2"}, kNow + 1).has_value());
  // Snoozing an archived message also moves it to the inbox; the payload's prevFolder keeps where
  // it was.
  EXPECT_EQ(folder("m2"), "inbox");
  EXPECT_EQ(payload_of("m2"),
            R"({"prevFolder":"archive","prevUntil":null,"until":)" + std::to_string(kNow + 1) + "}");
  // A second snooze leaves one operation, not two. Its previous values describe the state after
  // the first snooze: folder inbox and until kNow + 1.
  ASSERT_TRUE(snooze_messages(*engine_, {"m2"}, kNow + 5'000).has_value());
  EXPECT_EQ(ops("snooze"), 1);
  EXPECT_EQ(payload_of("m2"), R"({"prevFolder":"inbox","prevUntil":)" + std::to_string(kNow + 1) +
                                  R"(,"until":)" + std::to_string(kNow + 5'000) + "}");
  // Unlike flag changes, a snooze is due at once, with no hold.
  EXPECT_EQ(query_int(*engine_, "SELECT next_at FROM pending_ops"), kNow);

  auto rx = engine_->events.subscribe();
  ASSERT_TRUE(snooze_messages(*engine_, {"m1"}, std::nullopt).has_value());
  // The one operation counted here is still m2's.
  EXPECT_EQ(ops("snooze"), 1) << "unsnoozing a message that is not snoozed queues nothing";
  EXPECT_FALSE(rx.try_recv().has_value());
  ASSERT_TRUE(snooze_messages(*engine_, {"m2"}, std::nullopt).has_value());
  EXPECT_EQ(query_int(*engine_, "SELECT resurfaced_at FROM messages WHERE id = 'm2'"), kNow);
}

TEST_F(ChangesTest, DeleteForeverKeepsASnapshotAndRemovesTheMessage) {
  add("d1", "drafts");
  add("i1", "inbox");
  // Of the two rows only the draft may be deleted for good; the inbox message is refused and
  // queues nothing.
  EXPECT_EQ(delete_forever(*engine_, "i1").error().code, "not_in_trash");
  EXPECT_EQ(delete_forever(*engine_, "nope").error().message, "This message is no longer on this device.");
  ASSERT_TRUE(delete_forever(*engine_, "d1").has_value());
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM messages WHERE id = 'd1'"), 0);
  const auto payload = nlohmann::json::parse(query_text(*engine_, "SELECT payload FROM pending_ops"));
  EXPECT_EQ(payload["id"], "d1");
  // The snapshot has a fixed number of columns, so adding or dropping one in it means changing
  // this count.
  EXPECT_EQ(payload["row"].size(), 15u);
  EXPECT_EQ(payload["row"]["folder"], "drafts");
  // A due time of 0 is already past, so the deletion does not wait.
  EXPECT_EQ(query_int(*engine_, "SELECT next_at FROM pending_ops"), 0);

  // The payload's row alone is enough to bring the message back, its original folder included.
  ASSERT_TRUE(restore_deleted_message(*engine_, payload["row"]).has_value());
  EXPECT_EQ(folder("d1"), "drafts");
  EXPECT_EQ(query_text(*engine_, "SELECT subject FROM messages WHERE id = 'd1'"), "Hello");
}

TEST_F(ChangesTest, DeleteConversationForever) {
  add("m1", "trash", "t1", 3'000);
  add("m2", "trash", "t1", 2'000);
  add("m3", "trash", "t1", 1'000);
  add("m4", "inbox", "t1", 500);
  add("lone", "trash");
  auto count = delete_conversation_forever(*engine_, "m2");
  ASSERT_TRUE(count.has_value());
  // Any message of the thread can be named. The three in trash go, while m4 stays because it is in
  // the inbox; with lone that leaves two rows.
  EXPECT_EQ(*count, 3u);
  EXPECT_EQ(ops("conv"), 1);
  EXPECT_EQ(ops("delete"), 3);
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM messages"), 2);
  ASSERT_TRUE(delete_conversation_forever(*engine_, "lone").has_value());
  // A message without a thread adds a delete operation only, so deletes rise from 3 to 4 and the
  // conversation count stays at 1.
  EXPECT_EQ(ops("conv"), 1);
  EXPECT_EQ(ops("delete"), 4);
}

TEST_F(ChangesTest, EmptyTrashQueuesOnceEvenWhenEmpty) {
  auto rx = engine_->events.subscribe();
  auto none = queue_empty_trash(*engine_, "a1");
  ASSERT_TRUE(none.has_value());
  // The result counts local messages removed. Zero is still a success that queues the operation
  // and publishes an event.
  EXPECT_EQ(*none, 0u);
  EXPECT_EQ(ops("empty_trash"), 1);
  EXPECT_TRUE(rx.try_recv().has_value());
  add("t1", "trash");
  add("t2", "trash");
  EXPECT_EQ(queue_empty_trash(*engine_, "a1").value_or(0), 2u);
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM messages"), 0);
}

// A change of an id the device holds no message of (a stale row, a remote
// search's result) answers not_found through every change method, and with
// it the held ids of the same call stay as they were: nothing queued, nothing
// published.
TEST_F(ChangesTest, ChangesOfIdsTheDeviceDoesNotHoldAnswerNotFound) {
  add("m1", "inbox");
  struct Case {
    const char* method;
    // nlohmann reads a braced list as an object when every element is a pair starting with a
    // string, so the outer lists become objects and {"m1", "gone"} stays an array. The mixed cases
    // put the held id both before and after the missing one.
    nlohmann::json args;
  } cases[] = {
      {"setFlags", {{"ids", {"gone"}}, {"change", {{"starred", true}}}}},
      {"setFlags", {{"ids", {"m1", "gone"}}, {"change", {{"unread", false}}}}},
      {"setFlags", {{"ids", {"gone", "m1"}}, {"change", {{"folder", "archive"}, {"conversation", true}}}}},
      {"snooze", {{"ids", {"gone"}}, {"until", kNow + 60'000}}},
      {"snooze", {{"ids", {"m1", "gone"}}, {"until", kNow + 60'000}}},
      {"snooze", {{"ids", {"gone"}}, {"until", nullptr}}},
      {"deleteForever", {{"id", "gone"}}},
      {"deleteForever", {{"id", "gone"}, {"conversation", true}}},
  };
  auto rx = engine_->events.subscribe();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.args.dump());
    auto answer = rpc_call(*engine_, c.method, c.args);
    // Stops at the first case that is wrongly accepted, since the later ones rely on an unchanged
    // store.
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, "not_found");
    EXPECT_EQ(answer.error().message, "This message is no longer on this device.");
    // For a call such as m1 with gone, a change applied id by id would already have marked m1 read
    // before reaching the missing id.
    EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM pending_ops"), 0);
    EXPECT_EQ(query_int(*engine_, "SELECT unread FROM messages WHERE id = 'm1'"), 1);
    EXPECT_EQ(folder("m1"), "inbox");
    EXPECT_EQ(query_int(*engine_, "SELECT snoozed_until IS NULL FROM messages WHERE id = 'm1'"), 1);
    EXPECT_FALSE(rx.try_recv().has_value());
  }
  // Held ids alone go through as before.
  EXPECT_EQ(rpc_call(*engine_, "setFlags", {{"ids", {"m1"}}, {"change", {{"starred", true}}}}),
            nlohmann::json(nullptr));
  // Exactly one, so none of the refused cases left an operation behind.
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM pending_ops"), 1);
}

TEST_F(ChangesTest, CallSurfaceArguments) {
  add("m1", "inbox");
  // Both arguments are wrong, ids being absent and change a number; the message must name ids,
  // which fixes the order of the checks.
  auto missing = rpc_call(*engine_, "setFlags", {{"change", 5}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, "bad_argument");
  EXPECT_TRUE(missing.error().message.starts_with("ids: ")) << missing.error().message;
  // A change that sets nothing is valid and answers null.
  EXPECT_EQ(rpc_call(*engine_, "setFlags", {{"ids", {"m1"}}, {"change", nlohmann::json::object()}}),
            nlohmann::json(nullptr));
  // A fractional time is refused, not rounded. An explicit null means unsnooze, and succeeds even
  // though m1 is not snoozed.
  EXPECT_EQ(rpc_call(*engine_, "snooze", {{"ids", {"m1"}}, {"until", 1.5}}).error().code, "bad_argument");
  EXPECT_EQ(rpc_call(*engine_, "snooze", {{"ids", {"m1"}}, {"until", nullptr}}), nlohmann::json(nullptr));
  EXPECT_EQ(rpc_call(*engine_, "emptyTrash", {{"accountId", "a1"}}), nlohmann::json(0));
  // The arguments are well formed here; the refusal comes from the folder rule, which holds for
  // the conversation form as well.
  EXPECT_EQ(rpc_call(*engine_, "deleteForever", {{"id", "m1"}, {"conversation", true}}).error().code,
            "not_in_trash");
}

}  // namespace
}  // namespace mail_core
