// The only file that is compiled with the tree's absolute place, so that every
// other object is the same in any clone (and a compiler cache can share it).
#include "test_support/source_tree.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace test_support {

std::filesystem::path source_dir() { return OV_SOURCE_DIR; }

bool running_under_ci() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

namespace {

std::filesystem::path corpus_root() {
  if (const char* env = std::getenv("OV_CORPUS"); env && *env) return env;
  return source_dir().parent_path() / "shared" / "corpus";
}

}  // namespace

std::optional<std::filesystem::path> corpus_file(const std::filesystem::path& relative) {
  const auto path = corpus_root() / relative;
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return path;
  return std::nullopt;
}

std::optional<std::filesystem::path> corpus_file_or_skip(const std::filesystem::path& relative,
                                                         std::string_view what) {
  auto path = corpus_file(relative);
  if (path) return path;
  const std::string where = (corpus_root() / relative).string();
  if (running_under_ci()) {
    std::fprintf(stderr, "%.*s is missing: %s (set OV_CORPUS)\n", static_cast<int>(what.size()), what.data(),
                 where.c_str());
    std::exit(1);
  }
  std::fprintf(stderr, "skipped: %.*s is not on this machine: %s (set OV_CORPUS)\n",
               static_cast<int>(what.size()), what.data(), where.c_str());
  return std::nullopt;
}

}  // namespace test_support
