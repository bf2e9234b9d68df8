// Random UUIDs (version 4) for ids this program makes: idempotency keys,
// crash record ids. From the kernel's random source; a source that cannot be
// read is a fault (the process stops). Callable from any thread; not from a
// signal handler (the fault handler makes its own).
#pragma once

#include <string>

namespace mail_base {

// 36 lower-case hyphenated characters.
std::string new_uuid_v4();

}  // namespace mail_base
