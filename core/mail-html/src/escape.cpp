#include "escape.hpp"

#include <array>
#include <cstdint>

#include "mail_html/html.hpp"

namespace mail_html {

namespace {

// 1 marks bytes that need a look in text, 2 those that need one in values, 4
// the single quote a value in any quoting needs escaped too;
// 0xC2 may start a no-break space (C2 A0) or a C1 control (C2 80-9F), 0xEF
// and 0xF0-0xF4 a noncharacter. Controls and noncharacters (only ever ones a
// character reference or a CSS escape made) are written as references: read
// raw, the parser would make a line feed of a carriage return and a
// replacement character of the others.
constexpr std::array<unsigned char, 256> kSpecial = [] {
  std::array<unsigned char, 256> t{};
  t['&'] = t['<'] = t['>'] = t[0xC2] = t[0xEF] = t[0xF0] = t[0xF1] = t[0xF2] = t[0xF3] = t[0xF4] = 3;
  for (unsigned c = 0x01; c < 0x20; ++c)
    if (c != '\t' && c != '\n' && c != '\f') t[c] = 3;
  t[0x7F] = 3;
  t['"'] = 2;
  t['\''] = 4;
  return t;
}();

void append_reference(std::string& out, std::uint32_t code) {
  char digits[8];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[code % 16];
    code /= 16;
  } while (code != 0);
  out += "&#x";
  while (n > 0) out += digits[--n];
  out += ';';
}

// The noncharacter whose UTF-8 form starts at s[i] (lead byte 0xEF or
// 0xF0-0xF4), with its length; 0 for any other character.
std::size_t noncharacter_at(std::string_view s, std::size_t i, std::uint32_t& code) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  if (at(0) == 0xEF) {
    if (i + 2 >= s.size()) return 0;
    if (at(1) == 0xB7 && at(2) >= 0x90 && at(2) <= 0xAF) {
      code = 0xFDD0 + (at(2) - 0x90u);
      return 3;
    }
    if (at(1) == 0xBF && at(2) >= 0xBE) {
      code = 0xFFFE + (at(2) - 0xBEu);
      return 3;
    }
    return 0;
  }
  if (i + 3 >= s.size()) return 0;
  code = (at(0) & 0x07u) << 18 | (at(1) & 0x3Fu) << 12 | (at(2) & 0x3Fu) << 6 | (at(3) & 0x3Fu);
  return (code & 0xFFFE) == 0xFFFE ? 4 : 0;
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
      case '\'':
        with = "&#39;";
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
      case 0xEF:
      case 0xF0:
      case 0xF1:
      case 0xF2:
      case 0xF3:
      case 0xF4: {
        std::uint32_t code = 0;
        const std::size_t length = noncharacter_at(s, i, code);
        if (length == 0) continue;
        out.append(s.substr(run, i - run));
        append_reference(out, code);
        i += length - 1;
        run = i + 1;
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
void append_escaped_value(std::string& out, std::string_view value) { append_escaped<7>(out, value); }

}  // namespace mail_html
