/*
 * Checks what opening an engine does to a data directory: it creates or migrates the encrypted
 * database, sets file permissions, fills the token cache, purges accounts locked for long, queues
 * interrupted sends again and tidies the file cache. Most of these tests prepare a state, often
 * with a first engine that is closed by leaving its block, then open an engine on the same
 * directory and inspect the result. The later tests cover the rules of the database guard, which
 * one thread must not take twice or hold while it waits, and the wake signals on which the
 * background loops sleep.
 */
#include "mail_core/engine.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "auth/auth_state.hpp"
#include "live/live_state.hpp"
#include "mail_base/crash_records.hpp"
#include "mail_base/diagnostics.hpp"
#include "mail_base/log.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_core/store/schema.hpp"
#include "mail_records/ids.hpp"
#include "test_engine.hpp"

using mail_base::CrashRecord;
using mail_base::ManualClock;
using mail_base::real_clock;
using mail_base::start_diagnostics;
using mail_base::WakeSignal;
using mail_base::write_crash_record;
using mail_records::ErrorKind;
using mail_records::now_ms;

namespace mail_core {
namespace {

using namespace mail_core::testing;
namespace fs = std::filesystem;

std::vector<std::string> column_names(Engine& engine, std::string_view table) {
  DbGuard db(engine.store());
  auto stmt = db->prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
  EXPECT_TRUE(stmt.has_value());
  EXPECT_TRUE(stmt->bind(1, table).has_value());
  std::vector<std::string> names;
  // The outer result is empty on an error and the inner value is false after the last row; either
  // one ends the loop.
  while (auto row = stmt->step()) {
    if (!*row) break;
    names.push_back(stmt->column_text(0));
  }
  return names;
}

// A keyed file written by hand, as an older engine would have left it.
void write_old_file(const fs::path& dir, std::string_view sql) {
  fs::create_directories(dir);
  auto db = Database::open(dir / "mail.db");
  ASSERT_TRUE(db.has_value()) << db.error().message;
  // The key has to be given before anything else touches the file, since the first read or write
  // already needs it.
  ASSERT_TRUE(db->key(kTestDbKey).has_value());
  auto done = db->exec(sql);
  ASSERT_TRUE(done.has_value()) << done.error().message;
}

// These are 21 columns. The migration tests count on that number and on the row 'm1', which must
// come through unchanged.
constexpr std::string_view kOldMessagesTable = R"sql(
CREATE TABLE messages (
  id TEXT PRIMARY KEY, account_id TEXT NOT NULL, folder TEXT NOT NULL, thread_id TEXT,
  from_addr TEXT NOT NULL DEFAULT '', from_name TEXT NOT NULL DEFAULT '', to_addr TEXT NOT NULL DEFAULT '',
  cc TEXT, bcc TEXT, subject TEXT NOT NULL DEFAULT '', snippet TEXT NOT NULL DEFAULT '', label TEXT,
  avatar_color TEXT, unread INTEGER NOT NULL DEFAULT 0, starred INTEGER NOT NULL DEFAULT 0,
  received_at INTEGER NOT NULL, status TEXT, has_attach INTEGER NOT NULL DEFAULT 0, auth_summary TEXT,
  auth_fail_chip TEXT, synced_at INTEGER NOT NULL DEFAULT 0
);
INSERT INTO messages (id, account_id, folder, received_at, subject) VALUES ('m1', 'a1', 'inbox', 5, 'kept');
)sql";

TEST(EngineOpen, FreshDirectoryGetsTheWholeSchemaAndReopens) {
  TempDir tmp;
  // Two levels are missing, so opening has to create the parent directory too.
  const fs::path dir = tmp.path() / "nested" / "data";
  std::int64_t objects = 0;
  {
    auto engine = open_test_engine(dir);
    ASSERT_TRUE(engine);
    EXPECT_TRUE(fs::exists(dir / "mail.db"));
    EXPECT_EQ(query_int(*engine, "PRAGMA user_version"), kSchemaVersion);
    EXPECT_EQ(query_text(*engine, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query_int(*engine, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(query_int(*engine, "PRAGMA synchronous"), 1);  // NORMAL
    // Leaves out the tables SQLite makes for itself: those behind the full-text index and
    // sqlite_sequence. messages_fts itself is still counted, because the pattern asks for at least
    // one more character after that name's end.
    EXPECT_EQ(query_int(*engine,
                        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                        "'messages_fts_%' AND name != 'sqlite_sequence'"),
              19 + 3);  // with the list's tally, the search rows and the reconciliation
    // The name filter passes over the indexes SQLite creates by itself for primary keys and unique
    // columns.
    EXPECT_EQ(
        query_int(*engine, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'"),
        4 + 5);  // with the list's and search's own
    EXPECT_EQ(query_int(*engine, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), 3);
    // A negative cache size is in KiB rather than pages, so this is 64 MiB.
    EXPECT_EQ(query_int(*engine, "PRAGMA cache_size"), -65536);
    // Compared after the second open, to show that running the schema setup again adds nothing.
    objects = query_int(*engine, "SELECT count(*) FROM sqlite_master");
    auto view = engine->view.get();
    EXPECT_EQ(view, (ViewState{true, std::nullopt, "inbox"}));
    EXPECT_EQ(engine->device_info.get().name, "Ornevo Mail");
    EXPECT_EQ(engine->live_state().live_control.lock()->mode, LiveMode::focused);
  }
  auto again = open_test_engine(dir);
  ASSERT_TRUE(again);
  EXPECT_EQ(query_int(*again, "SELECT count(*) FROM sqlite_master"), objects);
  // The file really is encrypted: no SQLite header in the clear.
  EXPECT_NE(file_bytes(dir / "mail.db").substr(0, 15), "SQLite format 3");
}

TEST(EngineOpen, WrongKeyIsTheStorageErrorAndLeavesTheFileAlone) {
  TempDir tmp;
  { ASSERT_TRUE(open_test_engine(tmp.path())); }
  // Read once the first engine is closed. The comparison at the end shows that a failed open
  // neither rewrites the file nor starts a new one in its place.
  const std::string before = file_bytes(tmp.path() / "mail.db");
  auto config = test_config(tmp.path());
  config.db_key = std::string(64, 'a');
  auto engine = open_engine(config);
  ASSERT_FALSE(engine.has_value());
  EXPECT_EQ(engine.error().kind, ErrorKind::Refused);
  EXPECT_EQ(engine.error().code, "storage");
  EXPECT_TRUE(engine.error().message.starts_with("The mail database on this device could not be read ("))
      << engine.error().message;
  EXPECT_EQ(file_bytes(tmp.path() / "mail.db"), before);
}

TEST(EngineOpen, DataDirectoryThatCannotBeMadeIsTheFileError) {
  TempDir tmp;
  // A regular file stands where a directory is needed, so creating "data" below it fails whatever
  // rights the user running the test has.
  std::ofstream(tmp.path() / "plain") << "x";
  auto engine = open_engine(test_config(tmp.path() / "plain" / "data"));
  ASSERT_FALSE(engine.has_value());
  EXPECT_EQ(engine.error().code, "file");
}

TEST(EngineOpen, ServiceBaseLosesItsTrailingSlashesAndMustBeSafe) {
  TempDir tmp;
  auto config = test_config(tmp.path());
  // Plain http is accepted here because the host is the loopback address; both slashes at the end
  // must go.
  config.api_base = "http://127.0.0.1:9/v1//";
  auto engine = open_engine(config);
  ASSERT_TRUE(engine.has_value()) << engine.error().message;
  EXPECT_EQ((*engine)->api.base(), "http://127.0.0.1:9/v1");

  // A base that would carry passwords in the clear to another host is refused.
  config.api_base = "http://mail.example.test/v1";
  auto refused = open_engine(config);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "api_base_refused");
}

// Drops the file type from st_mode and keeps the permission bits with setuid, setgid and sticky,
// so a comparison with 0600 also rules those out.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(EngineOpen, FilesBelongToTheUserAloneWhateverTheUmask) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "data";
  // A umask of 0 takes nothing away, so the 0700 and 0600 expected below must come from the code
  // that creates the files.
  const mode_t before = ::umask(0);
  ASSERT_TRUE(start_diagnostics(dir, "").has_value());
  mail_base::log::warn("mail_core", "a line for the log file");
  auto engine = open_test_engine(dir);
  ASSERT_TRUE(engine);
  // A write makes sure the -wal and -shm files exist. The engine stays open until they are
  // checked, because SQLite normally removes them when the last connection closes.
  exec_sql(*engine, "INSERT INTO settings (key, value) VALUES ('theme', 'dark')");
  CrashRecord record;
  record.id = std::string(32, 'a');
  record.kind = "panic";
  auto crash = write_crash_record(record, dir / "logs");
  ::umask(before);
  ASSERT_TRUE(crash.has_value());

  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(dir / "logs"), 0700u);
  for (const fs::path& file : {dir / "mail.db", dir / "mail.db-wal", dir / "mail.db-shm",
                               dir / "logs" / "mail.log", dir / "logs" / "diagnostics.salt", *crash}) {
    EXPECT_EQ(mode_of(file), 0600u) << file;
  }
}

TEST(EngineOpen, RefusedServiceBaseCreatesNothing) {
  TempDir tmp;
  // A last number written with a leading zero, an empty host and a port above 65,535. The
  // directory must not exist afterwards, so the address has to be checked before anything is
  // created.
  for (std::string base : {"http://127.0.0.08/v1", "https:///v1", "https://api.example:70000/v1"}) {
    auto config = test_config(tmp.path() / "data");
    config.api_base = base;
    auto refused = open_engine(config);
    ASSERT_FALSE(refused.has_value()) << base;
    EXPECT_EQ(refused.error().code, "api_base_refused") << base;
    EXPECT_FALSE(fs::exists(tmp.path() / "data")) << base;
  }
}

TEST(EngineOpen, OlderMessagesTableGainsTheFourColumnsInOrder) {
  TempDir tmp;
  write_old_file(tmp.path(), kOldMessagesTable);
  auto engine = open_test_engine(tmp.path());
  ASSERT_TRUE(engine);
  auto names = column_names(*engine, "messages");
  // 21 old columns plus the four new ones. A column added to an existing table goes to the end, so
  // the last four names also show the order in which they were added.
  ASSERT_EQ(names.size(), 25u);
  EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
            (std::vector<std::string>{"scheduled_at", "schedule_error", "snoozed_until", "resurfaced_at"}));
  EXPECT_EQ(
      query_int(*engine,
                "SELECT count(*) FROM messages WHERE id = 'm1' AND subject = 'kept' AND scheduled_at IS NULL "
                "AND schedule_error IS NULL AND snoozed_until IS NULL AND resurfaced_at IS NULL"),
      1);
  // An index made for new databases has to reach a migrated one as well.
  EXPECT_EQ(query_int(*engine, "SELECT count(*) FROM sqlite_master WHERE name = 'idx_messages_from'"), 1);
  EXPECT_EQ(query_int(*engine, "PRAGMA user_version"), 2);
}

TEST(EngineOpen, PartlyMigratedTableGainsOnlyWhatIsMissing) {
  TempDir tmp;
  std::string sql(kOldMessagesTable);
  // This column is already there, as after a migration that stopped halfway. Adding it again would
  // be an SQL error, so the existing columns must be looked at first; it keeps its place and the
  // three missing ones follow.
  sql += "ALTER TABLE messages ADD COLUMN snoozed_until INTEGER;";
  write_old_file(tmp.path(), sql);
  auto engine = open_test_engine(tmp.path());
  ASSERT_TRUE(engine);
  auto names = column_names(*engine, "messages");
  ASSERT_EQ(names.size(), 25u);
  EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
            (std::vector<std::string>{"snoozed_until", "scheduled_at", "schedule_error", "resurfaced_at"}));
}

TEST(EngineOpen, VersionMarkIsRaisedToTwoButNeverLowered) {
  // 0 and 1 are raised to 2. A file marked 5 keeps its mark, so opening it here does not make it
  // look older than it is.
  for (auto [stored, expected] : {std::pair{0, 2}, {1, 2}, {5, 5}}) {
    TempDir tmp;
    write_old_file(tmp.path(), "PRAGMA user_version = " + std::to_string(stored));
    auto engine = open_test_engine(tmp.path());
    ASSERT_TRUE(engine);
    EXPECT_EQ(query_int(*engine, "PRAGMA user_version"), expected) << stored;
  }
}

TEST(EngineOpen, TokenCacheIsFilledFromStoredTokensWithTheirExpiry) {
  TempDir tmp;
  {
    auto engine = open_test_engine(tmp.path());
    ASSERT_TRUE(engine);
    // Covers the forms an expiry can take: a plain number for a, a word for b, no row for c, a
    // leading plus for d, and for e a number too large for 64 bits.
    exec_sql(*engine,
             "INSERT INTO secrets (account_id, kind, value) VALUES "
             "('a', 'token', 'tok-a'), ('a', 'token_exp', '1700000000'),"
             "('b', 'token', 'tok-b'), ('b', 'token_exp', 'soon'),"
             "('c', 'token', 'tok-c'), ('d', 'token', 'tok-d'), ('d', 'token_exp', '+42'),"
             "('e', 'token', 'tok-e'), ('e', 'token_exp', '99999999999999999999')");
  }
  auto engine = open_test_engine(tmp.path());
  ASSERT_TRUE(engine);
  auto cache = engine->auth_state().token_cache.get();
  ASSERT_EQ(cache.size(), 4u);  // c has no expiry row
  // The token is kept even if its expiry cannot be read: b and e get 0, while "+42" is read as 42.
  EXPECT_EQ(cache["a"].token, "tok-a");
  EXPECT_EQ(cache["a"].expiry, 1'700'000'000);
  EXPECT_EQ(cache["b"].expiry, 0);
  EXPECT_EQ(cache["d"].expiry, 42);
  EXPECT_EQ(cache["e"].expiry, 0);
}

// Locked for eight days is purged and six days is kept, so the limit lies between the two. "never"
// has no lock time and goes as well. "agent" goes although it was locked as recently as "recent";
// what differs is its address, written in mixed case.
TEST(EngineOpen, LongLockedAccountsArePurgedWithTheirData) {
  TempDir tmp;
  // One manual clock serves both opens, so the ages in days are exact when the second open judges
  // them.
  ManualClock clock(1'800'000'000'000);
  const std::int64_t day = 86'400'000;
  const std::int64_t now = clock.wall_ms();
  {
    auto engine = open_test_engine(tmp.path(), &clock);
    ASSERT_TRUE(engine);
    exec_sql(
        *engine,
        "INSERT INTO accounts (id, address, state, locked_since, added_at) VALUES "
        "('old', 'old@x.test', 'locked', ?1, 0), ('recent', 'recent@x.test', 'locked', ?2, 0),"
        "('agent', 'Agent-7@Agents.x.test', 'locked', ?2, 0), ('never', 'never@x.test', 'locked', NULL, 0),"
        "('live', 'live@x.test', 'active', NULL, 0)",
        now - 8 * day, now - 6 * day);
    // Only three of the accounts get data: one to be purged and two whose rows must survive it.
    for (const char* id : {"old", "recent", "live"}) {
      exec_sql(
          *engine,
          "INSERT INTO messages (id, account_id, folder, received_at) VALUES (?1 || '-m', ?1, 'inbox', 1)",
          std::string(id));
      exec_sql(*engine, "INSERT INTO secrets (account_id, kind, value) VALUES (?1, 'token', 'secret')",
               std::string(id));
    }
  }
  auto engine = open_test_engine(tmp.path(), &clock);
  ASSERT_TRUE(engine);
  // The inner query fixes the order, since group_concat by itself promises none.
  EXPECT_EQ(query_text(*engine, "SELECT group_concat(id, ',') FROM (SELECT id FROM accounts ORDER BY id)"),
            "live,recent");
  EXPECT_EQ(query_int(*engine, "SELECT count(*) FROM messages WHERE account_id = 'old'"), 0);
  EXPECT_EQ(query_int(*engine, "SELECT count(*) FROM secrets WHERE account_id = 'old'"), 0);
  EXPECT_EQ(query_int(*engine, "SELECT count(*) FROM messages WHERE account_id IN ('recent', 'live')"), 2);
}

TEST(EngineOpen, InterruptedSendsAreQueuedAgain) {
  TempDir tmp;
  {
    auto engine = open_test_engine(tmp.path());
    ASSERT_TRUE(engine);
    for (const char* state : {"sending", "sent", "refused", "queued"}) {
      // The row id is the state it starts in, so a result such as "sending=queued" reads as before
      // and after. A row left at "sending" belongs to a run that ended in the middle; the other
      // three states must not change.
      exec_sql(
          *engine,
          "INSERT INTO outbox (id, account_id, draft_id, payload, idem_key, state, send_after, created_at) "
          "VALUES (?1, 'a', 'd', '{}', 'k', ?1, 0, 0)",
          std::string(state));
    }
  }
  auto engine = open_test_engine(tmp.path());
  ASSERT_TRUE(engine);
  EXPECT_EQ(
      query_text(*engine,
                 "SELECT group_concat(id || '=' || state, ',') FROM (SELECT * FROM outbox ORDER BY id)"),
      "queued=queued,refused=refused,sending=queued,sent=sent");
}

TEST(EngineOpen, FilesCacheKeepsOnlyUnlockedAccountsAndTmp) {
  TempDir tmp;
  {
    auto engine = open_test_engine(tmp.path());
    ASSERT_TRUE(engine);
    // mb2 is locked as of now, so the purge of accounts locked for long does not apply and its
    // folder goes because of the lock itself.
    exec_sql(*engine,
             "INSERT INTO accounts (id, address, state, locked_since, added_at) VALUES "
             "('mb/1', 'one@x.test', 'active', NULL, 0), ('mb2', 'two@x.test', 'locked', ?1, 0)",
             now_ms());
  }
  const fs::path cache = tmp.path() / "files-cache";
  // An id that is not a safe segment keeps a hashed folder name of its own.
  const std::string one = account_folder_segment("mb/1");
  // Apart from .tmp, one folder belongs to the unlocked account. "mb_1" is what simply replacing
  // the slash would give and must not pass for it; "mb2" is locked and "gone" has no account.
  for (const std::string& name :
       {std::string(".tmp"), one, std::string("mb_1"), std::string("mb2"), std::string("gone")})
    fs::create_directories(cache / name / "inner");
  // A plain file in the cache is left alone, as the tidying removes folders of accounts.
  std::ofstream(cache / "stray-file") << "x";
  // A download that a killed run left, however young, goes at the next open.
  std::ofstream(cache / ".tmp" / "0b7e58e4-8d3c-4f5e-9f57-3c4a2f1e9d10.part") << "half";
  // Folders an earlier version made with the umask become the user's alone.
  fs::create_directories(tmp.path() / "updates");
  // Opening must correct folders that already exist, not just set the mode on those it creates.
  for (const auto& folder : {cache, tmp.path() / "updates"}) fs::permissions(folder, fs::perms(0755));
  auto engine = open_test_engine(tmp.path());
  ASSERT_TRUE(engine);
  for (const auto& folder : {cache, tmp.path() / "updates"})
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
  // The .tmp folder and the directory in it stay; the unfinished .part file goes.
  EXPECT_TRUE(fs::exists(cache / ".tmp" / "inner"));
  EXPECT_FALSE(fs::exists(cache / ".tmp" / "0b7e58e4-8d3c-4f5e-9f57-3c4a2f1e9d10.part"));
  EXPECT_TRUE(fs::exists(cache / one / "inner"));
  EXPECT_FALSE(fs::exists(cache / "mb_1"));
  EXPECT_FALSE(fs::exists(cache / "mb2"));
  EXPECT_FALSE(fs::exists(cache / "gone"));
  EXPECT_TRUE(fs::exists(cache / "stray-file"));
}

TEST(Schema, FullTextKeepsAccentsAndTheTablesKeepTheirKeys) {
  TempDir tmp;
  auto engine = open_test_engine(tmp.path());
  ASSERT_TRUE(engine);
  exec_sql(*engine,
           "INSERT INTO messages_fts (message_id, subject, people, snippet, body) VALUES ('m', 'café', '', "
           "'', '')");
  // The index does not fold accents, so "cafe" must not find "café".
  EXPECT_EQ(query_int(*engine, "SELECT count(*) FROM messages_fts WHERE messages_fts MATCH 'cafe'"), 0);
  EXPECT_EQ(query_int(*engine, "SELECT count(*) FROM messages_fts WHERE messages_fts MATCH 'café'"), 1);

  for (int i = 0; i < 2; ++i) {
    exec_sql(*engine,
             "INSERT INTO pending_ops (account_id, kind, payload, idem_key, created_at) VALUES ('a', 'k', "
             "'{}', 'i', 0)");
  }
  // Removes the highest id on purpose. A plain integer key would hand out 2 again; the next row
  // has to get 3, so an id once used never comes to mean another operation.
  exec_sql(*engine, "DELETE FROM pending_ops WHERE id = 2");
  exec_sql(*engine,
           "INSERT INTO pending_ops (account_id, kind, payload, idem_key, created_at) VALUES ('a', 'k', "
           "'{}', 'i', 0)");
  EXPECT_EQ(query_int(*engine, "SELECT max(id) FROM pending_ops"), 3);

  exec_sql(*engine, "INSERT INTO accounts (id, address, added_at) VALUES ('a1', 'same@x.test', 0)");
  DbGuard db(engine->store());
  // The second account has a new id and an address already taken, so it is the unique address that
  // refuses it.
  EXPECT_FALSE(
      db->run("INSERT INTO accounts (id, address, added_at) VALUES ('a2', 'same@x.test', 0)").has_value());
}

TEST(DbGuardDeathTest, SecondGuardOnOneThreadIsAFaultNotADeadlock) {
  // In this style the death test starts the test program anew for the dying statement instead of
  // just forking, which matters as soon as other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir tmp;
  auto engine = open_test_engine(tmp.path());
  ASSERT_TRUE(engine);
  // The statement dies in a child process. This process has not taken the guard, which is why it
  // can do so right after.
  EXPECT_DEATH(
      {
        DbGuard first(engine->store());
        DbGuard second(engine->store());
      },
      "taken twice");
  // Another thread waits its turn as before.
  DbGuard held(engine->store());
  EXPECT_TRUE(db_guard_held());
}

#ifndef NDEBUG
// Built only without NDEBUG, so a release build does not run it. Holding the guard during a wait,
// a sleep or a request would keep other threads from the database for that whole time.
TEST(DbGuardDeathTest, WaitingSleepingOrRequestingWithTheGuardHeldIsAFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir tmp;
  auto engine = open_test_engine(tmp.path());
  ASSERT_TRUE(engine);
  EXPECT_DEATH(
      {
        DbGuard held(engine->store());
        engine->sync_wake.wait_for(std::chrono::milliseconds(1));
      },
      "held across");
  EXPECT_DEATH(
      {
        DbGuard held(engine->store());
        real_clock().sleep_for(std::chrono::milliseconds(1));
      },
      "held across");
  EXPECT_DEATH(
      {
        DbGuard held(engine->store());
        (void)mail_api::send_request(engine->api,
                                     mail_api::build_unauthorized_request(engine->api, "GET", "/x"));
      },
      "held across");
  // Without the guard all three go on.
  EXPECT_FALSE(engine->sync_wake.wait_for(std::chrono::milliseconds(1)));
}
#endif

TEST(Engine, WakeSignalsAndRenewLocksArePerEngine) {
  TempDir tmp;
  auto engine = open_test_engine(tmp.path());
  ASSERT_TRUE(engine);
  // One account gets the same lock each time it asks, so renewals for it take turns, while another
  // account's renewal is not held up.
  EXPECT_EQ(engine->auth_state().renew_lock("a"), engine->auth_state().renew_lock("a"));
  EXPECT_NE(engine->auth_state().renew_lock("a"), engine->auth_state().renew_lock("b"));
  auto receiver = engine->events.subscribe();
  publish_event(*engine, events::AccountsChanged{});
  auto got = receiver.try_recv();
  ASSERT_TRUE(got.has_value());
  EXPECT_STREQ(core_event_type(*got), "accountsChanged");
}

// A wake that nobody waits for stays stored; a running loop takes it.
bool wake_is_taken(WakeSignal& signal) {
  using namespace std::chrono_literals;
  // Up to 200 rounds of 5 ms give the loop about a second to start and reach its wait.
  for (int i = 0; i < 200; ++i) {
    signal.notify();
    std::this_thread::sleep_for(5ms);
    // A wait that finds the signal still stored also takes it, which is why every round notifies
    // again. Finding nothing means that someone else took it: the loop.
    if (!signal.wait_for(0ms)) return true;
  }
  return false;
}

TEST(Engine, StartedLoopsEachWaitOnTheirOwnSignal) {
  TempDir tmp;
  auto engine = open_test_engine(tmp.path());
  ASSERT_TRUE(engine);
  engine->outbox_wake.notify();
  // Takes the signal back as well, so none is left over when the loops start.
  EXPECT_TRUE(engine->outbox_wake.wait_for(std::chrono::milliseconds(0)));  // no loop without background
  start_engine(engine);
  // A loop that waited on the wrong signal would leave its own one stored, and that check would
  // run through all its rounds and fail.
  EXPECT_TRUE(wake_is_taken(engine->sync_wake));
  EXPECT_TRUE(wake_is_taken(engine->change_wake));
  EXPECT_TRUE(wake_is_taken(engine->outbox_wake));
  EXPECT_TRUE(wake_is_taken(engine->live_wake));
}

}  // namespace
}  // namespace mail_core
