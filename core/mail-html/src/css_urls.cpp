#include "css_urls.hpp"

#include "mail_base/ascii.hpp"
#include "mail_base/utf8.hpp"
#include "url_text.hpp"

namespace mail_html {

namespace {

using mail_base::ascii::hex_value;
using mail_base::utf8::ascii_lower;

bool is_css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// CSS escapes resolved as the CSS tokenizer resolves them. A backslash that
// comes out of decoding is dropped, so the result holds no escape of its own
// that a browser would decode a second time.
std::string css_decoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != '\\') {
      out += s[i++];
      continue;
    }
    if (i + 1 >= s.size()) break;
    const char c = s[i + 1];
    if (hex_value(c) >= 0) {
      std::size_t j = i + 1;
      char32_t cp = 0;
      while (j < s.size() && j < i + 7 && hex_value(s[j]) >= 0)
        cp = cp * 16 + static_cast<char32_t>(hex_value(s[j++]));
      if (j < s.size() && s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n') {
        j += 2;
      } else if (j < s.size() && is_css_space(s[j])) {
        ++j;
      }
      if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
      if (cp != '\\') mail_base::utf8::append(out, cp);
      i = j;
    } else if (c == '\n' || c == '\r' || c == '\f') {
      i += 2;  // a line continuation
    } else {
      if (c != '\\') out += c;
      i += 2;
    }
  }
  return out;
}

bool is_ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The end of the argument list that opens at s[open] (just past its ")"), or
// the end of the text when it never closes.
std::size_t arguments_end(std::string_view s, std::size_t open) {
  int depth = 0;
  char quote = 0;
  for (std::size_t i = open; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return s.size();
}

bool names_remote_address(std::string_view args) {
  std::size_t i = 0;
  while (i < args.size()) {
    while (i < args.size() && (is_css_space(args[i]) || args[i] == ',' || args[i] == '"' || args[i] == '\'' ||
                               args[i] == '(' || args[i] == ')'))
      ++i;
    const std::size_t start = i;
    while (i < args.size() && !(is_css_space(args[i]) || args[i] == ',' || args[i] == '"' ||
                                args[i] == '\'' || args[i] == '(' || args[i] == ')'))
      ++i;
    if (i > start && is_remote_address(url_stripped(args.substr(start, i - start)))) return true;
  }
  return false;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string without_replacement(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0;;) {
    const std::size_t hit = text.find(kReplacement, at);
    out.append(text.substr(at, hit == std::string_view::npos ? std::string_view::npos : hit - at));
    if (hit == std::string_view::npos) return out;
    at = hit + kReplacement.size();
  }
}

// Whether `text` holds the lower-case `property` (ASCII letters in any case)
// as a name of its own followed by optional spaces and a colon.
bool declares(std::string_view text, std::string_view property) {
  for (std::size_t at = 0; at + property.size() <= text.size(); ++at) {
    if (ascii_lower(text[at]) != property[0]) continue;
    if (at > 0 && is_ident_char(text[at - 1])) continue;  // part of another name
    std::size_t k = 1;
    while (k < property.size() && ascii_lower(text[at + k]) == property[k]) ++k;
    if (k < property.size()) continue;
    std::size_t i = at + k;
    while (i < text.size() && is_css_space(text[i])) ++i;
    if (i < text.size() && text[i] == ':') return true;
  }
  return false;
}

}  // namespace

bool css_binds_behaviour(std::string_view style) {
  std::string decoded;
  if (style.find('\\') != std::string_view::npos || style.find(kReplacement) != std::string_view::npos) {
    decoded = without_replacement(css_decoded(style));
    style = decoded;
  }
  return declares(style, "behavior") || declares(style, "-moz-binding");
}

bool neutralise_remote_css(std::string_view style, std::string& out) {
  // Decoding comes first: an escaped "(" is only an ident character to CSS,
  // but written out decoded it opens a function.
  std::string decoded;
  bool changed = false;
  if (style.find('\\') != std::string_view::npos) {
    decoded = css_decoded(style);
    style = decoded;
    changed = true;
  }
  if (style.find(kReplacement) != std::string_view::npos) {
    decoded = without_replacement(style);
    style = decoded;
    changed = true;
  }
  if (style.find('(') == std::string_view::npos) {
    if (changed) out = std::move(decoded);
    return changed;
  }
  out.clear();
  out.reserve(style.size());
  std::size_t copied = 0;
  std::size_t pos = 0;
  while ((pos = style.find('(', pos)) != std::string_view::npos) {
    std::size_t name = pos;
    while (name > copied && is_ident_char(style[name - 1])) --name;
    const std::size_t end = arguments_end(style, pos);
    if (name < pos && names_remote_address(style.substr(pos + 1, end - pos - 1))) {
      out.append(style.substr(copied, name - copied));
      out += "none";
      copied = pos = end;
      changed = true;
    } else {
      ++pos;
    }
  }
  if (!changed) return false;
  out.append(style.substr(copied));
  return true;
}

}  // namespace mail_html
