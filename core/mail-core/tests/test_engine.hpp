// Test helpers: a unique temporary data directory (test_support), and an engine opened over a
// real encrypted mail.db in it without background work.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "mail_base/diagnostics.hpp"
#include "mail_core/engine.hpp"
#include "test_support/temp_dir.hpp"

namespace mail_core::testing {

// A file's bytes, empty when it cannot be read (tests compare them).
inline std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline constexpr const char* kTestDbKey = "8f2c4e6a0b1d3f5749a6c8e0f2b4d6e8a1c3e5f7092b4d6f8a0c2e4f6b8d0a2c";

using test_support::TempDir;

inline OpenConfig test_config(const std::filesystem::path& data_dir,
                              const mail_base::Clock* clock = nullptr) {
  OpenConfig config;
  config.api_base = "http://127.0.0.1:9/v1";
  config.data_dir = data_dir;
  config.db_key = kTestDbKey;
  config.background = false;
  config.clock = clock;
  return config;
}

// Opens the engine over data_dir/mail.db (its service at `api_base` when one is given), failing the
// test when it does not open.
inline std::shared_ptr<Engine> open_test_engine(const std::filesystem::path& data_dir,
                                                const mail_base::Clock* clock = nullptr,
                                                const std::string& api_base = {}) {
  auto config = test_config(data_dir, clock);
  if (!api_base.empty()) config.api_base = api_base;
  auto engine = open_engine(config);
  EXPECT_TRUE(engine.has_value()) << (engine ? "" : engine.error().message);
  return engine ? *engine : nullptr;
}

// An engine for a background loop run on a detached thread: such a loop never
// ends, so the engine and its manual clock outlive the test (the clock is
// never freed). Null when the engine does not open.
struct LoopEngine {
  std::shared_ptr<Engine> engine;
  mail_base::ManualClock* clock = nullptr;
};
inline LoopEngine open_loop_engine(const std::filesystem::path& data_dir, const std::string& api_base,
                                   std::int64_t now_ms) {
  auto* clock = new mail_base::ManualClock(now_ms);
  auto config = test_config(data_dir, clock);
  config.api_base = api_base;
  auto engine = open_engine(config);
  EXPECT_TRUE(engine.has_value()) << (engine ? "" : engine.error().message);
  return {engine ? *engine : nullptr, clock};
}

// Runs one statement with its arguments under the engine's lock.
template <typename... Args>
void exec_sql(Engine& engine, std::string_view sql, const Args&... args) {
  DbGuard db(engine.store());
  auto done = db->run(sql, args...);
  ASSERT_TRUE(done.has_value()) << sql << ": " << done.error().message;
}

// The single integer answer of a query.
template <typename... Args>
std::int64_t query_int(Engine& engine, std::string_view sql, const Args&... args) {
  DbGuard db(engine.store());
  auto stmt = db->prepare(sql);
  EXPECT_TRUE(stmt.has_value()) << sql;
  if (!stmt) return -1;
  EXPECT_TRUE(stmt->bind_all(args...).has_value());
  auto row = stmt->step();
  EXPECT_TRUE(row.has_value() && *row) << sql;
  return row && *row ? stmt->column_int64(0) : -1;
}

// The single text answer of a query, "<none>" when there is no row.
template <typename... Args>
std::string query_text(Engine& engine, std::string_view sql, const Args&... args) {
  DbGuard db(engine.store());
  auto stmt = db->prepare(sql);
  EXPECT_TRUE(stmt.has_value()) << sql;
  if (!stmt) return "<error>";
  EXPECT_TRUE(stmt->bind_all(args...).has_value());
  auto row = stmt->step();
  if (!row || !*row) return "<none>";
  return stmt->column_text(0);
}

// Starts the process's diagnostics once, in a folder of its own that outlives
// every test of the binary (it goes when the process exits), and answers
// everything logged so far.
inline std::string process_log_text() {
  static const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("ov-test-log-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
  static const bool started = [] {
    const bool ok = mail_base::start_diagnostics(dir, "").has_value();
    // The writer's open files stay writable once their names are gone.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return ok;
  }();
  EXPECT_TRUE(started);
  auto writer = mail_base::diagnostics_log_writer();
  return writer ? mail_base::log::read_log_files(*writer) : std::string();
}

}  // namespace mail_core::testing
