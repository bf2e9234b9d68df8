// A benchmark's own engine over a fresh encrypted mail.db, in a temporary folder named for the
// benchmark and the process and removed with it. The service address is never asked: a benchmark
// fills its store by hand.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "mail_core/engine.hpp"

struct BenchStore {
  std::filesystem::path dir;
  std::shared_ptr<mail_core::Engine> engine;

  explicit BenchStore(std::string_view name) {
    dir = std::filesystem::temp_directory_path() /
          ("ov-" + std::string(name) + "-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    mail_core::OpenConfig config;
    config.api_base = "http://127.0.0.1:9/v1";
    config.data_dir = dir;
    config.db_key = "5b5d7f91a2c4e6f80b1d3f5a7c9e1b3d5f7a9c1e3b5d7f90a2c4e6f81b3d5f7a";
    auto opened = mail_core::open_engine(config);
    // A figure over a store that did not open would mislead: the run stops.
    if (!opened) std::abort();
    engine = *opened;
  }
  BenchStore(const BenchStore&) = delete;
  BenchStore& operator=(const BenchStore&) = delete;
  ~BenchStore() {
    engine.reset();
    std::filesystem::remove_all(dir);
  }
};
