// What the record codecs and the text cursor share inside mail_records.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace mail_records::json_detail {

// The text in double quotes with quotes, backslashes and control characters
// escaped ("\n", "\0", "\u{1b}").
std::string debug_quoted(std::string_view s);

// Whether none of the 8 bytes at p ends a plain run of JSON string text: no
// quotation mark, no backslash, no control character. Both the reader and
// the writer step over such runs a word at a time.
inline bool plain_string_word(const char* p) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t high = 0x8080808080808080ULL;
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  const std::uint64_t quote = x ^ (ones * '"');
  const std::uint64_t slash = x ^ (ones * '\\');
  const std::uint64_t found =
      ((quote - ones) & ~quote) | ((slash - ones) & ~slash) | ((x - ones * 0x20) & ~x);
  return (found & high) == 0;
}

}  // namespace mail_records::json_detail
