// ASCII character classes and trimming, whatever the process's locale: the
// bytes of protocol text (URLs, headers, CSS, JSON escapes) are read this way.
// Case folding lives beside the UTF-8 helpers (`utf8::ascii_lower`).
// Pure functions; callable from any thread.
#pragma once

#include <string_view>

namespace mail_base::ascii {

constexpr bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
constexpr bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The value of a hex digit in either case, or -1 for any other byte.
constexpr int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The white space of C's "isspace" in the C locale.
inline constexpr std::string_view kSpace = " \t\n\v\f\r";

// Without the leading (or trailing) bytes that are in `chars`; each protocol
// names its own white space (HTTP's is space and tab, XML's adds CR and LF).
constexpr std::string_view trim_start(std::string_view s, std::string_view chars = kSpace) {
  const std::size_t begin = s.find_first_not_of(chars);
  return begin == std::string_view::npos ? std::string_view() : s.substr(begin);
}
constexpr std::string_view trim_end(std::string_view s, std::string_view chars = kSpace) {
  const std::size_t last = s.find_last_not_of(chars);
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}
constexpr std::string_view trim(std::string_view s, std::string_view chars = kSpace) {
  return trim_end(trim_start(s, chars), chars);
}

}  // namespace mail_base::ascii
