/*
 * Compiles a UTF-8 pattern that also tolerates invalid bytes in the subject; null means it did not
 * compile, while a failed JIT step leaves it usable.
 */
#include "mail_base/pattern.hpp"

namespace mail_base {

pcre2_code* compile_pattern(const char* source) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED,
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  if (code) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return code;
}

}  // namespace mail_base
