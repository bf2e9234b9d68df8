#include "text.hpp"

#include <cstdint>

namespace mail_api {
namespace {

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the code point at `i` (forward); invalid bytes count as one
// non-space code point.
std::uint32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  len = 1;
  if (c < 0x80) return c;
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0xFFFD;
  std::uint32_t cp = c & (0xFF >> (n + 1));
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  len = n;
  return cp;
}

}  // namespace

std::string trim_unicode_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t len;
    if (!is_white_space(decode_at(text, start, len))) break;
    start += len;
  }
  // Walk forward to find the end of the last non-space code point.
  std::size_t end = start, i = start;
  while (i < text.size()) {
    std::size_t len;
    bool space = is_white_space(decode_at(text, i, len));
    i += len;
    if (!space) end = i;
  }
  return std::string(text.substr(start, end - start));
}

}  // namespace mail_api
