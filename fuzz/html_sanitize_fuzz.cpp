// The sanitiser on arbitrary markup. Input bytes below 0x40 pick pieces of
// HTML that steer toward the shapes that matter (foreign content, raw text
// elements, tables, formatting runs, addresses that hide their scheme);
// other bytes stand for themselves. Every output must meet the sanitiser's
// rules when parsed again, and pictures allowed must not let a scheme through.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mail_html/audit.hpp"
#include "mail_html/html.hpp"

namespace {

const char* const kPieces[] = {
    "<div>",
    "</div>",
    "<p>",
    "</p>",
    "<b>",
    "<i>",
    "</b>",
    "<table>",
    "<tr>",
    "<td>",
    "</table>",
    "<svg>",
    "<math>",
    "<mi>",
    "<style>",
    "</style>",
    "<script>",
    "</script>",
    "<title>",
    "<textarea>",
    "<xmp>",
    "<noscript>",
    "<template>",
    "<marquee>",
    "<object>",
    "<select>",
    "<option>",
    "<form>",
    "<iframe>",
    "<a href=\"",
    "<img src=\"",
    "\" title=\"",
    "\">",
    "javascript:",
    "data:",
    "https://e/x",
    "//e/x",
    "java\tscript",
    "&#10;",
    " onerror=x ",
    "<!--",
    "-->",
    "<![CDATA[",
    "]]>",
    "style=\"",
    "url(",
    "\\75 rl(",
    "image-set(",
    "<td background=\"",
    "<pre>\n",
    "&amp;",
    "&lt;",
    "\xc2\xa0",
    "\xff",
    " data-ov-src=\"",
    "<li>",
    "<h1>",
    "<button>",
    "<caption>",
    "</",
    "<br/>",
    "'",
    "<picture>",
    "/messages/0a1b2c3d-0000-4000-8000-00000000000a/parts/0a1b2c3d-0000-4000-8000-00000000000b"};
constexpr std::size_t kCount = sizeof kPieces / sizeof kPieces[0];

[[noreturn]] void fail(const std::string& what, const std::string& in, const std::string& out) {
  std::fprintf(stderr, "%s\ninput: %s\noutput: %s\n", what.c_str(), in.c_str(), out.c_str());
  if (const char* dump = std::getenv("DUMP")) {
    if (FILE* f = std::fopen(dump, "wb")) {
      std::fwrite(in.data(), 1, in.size(), f);
      std::fclose(f);
    }
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] < 0x40) {
      in += kPieces[data[i] % kCount];
    } else {
      in += static_cast<char>(data[i]);
    }
  }
  const mail_html::SanitizedHtml s = mail_html::sanitize_message_html(in);
  if (auto v = mail_html::sanitised_html_violation(s.html)) fail(*v, in, s.html);
  const std::string shown = mail_html::restore_image_sources(s.html);
  if (auto v = mail_html::sanitised_html_violation(shown); v && v->find("remote") == std::string::npos) {
    fail("with pictures: " + *v, in, shown);
  }
  // Misnested markup that the parser's own repairs produce (a heading inside
  // a heading through a link) can read differently once; after that the tree
  // must hold still.
  const std::string read_once = mail_html::reserialised(s.html);
  if (mail_html::reserialised(read_once) != read_once) fail("unstable: " + read_once, in, s.html);
  // Sanitising is idempotent: what it wrote (its parked pictures put back
  // as they came), sanitised again, is the same markup. Output with an
  // ov-part address is left out: only the sanitiser writes those (from the
  // service's part addresses), and one a sender wrote is dropped.
  if (s.html.find("ov-part:") == std::string::npos) {
    const mail_html::SanitizedHtml again = mail_html::sanitize_message_html(shown);
    if (again.html != s.html) fail("not idempotent: " + again.html, in, s.html);
  }
  (void)mail_html::html_to_text(in);
  return 0;
}
