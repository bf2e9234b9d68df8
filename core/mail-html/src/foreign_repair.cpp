#include "foreign_repair.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "mail_base/utf8.hpp"

namespace mail_html {

namespace {

using mail_base::utf8::ascii_lower;

constexpr std::string_view kHead = "<head>";
constexpr std::string_view kEmptyEnd = "</>";

bool starts_with_nocase_at(std::string_view s, std::size_t at, std::string_view lower) {
  if (at > s.size() || s.size() - at < lower.size()) return false;
  for (std::size_t k = 0; k < lower.size(); ++k)
    if (ascii_lower(s[at + k]) != lower[k]) return false;
  return true;
}

// The first "<" at or after `from` that starts one of `names` (lower case,
// "<" included), or the end.
template <std::size_t N>
std::size_t find_any_nocase(std::string_view s, std::size_t from, const std::string_view (&names)[N]) {
  for (std::size_t lt = s.find('<', from); lt != std::string_view::npos; lt = s.find('<', lt + 1)) {
    for (std::string_view n : names)
      if (starts_with_nocase_at(s, lt, n)) return lt;
  }
  return s.size();
}

bool is_integration_point(const GumboElement& el) {
  if (el.tag_namespace == GUMBO_NAMESPACE_SVG)
    return el.tag == GUMBO_TAG_FOREIGNOBJECT || el.tag == GUMBO_TAG_DESC || el.tag == GUMBO_TAG_TITLE;
  if (el.tag_namespace != GUMBO_NAMESPACE_MATHML) return false;
  switch (el.tag) {
    case GUMBO_TAG_MI:
    case GUMBO_TAG_MO:
    case GUMBO_TAG_MN:
    case GUMBO_TAG_MS:
    case GUMBO_TAG_MTEXT:
      return true;
    case GUMBO_TAG_ANNOTATION_XML:
      for (unsigned i = 0; i < el.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
        if (std::strcmp(a->name, "encoding") != 0) continue;
        const std::string value = mail_base::utf8::ascii_lowercase(a->value);
        return value == "text/html" || value == "application/xhtml+xml";
      }
      return false;
    default:
      return false;
  }
}

// Elements after whose start tag the tokenizer reads raw text: a "</>"
// right after one is text, not a tag.
bool starts_raw_text(const GumboElement& el) {
  if (el.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
  switch (el.tag) {
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_PLAINTEXT:
      return true;
    default:
      return false;
  }
}

// A p or br that gumbo made from an end tag while the current node was a
// foreign element other than an integration point, where the standard would
// have left the foreign content first.
bool made_in_foreign_content(const GumboNode* node) {
  const GumboElement& el = node->v.element;
  if (el.tag_namespace != GUMBO_NAMESPACE_HTML || (el.tag != GUMBO_TAG_P && el.tag != GUMBO_TAG_BR))
    return false;
  if (!(node->parse_flags & GUMBO_INSERTION_CONVERTED_FROM_END_TAG)) return false;
  // A br is preceded by the formatting elements rebuilt for it; they hang
  // where the current node was.
  const GumboNode* parent = node->parent;
  while (parent && parent->type == GUMBO_NODE_ELEMENT &&
         parent->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
         (parent->parse_flags & GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT) &&
         parent->v.element.start_pos.offset == el.start_pos.offset)
    parent = parent->parent;
  if (!parent || parent->type != GUMBO_NODE_ELEMENT) return false;
  const GumboElement& p = parent->v.element;
  return p.tag_namespace != GUMBO_NAMESPACE_HTML && !is_integration_point(p);
}

// The offset in the markup as given of `at` in the edited source, or npos
// for a place inside the prefix or an inserted tag.
std::size_t given_offset(std::size_t at, std::size_t prefix, const std::vector<ForeignEdit>& edits) {
  if (at < prefix) return std::string_view::npos;
  std::ptrdiff_t m = static_cast<std::ptrdiff_t>(at - prefix);
  std::ptrdiff_t shift = 0;
  for (const ForeignEdit& e : edits) {
    const std::ptrdiff_t here = static_cast<std::ptrdiff_t>(e.at) + shift;
    if (m < here) break;
    if (e.insert_head) {
      if (m < here + static_cast<std::ptrdiff_t>(kHead.size())) return std::string_view::npos;
      shift += static_cast<std::ptrdiff_t>(kHead.size());
    } else {
      shift -= static_cast<std::ptrdiff_t>(kEmptyEnd.size());
    }
  }
  return static_cast<std::size_t>(m - shift);
}

struct Walk {
  std::string_view source;
  bool empty_ends;
  std::vector<std::size_t> found;  // offsets in the source

  // "</>" left in the text of a tag at its start, or right after its end.
  void empty_ends_around(const GumboStringPiece& tag, bool ends_in_data) {
    if (!tag.data || tag.data < source.data() || tag.data > source.data() + source.size()) return;
    std::size_t at = static_cast<std::size_t>(tag.data - source.data());
    for (std::size_t k = at; source.substr(k, kEmptyEnd.size()) == kEmptyEnd; k += kEmptyEnd.size())
      found.push_back(k);
    if (!ends_in_data) return;
    for (std::size_t k = at + tag.length; source.substr(k, kEmptyEnd.size()) == kEmptyEnd;
         k += kEmptyEnd.size())
      found.push_back(k);
  }

  void run(const GumboNode* root) {
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
      const GumboNode* node = stack.back();
      stack.pop_back();
      if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
      const GumboElement& el = node->v.element;
      if (made_in_foreign_content(node)) found.push_back(el.start_pos.offset);
      if (empty_ends) {
        empty_ends_around(el.original_tag, !starts_raw_text(el));
        empty_ends_around(el.original_end_tag, true);
      }
      for (unsigned i = el.children.length; i-- > 0;)
        stack.push_back(static_cast<const GumboNode*>(el.children.data[i]));
    }
  }
};

}  // namespace

bool may_need_foreign_edits(std::string_view html) {
  static constexpr std::string_view kStarts[] = {"<svg", "<math"};
  return html.find(kEmptyEnd) != std::string_view::npos || find_any_nocase(html, 0, kStarts) < html.size();
}

void apply_foreign_edits(std::string_view prefix, std::string_view html,
                         const std::vector<ForeignEdit>& edits, std::string& out) {
  out.clear();
  out.reserve(prefix.size() + html.size() + edits.size() * kHead.size());
  out.append(prefix);
  std::size_t from = 0;
  for (const ForeignEdit& e : edits) {
    out.append(html.substr(from, e.at - from));
    if (e.insert_head) {
      out.append(kHead);
      from = e.at;
    } else {
      from = e.at + kEmptyEnd.size();
    }
  }
  out.append(html.substr(from));
}

bool find_foreign_edits(const GumboNode* root, std::string_view source, std::size_t prefix,
                        std::string_view html, std::vector<ForeignEdit>& edits) {
  Walk walk{source, html.find(kEmptyEnd) != std::string_view::npos, {}};
  walk.run(root);
  std::vector<ForeignEdit> fresh;
  for (std::size_t at : walk.found) {
    const std::size_t given = given_offset(at, prefix, edits);
    if (given == std::string_view::npos) continue;
    ForeignEdit e{given, false};
    if (html.substr(given, kEmptyEnd.size()) != kEmptyEnd) {
      if (!starts_with_nocase_at(html, given, "</p") && !starts_with_nocase_at(html, given, "</br")) continue;
      e.insert_head = true;
    }
    const bool known =
        std::any_of(edits.begin(), edits.end(), [&](const ForeignEdit& k) { return k.at == given; });
    if (!known) fresh.push_back(e);
  }
  if (fresh.empty()) return false;
  std::sort(fresh.begin(), fresh.end(),
            [](const ForeignEdit& a, const ForeignEdit& b) { return a.at < b.at; });
  fresh.erase(std::unique(fresh.begin(), fresh.end(),
                          [](const ForeignEdit& a, const ForeignEdit& b) { return a.at == b.at; }),
              fresh.end());
  // From the first place on, the tree gumbo built is not the one the edits
  // will give, and a tag that starts raw text (or a CDATA section, read only
  // in foreign content) may be read otherwise once they are made: what was a
  // tag after it can be text. Places past such a tag wait for the next parse.
  static constexpr std::string_view kTokenizerSwitches[] = {
      "<textarea", "<title",    "<style",     "<script",   "<xmp",     "<iframe",
      "<noembed",  "<noframes", "<plaintext", "<noscript", "<![cdata["};
  const std::size_t first = fresh.front().at;
  const std::size_t horizon = find_any_nocase(html, first, kTokenizerSwitches);
  for (const ForeignEdit& e : fresh)
    if (e.at == first || e.at < horizon) edits.push_back(e);
  std::sort(edits.begin(), edits.end(),
            [](const ForeignEdit& a, const ForeignEdit& b) { return a.at < b.at; });
  return true;
}

}  // namespace mail_html
