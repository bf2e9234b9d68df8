// Folders for tests. `TempDir` is a fresh folder under the system's temporary
// folder, removed with everything in it when the value goes. `SharedDir` is
// the same folder in a test and in the death-test child that re-runs it (the
// "threadsafe" style re-executes the binary), removed by the parent only.
// Header-only; any test binary may use them from any thread.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

namespace test_support {

class TempDir {
 public:
  TempDir() {
    static std::atomic<unsigned> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("ov-test-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()) + "-" +
             std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class SharedDir {
 public:
  explicit SharedDir(std::string_view tag) {
    const bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
    path_ = std::filesystem::temp_directory_path() /
            ("ov-shared-" + std::string(tag) + "-" + std::to_string(child ? ::getppid() : ::getpid()));
    owner_ = !child;
    std::error_code ec;
    if (owner_) std::filesystem::remove_all(path_, ec);
    std::filesystem::create_directories(path_);
  }
  ~SharedDir() {
    std::error_code ec;
    if (owner_) std::filesystem::remove_all(path_, ec);
  }
  SharedDir(const SharedDir&) = delete;
  SharedDir& operator=(const SharedDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path logs() const { return path_ / "logs"; }

 private:
  std::filesystem::path path_;
  bool owner_;
};

}  // namespace test_support
