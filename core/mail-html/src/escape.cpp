#include "escape.hpp"

#include <array>

namespace mail_html {

namespace {

// 1 marks bytes that need a look in text, 2 those that need one in values;
// 0xC2 may start a no-break space (C2 A0). A carriage return (only ever one
// a reference or a CSS escape made) is written as a reference: read raw, it
// would become a line feed.
constexpr std::array<unsigned char, 256> kSpecial = [] {
  std::array<unsigned char, 256> t{};
  t['&'] = t['<'] = t['>'] = t['\r'] = t[0xC2] = 3;
  t['"'] = 2;
  return t;
}();

template <unsigned char Mask>
void append_escaped(std::string& out, std::string_view s) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (!(kSpecial[b] & Mask)) continue;
    std::string_view with;
    switch (b) {
      case '&':
        with = "&amp;";
        break;
      case '<':
        with = "&lt;";
        break;
      case '>':
        with = "&gt;";
        break;
      case '"':
        with = "&quot;";
        break;
      case '\r':
        with = "&#13;";
        break;
      default:
        if (i + 1 >= s.size() || static_cast<unsigned char>(s[i + 1]) != 0xA0) continue;
        out.append(s.substr(run, i - run));
        out += "&nbsp;";
        run = ++i + 1;
        continue;
    }
    out.append(s.substr(run, i - run));
    out += with;
    run = i + 1;
  }
  out.append(s.substr(run));
}

}  // namespace

void append_escaped_text(std::string& out, std::string_view text) { append_escaped<1>(out, text); }
void append_escaped_attribute(std::string& out, std::string_view value) { append_escaped<2>(out, value); }

}  // namespace mail_html
