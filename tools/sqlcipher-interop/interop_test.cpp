// Checks the engine's page codec against an independent SQLCipher 4
// implementation (better-sqlite3-multiple-ciphers on Node, driven by check.js):
// each side reads what the other wrote, closed cleanly or left with a WAL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "mail_core/engine.hpp"
#include "mail_core/store/database.hpp"
#include "mail_core/store/messages.hpp"
#include "test_support/temp_dir.hpp"

using mail_records::DateTime;
using mail_records::MessageRow;

namespace mail_core {
namespace {

namespace fs = std::filesystem;

// Both sides share this key: it goes to Database::key, to OpenConfig::db_key and, unquoted, onto
// the check.js command line, so it must hold no spaces or shell characters.
constexpr const char* kKey = "8f14e45fceea167a5a36dedd4bea2543c0a5d6f6a5b4c3d2e1f0a9b8c7d6e5f4";

using test_support::TempDir;

// Runs check.js and answers its standard output; fails the test on a non-zero exit.
std::string node(const std::string& args) {
  const fs::path dir = INTEROP_DIR;
  if (!fs::exists(dir / "node_modules" / "better-sqlite3-multiple-ciphers")) {
    ADD_FAILURE() << "run `make deps` (npm ci in tools/sqlcipher-interop) first";
    return {};
  }
  // Error output joins the captured text so that a failure message can show it. Callers of the
  // read command parse that whole text as JSON.
  std::string cmd = "node '" + (dir / "check.js").string() + "' " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) {
    ADD_FAILURE() << "cannot run node";
    return {};
  }
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // pclose waits for the child and gives its wait status, not the bare exit code; it is 0 only
  // after a normal exit with 0.
  int status = ::pclose(p);
  EXPECT_EQ(status, 0) << cmd << "\n" << out;
  return out;
}

// The quotes keep a path with spaces as one shell argument; the path itself must not contain a
// single quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// A failed ASSERT returns from this helper only, so the calling function carries on with its next
// statement.
void exec_ok(Database& db, const std::string& sql) {
  auto r = db.exec(sql);
  ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().message;
}

// The engine's side of the sample: 300 messages, every 5th mentioning a zebra,
// in WAL mode as the engine keeps mail.db; the last 100 rows are committed
// after a checkpoint, so they live in the WAL until the next one.
Database write_sample(const fs::path& file) {
  auto db = Database::open(file);
  EXPECT_TRUE(db.has_value());
  EXPECT_TRUE(db->key(kKey).has_value());
  exec_ok(*db, "PRAGMA journal_mode = 'WAL'");
  exec_ok(*db, "PRAGMA synchronous = 'NORMAL'");
  exec_ok(*db, "CREATE TABLE messages(id INTEGER PRIMARY KEY, subject TEXT, body TEXT)");
  exec_ok(*db, "CREATE VIRTUAL TABLE messages_fts USING fts5(subject, body)");
  // Each call is one transaction. Both tables get the same number as rowid, so a full-text match
  // yields message ids. The 800-character filler bodies make the data span many pages: the first
  // 200 rows hold 160 of them, 128,000 characters.
  auto insert = [&](int from, int to) {
    auto tx = db->begin();
    for (int i = from; i <= to; ++i) {
      std::string body = i % 5 == 0 ? "a zebra crossing " + std::to_string(i) : std::string(800, 'q');
      EXPECT_TRUE(
          db->run("INSERT INTO messages VALUES (?1, ?2, ?3)", i, "engine " + std::to_string(i), body));
      EXPECT_TRUE(db->run("INSERT INTO messages_fts(rowid, subject, body) VALUES (?1, ?2, ?3)", i,
                          "engine " + std::to_string(i), body));
    }
    EXPECT_TRUE(tx->commit().has_value());
  };
  insert(1, 200);
  exec_ok(*db, "PRAGMA wal_checkpoint(TRUNCATE)");
  // A reader that ignored the WAL would find 200 rows instead of 300.
  insert(201, 300);
  // The open connection passes to the caller, whose scope decides when it closes.
  return std::move(*db);
}

void expect_node_reads_sample(const fs::path& file) {
  // With exceptions turned off, text that is not JSON gives a discarded value, which the next
  // check catches before anything is indexed.
  auto out = nlohmann::json::parse(node("read " + quoted(file) + " " + kKey + " zebra"), nullptr, false);
  ASSERT_FALSE(out.is_discarded());
  EXPECT_EQ(out["integrity"], "ok");
  EXPECT_EQ(out["tables"][0], "messages");
  ASSERT_EQ(out["rows"].size(), 300u);
  // Index 299 is message 300, a row from the second transaction, so for the crashed copy it must
  // come out of the WAL.
  EXPECT_EQ(out["rows"][299], nlohmann::json::array({300, "engine 300"}));
  // Expects the 60 ids 5, 10, ... 300 in rising order; JSON arrays compare element by element, so
  // order counts.
  nlohmann::json zebras = nlohmann::json::array();
  for (int i = 5; i <= 300; i += 5) zebras.push_back(i);
  EXPECT_EQ(out["match"], zebras);
}

TEST(SqlcipherInterop, NodeReadsWhatTheEngineWrote) {
  TempDir dir;
  fs::path file = dir.path() / "mail.db";
  fs::path crashed = dir.path() / "crashed" / "mail.db";
  fs::create_directories(crashed.parent_path());
  {
    Database db = write_sample(file);
    // What a crash leaves: committed transactions only in the WAL.
    fs::copy_file(file, crashed);
    // Both copies are made while the connection is open and idle. Closing the last connection
    // would checkpoint and remove the WAL. SQLite finds a WAL by the database name plus "-wal", so
    // the copies must keep matching names.
    fs::copy_file(file.string() + "-wal", crashed.string() + "-wal");
  }
  {
    SCOPED_TRACE("closed cleanly");
    expect_node_reads_sample(file);
  }
  {
    SCOPED_TRACE("left with its WAL");
    expect_node_reads_sample(crashed);
  }
}

// The engine's own schema, with the list's tally, triggers, expression and
// partial indexes and the time-ordered full-text table with its prefix index.
TEST(SqlcipherInterop, NodeReadsTheEngineSchema) {
  TempDir dir;
  {
    OpenConfig config;
    config.api_base = "http://127.0.0.1:9/v1";
    config.data_dir = dir.path();
    config.db_key = kKey;
    auto engine = open_engine(config);
    ASSERT_TRUE(engine.has_value()) << engine.error().message;
    {
      // The account row goes in before messages are stored under "a", and the guard is released
      // before the store is used again.
      DbGuard guard((*engine)->store());
      ASSERT_TRUE(
          guard->exec("INSERT INTO accounts (id, address, added_at) VALUES ('a', 'me@example.com', 1)"));
    }
    std::vector<MessageRow> rows;
    for (int i = 1; i <= 30; ++i) {
      MessageRow r;
      r.id = "m" + std::to_string(100 + i);
      // Odd numbers go to the inbox and even ones to the archive; every third subject says zebra.
      // Times are one millisecond apart, so no two messages tie.
      r.folder = i % 2 ? "inbox" : "archive";
      r.from = "ann@example.com";
      r.subject = i % 3 == 0 ? "zebra " + std::to_string(i) : "plain " + std::to_string(i);
      r.received_at = DateTime::from_unix_ms(1'704'067'200'000 + i);
      rows.push_back(r);
    }
    ASSERT_TRUE(upsert_server_message((*engine)->store(), "a", rows).has_value());
  }
  // The engine is gone by now, as its block has ended. The single quotes stop the shell from
  // expanding the star, so it reaches the search as a prefix mark.
  auto out = nlohmann::json::parse(node("read " + quoted(dir.path() / "mail.db") + " " + kKey + " 'zeb*'"),
                                   nullptr, false);
  ASSERT_FALSE(out.is_discarded());
  EXPECT_EQ(out["integrity"], "ok");
  for (const char* table : {"message_tally", "message_search_rows", "messages", "messages_fts"}) {
    EXPECT_NE(std::find(out["tables"].begin(), out["tables"].end(), table), out["tables"].end()) << table;
  }
  EXPECT_EQ(out["rows"].size(), 30u);
  // The multiples of 3 up to 30 make 10 matches.
  EXPECT_EQ(out["match"].size(), 10u);  // a prefix term, through the prefix index
}

void expect_engine_reads_node_sample(const fs::path& file) {
  auto db = Database::open(file);
  ASSERT_TRUE(db.has_value());
  ASSERT_TRUE(db->key(kKey).has_value());
  // One row answers all four checks. max(subject) compares text, so "node subject 99" beats "node
  // subject 500" because 9 sorts after 5. The rowid limit keeps the match list short: 35 is in, 42
  // is not.
  auto q = db->prepare(
      "SELECT (SELECT integrity_check FROM pragma_integrity_check), count(*), max(subject),"
      " (SELECT group_concat(rowid) FROM messages_fts WHERE messages_fts MATCH 'lunar' AND rowid < 40)"
      " FROM messages");
  ASSERT_TRUE(q.has_value()) << q.error().message;
  auto row = q->step();
  ASSERT_TRUE(row.has_value()) << row.error().message;
  EXPECT_EQ(q->column_text(0), "ok");
  EXPECT_EQ(q->column_int64(1), 500);
  EXPECT_EQ(q->column_text(2), "node subject 99");
  EXPECT_EQ(q->column_text(3), "7,14,21,28,35");
}

TEST(SqlcipherInterop, EngineReadsWhatNodeWrote) {
  TempDir dir;
  {
    SCOPED_TRACE("closed cleanly");
    fs::path file = dir.path() / "node.db";
    node("write " + quoted(file) + " " + kKey);
    expect_engine_reads_node_sample(file);
  }
  {
    SCOPED_TRACE("left with its WAL");
    fs::path file = dir.path() / "node-crash.db";
    fs::path crashed = dir.path() / "crashed";
    fs::create_directories(crashed);
    node("crash " + quoted(file) + " " + kKey + " " + quoted(crashed));
    // Without frames in the WAL this case would prove no more than the clean one.
    ASSERT_GT(fs::file_size(crashed / "node-crash.db-wal"), 0u);
    expect_engine_reads_node_sample(crashed / "node-crash.db");
  }
}

}  // namespace
}  // namespace mail_core
