// The engine's sanitising path (the isolated workers) on markup built from the
// shapes that break HTML tree builders: nested tables, foreign content (svg,
// math and their integration points), select and option, template,
// formatting elements, and broken tags and attributes. Each input byte below
// 0x80 picks one piece; other bytes stand for a printable character of their
// own. An input that starts with "raw:" is the markup itself (for the inputs
// kept in fuzz/corpus). Invariants: the caller never dies (a parser fault ends
// a worker, not this process), the output passes the sanitiser's own audit,
// and sanitising the output again changes nothing. Inputs that cost a worker
// are written to $OV_FUZZ_CONTAINED (when set) for a look, not failed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "mail_html/audit.hpp"
#include "mail_html/html.hpp"
#include "mail_html_client/isolated.hpp"

namespace {

const char* const kPieces[] = {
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

[[noreturn]] void fail(const std::string& what, const std::string& in, const std::string& out) {
  std::fprintf(stderr, "%s\ninput: %s\noutput: %s\n", what.c_str(), in.c_str(), out.c_str());
  std::abort();
}

void keep_contained(const std::string& in) {
  const char* dir = std::getenv("OV_FUZZ_CONTAINED");
  if (!dir || !*dir) return;
  std::filesystem::create_directories(dir);
  const std::string name = mail_html::html_digest(in).substr(0, 16);
  std::ofstream(std::filesystem::path(dir) / name, std::ios::binary) << "raw:" << in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.starts_with("raw:")) {
    in = bytes.substr(4);
  } else {
    for (size_t i = 0; i < size; ++i) {
      if (data[i] < 0x80) {
        in += kPieces[data[i] % kCount];
      } else {
        in += static_cast<char>(0x21 + (data[i] - 0x80) % 0x5e);  // '!' to '~'
      }
    }
  }
  auto& sanitiser = mail_html::IsolatedSanitiser::shared();
  const mail_html::IsolatedHtml once = sanitiser.sanitize(in);
  if (once.faulted_now) keep_contained(in);
  const std::string& out = once.clean.html;
  if (auto v = mail_html::sanitised_html_violation(out)) fail(*v, in, out);
  // Sanitising is idempotent: its output, parked pictures put back, comes out
  // the same. (Output with an ov-part address is left out: only the sanitiser
  // writes those, and one a sender wrote is dropped.)
  if (out.find("ov-part:") == std::string::npos) {
    const mail_html::IsolatedHtml again = sanitiser.sanitize(mail_html::restore_image_sources(out));
    if (again.clean.html != out) fail("not idempotent: " + again.clean.html, in, out);
  }
  return 0;
}
