// A fault-injecting layer under the page codec, for tests: the Nth read,
// write, sync or truncate of mail.db, its WAL or its journal from now on (and
// every later one of that kind, as a failing disk does) answers EIO, or
// ENOSPC for writes; and a spy that sees every buffer written to those files.
// One process-wide plan: gtest runs each test in its own process here.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>

namespace mail_core::testing {

enum class FaultOp { read, write, sync, truncate };

// Puts the layer under the codec (once per process); call before any open.
void install_fault_vfs();

// The `nth` (1 = the next) call of `op` and every later one fail: EIO as
// SQLite's unix layer reports it, or ENOSPC (SQLITE_FULL) for a write when
// `no_space` is set.
void arm_fault(FaultOp op, int nth, bool no_space = false);
void disarm_faults();
// How many calls the current plan failed.
int fault_hits();

// Called with every buffer written to a database, WAL or journal file (the
// bytes as they reach the disk, below the codec); none clears it.
void set_write_spy(std::function<void(const std::string& file, const void* data, int amount)> spy);

}  // namespace mail_core::testing
