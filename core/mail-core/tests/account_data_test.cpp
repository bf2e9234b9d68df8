/*
 * Checks how the store reads and removes per-account data: secrets, the list of accounts a view
 * covers, and the full removal of one account. The database tests seed rows with plain SQL through
 * the engine, then call the store functions and look at their results or at the tables and files
 * left behind. Lock messages and the agent inbox test are pure text functions, so they run without
 * the fixture. Store calls answer with an expected-like result, so a missing row, an error and a
 * value are told apart.
 */
#include "mail_core/store/account_data.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "mail_core/account_removal.hpp"
#include "test_engine.hpp"

using mail_records::CoreError;
using mail_records::ErrorKind;

namespace mail_core {
namespace {

using namespace mail_core::testing;
namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so rows and files seeded in one test are
// not there in the next.
class AccountDataTest : public ::testing::Test {
 protected:
  void add_account(const std::string& id, const std::string& state, std::int64_t position,
                   std::int64_t added_at) {
    exec_sql(*engine_,
             "INSERT INTO accounts (id, address, state, position, added_at) VALUES (?1, ?1 || '@x.test', ?2, "
             "?3, ?4)",
             id, state, position, added_at);
  }

  // Must stay declared before engine_: members are initialized in declaration order and the engine
  // opens under this path. Destruction runs in reverse, so the fixture drops its engine reference
  // before the directory object goes.
  TempDir tmp_;
  std::shared_ptr<Engine> engine_ = open_test_engine(tmp_.path());
};

TEST_F(AccountDataTest, SecretsReadBackAndDeleteByKind) {
  // The value x'01' is a blob literal, not text, which makes the 'odd' row one that get_secret
  // answers with a storage error.
  exec_sql(*engine_,
           "INSERT INTO secrets (account_id, kind, value) VALUES ('a', 'token', 'tok'), ('a', 'odd', x'01')");
  DbGuard db(engine_->store());
  EXPECT_EQ(get_secret(db, "a", "token").value(), "tok");
  // A missing kind and an unknown account are both a successful empty answer; value() would throw
  // if either were an error.
  EXPECT_EQ(get_secret(db, "a", "refresh").value(), std::nullopt);
  EXPECT_EQ(get_secret(db, "b", "token").value(), std::nullopt);
  auto odd = get_secret(db, "a", "odd");
  ASSERT_FALSE(odd.has_value());
  EXPECT_EQ(odd.error().code, "storage");

  ASSERT_TRUE(delete_secret(db, "a", "token").has_value());
  ASSERT_TRUE(delete_secret(db, "a", "token").has_value());  // no row is no error
  EXPECT_EQ(get_secret(db, "a", "token").value(), std::nullopt);
  // The unreadable row still gives its error rather than nullopt, which shows that the delete took
  // only the 'token' kind.
  EXPECT_TRUE(get_secret(db, "a", "odd").error().code == "storage");
}

TEST_F(AccountDataTest, PushTokenThatIsNotJsonIsStillAnswered) {
  exec_sql(*engine_, "INSERT INTO secrets (account_id, kind, value) VALUES ('', 'push_token', 'not json')");
  DbGuard db(engine_->store());
  EXPECT_EQ(get_secret(db, "", "push_token").value(), "not json");
}

TEST(AccountTexts, LockTextsAndAgentInboxes) {
  EXPECT_EQ(format_lock_message("a@x.test", true),
            "a@x.test was signed out on this device. Sign in again to see this mail.");
  EXPECT_EQ(format_lock_message("a@x.test", false),
            "The password for a@x.test was changed. Sign in again to see this mail.");
  CoreError locked = account_locked_error("a@x.test", true);
  EXPECT_EQ(locked.kind, ErrorKind::Auth);
  EXPECT_EQ(locked.code, "account_locked");
  EXPECT_EQ(locked.message, format_lock_message("a@x.test", true));

  for (auto [address, agent] : {std::pair{"agent-1@agents.ornevo.test", true},
                                {"AGENT-x@Agents.Example", true},
                                {"agent-@agents.x", true},
                                {" Agent-Bot@AGENTS.example.com \n", true},
                                {"agent-@agents.", false},
                                {"agent-1@agent.example", false},
                                {"agent-1@agents.x@y", true},
                                {"agent-1@x@agents.y", false},
                                {"agent1@agents.x", false},
                                {"agent-1@mail.agents.x", false},
                                {"me.agent-1@agents.x", false},
                                {"agent-1", false}}) {
    EXPECT_EQ(is_agent_inbox_address(address), agent) << address;
  }
}

TEST_F(AccountDataTest, ScopeIsTheUnlockedAccountsInDisplayOrder) {
  // Position sorts first and added_at breaks ties: a has position 0, then b (added 2) comes before
  // c (added 5) at position 1. The locked z would lead the list if it were not left out, while an
  // expired session still counts.
  add_account("c", "active", 1, 5);
  add_account("a", "active", 0, 9);
  add_account("b", "session_expired", 1, 2);
  add_account("z", "locked", 0, 1);
  EXPECT_EQ(list_unlocked_account_ids(engine_->store()).value(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(resolve_account_scope(engine_->store(), std::nullopt).value(),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(resolve_account_scope(engine_->store(), "b").value(), (std::vector<std::string>{"b"}));
  // A locked or unknown account narrows the scope to nothing; it is neither an error nor a fall
  // back to all accounts.
  EXPECT_TRUE(resolve_account_scope(engine_->store(), "z").value().empty());
  EXPECT_TRUE(resolve_account_scope(engine_->store(), "nope").value().empty());
}

TEST_F(AccountDataTest, RemovalTakesEverythingOfTheAccountAndNothingElse) {
  // Lies outside files-cache, so removing the account's cache directory cannot delete it; only the
  // path stored in the parts row leads there.
  const fs::path part_file = tmp_.path() / "parts" / "gone.bin";
  fs::create_directories(part_file.parent_path());
  std::ofstream(part_file) << "bytes";
  // Both accounts get the same set of rows, so each later check can expect 0 for one and 1 for the
  // other.
  for (const std::string id : {"gone", "kept"}) {
    add_account(id, "active", 0, 0);
    const std::string m = id + "-m";
    exec_sql(*engine_,
             "INSERT INTO messages (id, account_id, folder, received_at) VALUES (?1, ?2, 'inbox', 1)", m, id);
    exec_sql(
        *engine_,
        "INSERT INTO messages_fts (message_id, subject, people, snippet, body) VALUES (?1, 's', '', '', '')",
        m);
    exec_sql(*engine_, "INSERT INTO parts VALUES (?1, 'p', 'f', 't', 1, ?2, 0)", m,
             id == "gone" ? part_file.string() : std::string("/nonexistent"));
    exec_sql(*engine_, "INSERT INTO bodies (message_id, detail_json, fetched_at) VALUES (?1, '{}', 0)", m);
    exec_sql(*engine_, "INSERT INTO allowed_messages VALUES (?1)", m);
    exec_sql(*engine_,
             "INSERT INTO pending_ops (account_id, kind, payload, idem_key, created_at) VALUES (?1, 'k', "
             "'{}', 'i', 0)",
             id);
    exec_sql(
        *engine_,
        "INSERT INTO outbox (id, account_id, draft_id, payload, idem_key, state, send_after, created_at) "
        "VALUES (?1 || '-o', ?1, 'd', '{}', 'k', 'queued', 0, 0)",
        id);
    exec_sql(*engine_, "INSERT INTO drafts VALUES (?1 || '-d', ?1, '{}', 0)", id);
    exec_sql(*engine_, "INSERT INTO draft_sync (draft_id, account_id) VALUES (?1 || '-d', ?1)", id);
    exec_sql(*engine_, "INSERT INTO sync_state (account_id, folder) VALUES (?1, 'inbox')", id);
    exec_sql(*engine_, "INSERT INTO feed_state (account_id) VALUES (?1)", id);
    exec_sql(*engine_, "INSERT INTO reconcile_state (account_id, folder, run) VALUES (?1, 'inbox', 1)", id);
    exec_sql(*engine_, "INSERT INTO addresses VALUES (?1, ?1 || '@x.test', NULL)", id);
    exec_sql(*engine_, "INSERT INTO labels VALUES (?1, 'l', '#fff')", id);
    exec_sql(*engine_, "INSERT INTO thread_facts VALUES (?1, 't', 1, 0, 0)", id);
    exec_sql(*engine_, "INSERT INTO secrets VALUES (?1, 'token', 'tok')", id);
    fs::create_directories(tmp_.path() / "files-cache" / id);
  }
  ASSERT_TRUE(remove_account_data(*engine_, "gone").has_value());

  const std::vector<std::string> per_account{"messages",   "pending_ops",  "outbox",     "drafts",
                                             "draft_sync", "sync_state",   "feed_state", "addresses",
                                             "labels",     "thread_facts", "secrets",    "reconcile_state"};
  for (const auto& table : per_account) {
    // Table names are constants of this test.
    EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM " + table + " WHERE account_id = 'gone'"), 0)
        << table;
    EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM " + table + " WHERE account_id = 'kept'"), 1)
        << table;
  }
  // These tables are checked by message id, so their rows have to be found through the account's
  // messages.
  for (const std::string table : {"messages_fts", "parts", "bodies", "allowed_messages"}) {
    EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM " + table + " WHERE message_id = 'gone-m'"), 0)
        << table;
    EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM " + table + " WHERE message_id = 'kept-m'"), 1)
        << table;
  }
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM accounts"), 1);
  EXPECT_FALSE(fs::exists(part_file));
  EXPECT_FALSE(fs::exists(tmp_.path() / "files-cache" / "gone"));
  EXPECT_TRUE(fs::exists(tmp_.path() / "files-cache" / "kept"));
  EXPECT_EQ(query_int(*engine_, "PRAGMA secure_delete"), 1);
}

}  // namespace
}  // namespace mail_core
