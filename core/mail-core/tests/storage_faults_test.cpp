// Storage faults never look like success: reads that fail part-way answer
// "storage" instead of a shortened answer, failed writes leave nothing
// half-written, the codec never hands the disk a plaintext page, and a failed
// open leaves the files as they were.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "auth/auth_state.hpp"
#include "fault_vfs.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_core/store/list_query.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_core/store/settings.hpp"
#include "store_rows.hpp"
#include "test_engine.hpp"

using mail_records::MessageRow;

namespace mail_core {
namespace {

using namespace mail_core::testing;
namespace fs = std::filesystem;

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class StorageFaults : public ::testing::Test {
 protected:
  void SetUp() override { install_fault_vfs(); }
  void TearDown() override {
    disarm_faults();
    set_write_spy(nullptr);
  }
  TempDir tmp;
  fs::path dir = tmp.path() / "data";
};

// Enough rows to fill many pages, so a failed read can land in the middle.
void fill(Engine& engine) {
  const std::string filler(400, 'v');
  for (int i = 0; i < 200; ++i) {
    exec_sql(engine, "INSERT INTO settings (key, value) VALUES (?1, ?2)", fmt::format("k{:03}", i), filler);
  }
  for (int i = 0; i < 60; ++i) {
    const std::string id = fmt::format("acc{:02}", i);
    add_account(engine, id, id + "@example.com", i);
    exec_sql(engine, "INSERT INTO secrets (account_id, kind, value) VALUES (?1, 'token', ?2)", id,
             "token-" + id + filler);
    exec_sql(engine, "INSERT INTO secrets (account_id, kind, value) VALUES (?1, 'token_exp', '4102444800')",
             id);
    // Snoozed unread inbox mail: the listing's unread counts read these rows
    // (the open does not), so its reads reach the file.
    for (int m = 0; m < 20; ++m) {
      exec_sql(engine,
               "INSERT INTO messages (id, account_id, folder, unread, snoozed_until, received_at)"
               " VALUES (?1, ?2, 'inbox', 1, 4102444800000, 1)",
               fmt::format("{}-m{:02}", id, m), id);
    }
  }
}

TEST_F(StorageFaults, ReadsFailingPartWayAreTheStorageErrorNeverAShortenedAnswer) {
  {
    auto engine = open_test_engine(dir);
    ASSERT_TRUE(engine);
    fill(*engine);
  }
  int failed_settings = 0, failed_accounts = 0, failed_opens = 0, failed_lists = 0;
  // One read through an engine just opened, so its page cache is cold and every read reaches the
  // file, with the nth read failing: the whole answer (as `whole` checks it) or the storage error,
  // counted in `failed`.
  auto read_with_fault = [&](int nth, auto read, auto whole, int& failed) {
    auto engine = open_test_engine(dir);
    ASSERT_TRUE(engine);
    // The full-text merge the open starts reads pages on a thread of its
    // own: held, it cannot take the read the fault is meant for.
    engine->store().hold_search_merges(true);
    arm_fault(FaultOp::read, nth);
    auto answer = read(*engine);
    disarm_faults();
    if (answer) {
      whole(*answer);
    } else {
      EXPECT_EQ(answer.error().code, "storage");
      ++failed;
    }
  };
  for (int nth = 1; nth <= 40; ++nth) {
    SCOPED_TRACE(nth);
    read_with_fault(
        nth, [](Engine& e) { return load_settings(e.store()); },
        [](const auto& settings) { EXPECT_EQ(settings.size(), 200u); }, failed_settings);
    read_with_fault(
        nth, [](Engine& e) { return list_accounts(e.store()); },
        [](const auto& accounts) { EXPECT_EQ(accounts.size(), 60u); }, failed_accounts);
    // Through a read connection of its own.
    read_with_fault(
        nth,
        [](Engine& e) {
          ListQuery query;
          query.folder = "snoozed";
          return list_messages(e.store(), query);
        },
        [](const auto& page) {
          EXPECT_EQ(page.rows.size(), 200u);
          EXPECT_EQ(page.total, 1200u);
        },
        failed_lists);
    {
      // The token cache is filled while the engine opens.
      arm_fault(FaultOp::read, nth);
      auto engine = open_engine(test_config(dir));
      disarm_faults();
      if (engine) {
        EXPECT_EQ((*engine)->auth_state().token_cache.get().size(), 60u);
      } else {
        EXPECT_EQ(engine.error().code, "storage");
        ++failed_opens;
      }
    }
  }
  // The faults did land inside the reads.
  EXPECT_GT(failed_settings, 0);
  EXPECT_GT(failed_accounts, 0);
  EXPECT_GT(failed_opens, 0);
  EXPECT_GT(failed_lists, 0);
}

TEST_F(StorageFaults, FailedWritesAnswerStorageAndLeaveNothingHalfWritten) {
  {
    auto engine = open_test_engine(dir);
    ASSERT_TRUE(engine);
    add_account(*engine, "a1", "me@example.com");
  }
  std::vector<MessageRow> rows;
  for (int i = 0; i < 30; ++i) rows.push_back(server_row(fmt::format("m{:02}", i), "inbox", kT0 + i));
  struct Case {
    FaultOp op;
    bool no_space;
  } cases[] = {
      {FaultOp::write, false}, {FaultOp::write, true}, {FaultOp::sync, false}, {FaultOp::truncate, false}};
  for (const Case& c : cases) {
    for (int nth = 1; nth <= 200; ++nth) {
      SCOPED_TRACE(::testing::Message()
                   << "op " << static_cast<int>(c.op) << " nth " << nth << " enospc " << c.no_space);
      TempDir copy;
      fs::copy(dir, copy.path() / "data", fs::copy_options::recursive);
      int hits = 0;
      bool answered = false;
      {
        auto engine = open_test_engine(copy.path() / "data");
        ASSERT_TRUE(engine);
        arm_fault(c.op, nth, c.no_space);
        auto written = upsert_server_message(engine->store(), "a1", rows);
        // The checkpoint at the close syncs and may truncate: faults there too.
        hits = fault_hits();
        answered = written.has_value();
        if (!written) {
          EXPECT_EQ(written.error().code, "storage");
        }
        engine.reset();
        hits = fault_hits();
        disarm_faults();
      }
      auto engine = open_test_engine(copy.path() / "data");
      ASSERT_TRUE(engine);
      EXPECT_EQ(query_text(*engine, "PRAGMA integrity_check"), "ok");
      const auto stored = query_int(*engine, "SELECT count(*) FROM messages");
      EXPECT_TRUE(stored == 0 || stored == 30) << stored;
      if (answered) {
        EXPECT_EQ(stored, 30);
      }
      EXPECT_EQ(query_int(*engine, "SELECT count(*) FROM messages_fts"), stored);
      if (hits == 0) break;  // the whole operation ran without reaching the fault
    }
  }
}

TEST_F(StorageFaults, ALockThatCannotBeStoredChangesNothingAndSaysSo) {
  {
    auto engine = open_test_engine(dir);
    ASSERT_TRUE(engine);
    add_account(*engine, "a1", "me@example.com");
    for (const char* kind : {"token", "refresh", "push_sent", "password"})
      exec_sql(*engine, "INSERT INTO secrets (account_id, kind, value) VALUES ('a1', ?1, 'secret')",
               std::string_view(kind));
  }
  const auto stored_secrets = [](Engine& engine) {
    return query_int(engine,
                     "SELECT count(*) FROM secrets WHERE account_id = 'a1' AND kind IN "
                     "('token', 'refresh', 'push_sent', 'password')");
  };
  struct Case {
    FaultOp op;
    bool no_space;
  } cases[] = {{FaultOp::write, false}, {FaultOp::write, true}, {FaultOp::sync, false}};
  int refused = 0;
  for (const Case& c : cases) {
    for (int nth = 1; nth <= 50; ++nth) {
      SCOPED_TRACE(::testing::Message()
                   << "op " << static_cast<int>(c.op) << " nth " << nth << " enospc " << c.no_space);
      TempDir copy;
      fs::copy(dir, copy.path() / "data", fs::copy_options::recursive);
      int hits = 0;
      bool answered = false;
      {
        auto engine = open_test_engine(copy.path() / "data");
        ASSERT_TRUE(engine);
        arm_fault(c.op, nth, c.no_space);
        auto locked = set_account_state(*engine, "a1", LockState::locked);
        hits = fault_hits();
        answered = locked.has_value();
        if (!locked) {
          EXPECT_EQ(locked.error().code, "storage");
          ++refused;
        }
        engine.reset();
        disarm_faults();
      }
      auto engine = open_test_engine(copy.path() / "data");
      ASSERT_TRUE(engine);
      const std::string state = query_text(*engine, "SELECT state FROM accounts WHERE id = 'a1'");
      const auto secrets = stored_secrets(*engine);
      // Locked with every secret gone, or still active with all of them.
      if (state == "locked") {
        EXPECT_EQ(secrets, 0);
      } else {
        EXPECT_EQ(state, "active");
        EXPECT_EQ(secrets, 4);
        EXPECT_FALSE(answered) << "a lock reported done that the store does not hold";
      }
      if (hits == 0) break;
    }
  }
  EXPECT_GT(refused, 0);
}

TEST_F(StorageFaults, ARenewalThatCannotEndTheSessionAnswersStorage) {
  // Nothing left to renew with: the session ends, unless the store cannot
  // record that, which the caller must hear rather than "session_expired"
  // while the token stays stored.
  {
    auto engine = open_test_engine(dir);
    ASSERT_TRUE(engine);
    add_account(*engine, "a1", "me@example.com");
    exec_sql(*engine, "INSERT INTO secrets (account_id, kind, value) VALUES ('a1', 'token', 'old-token')");
  }
  {
    auto engine = open_test_engine(dir);
    ASSERT_TRUE(engine);
    arm_fault(FaultOp::write, 1);
    auto token = get_access_token(*engine, "a1");
    disarm_faults();
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().code, "storage");
    EXPECT_EQ(query_text(*engine, "SELECT state FROM accounts WHERE id = 'a1'"), "active");
  }
  auto engine = open_test_engine(dir);
  ASSERT_TRUE(engine);
  auto token = get_access_token(*engine, "a1");
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().code, "session_expired");
  EXPECT_EQ(query_int(*engine, "SELECT count(*) FROM secrets WHERE account_id = 'a1' AND kind = 'token'"), 0);
}

TEST_F(StorageFaults, CodecNeverWritesAPlaintextPage) {
  const std::string marker = "PLAINTEXT-MARKER-5f2d";
  int writes = 0;
  bool leaked = false;
  set_write_spy([&](const std::string&, const void* data, int amount) {
    ++writes;
    const auto* bytes = static_cast<const char*>(data);
    if (std::string_view(bytes, static_cast<std::size_t>(amount)).find(marker) != std::string_view::npos)
      leaked = true;
  });
  for (int nth : {0, 3, 9}) {
    TempDir run;
    auto engine = open_test_engine(run.path() / "data");
    ASSERT_TRUE(engine);
    add_account(*engine, "a1", "me@example.com");
    if (nth > 0) arm_fault(FaultOp::write, nth, true);
    std::vector<MessageRow> rows;
    for (int i = 0; i < 20; ++i) {
      rows.push_back(server_row(fmt::format("m{:02}", i), "inbox", kT0 + i));
      rows.back().subject = marker + " " + std::to_string(i);
    }
    (void)upsert_server_message(engine->store(), "a1", rows);  // may fail: only what reaches the disk counts
    disarm_faults();
    exec_sql(*engine, "PRAGMA wal_checkpoint(TRUNCATE)");
  }
  EXPECT_GT(writes, 0);
  EXPECT_FALSE(leaked);
}

// The files of a filled engine, copied to `copy` while it is still open, with what `write` did after
// a checkpoint (automatic ones off) still in the log: what a process stopped there leaves behind.
template <typename Write>
void crash_with_in_the_wal(const fs::path& dir, const fs::path& copy, Write write) {
  auto engine = open_test_engine(dir);
  ASSERT_TRUE(engine);
  fill(*engine);
  // The engine's own checkpoint may be running beside it: then this one
  // answers busy (its first column) and is tried again.
  for (int tries = 0; query_int(*engine, "PRAGMA wal_checkpoint(TRUNCATE)") != 0 && tries < 1000; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  exec_sql(*engine, "PRAGMA wal_autocheckpoint = 0");
  write(*engine);
  fs::create_directories(copy);
  for (const char* name : {"mail.db", "mail.db-wal", "mail.db-shm"}) fs::copy_file(dir / name, copy / name);
}

// Committed transactions still in the WAL (20 settings set to "newer"): the
// process stops (the files are copied while the connection is open) before
// any checkpoint.
void crash_with_commits_in_the_wal(const fs::path& dir, const fs::path& copy) {
  crash_with_in_the_wal(dir, copy, [](Engine& engine) {
    for (int i = 0; i < 20; ++i)
      exec_sql(engine, "UPDATE settings SET value = ?1 WHERE key = ?2", "newer",
               fmt::format("k{:03}", i * 10));
  });
}

TEST_F(StorageFaults, AFlippedByteInTheWalLeavesTheFilesByteForByte) {
  constexpr std::size_t kFrame = 24 + 4096, kFirstFrame = 32;
  struct Case {
    const char* what;
    std::size_t at;
  } cases[] = {
      {"the page of the second frame", kFirstFrame + kFrame + 24 + 100},
      {"the salt in the second frame's header", kFirstFrame + kFrame + 9},
      {"the checksum of the second frame", kFirstFrame + kFrame + 17},
      {"the log's own header", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir crashed;
    const fs::path copy = crashed.path() / "data";
    crash_with_commits_in_the_wal(dir, copy);
    fs::remove_all(dir);
    ASSERT_GT(fs::file_size(copy / "mail.db-wal"), kFirstFrame + 3 * kFrame);
    std::string wal = file_bytes(copy / "mail.db-wal");
    wal[c.at] = static_cast<char>(wal[c.at] ^ 0x01);
    write_bytes(copy / "mail.db-wal", wal);
    const std::string db_before = file_bytes(copy / "mail.db");
    const std::string shm_before = file_bytes(copy / "mail.db-shm");

    {
      // Opening would end the log at the damage, and the close would fold
      // what is left into mail.db: the later commits gone for good.
      auto engine = open_engine(test_config(copy));
      EXPECT_FALSE(engine.has_value());
      if (!engine) {
        EXPECT_EQ(engine.error().code, "storage");
      }
    }
    // Compared whole, not printed: the bytes are pages of ciphertext.
    EXPECT_TRUE(file_bytes(copy / "mail.db") == db_before);
    ASSERT_TRUE(fs::exists(copy / "mail.db-wal"));
    EXPECT_TRUE(file_bytes(copy / "mail.db-wal") == wal);
    ASSERT_TRUE(fs::exists(copy / "mail.db-shm"));
    EXPECT_TRUE(file_bytes(copy / "mail.db-shm") == shm_before);
  }

  // A write torn at the end of the log is no damage: the open goes on with
  // every transaction before it.
  TempDir crashed;
  const fs::path copy = crashed.path() / "data";
  crash_with_commits_in_the_wal(dir, copy);
  fs::resize_file(copy / "mail.db-wal", fs::file_size(copy / "mail.db-wal") - 1000);
  auto engine = open_engine(test_config(copy));
  ASSERT_TRUE(engine) << engine.error().message;
  EXPECT_GE(query_int(**engine, "SELECT count(*) FROM settings WHERE value = 'newer'"), 19);
}

TEST_F(StorageFaults, FramesOfARolledBackTransactionPastTheLogsEndAreNoDamage) {
  // A transaction too big for the page cache spills pages into the log, then
  // rolls back; the next commit writes over only the first of those frames.
  // The rest stay behind the log's end, chained among themselves, but none
  // of them commits anything.
  TempDir crashed;
  const fs::path copy = crashed.path() / "data";
  crash_with_in_the_wal(dir, copy, [](Engine& engine) {
    exec_sql(engine, "PRAGMA cache_size = 8");
    exec_sql(engine, "BEGIN IMMEDIATE");
    exec_sql(engine, "UPDATE settings SET value = value || value");
    exec_sql(engine, "ROLLBACK");
    exec_sql(engine, "UPDATE settings SET value = 'kept' WHERE key = 'k000'");
  });
  ASSERT_GT(fs::file_size(copy / "mail.db-wal"), 32u + 4 * (24 + 4096u));  // the spilled frames are there
  auto engine = open_engine(test_config(copy));
  ASSERT_TRUE(engine) << engine.error().message;
  EXPECT_EQ(query_text(**engine, "SELECT value FROM settings WHERE key = 'k000'"), "kept");
  EXPECT_EQ(query_int(**engine, "SELECT count(*) FROM settings WHERE length(value) > 400"), 0);
}

TEST_F(StorageFaults, FailedOpenLeavesTheFilesByteForByte) {
  // Committed transactions still in the WAL: the process stops (the files are
  // copied while the connection is open) before any checkpoint.
  TempDir crashed;
  const fs::path copy = crashed.path() / "data";
  crash_with_commits_in_the_wal(dir, copy);
  ASSERT_GT(fs::file_size(copy / "mail.db-wal"), 0u);
  // One flipped byte in a page the open reads.
  std::string db = file_bytes(copy / "mail.db");
  db[4096 + 2048] = static_cast<char>(db[4096 + 2048] ^ 0x01);
  write_bytes(copy / "mail.db", db);
  const std::string db_before = file_bytes(copy / "mail.db");
  const std::string wal_before = file_bytes(copy / "mail.db-wal");

  auto engine = open_engine(test_config(copy));
  ASSERT_FALSE(engine.has_value());
  EXPECT_EQ(engine.error().code, "storage");
  EXPECT_EQ(file_bytes(copy / "mail.db"), db_before);
  ASSERT_TRUE(fs::exists(copy / "mail.db-wal"));
  EXPECT_EQ(file_bytes(copy / "mail.db-wal"), wal_before);
  EXPECT_TRUE(fs::exists(copy / "mail.db-shm"));
}

}  // namespace
}  // namespace mail_core
