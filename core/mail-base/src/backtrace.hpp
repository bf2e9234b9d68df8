// Backtraces of the calling thread for crash records: raw frames (safe in a
// signal handler once warm_up() has run) and frames rendered with their
// symbols and source locations through libdw.
#pragma once

#include <string>

namespace mail_base::backtrace_detail {

// Loads what capturing raw frames needs, so a signal handler never does.
void warm_up();

// Raw return addresses of the calling thread; the count stored.
int capture_frames(void** frames, int max);

// The calling thread's backtrace without its `skip` innermost frames: one
// numbered line per frame ("   3: symbol") and, where known, an indented
// "at file:line:column" line below it.
std::string capture_backtrace(int skip);

}  // namespace mail_base::backtrace_detail
