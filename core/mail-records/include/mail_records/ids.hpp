// The shared wall clock and the ids the engine makes: random UUIDs and
// idempotency keys. Callable from any thread (`new_idempotency_key` touches
// only the masking registry, which has its own lock).
#pragma once

#include <cstdint>
#include <string>

#include "mail_base/uuid.hpp"

namespace mail_records {

// Wall-clock time as Unix milliseconds (UTC), sub-millisecond parts cut off.
std::int64_t now_ms();

// A fresh random UUID v4 as 36 lower-case hyphenated characters. A failing
// random source is a fault (the process stops).
using mail_base::new_uuid_v4;

// A fresh random UUID v4 as 36 lower-case characters, already registered with
// the log masking. A failing random source is a fault (the process stops).
std::string new_idempotency_key();

}  // namespace mail_records
