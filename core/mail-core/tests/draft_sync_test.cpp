/*
 * Checks how a draft's link to its server copy is stored, how the sync label ("device", "saving"
 * or "synced") follows from that link and a pending push, and which drafts the list shows. The
 * fixture opens a fresh engine in a temporary directory, and its helpers insert rows straight
 * through SQL, so a test can build a state without going through the save path. The functions
 * under test then read and write the same store.
 */
#include "store/draft_sync.hpp"

#include <gtest/gtest.h>

#include "test_engine.hpp"

using mail_records::Draft;
using mail_records::write_draft_payload;

namespace mail_core {
namespace {

using namespace mail_core::testing;

class DraftSyncTest : public ::testing::Test {
 protected:
  Draft draft(const std::string& id, std::int64_t updated_at) {
    Draft d;
    d.id = id;
    d.account_id = "acc";
    d.subject = "Subject " + id;
    d.updated_at = updated_at;
    return d;
  }
  void store(const Draft& d) {
    exec_sql(*engine_, "INSERT INTO drafts (id, account_id, payload, updated_at) VALUES (?1, ?2, ?3, ?4)",
             d.id, d.account_id, write_draft_payload(d), d.updated_at);
  }
  // The draft's id goes into message_id; that id together with the kind 'draft_push' is what makes
  // a push count as pending.
  void queue_push(const std::string& draft_id) {
    exec_sql(*engine_,
             "INSERT INTO pending_ops (account_id, message_id, kind, payload, idem_key, created_at) "
             "VALUES ('acc', ?1, 'draft_push', '{}', 'k', 0)",
             draft_id);
  }
  // The row id joins draft id and state, so draft "sent" in state "sent" becomes "sent-sent" and
  // one draft can have rows in several states without a key clash.
  void outbox_row(const std::string& draft_id, const std::string& state) {
    exec_sql(
        *engine_,
        "INSERT INTO outbox (id, account_id, draft_id, payload, idem_key, state, send_after, created_at) "
        "VALUES (?1 || '-' || ?2, 'acc', ?1, '{}', 'k', ?2, 0, 0)",
        draft_id, state);
  }

  // Must stay declared before engine_: members are built in order and destroyed in reverse, so the
  // directory is there before the engine opens in it and goes after the fixture has let the engine
  // go.
  TempDir tmp_;
  std::shared_ptr<Engine> engine_ = open_test_engine(tmp_.path());
};

TEST_F(DraftSyncTest, RowsRoundTripAndSaveReplacesEveryColumn) {
  EXPECT_EQ(load_draft_sync_row(engine_->store(), "d1").value(), std::nullopt);
  DraftSyncRow row{"s1", "v1", 10, 20, "body", "key"};
  ASSERT_TRUE(save_draft_sync_row(engine_->store(), "d1", "acc", row).has_value());
  EXPECT_EQ(load_draft_sync_row(engine_->store(), "d1").value(), row);
  // Empty fields and another account under the same draft id: a save that skipped empty values
  // would leave "v1" or "body" behind.
  DraftSyncRow cleared{"s2", std::nullopt, 0, std::nullopt, std::nullopt, std::nullopt};
  ASSERT_TRUE(save_draft_sync_row(engine_->store(), "d1", "other", cleared).has_value());
  EXPECT_EQ(load_draft_sync_row(engine_->store(), "d1").value(), cleared);
  EXPECT_EQ(query_text(*engine_, "SELECT account_id FROM draft_sync WHERE draft_id = 'd1'"), "other");
}

TEST_F(DraftSyncTest, SyncStateFollowsTheLinkAndThePendingPush) {
  struct Case {
    const char* name;
    std::optional<DraftSyncRow> row;
    bool pending;
    std::optional<std::string> server_id;
    const char* sync;
  };
  // The draft's own time is 100 in all cases. A push at 99 is older than the content, 100 covers
  // it, and 500 would too if a queued push did not still hold the label at "saving".
  const std::vector<Case> cases{
      {"no link", std::nullopt, false, std::nullopt, "device"},
      {"link without server id", DraftSyncRow{}, false, std::nullopt, "device"},
      {"pushed before the last save", DraftSyncRow{"s", std::nullopt, 99, {}, {}, {}}, false, "s", "saving"},
      {"pushed at the last save", DraftSyncRow{"s", std::nullopt, 100, {}, {}, {}}, false, "s", "synced"},
      {"push pending", DraftSyncRow{"s", std::nullopt, 500, {}, {}, {}}, true, "s", "saving"},
  };
  int n = 0;
  for (const auto& c : cases) {
    Draft d = draft("d" + std::to_string(n++), 100);
    d.server_draft_id = "stale";
    if (c.row) {
      ASSERT_TRUE(save_draft_sync_row(engine_->store(), d.id, d.account_id, *c.row).has_value());
    }
    if (c.pending) queue_push(d.id);
    // A server id on a draft without a row would be adopted as a new link, so it is cleared to
    // keep this case at "device".
    if (!c.row) d.server_draft_id.reset();
    ASSERT_TRUE(draft_sync_state(engine_->store(), d).has_value()) << c.name;
    EXPECT_EQ(d.server_draft_id, c.server_id) << c.name;
    EXPECT_EQ(d.sync, c.sync) << c.name;
  }
}

TEST_F(DraftSyncTest, DraftCarryingAServerIdIsLinkedToIt) {
  Draft d = draft("d", 100);
  d.server_draft_id = "srv-1";
  ASSERT_TRUE(draft_sync_state(engine_->store(), d).has_value());
  EXPECT_EQ(d.server_draft_id, "srv-1");
  EXPECT_EQ(d.sync, "saving");  // linked, never pushed
  auto row = load_draft_sync_row(engine_->store(), "d").value();
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(*row, (DraftSyncRow{"srv-1", std::nullopt, 0, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(query_text(*engine_, "SELECT account_id FROM draft_sync WHERE draft_id = 'd'"), "acc");
}

TEST_F(DraftSyncTest, ListHidesDraftsHandedToTheOutboxAndUnreadablePayloads) {
  store(draft("old", 1));
  store(draft("new", 3));
  store(draft("mid", 2));
  for (auto [id, state] :
       {std::pair{"queued", "queued"}, {"sending", "sending"}, {"sent", "sent"}, {"refused", "refused"}}) {
    store(draft(id, 10));
    outbox_row(id, state);
  }
  // Time 50 would put this row first if it were listed; its broken payload must drop that one
  // draft without failing the whole list.
  exec_sql(*engine_,
           "INSERT INTO drafts (id, account_id, payload, updated_at) VALUES ('bad', 'acc', '{oops', 50)");
  auto list = list_drafts(engine_->store());
  ASSERT_TRUE(list.has_value()) << list.error().message;
  std::vector<std::string> ids;
  for (const auto& d : *list) {
    ids.push_back(d.id);
    EXPECT_EQ(d.sync, "device") << d.id;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"refused", "new", "mid", "old"}));
}

}  // namespace
}  // namespace mail_core
