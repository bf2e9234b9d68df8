/*
 * Reads address text by byte scanning, without building a parsed URL. The scheme and remote checks
 * expect text that url_stripped has already cleaned, since a leading space or an inner tab would
 * make them find no scheme. scheme_behind_unicode_space takes the raw value instead and does that
 * cleaning itself once it has passed the wider white space.
 */
#include "url_text.hpp"

#include "mail_base/ascii.hpp"
#include "mail_base/utf8.hpp"

namespace mail_html {

namespace {

using mail_base::ascii::is_alpha;
using mail_base::ascii::is_digit;

bool is_slash(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string url_stripped(std::string_view value) {
  std::size_t begin = 0;
  std::size_t end = value.size();
  while (begin < end && static_cast<unsigned char>(value[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(value[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  // The ends are trimmed already, so the first and last bytes left are above 0x20 and dropping
  // inner breaks cannot expose a new space at either end.
  for (std::size_t i = begin; i < end; ++i) {
    const char c = value[i];
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

std::string_view url_stripped(std::string_view value, std::string& scratch) {
  std::size_t begin = 0;
  std::size_t end = value.size();
  while (begin < end && static_cast<unsigned char>(value[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(value[end - 1]) <= 0x20) --end;
  const std::string_view trimmed = value.substr(begin, end - begin);
  // On this path scratch stays untouched and the result lives only as long as the caller's value.
  if (trimmed.find_first_of("\t\n\r") == std::string_view::npos) return trimmed;
  scratch = url_stripped(value);
  return scratch;
}

bool starts_with_nocase(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    const char c = text[i];
    // Only the text is folded, so a capital in lower_prefix never matches.
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != lower_prefix[i]) return false;
  }
  return true;
}

std::string url_scheme(std::string_view stripped) {
  if (stripped.empty() || !is_alpha(stripped[0])) return {};
  for (std::size_t i = 1; i < stripped.size(); ++i) {
    const char c = stripped[i];
    if (c == ':') return mail_base::utf8::ascii_lowercase(stripped.substr(0, i));
    // A character no scheme may hold ends the search: "a/b:c" stops at the slash and gives "".
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

std::string scheme_behind_unicode_space(std::string_view value) {
  bool skipped = false;
  std::size_t i = 0;
  while (i < value.size()) {
    const auto c = static_cast<unsigned char>(value[i]);
    // ASCII space is passed without setting skipped, so " data:" gives "" while U+00A0 before
    // "data:" gives "data".
    if (c <= 0x20) {
      ++i;
      continue;
    }
    if (c < 0x80) break;
    const mail_base::utf8::Decoded d = mail_base::utf8::decode(value, i);
    const char32_t cp = d.cp;
    const bool space =
        d.valid && (cp == 0x00A0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
                    cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF);
    if (!space) break;
    skipped = true;
    i += d.len;
  }
  if (!skipped) return {};
  return url_scheme(url_stripped(value.substr(i)));
}

bool is_remote_address(std::string_view stripped) {
  if (stripped.size() >= 2 && is_slash(stripped[0]) && is_slash(stripped[1])) return true;
  const std::string scheme = url_scheme(stripped);
  return scheme == "http" || scheme == "https";
}

}  // namespace mail_html
