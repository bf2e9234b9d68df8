// The early return of a fallible call: `OV_TRY(var, expr)` declares `var` from
// `expr` (a std::expected), or returns its error from the function that uses
// it, which answers a std::expected whose error type takes that error.
#pragma once

#include <expected>
#include <utility>

#define OV_TRY(var, expr) \
  auto var = (expr);      \
  if (!var) return std::unexpected(std::move(var.error()))
