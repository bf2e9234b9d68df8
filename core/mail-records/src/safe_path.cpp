/*
 * Turns any text into a non-empty path segment of at most 80 characters from ASCII letters,
 * digits, '-' and '_', so separators and dots cannot get through.
 */
#include "mail_records/safe_path.hpp"

namespace mail_records {

namespace {

constexpr std::size_t kMaxSegment = 80;

// Length of the UTF-8 sequence that starts with `lead`, 1 for a stray byte.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t len = lead >= 0xF0 && lead <= 0xF4   ? 4
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                                                   : 1;
  // A cut-off or broken sequence counts as one byte, so the byte after a bad lead is judged by
  // itself and not swallowed.
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  }
  return len;
}

}  // namespace

std::string safe_path_segment(std::string_view text) {
  if (text.empty()) return "_";
  std::string out;
  // The limit counts output characters, and whatever follows is dropped. Different texts can give
  // the same segment: "a.b" and "a/b" both become "a_b".
  for (std::size_t i = 0; i < text.size() && out.size() < kMaxSegment;) {
    const char c = text[i];
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (keep) {
      out.push_back(c);
      ++i;
    } else {
      out.push_back('_');
      // Skips the whole character so that it yields one underscore: "é.txt" becomes "__txt", not
      // "___txt".
      i += sequence_length(text, i);
    }
  }
  return out;
}

}  // namespace mail_records
