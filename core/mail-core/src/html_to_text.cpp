/*
 * Turns HTML into plain text in one forward pass, without building a tree. Tags are dropped,
 * except that a br or the end of a block element becomes a newline; entities are decoded, and
 * other bytes are copied as they stand. Whitespace is not collapsed, so line breaks in the source
 * remain. The helpers keep no state: the scan position and the output both belong to the main
 * loop.
 */
#include "mail_core/html_to_text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

#include "mail_base/utf8.hpp"

namespace mail_core {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Paragraphs, divisions, table rows, list items and headings end a line.
bool ends_block(std::string_view name) {
  static constexpr std::array<std::string_view, 10> blocks{"p",  "div", "tr", "li", "h1",
                                                           "h2", "h3",  "h4", "h5", "h6"};
  return std::find(blocks.begin(), blocks.end(), name) != blocks.end();
}

// A numeric entity for NUL, a surrogate or beyond Unicode reads as U+FFFD.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  utf8::append(out, cp);
}

// Decodes the entity at s (which starts with '&'); answers the bytes used, 0
// when it is not one we know.
std::size_t decode_entity(std::string_view s, std::string& out) {
  const auto semi = s.find(';');
  // Allows at most nine bytes between '&' and ';', enough for "&#x10FFFF;", so a distant semicolon
  // doesn't turn ordinary text into an entity.
  if (semi == std::string_view::npos || semi > 10) return 0;
  const std::string_view name = s.substr(1, semi - 1);
  if (name.size() >= 2 && name[0] == '#') {
    std::uint32_t cp = 0;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    for (char c : digits) {
      const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : hex && std::isxdigit(static_cast<unsigned char>(c))
                        ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                        : -1;
      if (v < 0) return 0;
      // Held at one past the last code point, so an oversized number stays invalid: "&#9999999;"
      // ends at 0x110000 and append_utf8 writes U+FFFD.
      cp = std::min<std::uint32_t>(cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v), 0x110000);
    }
    append_utf8(out, cp);
    return semi + 1;
  }
  struct Named {
    std::string_view name, text;
  };
  static constexpr std::array<Named, 6> named{
      {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\u00a0"}}};
  for (const auto& n : named) {
    if (n.name == name) {
      out += n.text;
      return semi + 1;
    }
  }
  return 0;
}

}  // namespace

std::string html_to_text(std::string_view html) {
  std::string out;
  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      const auto close = html.find('>', i + 1);
      if (close == std::string_view::npos) break;  // an unfinished tag shows nothing
      std::string_view tag = html.substr(i + 1, close - i - 1);
      const bool end_tag = !tag.empty() && tag.front() == '/';
      if (end_tag) tag.remove_prefix(1);
      std::size_t n = 0;
      while (n < tag.size() && std::isalnum(static_cast<unsigned char>(tag[n]))) ++n;
      // The name stops at the first byte that is not a letter or digit, so "BR/" and "br class=x"
      // both give "br".
      const std::string name = lower(tag.substr(0, n));
      // An opening block tag adds nothing: "<p>a</p><p>b</p>" becomes "a", newline, "b", newline.
      if (name == "br" || (end_tag && ends_block(name))) out += '\n';
      i = close + 1;
    } else if (c == '&') {
      // Decoded text goes straight to the output and is not scanned again, so "&amp;lt;" gives
      // "&lt;" and not "<".
      const std::size_t used = decode_entity(html.substr(i), out);
      if (used == 0) {
        out += '&';
        ++i;
      } else {
        i += used;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace mail_core
