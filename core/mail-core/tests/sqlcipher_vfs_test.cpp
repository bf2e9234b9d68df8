#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codec_test_support.hpp"
#include "mail_sqlcipher/vfs.hpp"

namespace mail_core {
namespace {

using namespace codec_test;

constexpr const char* kMarker = "Quokka-7731-confidential";

// 400 rows of about 1 KB, every one carrying the marker, with an FTS5 index.
void fill(Database& db) {
  exec_ok(db, "CREATE TABLE m(id INTEGER PRIMARY KEY, subject TEXT, body TEXT)");
  exec_ok(db, "CREATE VIRTUAL TABLE m_fts USING fts5(subject, body)");
  auto ins = db.prepare("INSERT INTO m(id, subject, body) VALUES (?1, ?2, ?3)");
  ASSERT_TRUE(ins.has_value());
  auto tx = db.begin();
  for (int i = 1; i <= 400; ++i) {
    std::string body = fmt::format("{} row {}{}", kMarker, i, i % 10 == 0 ? " wombat " : " ");
    body += std::string(1000 - body.size() % 1000, 'x');
    ASSERT_TRUE(ins->bind_all(i, "subject " + std::to_string(i), body).has_value());
    ASSERT_TRUE(ins->run().has_value());
    ins->reset();
  }
  exec_ok(db, "INSERT INTO m_fts(rowid, subject, body) SELECT id, subject, body FROM m");
  ASSERT_TRUE(tx->commit().has_value());
}

void expect_no_marker(const fs::path& p) {
  std::string bytes = read_bytes(p);
  EXPECT_EQ(bytes.find(kMarker), std::string::npos) << p;
  EXPECT_EQ(bytes.find("SQLite format 3"), std::string::npos) << p;
}

TEST(SqlcipherVfs, WalFtsSecureDeleteVacuumAndCheckpointRoundTrip) {
  TempDir dir;
  fs::path file = dir.path() / "mail.db";
  {
    Database db = open_keyed(file);
    EXPECT_EQ(scalar(db, "PRAGMA journal_mode = 'WAL'"), DbResult<std::string>("wal"));
    exec_ok(db, "PRAGMA synchronous = 'NORMAL'");
    exec_ok(db, "PRAGMA secure_delete = 'ON'");
    fill(db);
    exec_ok(db, "DELETE FROM m WHERE id > 200");
    exec_ok(db, "DELETE FROM m_fts WHERE rowid > 200");
    exec_ok(db, "VACUUM");
    exec_ok(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    EXPECT_EQ(fs::file_size(fs::path(file.string() + "-wal")), 0u);
  }
  expect_no_marker(file);
  Database db = open_keyed(file);
  EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), DbResult<std::string>("ok"));
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM m"), DbResult<std::string>("200"));
  EXPECT_EQ(scalar(db, "SELECT group_concat(rowid) FROM m_fts WHERE m_fts MATCH 'wombat' AND rowid <= 50"),
            DbResult<std::string>("10,20,30,40,50"));
  // The page geometry of the format, read back from the decrypted header.
  EXPECT_EQ(scalar(db, "PRAGMA page_size"), DbResult<std::string>("4096"));
  EXPECT_EQ(fs::file_size(file) % 4096, 0u);
}

// Files of this process under `dir`, deleted ones included (SQLite unlinks its
// temporary files as soon as it opens them).
std::vector<std::string> open_files_under(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    fs::path target = fs::read_symlink(e.path(), ec);
    if (!ec && target.string().rfind(dir.string(), 0) == 0) found.push_back(read_bytes(e.path()));
  }
  return found;
}

TEST(SqlcipherVfs, NoPlaintextInMainFileWalJournalOrTempFiles) {
  TempDir dir;
  fs::path file = dir.path() / "mail.db";
  fs::path tmp = dir.path() / "tmp";
  fs::create_directories(tmp);
  char* saved_temp_dir = sqlite3_temp_directory;
  sqlite3_temp_directory = sqlite3_mprintf("%s", tmp.c_str());

  Database db = open_keyed(file);
  exec_ok(db, "PRAGMA journal_mode = 'WAL'");
  exec_ok(db, "PRAGMA temp_store = FILE");
  fill(db);
  expect_no_marker(file.string() + "-wal");

  // A sort of more than a megabyte (SQLite's least run size) spills its runs
  // to temporary files; they are open while the sorted rows are read.
  exec_ok(db, "PRAGMA cache_size = 8");
  auto sorted = db.prepare(
      "SELECT a.body FROM m a, (SELECT id FROM m LIMIT 4) b ORDER BY substr(a.body, 30), a.id + b.id DESC");
  ASSERT_TRUE(sorted.has_value());
  ASSERT_EQ(sorted->step(), DbResult<bool>(true));
  std::vector<std::string> temp = open_files_under(tmp);
  ASSERT_FALSE(temp.empty());
  std::size_t temp_bytes = 0;
  for (const std::string& bytes : temp) {
    temp_bytes += bytes.size();
    EXPECT_EQ(bytes.find(kMarker), std::string::npos);
  }
  EXPECT_GT(temp_bytes, 100'000u);
  EXPECT_NE(sorted->column_text(0).find(kMarker), std::string::npos);
  sorted = Statement();

  // The rollback journal: copied while a transaction that spilled pages is open.
  exec_ok(db, "PRAGMA journal_mode = 'DELETE'");
  auto tx = db.begin();
  exec_ok(db, "UPDATE m SET body = upper(body)");
  expect_no_marker(file.string() + "-journal");
  expect_no_marker(file);
  ASSERT_TRUE(tx->rollback().has_value());

  sqlite3_free(sqlite3_temp_directory);
  sqlite3_temp_directory = saved_temp_dir;
}

TEST(SqlcipherVfs, RollbackJournalRestoresSpilledPagesLiveAndAfterACrash) {
  TempDir dir;
  fs::path file = dir.path() / "mail.db";
  fs::path crashed = dir.path() / "crashed";
  fs::create_directories(crashed);
  Database db = open_keyed(file);
  exec_ok(db, "PRAGMA journal_mode = 'DELETE'");
  // Without syncs the journal's end is found by the record checksums alone.
  exec_ok(db, "PRAGMA synchronous = OFF");
  fill(db);
  const auto digest =
      scalar(db, "SELECT sum(length(body) * id) || ':' || group_concat(substr(body, 1, 30)) FROM m");
  ASSERT_TRUE(digest.has_value());

  exec_ok(db, "PRAGMA cache_size = 4");
  auto tx = db.begin();
  exec_ok(db, "UPDATE m SET body = 'replaced ' || id");
  // The spilled pages are in the database file, their old images in the journal.
  fs::copy_file(file, crashed / "mail.db");
  fs::copy_file(file.string() + "-journal", crashed / "mail.db-journal");
  ASSERT_TRUE(tx->rollback().has_value());
  EXPECT_EQ(scalar(db, "SELECT sum(length(body) * id) || ':' || group_concat(substr(body, 1, 30)) FROM m"),
            digest);
  EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), DbResult<std::string>("ok"));

  // The copy is a crash in the middle of the transaction: its hot journal is
  // played back at the first read.
  Database after = open_keyed(crashed / "mail.db");
  EXPECT_EQ(scalar(after, "SELECT sum(length(body) * id) || ':' || group_concat(substr(body, 1, 30)) FROM m"),
            digest);
  EXPECT_EQ(scalar(after, "PRAGMA integrity_check"), DbResult<std::string>("ok"));
  EXPECT_FALSE(fs::exists(crashed / "mail.db-journal"));
}

// A database closed cleanly, and the copy of one taken with committed
// transactions still only in its WAL (what a crash leaves).
struct Fixture {
  TempDir dir;
  fs::path clean = dir.path() / "clean.db";
  fs::path crashed = dir.path() / "crashed" / "mail.db";
  Fixture() {
    fs::create_directories(crashed.parent_path());
    Database db = open_keyed(clean);
    exec_ok(db, "PRAGMA journal_mode = 'WAL'");
    exec_ok(db, "CREATE TABLE t(a INTEGER, b TEXT)");
    exec_ok(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(db.run("INSERT INTO t VALUES (?1, ?2)", i, "row").has_value());
    fs::copy_file(clean, crashed);
    fs::copy_file(clean.string() + "-wal", crashed.string() + "-wal");
  }
};

TEST(SqlcipherVfs, WrongOrMissingKeyFailsTheFirstReadAndLeavesFilesAsTheyWere) {
  Fixture fx;
  struct Case {
    const char* name;
    fs::path file;
    const char* key;  // nullptr: never keyed
  };
  const Case cases[] = {
      {"clean, wrong key", fx.clean, kOtherKey},
      {"clean, no key", fx.clean, nullptr},
      {"crashed with WAL, wrong key", fx.crashed, kOtherKey},
      {"crashed with WAL, no key", fx.crashed, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string main_before = read_bytes(c.file);
    std::string wal_before = read_bytes(c.file.string() + "-wal");
    {
      auto db = Database::open(c.file);
      ASSERT_TRUE(db.has_value());
      if (c.key) {
        ASSERT_TRUE(db->key(c.key).has_value());
      }
      auto read = scalar(*db, "SELECT count(*) FROM sqlite_master");
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().code, SQLITE_NOTADB);
      EXPECT_EQ(read.error().message, "file is not a database");
      EXPECT_FALSE(db->exec("PRAGMA journal_mode = 'WAL'").has_value());
      EXPECT_FALSE(db->exec("CREATE TABLE x(a)").has_value());
    }
    EXPECT_EQ(read_bytes(c.file), main_before);
    EXPECT_EQ(read_bytes(c.file.string() + "-wal"), wal_before);
  }
  // The right key still finds every committed row, those only in the WAL too.
  Database db = open_keyed(fx.crashed);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), DbResult<std::string>("20"));
  EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), DbResult<std::string>("ok"));

  // A connection never keyed creates nothing, plaintext least of all.
  fs::path fresh = fx.dir.path() / "fresh.db";
  {
    auto unkeyed = Database::open(fresh);
    ASSERT_TRUE(unkeyed.has_value());
    auto created = unkeyed->exec("CREATE TABLE t(a)");
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error().code, SQLITE_NOTADB);
  }
  EXPECT_EQ(fs::file_size(fresh), 0u);
}

// Each case with and without a connection that read every page before the
// change and stays open: the decrypted pages the connections share must
// never answer for bytes that changed on disk.
TEST(SqlcipherVfs, TamperedOrTruncatedPagesAreRefusedEvenWhileAnotherConnectionHoldsThem) {
  TempDir dir;
  fs::path file = dir.path() / "mail.db";
  {
    Database db = open_keyed(file);
    exec_ok(db, "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT)");
    auto tx = db.begin();
    for (int i = 0; i < 60; ++i)
      ASSERT_TRUE(db.run("INSERT INTO t(b) VALUES (?1)", std::string(900, 'a' + i % 26)).has_value());
    ASSERT_TRUE(tx->commit().has_value());
  }
  const std::string original = read_bytes(file);
  ASSERT_GE(original.size(), 10u * 4096);

  struct Case {
    const char* name;
    std::function<void(std::string&)> alter;
    int code;
  };
  const Case cases[] = {
      {"bit flipped in page 1", [](std::string& b) { b[2000] ^= 0x01; }, SQLITE_NOTADB},
      {"salt changed", [](std::string& b) { b[3] ^= 0x80; }, SQLITE_NOTADB},
      {"bit flipped in page 5", [](std::string& b) { b[4 * 4096 + 100] ^= 0x10; }, SQLITE_CORRUPT},
      {"HMAC of page 5 altered", [](std::string& b) { b[5 * 4096 - 1] ^= 0x01; }, SQLITE_CORRUPT},
      {"pages 5 and 6 swapped",
       [](std::string& b) {
         std::swap_ranges(b.begin() + 4 * 4096, b.begin() + 5 * 4096, b.begin() + 5 * 4096);
       },
       SQLITE_CORRUPT},
      {"cut inside page 1", [](std::string& b) { b.resize(1000); }, SQLITE_NOTADB},
      {"cut inside the last page", [](std::string& b) { b.resize(b.size() - 100); }, SQLITE_CORRUPT},
  };
  for (bool witness : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (witness ? ", with a witness" : ""));
      write_bytes(file, original);
      std::optional<Database> held;
      if (witness) {
        held.emplace(open_keyed(file));
        ASSERT_EQ(scalar(*held, "SELECT count(*) FROM t"), DbResult<std::string>("60"));
      }
      std::string bytes = original;
      c.alter(bytes);
      write_bytes(file, bytes);
      {
        Database db = open_keyed(file);
        auto read = scalar(db, "SELECT count(*), sum(length(b)) FROM t");
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().code, c.code) << read.error().message;
      }
      held.reset();
      EXPECT_EQ(read_bytes(file), bytes);
    }
  }
}

// A copy of the file holds the same bytes; opened with another key it must be
// refused even while the right key's connection has its pages decrypted.
TEST(SqlcipherVfs, ACopyOpenedWithAnotherKeyIsRefusedWhileTheOriginalIsOpen) {
  TempDir dir;
  fs::path file = dir.path() / "mail.db", copy = dir.path() / "copy.db";
  Database db = open_keyed(file);
  exec_ok(db, "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT)");
  ASSERT_TRUE(db.run("INSERT INTO t(b) VALUES (?1)", std::string(3000, 'q')).has_value());
  ASSERT_EQ(scalar(db, "SELECT length(b) FROM t"), DbResult<std::string>("3000"));
  write_bytes(copy, read_bytes(file));
  const std::string wrong(64, 'e');
  Database other = open_keyed(copy, wrong.c_str());
  auto read = scalar(other, "SELECT length(b) FROM t");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().code, SQLITE_NOTADB);
  // With the right key the copy reads as the original.
  Database same = open_keyed(copy);
  EXPECT_EQ(scalar(same, "SELECT length(b) FROM t"), DbResult<std::string>("3000"));
}

TEST(SqlcipherVfs, KeyPragmaTakesOnlyRawKeysAndNoRekey) {
  TempDir dir;
  auto db = Database::open(dir.path() / "mail.db");
  ASSERT_TRUE(db.has_value());
  for (const char* sql :
       {"PRAGMA key = 'correct horse battery staple'", "PRAGMA key = \"x'abcd'\"", "PRAGMA key"}) {
    SCOPED_TRACE(sql);
    EXPECT_FALSE(db->exec(sql).has_value());
  }
  // The spelling, a double-quoted raw key, is the same key.
  ASSERT_TRUE(db->exec(std::string("PRAGMA key = \"x'") + kKey + "'\"").has_value());
  exec_ok(*db, "CREATE TABLE t(a)");
  EXPECT_TRUE(db->key(kKey).has_value());
  EXPECT_FALSE(db->key(kOtherKey).has_value());
  EXPECT_FALSE(db->exec(std::string("PRAGMA rekey = \"x'") + kOtherKey + "'\"").has_value());
  db = Database::open(dir.path() / "mail.db");
  ASSERT_TRUE(db->key(kKey).has_value());
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM t"), DbResult<std::string>("0"));
}

}  // namespace
}  // namespace mail_core
