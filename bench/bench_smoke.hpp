// The benchmarks' smoke mode (OV_BENCH_SMOKE set, as bench/smoke.sh and CI
// run them): the stores and tables a small fraction of their size, so that
// one quick pass over every benchmark shows each still runs and prints its
// figure. The figures of such a run mean nothing.
#pragma once

#include <cstdlib>

namespace bench_smoke {

inline bool on() {
  static const bool smoke = std::getenv("OV_BENCH_SMOKE") != nullptr;
  return smoke;
}

// `full` in a measuring run, `tiny` in a smoke run.
inline int sized(int full, int tiny) { return on() ? tiny : full; }

}  // namespace bench_smoke
