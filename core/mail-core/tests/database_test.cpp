#include "mail_core/store/database.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

namespace mail_core {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ov-db-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Database open_keyed() {
    auto db = Database::open(dir_ / "mail.db");
    EXPECT_TRUE(db.has_value()) << (db ? "" : db.error().message);
    EXPECT_TRUE(db->key(kKey).has_value());
    return std::move(*db);
  }

  fs::path dir_;
};

TEST_F(DatabaseTest, TypedBindsReadBackWithTheirStorageClass) {
  Database db = open_keyed();
  ASSERT_TRUE(db.exec("CREATE TABLE t(i, r, s, b, n)").has_value());
  auto ins = db.prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5)");
  ASSERT_TRUE(ins.has_value());
  const std::vector<std::uint8_t> bytes{0, 1, 2, 255};
  ASSERT_TRUE(ins->bind_all(std::int64_t{-7}, 2.5, std::string("x\0y", 3)).has_value());
  ASSERT_TRUE(ins->bind_blob(4, bytes).has_value());
  ASSERT_TRUE(ins->bind(5, std::optional<std::string>{}).has_value());
  ASSERT_TRUE(ins->run().has_value());
  EXPECT_EQ(db.changes(), 1);
  EXPECT_EQ(db.last_insert_rowid(), 1);
  // An empty blob stays a blob rather than turning into NULL.
  ins->reset();
  ASSERT_TRUE(ins->bind_blob(4, {}).has_value());
  ASSERT_TRUE(ins->run().has_value());

  auto q = db.prepare("SELECT i, r, s, b, n FROM t ORDER BY rowid");
  ASSERT_TRUE(q.has_value());
  ASSERT_EQ(q->step(), DbResult<bool>(true));
  EXPECT_EQ(q->column_type(0), ColumnType::integer);
  EXPECT_EQ(q->column_int64(0), -7);
  EXPECT_EQ(q->column_type(1), ColumnType::real);
  EXPECT_DOUBLE_EQ(q->column_double(1), 2.5);
  EXPECT_EQ(q->column_text(2), std::string("x\0y", 3));
  EXPECT_EQ(q->column_blob(3), bytes);
  EXPECT_TRUE(q->column_is_null(4));
  EXPECT_EQ(q->column_optional_text(4), std::nullopt);
  EXPECT_EQ(q->column_name(2), "s");
  ASSERT_EQ(q->step(), DbResult<bool>(true));
  EXPECT_EQ(q->column_type(3), ColumnType::blob);
  EXPECT_TRUE(q->column_blob(3).empty());
  EXPECT_EQ(q->step(), DbResult<bool>(false));
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommitted) {
  Database db = open_keyed();
  ASSERT_TRUE(db.exec("CREATE TABLE t(a)").has_value());
  {
    auto tx = db.begin();
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(db.run("INSERT INTO t VALUES (?1)", 1).has_value());
    EXPECT_TRUE(db.in_transaction());
  }
  EXPECT_FALSE(db.in_transaction());
  {
    auto tx = db.begin(TransactionKind::deferred);
    ASSERT_TRUE(db.run("INSERT INTO t VALUES (?1)", 2).has_value());
    ASSERT_TRUE(tx->commit().has_value());
    EXPECT_FALSE(tx->active());
  }
  auto q = db.prepare("SELECT group_concat(a) FROM t");
  ASSERT_EQ(q->step(), DbResult<bool>(true));
  EXPECT_EQ(q->column_text(0), "2");
}

// A cached statement comes back reset with no bindings left, a nested use
// of the same text gets its own, a statement dropped part-way through its
// rows holds no read open, and the cache keeps to its size.
TEST_F(DatabaseTest, CachedStatementsComeBackCleanAndNestedUsesGetTheirOwn) {
  Database db = open_keyed();
  ASSERT_TRUE(db.exec("CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 'x'), (2, 'y'), (3, 'z')").has_value());
  constexpr std::string_view kPick = "SELECT b FROM t WHERE a >= ?1 ORDER BY a";
  {
    auto first = db.prepare_cached(kPick);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE((*first)->bind(1, 2).has_value());
    ASSERT_EQ((*first)->step(), DbResult<bool>(true));
    EXPECT_EQ((*first)->column_text(0), "y");
    // The same text while the first is lent out: its own statement.
    auto nested = db.prepare_cached(kPick);
    ASSERT_TRUE(nested.has_value());
    ASSERT_TRUE((*nested)->bind(1, 3).has_value());
    ASSERT_EQ((*nested)->step(), DbResult<bool>(true));
    EXPECT_EQ((*nested)->column_text(0), "z");
    ASSERT_EQ((*first)->step(), DbResult<bool>(true));
    EXPECT_EQ((*first)->column_text(0), "z");
  }
  {
    // Back from the cache: reset, and the old binding gone (NULL matches none).
    auto again = db.prepare_cached(kPick);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ((*again)->step(), DbResult<bool>(false));
  }
  // No statement left stepping: the table can be dropped and made again,
  // and the cached text prepares over the new table.
  ASSERT_TRUE(db.exec("DROP TABLE t; CREATE TABLE t(a, b); INSERT INTO t VALUES (5, 'w')").has_value());
  {
    auto after = db.prepare_cached(kPick);
    ASSERT_TRUE(after.has_value());
    ASSERT_TRUE((*after)->bind(1, 0).has_value());
    ASSERT_EQ((*after)->step(), DbResult<bool>(true));
    EXPECT_EQ((*after)->column_text(0), "w");
  }
  // More texts than the cache holds, each used twice: all still answer.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < Database::kStatementCacheSize + 20; ++i) {
      auto st = db.prepare_cached("SELECT " + std::to_string(i));
      ASSERT_TRUE(st.has_value());
      ASSERT_EQ((*st)->step(), DbResult<bool>(true));
      EXPECT_EQ((*st)->column_int64(0), static_cast<std::int64_t>(i));
    }
  }
  // The checks of prepare hold for cached texts too.
  EXPECT_FALSE(db.prepare_cached("SELECT 1; SELECT 2").has_value());
  EXPECT_FALSE(db.prepare_cached("SELECT nope FROM missing").has_value());
  // run() goes through the cache and leaves nothing bound behind.
  ASSERT_TRUE(db.run("INSERT INTO t VALUES (?1, ?2)", 6, "v").has_value());
  ASSERT_TRUE(db.run("INSERT INTO t VALUES (?1, ?2)", 7, "u").has_value());
  auto count = db.prepare("SELECT count(*) FROM t");
  ASSERT_EQ(count->step(), DbResult<bool>(true));
  EXPECT_EQ(count->column_int64(0), 3);
}

TEST_F(DatabaseTest, ErrorsCarryPrimaryAndExtendedCodes) {
  Database db = open_keyed();
  ASSERT_TRUE(db.exec("CREATE TABLE t(a UNIQUE)").has_value());
  ASSERT_TRUE(db.run("INSERT INTO t VALUES (1)").has_value());
  auto dup = db.run("INSERT INTO t VALUES (1)");
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.error().code, SQLITE_CONSTRAINT);
  EXPECT_EQ(dup.error().extended_code, SQLITE_CONSTRAINT_UNIQUE);
  EXPECT_NE(dup.error().message.find("UNIQUE"), std::string::npos);

  auto bad = db.prepare("SELEC 1");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().code, SQLITE_ERROR);

  // One statement per prepare: a second one would silently never run.
  auto two = db.prepare("DELETE FROM t; DROP TABLE t");
  ASSERT_FALSE(two.has_value());
  EXPECT_EQ(two.error().code, SQLITE_MISUSE);
  EXPECT_TRUE(db.prepare("SELECT 1; ").has_value());

  EXPECT_EQ(db.key("abc").error().code, SQLITE_MISUSE);
}

TEST_F(DatabaseTest, OpenRefusesUnusablePaths) {
  EXPECT_EQ(Database::open(dir_ / std::string("a\0b", 3)).error().code, SQLITE_CANTOPEN);
  EXPECT_EQ(Database::open(dir_ / "bad\xff.db").error().code, SQLITE_CANTOPEN);
  EXPECT_EQ(Database::open(dir_ / "missing" / "mail.db").error().code, SQLITE_CANTOPEN);
  OpenOptions no_create;
  no_create.create = false;
  EXPECT_FALSE(Database::open(dir_ / "absent.db", no_create).has_value());
}

}  // namespace
}  // namespace mail_core
