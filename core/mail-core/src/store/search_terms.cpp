/*
 * Walks UTF-8 text once, cutting it at Unicode white space and handing back each word as a quoted
 * prefix term. search_terms() drains a SearchTerms object, whose byte position only moves forward,
 * so one object serves a single pass.
 */
#include "store/search_terms.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace mail_core {
namespace {

bool is_white_space(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0; }

// Letters and digits of any script, as "alphabetic or numeric" in Unicode.
bool is_alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(c)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_kept(UChar32 c) { return is_alphanumeric(c) || c == '-' || c == '.' || c == '@' || c == '_'; }

}  // namespace

SearchTerms::SearchTerms(std::string_view text) : text_(text) {}

std::optional<std::string> SearchTerms::next() {
  const auto* s = reinterpret_cast<const uint8_t*>(text_.data());
  const auto length = static_cast<int32_t>(text_.size());
  while (pos_ < text_.size()) {
    std::string word;
    bool in_word = false;
    while (pos_ < text_.size()) {
      auto i = static_cast<int32_t>(pos_);
      const int32_t start = i;
      UChar32 c = 0;
      U8_NEXT(s, i, length, c);
      pos_ = static_cast<std::size_t>(i);
      // U8_NEXT gives a negative value for malformed UTF-8. Such bytes are dropped but do not
      // split the word around them.
      if (c >= 0 && is_white_space(c)) {
        if (in_word) break;
        continue;
      }
      in_word = true;
      // Only letters, digits and "-.@_" survive, so no quote or FTS5 operator can.
      if (c >= 0 && is_kept(c))
        word.append(text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    // The input he"llo *** wor gives "hello"* and then "wor"*: the middle word loses every
    // character, so the outer loop moves on instead of returning an empty term.
    if (!word.empty()) return "\"" + word + "\"*";
  }
  return std::nullopt;
}

std::vector<std::string> search_terms(std::string_view text) {
  std::vector<std::string> terms;
  SearchTerms words(text);
  while (auto term = words.next()) terms.push_back(std::move(*term));
  return terms;
}

}  // namespace mail_core
