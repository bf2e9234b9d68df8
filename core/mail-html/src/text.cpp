// The three text passes of the HTML module. html_to_text works on the markup
// as text, not as a tree: it is the fallback when a tree is out of budget and
// has to stay linear on anything.
#include <array>
#include <cstring>
#include <string>

#include "mail_base/utf8.hpp"
#include "mail_html/html.hpp"

namespace mail_html {

namespace {

using mail_base::utf8::ascii_lower;

bool starts_with_nocase(std::string_view s, std::size_t at, std::string_view word) {
  if (s.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (ascii_lower(s[at + i]) != word[i]) return false;
  return true;
}

// The bytes of a match of `</(p|div|tr|li|h[1-6])>|<br\s*/?>` at s[at], or 0.
std::size_t block_end_at(std::string_view s, std::size_t at) {
  if (s[at] != '<' || at + 3 >= s.size()) return 0;
  if (s[at + 1] == '/') {
    for (std::string_view name : {"p>", "div>", "tr>", "li>"})
      if (starts_with_nocase(s, at + 2, name)) return 2 + name.size();
    if (ascii_lower(s[at + 2]) == 'h' && at + 4 < s.size() && s[at + 3] >= '1' && s[at + 3] <= '6' &&
        s[at + 4] == '>')
      return 5;
    return 0;
  }
  if (!starts_with_nocase(s, at + 1, "br")) return 0;
  std::size_t i = at + 3;
  while (i < s.size()) {
    const mail_base::utf8::Decoded d = mail_base::utf8::decode(s, i);
    if (!d.valid || !mail_base::utf8::is_white_space(d.cp)) break;
    i += d.len;
  }
  if (i < s.size() && s[i] == '/') ++i;
  return i < s.size() && s[i] == '>' ? i + 1 - at : 0;
}

// Where the element whose content is skipped ends, for a start tag named
// script, style or head at s[at]: just past its end tag, the end of the text
// for an unclosed script or style, and 0 when it is not such a tag (or a head
// that neither ends nor gives way to a body). Once a head was found without
// an end, no later one can have one, which keeps the pass linear.
std::size_t skipped_element_end(std::string_view s, std::size_t at, bool& head_never_ends) {
  std::string_view name;
  for (std::string_view n : {"script", "style", "head"}) {
    if (starts_with_nocase(s, at + 1, n)) {
      name = n;
      break;
    }
  }
  if (name.empty() || (name == "head" && head_never_ends)) return 0;
  const std::size_t after = at + 1 + name.size();
  if (after < s.size() && s[after] != '>' && s[after] != '/' && s[after] != ' ' && s[after] != '\t' &&
      s[after] != '\n' && s[after] != '\r' && s[after] != '\f')
    return 0;  // <scripts>, <header>, <heading>: other tags
  for (std::size_t i = s.find('<', after); i != std::string_view::npos; i = s.find('<', i + 1)) {
    if (i + 1 < s.size() && s[i + 1] == '/' && starts_with_nocase(s, i + 2, name)) {
      const std::size_t close = s.find('>', i);
      return close == std::string_view::npos ? s.size() : close + 1;
    }
    if (name == "head" && starts_with_nocase(s, i + 1, "body")) return i;
  }
  if (name != "head") return s.size();
  head_never_ends = true;
  return 0;
}

// Steps 1 and 2 in one pass: block ends become line feeds, other tags go.
// A tag runs from "<" to the first ">" that is not the end of a block end
// inside it, exactly as when the block ends are replaced first. Once a "<"
// found no such ">", no later "<" will, so each byte is looked at a bounded
// number of times.
std::string strip_tags(std::string_view s) {
  std::string out;
  out.reserve(s.size() / 2);
  std::size_t i = 0;
  bool head_never_ends = false;
  bool never_closes = false;
  while (i < s.size()) {
    const std::size_t lt = s.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, lt - i));
    if (const std::size_t n = block_end_at(s, lt)) {
      out += '\n';
      i = lt + n;
      continue;
    }
    if (const std::size_t end = skipped_element_end(s, lt, head_never_ends)) {
      i = end;
      continue;
    }
    std::size_t j = lt + 1;
    bool closed = false;
    while (j < s.size() && !never_closes) {
      if (s[j] == '>') {
        closed = j > lt + 1;
        break;
      }
      if (s[j] == '<') {
        if (const std::size_t n = block_end_at(s, j)) {
          j += n;
          continue;
        }
      }
      ++j;
    }
    if (j >= s.size()) never_closes = true;
    if (closed) {
      i = j + 1;
    } else {
      out += '<';  // "<>" or a "<" that never closes stays as text
      i = lt + 1;
    }
  }
  return out;
}

// Step 3, once over the text: "&amp;lt;" becomes "&lt;", never "<".
std::string decode_entities(std::string_view s) {
  struct Entity {
    std::string_view name, text;
  };
  static constexpr std::array<Entity, 6> entities{
      {{"&nbsp;", " "}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}}};
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, amp - i));
    i = amp + 1;
    out += '&';
    for (const Entity& e : entities) {
      if (s.compare(amp, e.name.size(), e.name) == 0) {
        out.back() = e.text[0];
        i = amp + e.name.size();
        break;
      }
    }
  }
  return out;
}

bool is_id_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

bool id_at(std::string_view s, std::size_t at) {
  if (s.size() - at < 36) return false;
  for (std::size_t i = 0; i < 36; ++i)
    if (!is_id_char(s[at + i])) return false;
  return true;
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

std::string html_to_text(std::string_view html) { return decode_entities(strip_tags(html)); }

std::string restore_image_sources(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  std::size_t copied = 0;
  for (std::size_t lt = html.find('<'); lt != std::string_view::npos; lt = html.find('<', lt + 1)) {
    std::string_view parked;
    std::string_view restored;
    if (starts_with_nocase(html, lt + 1, "img") && lt + 4 < html.size() && is_ascii_space(html[lt + 4])) {
      parked = "data-ov-src=\"", restored = "src=\"";
    } else if (starts_with_nocase(html, lt + 1, "td") && lt + 3 < html.size() &&
               is_ascii_space(html[lt + 3])) {
      parked = "data-ov-background=\"", restored = "background=\"";
    } else {
      continue;
    }
    const std::size_t gt = std::min(html.find('>', lt), html.size());
    const std::string_view tag = html.substr(lt, gt - lt);
    // Only an attribute's name is restored: the same text inside a quoted
    // value (a src that reads " data-ov-src=") is the sender's and stays.
    bool in_value = false;
    for (std::size_t at = 1; at < tag.size(); ++at) {
      if (tag[at] == '"') {
        in_value = !in_value;
        continue;
      }
      if (in_value || !is_ascii_space(tag[at - 1]) || tag.substr(at, parked.size()) != parked) continue;
      out.append(html.substr(copied, lt + at - 1 - copied));
      out += ' ';
      out += restored;
      copied = lt + at + parked.size();
      at += parked.size() - 1;
      in_value = true;  // the parked name's own opening quote
    }
    lt = gt == html.size() ? gt - 1 : gt;
  }
  out.append(html.substr(copied));
  return out;
}

std::vector<std::pair<std::string, std::string>> part_addresses_in_html(std::string_view text) {
  static constexpr std::string_view kScheme = "ov-part://";
  std::vector<std::pair<std::string, std::string>> found;
  std::size_t at = 0;
  while ((at = text.find(kScheme, at)) != std::string_view::npos) {
    const std::size_t id = at + kScheme.size();
    if (id_at(text, id) && id + 36 < text.size() && text[id + 36] == '/' && id_at(text, id + 37)) {
      found.emplace_back(text.substr(id, 36), text.substr(id + 37, 36));
      at = id + 73;
    } else {
      ++at;
    }
  }
  return found;
}

}  // namespace mail_html
