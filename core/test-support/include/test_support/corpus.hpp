// The shared test corpus in GoogleTest: a test whose corpus is not there skips
// on a developer's machine, but fails under CI (CI=true), where a missing
// corpus would otherwise pass unnoticed. Where the corpus is looked for:
// source_tree.hpp.
#pragma once

#include <gtest/gtest.h>

#include "test_support/source_tree.hpp"

// Skips the test when the corpus is missing, or fails it under CI.
#define OV_REQUIRE_CORPUS(path_optional, what)                                   \
  do {                                                                           \
    if (!(path_optional)) {                                                      \
      if (::test_support::running_under_ci()) FAIL() << (what) << " is missing"; \
      GTEST_SKIP() << (what) << " is not on this machine (set OV_CORPUS)";       \
    }                                                                            \
  } while (false)
