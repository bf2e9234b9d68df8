// Shared pieces of the page codec's tests: a unique temporary directory per
// test, whole-file reads, and a keyed open that fails the test on error.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "mail_core/store/database.hpp"
#include "test_support/temp_dir.hpp"

namespace mail_core::codec_test {

namespace fs = std::filesystem;

inline constexpr const char* kKey = "6b1d2ad93f8e4c7a0b5e9f1c2d3a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c";
inline constexpr const char* kOtherKey = "0000000000000000000000000000000000000000000000000000000000000001";

using test_support::TempDir;

inline std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline Database open_keyed(const fs::path& file, const char* key = kKey) {
  auto db = Database::open(file);
  if (!db) {
    ADD_FAILURE() << db.error().message;
    std::abort();
  }
  auto k = db->key(key);
  if (!k) ADD_FAILURE() << k.error().message;
  return std::move(*db);
}

inline void exec_ok(Database& db, std::string_view sql) {
  auto r = db.exec(sql);
  ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().message;
}

// The first column of the first row, as text; or the error's primary code.
[[nodiscard]] inline DbResult<std::string> scalar(Database& db, std::string_view sql) {
  auto st = db.prepare(sql);
  if (!st) return std::unexpected(st.error());
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::string();
  return st->column_text(0);
}

}  // namespace mail_core::codec_test
