/*
 * Checks html_to_text against a table of HTML fragments, comparing the exact text each one yields.
 */
#include "mail_core/html_to_text.hpp"

#include <gtest/gtest.h>

namespace mail_core {
namespace {

// Table cells end without a break, so 1 and 2 read as 12; unknown entities and bare ampersands
// stay, and an unclosed tag swallows the rest.
TEST(HtmlToText, BlockEndsBreakLinesTagsGoEntitiesDecode) {
  const std::pair<const char*, const char*> cases[] = {
      {"<p>One</p><p>Two</p>", "One\nTwo\n"},
      {"a<br>b<BR/>c<br />d", "a\nb\nc\nd"},
      {"<div><b>bold</b> <i>it</i></div><ul><li>x</li><li>y</li></ul>", "bold it\nx\ny\n"},
      {"<table><tr><td>1</td><td>2</td></tr></table><h2>T</h2>", "12\nT\n"},
      {"Fish &amp; chips &lt;3 &quot;q&quot; &#39;s&#x2019; &nbsp;", "Fish & chips <3 \"q\" 's\u2019 \u00a0"},
      {"AT&T &unknown; & done", "AT&T &unknown; & done"},
      {"text <unfinished", "text "},
  };
  for (const auto& [html, text] : cases) EXPECT_EQ(html_to_text(html), text) << html;
}

}  // namespace
}  // namespace mail_core
