// The early return of a fallible call: `OV_TRY(var, expr)` declares `var` from
// `expr` (a std::expected), or returns its error from the function that uses
// it, which answers a std::expected whose error type takes that error.
// `OV_CHECK(expr)` does the same for a call whose value is not needed (a
// std::expected<void, E>, or one whose value the caller drops).
#pragma once

#include <expected>
#include <utility>

#define OV_TRY(var, expr) \
  auto var = (expr);      \
  if (!var) return std::unexpected(std::move(var.error()))

#define OV_CHECK(expr)                                                                                   \
  do {                                                                                                   \
    if (auto ov_checked_ = (expr); !ov_checked_) return std::unexpected(std::move(ov_checked_.error())); \
  } while (false)
