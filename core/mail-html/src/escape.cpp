#include "escape.hpp"

#include <array>

namespace mail_html {

namespace {

// 1 marks bytes that need a look in text, 2 those that need one in values;
// 0xC2 may start a no-break space (C2 A0) or a C1 control (C2 80-9F).
// Controls (only ever ones a character reference or a CSS escape made) are
// written as references: read raw, the parser would make a line feed of a
// carriage return and a replacement character of the others.
constexpr std::array<unsigned char, 256> kSpecial = [] {
  std::array<unsigned char, 256> t{};
  t['&'] = t['<'] = t['>'] = t[0xC2] = 3;
  for (unsigned c = 0x01; c < 0x20; ++c)
    if (c != '\t' && c != '\n' && c != '\f') t[c] = 3;
  t[0x7F] = 3;
  t['"'] = 2;
  return t;
}();

void append_reference(std::string& out, unsigned code) {
  out += "&#";
  if (code >= 100) out += static_cast<char>('0' + code / 100);
  if (code >= 10) out += static_cast<char>('0' + code / 10 % 10);
  out += static_cast<char>('0' + code % 10);
  out += ';';
}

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
      case 0xC2: {
        if (i + 1 >= s.size()) continue;
        const auto next = static_cast<unsigned char>(s[i + 1]);
        if (next != 0xA0 && (next < 0x80 || next > 0x9F)) continue;
        out.append(s.substr(run, i - run));
        if (next == 0xA0) {
          out += "&nbsp;";
        } else {
          append_reference(out, next);
        }
        run = ++i + 1;
        continue;
      }
      default:  // a control
        out.append(s.substr(run, i - run));
        append_reference(out, b);
        run = i + 1;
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
