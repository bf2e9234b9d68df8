/*
 * Checks how free text becomes prefix terms for a full-text query: white space splits it, quotes
 * and operator characters are dropped, and each word left is quoted and starred.
 */
#include "store/search_terms.hpp"

#include <gtest/gtest.h>

namespace mail_core {
namespace {

using Terms = std::vector<std::string>;

TEST(SearchTerms, CleansWordsIntoQuotedPrefixTerms) {
  struct Case {
    const char* text;
    Terms terms;
  };
  // A dropped character joins its neighbours instead of splitting them, so c:d gives cd, and OR
  // survives only as a quoted word.
  const Case cases[] = {
      {"", {}},
      {"  \t\n ", {}},
      {"\"(): * ' ", {}},
      {"re-send o'clock", {"\"re-send\"*", "\"oclock\"*"}},
      {"a\"b OR c:d (e) f*", {"\"ab\"*", "\"OR\"*", "\"cd\"*", "\"e\"*", "\"f\"*"}},
      {"ann@example.com first_last", {"\"ann@example.com\"*", "\"first_last\"*"}},
      {"Café ΑΘήνα Москва 東京 x²", {"\"Café\"*", "\"ΑΘήνα\"*", "\"Москва\"*", "\"東京\"*", "\"x²\"*"}},
      // No-break space, ideographic space and the line separator split words too.
      {"one\u00a0two\u3000three\u2028four", {"\"one\"*", "\"two\"*", "\"three\"*", "\"four\"*"}},
      {"- ...", {"\"-\"*", "\"...\"*"}},
  };
  for (const auto& c : cases) EXPECT_EQ(search_terms(c.text), c.terms) << c.text;
}

// Nothing of !! is left after cleaning, so next() moves on to beta.
TEST(SearchTerms, YieldsOneTermPerCallThenNothing) {
  SearchTerms words("alpha !! beta");
  EXPECT_EQ(words.next(), "\"alpha\"*");
  EXPECT_EQ(words.next(), "\"beta\"*");
  EXPECT_EQ(words.next(), std::nullopt);
  EXPECT_EQ(words.next(), std::nullopt);
}

}  // namespace
}  // namespace mail_core
