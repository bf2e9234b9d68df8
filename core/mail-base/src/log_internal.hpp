// The per-thread flag that keeps logging and the fault hook from re-entering
// themselves: set while this thread formats or writes a log line or runs the
// fault hook. Only for the logger and diagnostics.
#pragma once

namespace mail_base::log_detail {

bool& diagnostics_guard();

}  // namespace mail_base::log_detail
