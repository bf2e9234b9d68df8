// The word step of local search: turns what the user typed into FTS5 prefix
// terms ("word"*), keeping only letters, digits and "-.@_" of each word, so no
// input can form an FTS5 operator or column filter. Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mail_core {

// Yields the search terms of a text one at a time. The text must outlive it.
class SearchTerms {
 public:
  explicit SearchTerms(std::string_view text);
  // The next term, or none when the words are used up.
  std::optional<std::string> next();

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Every term of the text, in order.
std::vector<std::string> search_terms(std::string_view text);

}  // namespace mail_core
