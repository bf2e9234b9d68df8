// The Markdown gate and the renderer's output for bodies of mail.
#include "mail_core/markdown.hpp"

#include <gtest/gtest.h>

namespace mail_core {
namespace {

// Accepted bodies sit beside near misses. A list marker needs a blank after it, so "3.5 apples"
// and "-5 degrees" stay plain, and bold must close on the line where it opened. Blanks and digits
// beyond ASCII count too.
TEST(Markdown, TheGateLetsOnlyItsFourTraitsThrough) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},
      {"Just a few plain sentences.\nSee you soon.", false},
      {"# A heading only", false},
      {"one *word* in stars", false},
      {"1. Buy milk", true},
      {"- milk", true},
      {"  * eggs", true},
      {"3.5 apples", false},
      {"-5 degrees", false},
      {"the some_name_here identifier", false},
      {"a _note_ here", true},
      {"_start_ of a line", true},
      {"**bold**", true},
      {"**bold\nacross**", false},
      {"[a link](https://example.com)", true},
      {"[a link](https://example.com/a b)", false},
      {"[a link] (https://example.com)", false},
      {"\u3000_wide_ space before", true},
      {"\u0661. Arabic-Indic digit", true},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(looks_like_markdown(body), expected) << body;
  // A body the gate refuses gives an empty optional and not escaped text, so a caller can tell
  // plain mail from rendered mail.
  EXPECT_FALSE(markdown_to_html("Thanks,\nAnn").has_value());
}

TEST(Markdown, RendersTheWholeBodyWithStrikethroughAndLineBreaks) {
  auto html = markdown_to_html("Hi,\n\n- milk\n- ~~eggs~~\n\nThanks,\nAnn");
  ASSERT_TRUE(html.has_value());
  EXPECT_EQ(*html,
            "<p>Hi,</p>\n<ul>\n<li>milk</li>\n<li><del>eggs</del></li>\n</ul>\n<p>Thanks,<br />\nAnn</p>\n");

  // The bold word only opens the gate; the pipe rows after it must stay text.
  auto table = markdown_to_html("**Totals**\n| a | b |\n|---|---|\n| 1 | 2 |");
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->find("<table"), std::string::npos);

  // Inline HTML in the body has to come through unescaped.
  auto raw = markdown_to_html("**x** and <span>kept</span>");
  ASSERT_TRUE(raw.has_value());
  EXPECT_NE(raw->find("<span>kept</span>"), std::string::npos);
}

}  // namespace
}  // namespace mail_core
