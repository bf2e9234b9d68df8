// Where the shared test corpus is: $OV_CORPUS, else shared/corpus beside the
// source tree (where CI lays it), else /work/shared/corpus. A test whose
// corpus is not there skips on a developer's machine, but fails under CI
// (CI=true), where a missing corpus would otherwise pass unnoticed.
// Header-only; any test binary, any thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace test_support {

inline bool running_under_ci() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

// The corpus file at `relative` (e.g. "newsletters/newsletters.tar.xz"), or
// none when no corpus folder holds it.
inline std::optional<std::filesystem::path> corpus_file(const std::filesystem::path& relative) {
  std::vector<std::filesystem::path> roots;
  if (const char* env = std::getenv("OV_CORPUS"); env && *env) roots.emplace_back(env);
#ifdef OV_SOURCE_DIR
  roots.push_back(std::filesystem::path(OV_SOURCE_DIR).parent_path() / "shared" / "corpus");
#endif
  roots.emplace_back("/work/shared/corpus");
  for (const auto& root : roots) {
    std::error_code ec;
    if (std::filesystem::exists(root / relative, ec)) return root / relative;
  }
  return std::nullopt;
}

}  // namespace test_support

// Skips the test when the corpus is missing, or fails it under CI.
#define OV_REQUIRE_CORPUS(path_optional, what)                                   \
  do {                                                                           \
    if (!(path_optional)) {                                                      \
      if (::test_support::running_under_ci()) FAIL() << (what) << " is missing"; \
      GTEST_SKIP() << (what) << " is not on this machine";                       \
    }                                                                            \
  } while (false)
