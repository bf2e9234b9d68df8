#include "store/unicode_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace mail_core::text {
namespace {

const uint8_t* bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Length of the white space at the start of s, in bytes.
std::size_t leading_space(std::string_view s) {
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  while (i < n) {
    int32_t next = i;
    UChar32 c = 0;
    U8_NEXT(bytes(s), next, n, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    i = next;
  }
  return static_cast<std::size_t>(i);
}

std::size_t trailing_space_start(std::string_view s) {
  auto i = static_cast<int32_t>(s.size());
  while (i > 0) {
    int32_t prev = i;
    UChar32 c = 0;
    U8_PREV(bytes(s), 0, prev, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    i = prev;
  }
  return static_cast<std::size_t>(i);
}

}  // namespace

bool is_blank(std::string_view s) { return leading_space(s) == s.size(); }

std::string_view trim(std::string_view s) { return trim_end(s.substr(leading_space(s))); }

std::string_view trim_end(std::string_view s) { return s.substr(0, trailing_space_start(s)); }

std::string_view take_chars(std::string_view s, std::size_t n) {
  int32_t i = 0;
  const auto len = static_cast<int32_t>(s.size());
  for (std::size_t k = 0; k < n && i < len; ++k) U8_FWD_1(bytes(s), i, len);
  return s.substr(0, static_cast<std::size_t>(i));
}

}  // namespace mail_core::text
