#include "compose/compose.hpp"

#include <fmt/format.h>

#include "mail_base/utf8.hpp"

namespace mail_core {

bool looks_like_address(std::string_view entry) {
  // One character per scalar value; a byte that is not valid UTF-8 counts as
  // an ordinary character.
  std::vector<char32_t> chars;
  for (std::size_t i = 0; i < entry.size();) {
    mail_base::utf8::Decoded d = mail_base::utf8::decode(entry, i);
    chars.push_back(d.valid ? d.cp : U'x');
    i += d.len;
  }
  std::size_t at = chars.size();
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    if (c == '@') {
      if (at != chars.size()) return false;  // a second "@"
      at = i;
    } else if (c == '<' || c == '>' || c == ',' || c == ';' || mail_base::utf8::is_white_space(c)) {
      return false;
    }
  }
  if (at == chars.size() || at == 0) return false;
  // The domain needs a dot with at least one character before it and at
  // least two after it.
  for (std::size_t i = at + 2; i + 2 < chars.size(); ++i) {
    if (chars[i] == '.') return true;
  }
  return false;
}

std::vector<std::string> validate_recipients(const std::vector<std::string>& to,
                                             const std::vector<std::string>& cc,
                                             const std::vector<std::string>& bcc) {
  std::vector<std::string> problems;
  bool any_to = false;
  for (const std::string& entry : to) any_to = any_to || !mail_base::utf8::trim(entry).empty();
  if (!any_to) problems.emplace_back("Add an address to send to.");
  for (const auto* list : {&to, &cc, &bcc}) {
    for (const std::string& entry : *list) {
      std::string_view trimmed = mail_base::utf8::trim(entry);
      if (trimmed.empty() || looks_like_address(trimmed)) continue;
      problems.push_back(fmt::format("{} looks incomplete — use name@example.com.", trimmed));
    }
  }
  return problems;
}

}  // namespace mail_core
