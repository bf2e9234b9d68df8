/*
 * Works on UTF-8 text by whole characters, not bytes, so a cut falls between them.
 */
#include "store/unicode_text.hpp"

#include <unicode/utf8.h>

#include "mail_base/utf8.hpp"

namespace mail_core::text {
namespace {

const uint8_t* bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

bool is_blank(std::string_view s) { return mail_base::utf8::trim(s).empty(); }

std::string_view take_chars(std::string_view s, std::size_t n) {
  int32_t i = 0;
  const auto len = static_cast<int32_t>(s.size());
  // U8_FWD_1 steps over one character: "né" with n = 2 is cut at byte 3.
  for (std::size_t k = 0; k < n && i < len; ++k) U8_FWD_1(bytes(s), i, len);
  return s.substr(0, static_cast<std::size_t>(i));
}

}  // namespace mail_core::text
