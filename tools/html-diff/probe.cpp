// The sanitiser's side of the differential check (check.py beside it):
//   html-diff-probe generate SEED COUNT  writes COUNT documents of the
//                                        structure fuzzer's kind, made from
//                                        the seed alone;
//   html-diff-probe foreign SEED COUNT   the same with documents made mostly
//                                        of foreign content, links and tables
//                                        around text;
//   html-diff-probe sanitise             reads documents and writes what the
//                                        sanitiser makes of each.
// Documents go both ways as frames: a 4-byte little-endian length, then the
// bytes. Sanitising runs in process and in an isolated worker; a document
// they answer differently ends the run with status 1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "html_structure_document.hpp"
#include "mail_html/html.hpp"
#include "mail_html_client/isolated.hpp"

namespace {

bool read_frame(std::string& out) {
  unsigned char len[4];
  if (std::fread(len, 1, 4, stdin) != 4) return false;
  const std::uint32_t n = len[0] | (len[1] << 8) | (len[2] << 16) | (std::uint32_t{len[3]} << 24);
  out.resize(n);
  return n == 0 || std::fread(out.data(), 1, n, stdin) == n;
}

void write_frame(std::string_view s) {
  const auto n = static_cast<std::uint32_t>(s.size());
  const unsigned char len[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  std::fwrite(len, 1, 4, stdout);
  std::fwrite(s.data(), 1, s.size(), stdout);
}

// mt19937's sequence is fixed by the standard, and only its raw output is
// used (the distributions may differ between libraries), so a seed makes the
// same documents everywhere.
void generate(std::uint32_t seed, unsigned count) {
  std::mt19937 rng(seed);
  for (unsigned i = 0; i < count; ++i) {
    std::string bytes(1 + rng() % 48, '\0');
    for (char& b : bytes) b = static_cast<char>(rng() & 0xFF);
    write_frame(mail_html::structure_document(bytes));
  }
}

// Pieces of the documents `foreign` makes: svg and math left open or closed
// by the wrong end tag, the end tags that leave foreign content (</p>,
// </br>), links in links and tables, each among words that must stay shown.
constexpr const char* kForeignPieces[] = {
    // foreign content, its integration points, the end tags that leave it
    "<svg>", "</svg>", "<math>", "</math>", "<g>", "</g>", "<path>", "<path/>", "<mi>", "</mi>", "<mtext>",
    "<foreignObject>", "</foreignObject>", "<desc>", "<annotation-xml>", "</p>", "</br>", "</P>", "<p>",
    "<br>", "</>",
    // links and tables
    "<a href=\"A\">", "<a href=\"B\">", "</a>", "<table>", "</table>", "<tr>", "<td>", "</td>",
    // HTML around them, and words
    "<div>", "</div>", "<span>", "</span>", "<b>", "</b>", "<font color=red>", "<h2>", "<li>", " ", "one",
    "two", "three", "four", "five", "six", "seven", "eight"};

void generate_foreign(std::uint32_t seed, unsigned count) {
  constexpr std::size_t kCount = sizeof kForeignPieces / sizeof kForeignPieces[0];
  std::mt19937 rng(seed);
  for (unsigned i = 0; i < count; ++i) {
    std::string doc;
    for (unsigned n = 4 + rng() % 28; n > 0; --n) doc += kForeignPieces[rng() % kCount];
    write_frame(doc);
  }
}

int sanitise() {
  auto& isolated = mail_html::IsolatedSanitiser::shared();
  std::string in;
  while (read_frame(in)) {
    const mail_html::SanitizedHtml here = mail_html::sanitize_message_html(in);
    const mail_html::IsolatedHtml there = isolated.sanitize(in);
    if (there.clean.html != here.html) {
      std::fprintf(stderr, "the worker answered otherwise than the sanitiser in process\ninput: %s\n",
                   in.c_str());
      return 1;
    }
    write_frame(here.html);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc == 4) {
    generate(static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)),
             static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    return 0;
  }
  if (mode == "foreign" && argc == 4) {
    generate_foreign(static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)),
                     static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    return 0;
  }
  if (mode == "sanitise" && argc == 2) return sanitise();
  std::fprintf(stderr, "usage: html-diff-probe generate|foreign SEED COUNT | sanitise\n");
  return 2;
}
