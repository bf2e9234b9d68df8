/*
 * Checks how pages of message rows from the service are merged into the local SQLite store, and
 * what that does to the tables around it: thread facts, cached bodies, queued operations and the
 * full-text index. Tests pass rows to upsert and then read the tables back with raw SQL, so they
 * pin the stored form as well as the returned ids, which name the rows that were new. A full-text
 * row normally gets a negative rowid derived from its receive time, plus a mapping row in
 * message_search_rows. Several tests cover what happens when that rowid cannot be had.
 */
#include "mail_core/store/messages.hpp"

#include <gtest/gtest.h>

#include "store_rows.hpp"

using mail_base::ManualClock;
using mail_records::MessageRow;
using mail_records::read_message_row;
using mail_records::ScheduleError;

namespace mail_core {
namespace {

using namespace mail_core::testing;

class MessageStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = open_test_engine(dir_.path(), &clock_);
    ASSERT_TRUE(engine_);
    add_account(*engine_, "acc1", "me@example.com");
  }

  // Gives the ids that were new to the store. A failed upsert is recorded as a test failure and
  // yields an empty list, so a test that expects the failure has to call upsert_server_message
  // directly.
  std::vector<std::string> upsert(std::vector<MessageRow> rows) {
    auto ids = upsert_server_message(engine_->store(), "acc1", rows);
    EXPECT_TRUE(ids.has_value()) << (ids ? "" : ids.error().message);
    return ids ? *ids : std::vector<std::string>{};
  }
  std::string text(std::string_view sql, std::string_view id) { return query_text(*engine_, sql, id); }
  std::int64_t num(std::string_view sql, std::string_view id) { return query_int(*engine_, sql, id); }
  // FTS5 puts no unique constraint on message_id, so a doubled row would go unnoticed without a
  // count. A stored message should give 1, a deleted one 0.
  std::int64_t fts_count(std::string_view id) {
    return num("SELECT count(*) FROM messages_fts WHERE message_id = ?1", id);
  }
  // Plants a queued local change without going through the code that would make one. Only the
  // message id and the kind matter to the tests; payload, key and time are fixed fillers.
  void queue_op(std::string_view id, std::string_view kind) {
    exec_sql(*engine_,
             "INSERT INTO pending_ops (account_id, message_id, kind, payload, idem_key, created_at)"
             " VALUES ('acc1', ?1, ?2, '{}', 'k', 0)",
             id, kind);
  }
  // The default of 5 is just a time other than 0, since 0 is what marks a body as stale. Storing a
  // second time overwrites, which lets a test make a stale body fresh again.
  void store_body(std::string_view id, std::string_view body_text, std::int64_t fetched_at = 5) {
    exec_sql(*engine_,
             "INSERT INTO bodies (message_id, text, detail_json, fetched_at) VALUES (?1, ?2, '{}', ?3)"
             " ON CONFLICT(message_id) DO UPDATE SET text = excluded.text, fetched_at = excluded.fetched_at",
             id, body_text, fetched_at);
  }

  // The order of these members matters. They are destroyed in reverse, so the engine goes before
  // the clock it was given a pointer to and before the folder it was opened in.
  TempDir dir_;
  ManualClock clock_{kT0 + 1'000'000};
  std::shared_ptr<Engine> engine_;
};

TEST_F(MessageStoreTest, InsertsNewRowsThenUpdatesThemFromLaterAnswers) {
  MessageRow a = server_row("m1", "inbox", kT0);
  a.thread_id = "t1";
  a.thread_count = 5;
  a.thread_has_me = true;
  a.label = "Work";
  a.status = "delivered";
  a.scheduled_at = at_ms(kT0 + 50);
  a.schedule_error = ScheduleError{"code", "It failed"};
  // Both rows are new, so both ids come back, in the order of the page.
  EXPECT_EQ(upsert({a, server_row("m2", "inbox", kT0 + 1)}), (std::vector<std::string>{"m1", "m2"}));

  // In SQL a join with || is NULL as soon as one part is NULL, so this single string also proves
  // that each of the six columns was filled.
  EXPECT_EQ(text("SELECT account_id || '|' || folder || '|' || thread_id || '|' || label || '|' || status"
                 " || '|' || schedule_error FROM messages WHERE id = ?1",
                 "m1"),
            "acc1|inbox|t1|Work|delivered|It failed");
  EXPECT_EQ(num("SELECT received_at FROM messages WHERE id = ?1", "m1"), kT0);
  // synced_at is read from the engine's clock, which the fixture set to kT0 + 1'000'000, while
  // received_at comes from the row itself.
  EXPECT_EQ(num("SELECT synced_at FROM messages WHERE id = ?1", "m1"), kT0 + 1'000'000);
  // Two columns packed into one number: 5 messages * 10 + has_me 1 = 51. After the second answer
  // it is 6 * 10 + 0 = 60.
  EXPECT_EQ(num("SELECT message_count * 10 + has_me FROM thread_facts WHERE thread_id = ?1", "t1"), 51);
  // cc absent: the people text ends with a blank.
  EXPECT_EQ(text("SELECT people FROM messages_fts WHERE message_id = ?1", "m1"),
            "Ann ann@example.com me@example.com ");

  // A later answer without label, schedule or status: the first two become
  // NULL, the status stays; no threadHasMe resets has_me.
  MessageRow b = server_row("m1", "archive", kT0);
  b.thread_id = "t1";
  b.thread_count = 6;
  b.unread = false;
  b.cc = "cc@example.com";
  // m1 is already stored, so the update succeeds but reports nothing new.
  EXPECT_TRUE(upsert({b}).empty());
  // Without coalesce a single NULL would blank the whole joined string and hide which column was
  // cleared.
  EXPECT_EQ(
      text("SELECT folder || '|' || coalesce(label, 'null') || '|' || coalesce(scheduled_at, 'null') || '|'"
           " || coalesce(schedule_error, 'null') || '|' || status || '|' || unread FROM messages WHERE id = "
           "?1",
           "m1"),
      "archive|null|null|null|delivered|0");
  EXPECT_EQ(num("SELECT message_count * 10 + has_me FROM thread_facts WHERE thread_id = ?1", "t1"), 60);
  EXPECT_EQ(text("SELECT people FROM messages_fts WHERE message_id = ?1", "m1"),
            "Ann ann@example.com me@example.com cc@example.com");
  EXPECT_EQ(fts_count("m1"), 1);
}

TEST_F(MessageStoreTest, QueuedLocalChangesDecideWhatTheServiceMayOverwrite) {
  MessageRow stored = server_row("m1", "inbox", kT0);
  stored.snoozed_until = at_ms(kT0 + 10);
  upsert({stored});
  // Three kinds with three outcomes: the flags change protects the local state of a stored
  // message, draft_delete keeps the service's row out altogether, and a delete queued for an
  // unstored message does not stop its row from coming in.
  queue_op("m1", "flags");
  queue_op("gone", "draft_delete");
  queue_op("m9", "delete");

  MessageRow update = server_row("m1", "trash", kT0);
  update.unread = false;
  update.starred = true;
  update.subject = "New subject";
  update.status = "sent";
  MessageRow skipped = server_row("gone", "drafts", kT0);
  // The skipped row carries thread facts on purpose, so that the count for t9 below can show they
  // were not written either.
  skipped.thread_id = "t9";
  skipped.thread_count = 2;
  // m1 was stored before and "gone" is skipped, which leaves m9 as the one new id.
  EXPECT_EQ(upsert({update, skipped, server_row("m9", "inbox", kT0)}), std::vector<std::string>{"m9"});

  // The short update keeps folder, flags and snooze; the texts follow.
  EXPECT_EQ(text("SELECT folder || '|' || unread || starred || '|' || snoozed_until || '|' || subject || '|' "
                 "|| status"
                 " FROM messages WHERE id = ?1",
                 "m1"),
            "inbox|10|" + std::to_string(kT0 + 10) + "|New subject|sent");
  // A draft being deleted leaves no trace at all.
  EXPECT_EQ(num("SELECT count(*) FROM messages WHERE id = ?1", "gone"), 0);
  EXPECT_EQ(num("SELECT count(*) FROM thread_facts WHERE thread_id = ?1", "t9"), 0);
  EXPECT_EQ(fts_count("gone"), 0);
}

TEST_F(MessageStoreTest, StatusChangesAndNewMessagesMarkTheThreadsBodiesStale) {
  MessageRow first = server_row("m1", "inbox", kT0);
  first.thread_id = "t1";
  MessageRow other = server_row("m2", "inbox", kT0);
  other.thread_id = "t2";
  // This row has a status from the start so that a later upsert can repeat it unchanged; the first
  // row is left without one.
  other.status = "s";
  upsert({first, other});
  store_body("m1", "one");
  store_body("m2", "two");
  auto fetched = [&](std::string_view id) {
    return num("SELECT fetched_at FROM bodies WHERE message_id = ?1", id);
  };

  upsert({first});  // no status: nothing goes stale
  other.snippet = "changed";
  upsert({other});  // same status: nothing either
  EXPECT_EQ(fetched("m1"), 5);
  EXPECT_EQ(fetched("m2"), 5);

  first.status = "read";  // meets a stored NULL
  upsert({first});
  // Staleness stays within the thread: m1's status changed in t1, so m2 in t2 keeps its 5.
  EXPECT_EQ(fetched("m1"), 0);
  EXPECT_EQ(fetched("m2"), 5);

  MessageRow reply = server_row("m3", "inbox", kT0);  // new to the device
  reply.thread_id = "t2";
  upsert({reply});
  // m2 was not in this page. Its body goes stale because m3 joined its thread.
  EXPECT_EQ(fetched("m2"), 0);

  // A message id alone reaches the thread stored for it: m3's is m2's.
  store_body("m1", "one", 7);
  store_body("m2", "two", 7);
  {
    // The block ends the guard's life before the queries below reach for the store again.
    DbGuard guard(engine_->store());
    EXPECT_TRUE(invalidate_thread_bodies(guard, "acc1", std::nullopt, std::string("m3")).has_value());
    // With neither id given the call succeeds and touches nothing, which is why m1 still has its 7
    // below.
    EXPECT_TRUE(invalidate_thread_bodies(guard, "acc1", std::nullopt, std::nullopt).has_value());
  }
  EXPECT_EQ(fetched("m2"), 0);
  EXPECT_EQ(fetched("m1"), 7);
}

TEST_F(MessageStoreTest, TimesDropTheFractionOfAMillisecond) {
  // Goes through the JSON reader so that the parsing of the time text is tested together with its
  // storage. On failure an empty row is returned instead of reading an empty result.
  auto read = [](std::string_view text) {
    auto t = read_message_row(nlohmann::json{{"id", "x"},
                                             {"folder", "inbox"},
                                             {"from", "a"},
                                             {"unread", false},
                                             {"starred", false},
                                             {"receivedAt", text}});
    EXPECT_TRUE(t.has_value());
    return t ? *t : MessageRow{};
  };
  // Both texts name one instant, as 01:00 at +01:00 is 00:00 UTC. The fraction .9999 s is 999.9 ms
  // and must be cut to 999; rounding would move it into the next second.
  MessageRow utc = read("2024-01-01T00:00:00.9999Z");
  MessageRow offset = read("2024-01-01T01:00:00.9999+01:00");
  // The reader gave both rows the id "x"; without a second id the later one would overwrite the
  // earlier.
  offset.id = "y";
  upsert({utc, offset});
  EXPECT_EQ(num("SELECT received_at FROM messages WHERE id = ?1", "x"), kT0 + 999);
  EXPECT_EQ(num("SELECT received_at FROM messages WHERE id = ?1", "y"), kT0 + 999);
}

TEST_F(MessageStoreTest, AFailingRowRollsBackTheWholeBatch) {
  // Only m5, the last row of the page, is refused, so the zero counts below show that the four
  // good rows were not kept either.
  exec_sql(*engine_,
           "CREATE TRIGGER refuse_m5 BEFORE INSERT ON messages WHEN NEW.id = 'm5'"
           " BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  std::vector<MessageRow> rows;
  for (int i = 1; i <= 5; ++i) rows.push_back(server_row("m" + std::to_string(i), "inbox", kT0 + i));
  // Called directly because the fixture's upsert would report the expected error as a failure.
  auto answer = upsert_server_message(engine_->store(), "acc1", rows);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().code, "storage");
  EXPECT_NE(answer.error().message.find("refused by test"), std::string::npos);
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM messages"), 0);
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM messages_fts"), 0);
  // The connection is usable afterwards: no transaction was left open.
  EXPECT_EQ(upsert({server_row("m1", "inbox", kT0)}).size(), 1u);
}

TEST_F(MessageStoreTest, EmptyAndRepeatedIdsInOneAnswer) {
  EXPECT_TRUE(upsert({}).empty());
  MessageRow again = server_row("m1", "archive", kT0);
  // A repeated id is reported once and its later row wins, so archive replaces inbox.
  EXPECT_EQ(upsert({server_row("m1", "inbox", kT0), again}), std::vector<std::string>{"m1"});
  EXPECT_EQ(text("SELECT folder FROM messages WHERE id = ?1", "m1"), "archive");
  EXPECT_EQ(fts_count("m1"), 1);
}

TEST_F(MessageStoreTest, FullTextRowTakesTheStoredBodyAndGoesWithTheMessage) {
  upsert({server_row("m1", "inbox", kT0)});
  // No body has been stored yet, so the index row holds an empty text and not a missing one.
  EXPECT_EQ(text("SELECT body FROM messages_fts WHERE message_id = ?1", "m1"), "");
  store_body("m1", "the quarterly figures");
  exec_sql(*engine_,
           "INSERT INTO parts (message_id, part_id, filename, content_type, size_bytes)"
           " VALUES ('m1', 'p1', 'a.pdf', 'application/pdf', 3)");
  // The message row is the same as before; this upsert has to bring the words of the body stored
  // since then into the index.
  upsert({server_row("m1", "inbox", kT0)});
  EXPECT_EQ(num("SELECT count(*) FROM messages_fts WHERE messages_fts MATCH ?1", "quarterly"), 1);

  ASSERT_TRUE(delete_local_message(engine_->store(), "m1").has_value());
  for (const char* sql :
       {"SELECT count(*) FROM messages WHERE id = ?1", "SELECT count(*) FROM bodies WHERE message_id = ?1",
        "SELECT count(*) FROM parts WHERE message_id = ?1",
        "SELECT count(*) FROM messages_fts WHERE message_id = ?1"}) {
    EXPECT_EQ(num(sql, "m1"), 0) << sql;
  }
  // Deleting an id that is not stored counts as success, not as an error.
  EXPECT_TRUE(delete_local_message(engine_->store(), "never-stored").has_value());
}

TEST_F(MessageStoreTest, FullTextRowsSitInReceiveTimeOrder) {
  // The page is deliberately out of order, so the sorted result below can only come from the
  // receive times and not from the order of insertion.
  upsert({server_row("late", "inbox", kT0 + 2), server_row("early", "inbox", kT0),
          server_row("mid", "inbox", kT0 + 1)});
  EXPECT_EQ(query_text(*engine_,
                       "SELECT group_concat(message_id, ' ') FROM (SELECT message_id FROM messages_fts"
                       " ORDER BY rowid)"),
            "early mid late");
  // Every row is mapped, and the rowids lie in the time range.
  EXPECT_EQ(
      query_int(*engine_,
                "SELECT count(*) FROM messages_fts f JOIN message_search_rows r ON r.fts_rowid = f.rowid"
                " AND r.message_id = f.message_id WHERE f.rowid < 0"),
      3);
  // The limit itself is excluded: that time has no rowid, while the last slot of the millisecond
  // before it still lies below 0. Slots of one millisecond ascend, even at the earliest time.
  EXPECT_EQ(search_time_rowid(kSearchTimeLimit, 0), std::nullopt);
  EXPECT_LT(*search_time_rowid(kSearchTimeLimit - 1, kSearchTimeSlots - 1), 0);
  EXPECT_LT(*search_time_rowid(-kSearchTimeLimit, 0), *search_time_rowid(-kSearchTimeLimit, 1));
}

// Every full-text slot of one millisecond taken by other messages, so that a
// message of that time must fall back to a rowid of its own.
void take_every_slot_of(Engine& engine, std::int64_t time) {
  DbGuard guard(engine.store());
  for (std::int64_t slot = 0; slot < kSearchTimeSlots; ++slot) {
    const std::string id = "other" + std::to_string(slot);
    // A fatal assertion leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop their own test as well.
    ASSERT_TRUE(
        guard->run("INSERT INTO messages_fts (rowid, message_id, subject, people, snippet, body)"
                   " VALUES (?1, ?2, 'x', 'x', 'x', '')",
                   *search_time_rowid(time, slot), id));
    // The mapping row goes in too, so the slot is taken in both tables, as it would be by a stored
    // message.
    ASSERT_TRUE(guard->run("INSERT INTO message_search_rows (fts_rowid, message_id) VALUES (?1, ?2)",
                           *search_time_rowid(time, slot), id));
  }
}

TEST_F(MessageStoreTest, AFullMillisecondAndRowsOfOlderBuildsFallBack) {
  // Every slot of kT0's millisecond taken by other messages.
  ASSERT_NO_FATAL_FAILURE(take_every_slot_of(*engine_, kT0));
  upsert({server_row("m1", "inbox", kT0)});
  MessageRow renamed = server_row("m1", "inbox", kT0);
  renamed.subject = "renamed";
  // The new subject forces a rewrite, which must find and replace the row at its fallback rowid
  // instead of adding a second.
  upsert({renamed});
  EXPECT_EQ(fts_count("m1"), 1);
  const std::int64_t rowid = num("SELECT rowid FROM messages_fts WHERE message_id = ?1", "m1");
  // Fallback rowids lie from 0 up to kFtsFallbackLimit, apart from the time-derived ones, which
  // are negative.
  EXPECT_GE(rowid, 0);
  EXPECT_LT(rowid, kFtsFallbackLimit);

  // A row an older build wrote at a rowid of its own, without a search entry.
  upsert({server_row("m2", "inbox", kT0 + 5)});
  exec_sql(*engine_, "DELETE FROM message_search_rows WHERE message_id = 'm2'");
  exec_sql(*engine_, "UPDATE messages_fts SET rowid = 77 WHERE message_id = 'm2'");
  MessageRow changed = server_row("m2", "inbox", kT0 + 5);
  changed.snippet = "changed";
  // With no mapping to follow, the rewrite must still find the row at 77 and remove it. The new
  // one gets a time-derived rowid, hence the value below 0.
  upsert({changed});
  EXPECT_EQ(fts_count("m2"), 1);
  EXPECT_LT(num("SELECT rowid FROM messages_fts WHERE message_id = ?1", "m2"), 0);

  for (const char* id : {"m1", "m2"}) {
    ASSERT_TRUE(delete_local_message(engine_->store(), id).has_value());
    EXPECT_EQ(fts_count(id), 0) << id;
    EXPECT_EQ(num("SELECT count(*) FROM message_search_rows WHERE message_id = ?1", id), 0) << id;
  }
  // What remains is one planted row for each slot, so the two deletes took nothing that was not
  // theirs.
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM messages_fts"), kSearchTimeSlots);
}

// A page's full-text rows are written after all its message rows: the claims
// of one page must not collide, and a message named twice keeps its last texts.
TEST_F(MessageStoreTest, OnePageWritesEveryFullTextRowOnceAfterItsMessages) {
  ASSERT_NO_FATAL_FAILURE(take_every_slot_of(*engine_, kT0));
  std::vector<MessageRow> page;
  // Three rows in the full millisecond (each falls back), and more rows than
  // one full-text statement takes.
  for (int i = 0; i < 3; ++i) page.push_back(server_row("full" + std::to_string(i), "inbox", kT0));
  // Row i is received at kT0 + 10 + i, so m7 falls on kT0 + 17, the time the repeated row below
  // uses.
  for (int i = 0; i < 150; ++i) page.push_back(server_row("m" + std::to_string(i), "inbox", kT0 + 10 + i));
  MessageRow again = server_row("m7", "inbox", kT0 + 17);
  again.subject = "Renamed twice";
  page.push_back(again);
  // 3 rows in the full millisecond plus 150 others make 153; the second m7 is not counted again.
  EXPECT_EQ(upsert(page).size(), 153u);

  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM messages_fts"), kSearchTimeSlots + 153);
  // The joins count only messages whose mapping leads to an index row with the same id, so a
  // crossed or lost mapping would lower the number.
  EXPECT_EQ(query_int(*engine_,
                      "SELECT count(*) FROM messages m JOIN message_search_rows r ON r.message_id = m.id"
                      " JOIN messages_fts f ON f.rowid = r.fts_rowid AND f.message_id = m.id"),
            153);
  EXPECT_EQ(fts_count("m7"), 1);
  EXPECT_EQ(num("SELECT count(*) FROM messages_fts WHERE messages_fts MATCH ?1", "renamed"), 1);

  // The next page changes every text: each row is replaced, none doubled.
  for (auto& row : page) row.snippet = "changed words";
  // The page still names m7 twice: 154 rows go in, and 153 index rows must match.
  upsert(page);
  EXPECT_EQ(num("SELECT count(*) FROM messages_fts WHERE messages_fts MATCH ?1", "changed"), 153);
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM messages_fts"), kSearchTimeSlots + 153);
  EXPECT_EQ(query_text(*engine_, "PRAGMA integrity_check"), "ok");
}

TEST_F(MessageStoreTest, UnchangedTextsKeepTheirFullTextRow) {
  // messages_fts_data is the FTS5 table that holds the index itself. Removing a row and writing
  // the same words again would show up here, though no search could tell the difference.
  auto index_state = [&] {
    return query_text(*engine_, "SELECT group_concat(id || ':' || hex(block), ',') FROM messages_fts_data");
  };
  MessageRow row = server_row("m1", "inbox", kT0);
  upsert({row});
  const std::string before = index_state();
  row.unread = false;
  row.starred = true;
  upsert({row});
  EXPECT_EQ(index_state(), before);  // only flags changed: nothing re-tokenised

  store_body("m1", "the quarterly figures");
  // The message row is unchanged; a newly stored body alone must be enough to rewrite the index
  // row.
  upsert({row});
  EXPECT_NE(index_state(), before);
  EXPECT_EQ(num("SELECT count(*) FROM messages_fts WHERE messages_fts MATCH ?1", "quarterly"), 1);
  row.subject = "Budget";
  upsert({row});
  EXPECT_EQ(num("SELECT count(*) FROM messages_fts WHERE messages_fts MATCH ?1", "budget"), 1);
  EXPECT_EQ(fts_count("m1"), 1);
}

TEST(MessageIdSets, RetainAndCollect) {
  // An id found in either list is dropped, the rest keep their order, and an id that was not in
  // the input, such as "x", has no effect.
  EXPECT_EQ(retain_ids_not_in({"a", "b", "c", "d"}, {"b"}, {"d", "x"}), (std::vector<std::string>{"a", "c"}));

  TempDir dir;
  auto engine = open_test_engine(dir.path());
  ASSERT_TRUE(engine);
  DbGuard guard(engine->store());
  // The rows hold a duplicate, a NULL and a number. Only the text values are collected, so NULL
  // does not become an empty id and 7 does not become "7".
  auto stmt = guard->prepare(
      "SELECT 'a' UNION ALL SELECT NULL UNION ALL SELECT 'a' UNION ALL SELECT 7"
      " UNION ALL SELECT 'b'");
  ASSERT_TRUE(stmt.has_value());
  EXPECT_EQ(collect_id_set(*stmt), (std::set<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace mail_core
