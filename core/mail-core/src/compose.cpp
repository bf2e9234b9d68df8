#include "mail_core/compose.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

namespace mail_core {
namespace {

// Unicode white space and the separators an address list uses; a byte that is
// not valid UTF-8 counts as an ordinary character.
bool forbidden(UChar32 c) { return c == '@' || c == '<' || c == '>' || c == ',' || c == ';' || u_isUWhiteSpace(c); }

struct Decoded {
  std::vector<UChar32> chars;
  std::vector<std::size_t> starts;  // byte offset of each character
};

Decoded decode(std::string_view text) {
  Decoded d;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    d.starts.push_back(static_cast<std::size_t>(i));
    UChar32 c;
    U8_NEXT(s, i, length, c);
    d.chars.push_back(c);
  }
  d.starts.push_back(text.size());
  return d;
}

std::string_view trim(std::string_view text) {
  Decoded d = decode(text);
  std::size_t first = 0, last = d.chars.size();
  while (first < last && d.chars[first] >= 0 && u_isUWhiteSpace(d.chars[first])) ++first;
  while (last > first && d.chars[last - 1] >= 0 && u_isUWhiteSpace(d.chars[last - 1])) --last;
  return text.substr(d.starts[first], d.starts[last] - d.starts[first]);
}

}  // namespace

bool looks_like_address(std::string_view entry) {
  Decoded d = decode(entry);
  std::size_t at = d.chars.size();
  for (std::size_t i = 0; i < d.chars.size(); ++i) {
    UChar32 c = d.chars[i];
    if (c == '@') {
      if (at != d.chars.size()) return false;  // a second "@"
      at = i;
    } else if (c >= 0 && forbidden(c)) {
      return false;
    }
  }
  if (at == d.chars.size() || at == 0) return false;
  // The domain needs a dot with at least one character before it and at
  // least two after it.
  std::size_t domain = at + 1;
  for (std::size_t i = domain + 1; i + 2 < d.chars.size(); ++i) {
    if (d.chars[i] == '.') return true;
  }
  return false;
}

std::vector<std::string> validate_recipients(const std::vector<std::string>& to, const std::vector<std::string>& cc,
                                             const std::vector<std::string>& bcc) {
  std::vector<std::string> problems;
  bool any_to = false;
  for (const std::string& entry : to) any_to = any_to || !trim(entry).empty();
  if (!any_to) problems.emplace_back("Add an address to send to.");
  for (const auto* list : {&to, &cc, &bcc}) {
    for (const std::string& entry : *list) {
      std::string_view trimmed = trim(entry);
      if (trimmed.empty() || looks_like_address(trimmed)) continue;
      problems.push_back(fmt::format("{} looks incomplete — use name@example.com.", trimmed));
    }
  }
  return problems;
}

}  // namespace mail_core
