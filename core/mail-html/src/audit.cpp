/*
 * Parses markup with gumbo as the content of a div, then either walks the tree for a broken rule
 * or writes the tree out again. One small type owns the parse for both entry points and frees it
 * on return. The walk reduces each element to a lower-case name and passes it with each attribute
 * to one function, whose first complaint ends the walk.
 */
#include "mail_html/audit.hpp"

#include <gumbo.h>

#include <cstdlib>
#include <vector>

#include "css_urls.hpp"
#include "mail_base/utf8.hpp"
#include "mail_html/html.hpp"
#include "mail_html/serialise.hpp"
#include "url_text.hpp"

namespace mail_html {

namespace {

// A list separate from the table in elements.hpp: its 63 kept tags plus picture. An element newly
// kept there is reported here until it is added.
constexpr std::string_view kAllowed[] = {
    "a",      "abbr",   "address", "b",      "big",        "blockquote", "br",      "caption",
    "center", "cite",   "code",    "col",    "colgroup",   "dd",         "del",     "div",
    "dl",     "dt",     "em",      "font",   "h1",         "h2",         "h3",      "h4",
    "h5",     "h6",     "hr",      "i",      "img",        "ins",        "kbd",     "li",
    "ol",     "p",      "pre",     "q",      "s",          "small",      "span",    "strike",
    "strong", "sub",    "sup",     "table",  "tbody",      "td",         "tfoot",   "th",
    "thead",  "tr",     "tt",      "u",      "ul",         "wbr",        "section", "article",
    "header", "footer", "main",    "figure", "figcaption", "picture",    "mark",    "time"};

constexpr std::string_view kGeneric[] = {"style",  "class",       "align",       "valign", "width",
                                         "height", "dir",         "lang",        "title",  "bgcolor",
                                         "border", "cellpadding", "cellspacing", "color",  "face",
                                         "size",   "colspan",     "rowspan",     "nowrap"};

bool in(const auto& list, std::string_view s) {
  for (std::string_view x : list)
    if (x == s) return true;
  return false;
}

// Owns one gumbo tree; a copy would destroy it twice. The tree's original_tag pieces point into
// html, so that buffer must outlive this object.
struct Parsed {
  GumboOutput* out;
  explicit Parsed(std::string_view html) {
    GumboOptions o = kGumboDefaultOptions;
    o.fragment_context = GUMBO_TAG_DIV;
    o.max_errors = 0;
    // gumbo reads one member of its state before writing it; zeroed memory
    // keeps the tree the same from run to run (see parse_budget.cpp).
    o.allocator = [](void*, std::size_t n) { return std::calloc(1, n); };
    out = gumbo_parse_with_options(&o, html.data(), html.size());
  }
  // The default options free with free(), which matches the calloc above.
  ~Parsed() { gumbo_destroy_output(&kGumboDefaultOptions, out); }
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;
};

// Gumbo has no normalised name for an unknown tag, so the name is cut from the source text:
// <Picture class=x> gives "picture", which is how that element passes the list.
std::string element_name(const GumboElement& el) {
  if (el.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(el.tag);
  GumboStringPiece piece = el.original_tag;
  gumbo_tag_from_original_text(&piece);
  return mail_base::utf8::ascii_lowercase(std::string_view(piece.data, piece.length));
}

std::optional<std::string> attribute_violation(const std::string& el, std::string_view name,
                                               std::string_view value) {
  // data-ov-src and data-ov-background may hold remote addresses, as a browser does not fetch from
  // them; their values are not examined below.
  const bool allowed = in(kGeneric, name) || name == "rel" ||
                       (el == "a" && (name == "href" || name == "name" || name == "target")) ||
                       (el == "img" && (name == "src" || name == "alt" || name == "data-ov-src")) ||
                       (el == "td" && (name == "background" || name == "data-ov-background"));
  if (!allowed) return "attribute " + std::string(name) + " on " + el;
  const std::string stripped = url_stripped(value);
  const std::string scheme = url_scheme(stripped);
  if (name == "href" || name == "src") {
    if (!(scheme.empty() || scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel" ||
          scheme == "cid" || scheme == "data" || scheme == "ov-part"))
      return "scheme " + scheme + " in " + std::string(name);
    if (name == "href" && scheme == "data") return "data: link";
    // Lower-casing first makes data:image/SVG+xml match the svg prefix and be reported, while
    // data:image/png passes.
    if (name == "src" && scheme == "data") {
      const std::string lower = mail_base::utf8::ascii_lowercase(stripped);
      if (!lower.starts_with("data:image/") || lower.starts_with("data:image/svg"))
        return "data: picture " + lower;
    }
    if (name == "src" && is_remote_address(stripped) && !is_template_asset_url(value)) {
      return "remote picture left in place: " + stripped;
    }
  }
  if (name == "background" && is_remote_address(stripped)) return "remote background left in place";
  std::string changed;
  // Only the answer matters, not the rewritten text: a backslash, a U+FFFD or a call with a remote
  // address each make it true, so color:red passes and c\6flor:red does not.
  if (name == "style" && neutralise_remote_css(value, changed))
    return "style with a remote address or escape";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> sanitised_html_violation(std::string_view html) {
  // Checked before parsing, because the parser turns bad bytes into U+FFFD and the tree would no
  // longer show them.
  if (!mail_base::utf8::is_valid(html)) return "invalid UTF-8";
  Parsed parsed(html);
  // An explicit stack keeps deep nesting off the call stack. Children are popped last first, so of
  // two broken siblings the later is reported.
  std::vector<const GumboNode*> stack{parsed.out->root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type == GUMBO_NODE_COMMENT) return "a comment";
    // Templates go on to the name check and are reported there; text has nothing to check.
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& el = node->v.element;
    // The root is the parser's own html element, not part of the markup, and would fail the list.
    if (node != parsed.out->root) {
      if (el.tag_namespace != GUMBO_NAMESPACE_HTML) return "foreign element " + element_name(el);
      const std::string name = element_name(el);
      if (!in(kAllowed, name)) return "element " + name;
      for (unsigned i = 0; i < el.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
        if (auto v = attribute_violation(name, a->name, a->value)) return v;
      }
    }
    for (unsigned i = 0; i < el.children.length; ++i)
      stack.push_back(static_cast<const GumboNode*>(el.children.data[i]));
  }
  return std::nullopt;
}

// Checks no rule. Unclosed markup such as <b>x comes back as <b>x</b>, so a difference from the
// input shows that it was not in serialised form.
std::string reserialised(std::string_view html) {
  Parsed parsed(html);
  std::string out;
  serialise_children(parsed.out->root, out);
  return out;
}

}  // namespace mail_html
