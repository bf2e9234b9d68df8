// The compiled patterns of the masking and the crash reports. These use
// PCRE2, where the rest of the engine uses RE2: the address pattern needs a
// look-behind and \G, which RE2 does not have, and both read logs and
// backtraces that may be invalid UTF-8, which PCRE2 matches through.
#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

namespace mail_base {

// `source` compiled for UTF-8 with Unicode character classes, matching
// through invalid UTF-8, and JIT-compiled where the machine allows; nullptr
// for a pattern that does not compile. Callable from any thread.
pcre2_code* compile_pattern(const char* source);

}  // namespace mail_base
