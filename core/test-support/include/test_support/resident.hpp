// The resident size of this process, for the soak programs that hold a figure
// against a baseline taken in the same run. Header-only; any thread.
#pragma once

#include <unistd.h>

#include <fstream>

namespace test_support {

// Megabytes (MiB) resident now, from /proc/self/statm; 0 when unreadable.
inline double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages_total = 0;
  long pages_resident = 0;
  statm >> pages_total >> pages_resident;
  return static_cast<double>(pages_resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

}  // namespace test_support
