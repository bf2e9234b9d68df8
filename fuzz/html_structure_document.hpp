// The markup the structure fuzzer sanitises, built from the shapes that break
// HTML tree builders: nested tables, foreign content (svg, math and their
// integration points), select and option, template, formatting elements, and
// broken tags and attributes. Each input byte below 0x80 picks one piece;
// other bytes stand for a printable character of their own. An input that
// starts with "raw:" is the markup itself (for the inputs kept in
// fuzz/corpus). The differential check against another HTML parser
// (tools/html-diff) reads documents made the same way from fixed seeds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mail_html {

inline std::string structure_document(std::string_view bytes) {
  static constexpr const char* kPieces[] = {
      // tables
      "<table>", "</table>", "<tbody>", "<thead>", "</tbody>", "<tr>", "</tr>", "<td>", "</td>", "<th>",
      "<caption>", "<colgroup>", "<col>",
      // foreign content and its integration points
      "<svg>", "</svg>", "<math>", "</math>", "<mi>", "<mo>", "<mtext>",
      "<annotation-xml encoding=\"text/html\">", "<foreignObject>", "<desc>", "<title>", "<path/>",
      "<malignmark>", "<mglyph>",
      // select and option
      "<select>", "</select>", "<option>", "</option>", "<optgroup>", "<keygen>", "<input>", "<textarea>",
      // template
      "<template>", "</template>",
      // formatting elements and blocks
      "<b>", "</b>", "<i>", "<a href=\"x\">", "</a>", "<font>", "<nobr>", "<div>", "</div>", "<p>", "</p>",
      "<h1>", "</h1>", "<li>", "<dd>", "<button>", "<marquee>", "<object>", "<frameset>", "<body>", "<html>",
      "<form>", "<plaintext>", "<noscript>", "<style>", "<script>", "<iframe>", "<img src=\"https://e/x\">",
      // broken tags and attributes
      "<", "</", ">", "/>", "<!--", "-->", "<![CDATA[", "]]>", "<!x>", "<?x>", "=\"", "\"", "'", " a=", " b",
      "<x y=\"", "&", "&#", "&lt", ";", "\n", "\xc3\xa9", "\xff", "text"};
  constexpr std::size_t kCount = sizeof kPieces / sizeof kPieces[0];
  if (bytes.starts_with("raw:")) return std::string(bytes.substr(4));
  std::string in;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      in += kPieces[b % kCount];
    } else {
      in += static_cast<char>(0x21 + (b - 0x80) % 0x5e);  // '!' to '~'
    }
  }
  return in;
}

}  // namespace mail_html
