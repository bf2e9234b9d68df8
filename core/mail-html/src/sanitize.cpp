// The sanitiser: one iterative walk over gumbo's tree that drops, unwraps or
// keeps each element by the fixed tables and writes the kept ones with the
// fragment serialisation. Part addresses, picture parking and the link
// rewrite happen on the attributes during the same walk, so no pattern ever
// runs over serialised markup that a sender could have shaped.
#include <malloc.h>
#include <re2/re2.h>

#include <array>
#include <bitset>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "css_urls.hpp"
#include "elements.hpp"
#include "escape.hpp"
#include "mail_base/diagnostics.hpp"
#include "mail_base/utf8.hpp"
#include "mail_html/html.hpp"
#include "mail_html/serialise.hpp"
#include "parse_budget.hpp"
#include "url_text.hpp"
#include "well_formed.hpp"

using mail_base::fault;

namespace mail_html {

namespace {

// Larger bodies are shown as their text: no mail worth rendering is this big,
// and the parse of one could not stay inside its budget.
constexpr std::size_t kMaxHtmlBytes = 10u << 20;

constexpr std::array<std::string_view, 19> kGenericAttributes{
    "style", "class", "align",   "valign",  "width",       "height",      "dir",
    "lang",  "title", "bgcolor", "border",  "cellpadding", "cellspacing", "color",
    "face",  "size",  "colspan", "rowspan", "nowrap"};

bool contains(const auto& list, std::string_view name) {
  for (std::string_view n : list)
    if (n == name) return true;
  return false;
}

bool attribute_allowed(GumboTag tag, std::string_view name) {
  if (contains(kGenericAttributes, name)) return true;
  switch (tag) {
    case GUMBO_TAG_A:
      return name == "href" || name == "name" || name == "target";
    case GUMBO_TAG_IMG:
      return name == "src" || name == "alt";
    case GUMBO_TAG_TD:
      return name == "background";
    default:
      return false;
  }
}

bool scheme_allowed(std::string_view scheme) {
  static constexpr std::array<std::string_view, 6> schemes{"http", "https", "mailto", "tel", "cid", "data"};
  return scheme.empty() || contains(schemes, scheme);
}

const RE2& server_part_address() {
  static const RE2 re(
      R"re((?:https?://[^"'\s/]+)?(?:/v1)?/(?:mailbox/)?messages/([0-9a-fA-F-]{36})/parts/([0-9a-fA-F-]{36}))re");
  if (!re.ok()) fault("server part address pattern does not compile");
  return re;
}

// Step 2 on one value or text: server part addresses become ov-part ones.
bool rewrite_part_addresses(std::string_view in, std::string& out) {
  if (in.find("/parts/") == std::string_view::npos) return false;
  out.assign(in);
  return RE2::GlobalReplace(&out, server_part_address(), "ov-part://\\1/\\2") > 0;
}

enum class Filtered { drop, same, changed };

// filter_message_attribute without a copy of every value it keeps as it is.
Filtered filter_attribute(std::string_view element, std::string_view attribute, std::string_view value,
                          std::string& changed) {
  std::string stripping;
  if (attribute == "href") {
    return starts_with_nocase(url_stripped(value, stripping), "data:") ? Filtered::drop : Filtered::same;
  }
  if (element == "img" && attribute == "src") {
    const std::string_view v = url_stripped(value, stripping);
    const bool refused = starts_with_nocase(v, "data:") &&
                         (!starts_with_nocase(v, "data:image/") || starts_with_nocase(v, "data:image/svg"));
    return refused ? Filtered::drop : Filtered::same;
  }
  if (attribute == "style") {
    if (css_binds_behaviour(value)) return Filtered::drop;
    return neutralise_remote_css(value, changed) ? Filtered::changed : Filtered::same;
  }
  return Filtered::same;
}

struct Attribute {
  std::string_view name;
  std::string_view value;
};

class Writer {
 public:
  explicit Writer(std::size_t size_hint) { out_.reserve(size_hint + size_hint / 8); }

  void text(std::string_view t) {
    if (after_pre_ && !t.empty() && t.front() == '\n') out_ += '\n';  // the parser eats one
    after_pre_ = false;
    if (rewrite_part_addresses(t, scratch_)) {
      append_escaped_text(out_, scratch_);
    } else {
      append_escaped_text(out_, t);
    }
  }

  void start_tag(const GumboElement& el, std::string_view name, GumboTag tag) {
    given_.clear();
    for (unsigned i = 0; i < el.attributes.length; ++i) {
      const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
      given_.push_back({a->name, a->value});
    }
    start_tag(given_.data(), given_.size(), name, tag);
  }

  void start_tag(const ReadAttribute* given, std::size_t count, std::string_view name, GumboTag tag) {
    owned_.clear();
    attrs_.clear();
    bool has_href = false;
    for (std::size_t i = 0; i < count; ++i) {
      std::string_view attr_name = given[i].name;
      if (!attribute_allowed(tag, attr_name)) continue;
      std::optional<std::string_view> value = filtered(name, tag, attr_name, given[i].value);
      if (!value) continue;
      if (tag == GUMBO_TAG_A && attr_name == "href") has_href = true;
      attrs_.push_back({attr_name, *value});
    }
    out_ += '<';
    out_ += name;
    for (const Attribute& a : attrs_) {
      if (has_href && (a.name == "target" || a.name == "title")) continue;
      attribute(a.name, a.value);
      if (has_href && a.name == "href") {
        out_ += " target=\"_blank\"";
        attribute("title", a.value);
      }
    }
    if (tag == GUMBO_TAG_A) out_ += " rel=\"noopener noreferrer\"";
    out_ += '>';
    after_pre_ = tag == GUMBO_TAG_PRE;
  }

  void end_tag(std::string_view name) {
    after_pre_ = false;
    out_ += "</";
    out_ += name;
    out_ += '>';
  }

  SanitizedHtml finish() && { return {std::move(out_), blocked_}; }

 private:
  std::string_view keep(std::string value) { return owned_.emplace_back(std::move(value)); }

  void attribute(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    append_escaped_attribute(out_, value);
    out_ += '"';
  }

  // Steps 1 to 3 on one allowed attribute; no value drops it. Parking renames
  // the attribute in place, so it keeps its position.
  std::optional<std::string_view> filtered(std::string_view element, GumboTag tag, std::string_view& name,
                                           std::string_view value) {
    switch (filter_attribute(element, name, value, scratch_)) {
      case Filtered::drop:
        return std::nullopt;
      case Filtered::changed:
        value = keep(scratch_);
        break;
      case Filtered::same:
        break;
    }
    const bool is_src = name == "src";
    const bool is_background = name == "background";
    std::string stripping;
    if (name == "href" || is_src) {
      if (!scheme_allowed(url_scheme(url_stripped(value, stripping)))) return std::nullopt;
      if (!scheme_allowed(scheme_behind_unicode_space(value))) return std::nullopt;
    }
    if (rewrite_part_addresses(value, scratch_)) {
      value = keep(scratch_);
      // A rewrite inside an address can join its letters to a scheme.
      if (name == "href" || is_src) {
        const std::string scheme = url_scheme(url_stripped(value, stripping));
        if (scheme != "ov-part" && !scheme_allowed(scheme)) return std::nullopt;
      }
    }
    if ((is_src && tag == GUMBO_TAG_IMG) || is_background) {
      if (is_remote_address(url_stripped(value, stripping)) && !is_template_asset_url(value)) {
        name = is_src ? "data-ov-src" : "data-ov-background";
        ++blocked_;
      }
    }
    return value;
  }

  std::string out_;
  std::string scratch_;
  std::deque<std::string> owned_;
  std::vector<ReadAttribute> given_;
  std::vector<Attribute> attrs_;
  std::uint32_t blocked_ = 0;
  bool after_pre_ = false;
};

std::string_view unknown_tag_name(const GumboElement& el, std::string& buf) {
  GumboStringPiece piece = el.original_tag;
  gumbo_tag_from_original_text(&piece);
  buf = mail_base::utf8::ascii_lowercase(std::string_view(piece.data, piece.length));
  return buf;
}

// How an element that is unwrapped may have shaped the tree below it. The
// scoping elements (object, marquee, applet, button, select) keep a p open
// around blocks and stop formatting elements; the other special ones stop
// only the search for an li, dd, dt or heading to close. Every other element
// the parser treats like a span, and its children read the same without it.
enum class Shaping : unsigned char { none, always, in_item_or_heading };

Shaping shaping_of(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_MARQUEE:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_FRAMESET:
      return Shaping::always;
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_HEAD:
      return Shaping::in_item_or_heading;
    default:
      return Shaping::none;
  }
}

bool is_item_or_heading(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_LI:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
      return true;
    default:
      return false;
  }
}

// Elements among the children that the parser could have placed differently
// without this element around them. Void elements other than hr (which closes
// a p) cannot: an object holding only an embed is the usual case in mail.
bool has_element_child(const GumboElement& el) {
  for (unsigned i = 0; i < el.children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(el.children.data[i]);
    if (child->type == GUMBO_NODE_TEMPLATE) return true;
    if (child->type != GUMBO_NODE_ELEMENT) continue;
    const GumboTag tag = child->v.element.tag;
    const bool inert_void = tag == GUMBO_TAG_EMBED || tag == GUMBO_TAG_PARAM || tag == GUMBO_TAG_SOURCE ||
                            tag == GUMBO_TAG_TRACK || tag == GUMBO_TAG_INPUT || tag == GUMBO_TAG_BR ||
                            tag == GUMBO_TAG_IMG || tag == GUMBO_TAG_WBR || tag == GUMBO_TAG_AREA ||
                            tag == GUMBO_TAG_META || tag == GUMBO_TAG_LINK || tag == GUMBO_TAG_BASE ||
                            tag == GUMBO_TAG_KEYGEN || tag == GUMBO_TAG_BASEFONT || tag == GUMBO_TAG_BGSOUND;
    if (!inert_void) return true;
  }
  return false;
}

bool is_heading(GumboTag tag) { return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6; }

bool has_heading_child(const GumboElement& el) {
  for (unsigned i = 0; i < el.children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(el.children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && is_heading(child->v.element.tag)) return true;
  }
  return false;
}

struct Frame {
  const GumboVector* children;
  unsigned next;
  std::string_view end_tag;  // empty for an unwrapped element
  bool item_or_heading;
  bool link = false;
  GumboTag tag = GUMBO_TAG_UNKNOWN;  // of a kept element
  const GumboElement* element = nullptr;
  // A link written after the kept elements down to an open link were ended
  // for it (see below): where those begin in the stack, to open them again
  // after it.
  std::size_t reopen_from = 0;
  bool reopens = false;
  bool in_select = false;  // the element is a select, kept or not
};

// A set of tags, for the parser's lists of elements below.
class TagSet {
 public:
  TagSet(std::initializer_list<GumboTag> tags) {
    for (GumboTag t : tags) bits_.set(t);
  }
  bool has(GumboTag t) const { return t < GUMBO_TAG_LAST && bits_.test(t); }

 private:
  std::bitset<GUMBO_TAG_LAST> bits_;
};

// The elements the parser stops at when it looks for an li, dd or dt to
// close: its "special" ones, less address, div and p.
bool stops_item_search(GumboTag tag) {
  static const TagSet set{
      GUMBO_TAG_APPLET,     GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,   GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,
      GUMBO_TAG_BUTTON,     GUMBO_TAG_CAPTION, GUMBO_TAG_CENTER,  GUMBO_TAG_COLGROUP,   GUMBO_TAG_DD,
      GUMBO_TAG_DETAILS,    GUMBO_TAG_DIR,     GUMBO_TAG_DL,      GUMBO_TAG_DT,         GUMBO_TAG_FIELDSET,
      GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER,  GUMBO_TAG_FORM,       GUMBO_TAG_H1,
      GUMBO_TAG_H2,         GUMBO_TAG_H3,      GUMBO_TAG_H4,      GUMBO_TAG_H5,         GUMBO_TAG_H6,
      GUMBO_TAG_HEADER,     GUMBO_TAG_HGROUP,  GUMBO_TAG_HTML,    GUMBO_TAG_LI,         GUMBO_TAG_LISTING,
      GUMBO_TAG_MAIN,       GUMBO_TAG_MARQUEE, GUMBO_TAG_MENU,    GUMBO_TAG_NAV,        GUMBO_TAG_OBJECT,
      GUMBO_TAG_OL,         GUMBO_TAG_PRE,     GUMBO_TAG_SECTION, GUMBO_TAG_SELECT,     GUMBO_TAG_SUMMARY,
      GUMBO_TAG_TABLE,      GUMBO_TAG_TBODY,   GUMBO_TAG_TD,      GUMBO_TAG_TEMPLATE,   GUMBO_TAG_TFOOT,
      GUMBO_TAG_TH,         GUMBO_TAG_THEAD,   GUMBO_TAG_TR,      GUMBO_TAG_UL};
  return set.has(tag);
}

// The start tags that close an open p in button scope.
bool closes_a_p(GumboTag tag) {
  static const TagSet set{
      GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE,  GUMBO_TAG_ASIDE,      GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_CENTER,
      GUMBO_TAG_DD,      GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,        GUMBO_TAG_DIV,        GUMBO_TAG_DL,
      GUMBO_TAG_DT,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,     GUMBO_TAG_FOOTER,
      GUMBO_TAG_FORM,    GUMBO_TAG_H1,       GUMBO_TAG_H2,         GUMBO_TAG_H3,         GUMBO_TAG_H4,
      GUMBO_TAG_H5,      GUMBO_TAG_H6,       GUMBO_TAG_HEADER,     GUMBO_TAG_HGROUP,     GUMBO_TAG_HR,
      GUMBO_TAG_LI,      GUMBO_TAG_LISTING,  GUMBO_TAG_MAIN,       GUMBO_TAG_MENU,       GUMBO_TAG_NAV,
      GUMBO_TAG_OL,      GUMBO_TAG_P,        GUMBO_TAG_PRE,        GUMBO_TAG_SECTION,    GUMBO_TAG_SUMMARY,
      GUMBO_TAG_TABLE,   GUMBO_TAG_UL};
  return set.has(tag);
}

// The elements that end button scope.
bool ends_button_scope(GumboTag tag) {
  static const TagSet set{GUMBO_TAG_APPLET,   GUMBO_TAG_BUTTON, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML,
                          GUMBO_TAG_MARQUEE,  GUMBO_TAG_OBJECT, GUMBO_TAG_TABLE,   GUMBO_TAG_TD,
                          GUMBO_TAG_TEMPLATE, GUMBO_TAG_TH};
  return set.has(tag);
}

// Whether the start tag of a kept element, read again inside the kept
// elements open around it, would close one of them. The parser nests such
// elements only where it placed them by a repair (a row's stray li fostered
// out of its table, a heading moved by the repair of a misnested link), and
// written as they stand they would read as another tree.
// `items_open` and `ps_open` say whether any kept li, dd, dt or heading and
// any kept p are open, so that most elements need no look at the stack.
bool reread_closes_an_open_element(GumboTag tag, const std::vector<Frame>& stack, bool items_open,
                                   bool ps_open) {
  const bool heading = items_open && is_heading(tag);
  const bool item = items_open && (tag == GUMBO_TAG_LI || tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT);
  const bool p = ps_open && closes_a_p(tag);
  if (!heading && !item && !p) return false;
  bool nearest = true, item_search = item, p_search = p;
  for (auto open = stack.rbegin(); open != stack.rend() && (nearest || item_search || p_search); ++open) {
    if (open->end_tag.empty()) continue;
    const GumboTag t = open->tag;
    if (nearest && heading && is_heading(t)) return true;
    nearest = false;
    if (item_search) {
      const bool same = tag == GUMBO_TAG_LI ? t == GUMBO_TAG_LI : (t == GUMBO_TAG_DD || t == GUMBO_TAG_DT);
      if (same) return true;
      if (stops_item_search(t)) item_search = false;
    }
    if (p_search) {
      if (t == GUMBO_TAG_P) return true;
      if (ends_button_scope(t)) p_search = false;
    }
  }
  return false;
}

// Whether a kept table part stands where no kept element of its table holds
// it: the parser placed it there inside an element the sanitiser drops or
// unwraps (foreign content, a select), and read again outside a table its
// tag is ignored.
bool table_part_out_of_place(GumboTag tag, const std::vector<Frame>& stack) {
  GumboTag parent = GUMBO_TAG_UNKNOWN;
  for (auto open = stack.rbegin(); open != stack.rend(); ++open) {
    if (open->end_tag.empty()) continue;
    parent = open->tag;
    break;
  }
  switch (tag) {
    case GUMBO_TAG_COL:
      return parent != GUMBO_TAG_COLGROUP && parent != GUMBO_TAG_TABLE;
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TFOOT:
      return parent != GUMBO_TAG_TABLE;
    case GUMBO_TAG_TR:
      return parent != GUMBO_TAG_TBODY && parent != GUMBO_TAG_THEAD && parent != GUMBO_TAG_TFOOT &&
             parent != GUMBO_TAG_TABLE;
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      return parent != GUMBO_TAG_TR;
    default:
      return false;
  }
}

// Whether text written here stands right inside a kept table, table section
// or row: the parser put it there inside an element the sanitiser unwraps
// (foreign content, a select), and read again it is moved out in front of the
// table.
bool text_fostered_out(const std::vector<Frame>& stack) {
  for (auto open = stack.rbegin(); open != stack.rend(); ++open) {
    if (open->end_tag.empty()) continue;
    switch (open->tag) {
      case GUMBO_TAG_TABLE:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT:
      case GUMBO_TAG_TR:
        return true;
      default:
        return false;
    }
  }
  return false;
}

// Where in the stack the kept link stands that a link about to be written
// would sit in without a cell or caption between them, or the stack's size
// when there is none. The parser nests links so (a link before a table in a
// link, moved there from inside the table, or one inside an object that is
// unwrapped here), a click follows the inner one, and written as they stand
// the inner start tag would close the outer link when read again.
std::size_t link_to_split(const std::vector<Frame>& stack) {
  for (std::size_t i = stack.size(); i-- > 0;) {
    const Frame& open = stack[i];
    if (open.end_tag.empty()) continue;
    if (open.tag == GUMBO_TAG_TD || open.tag == GUMBO_TAG_TH || open.tag == GUMBO_TAG_CAPTION) break;
    if (open.link) return i;
  }
  return stack.size();
}

// Whether a kept element opened again from `from` on, around a link split
// off (see below), is a heading, an item or one that closes a p: written
// again where a heading, an item or a p of its own stands open below it, its
// start tag would close that one when read again (h1 > a > h1 splits into a
// heading opened inside the outer heading), so the markup needs the read back.
bool reopens_a_closing_element(const std::vector<Frame>& stack, std::size_t from) {
  for (std::size_t i = from; i < stack.size(); ++i) {
    if (stack[i].end_tag.empty()) continue;
    if (stack[i].item_or_heading || closes_a_p(stack[i].tag)) return true;
  }
  return false;
}

// Writes the kept part of the tree. needs_reparse is set when an unwrapped
// element that shapes the tree held elements: the parser may have nested them
// under it only because of what it was (a p holding a div through a marquee,
// an li in an li through a nav), and written out without it they would read
// as another tree.
SanitizedHtml serialise(const GumboNode* root, std::size_t size_hint, bool& needs_reparse) {
  int items_and_headings = 0;  // kept li, dd, dt and h1-h6 open around the node
  int open_links = 0;          // kept a elements open around the node
  int open_ps = 0;             // kept p elements open around the node
  Writer w(size_hint);
  std::vector<Frame> stack;
  stack.push_back({&root->v.element.children, 0, {}, false});
  std::string name_buf;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.children->length) {
      if (!f.end_tag.empty()) w.end_tag(f.end_tag);
      items_and_headings -= f.item_or_heading;
      open_links -= f.link;
      open_ps -= f.tag == GUMBO_TAG_P;
      const bool reopens = f.reopens;
      const std::size_t reopen_from = f.reopen_from;
      stack.pop_back();
      if (reopens) {
        // The elements the link was written outside of go on after it.
        for (std::size_t i = stack.size(); i-- > reopen_from + 1;)
          if (!stack[i].end_tag.empty()) w.end_tag(stack[i].end_tag);
        for (std::size_t i = reopen_from; i < stack.size(); ++i)
          if (!stack[i].end_tag.empty()) w.start_tag(*stack[i].element, stack[i].end_tag, stack[i].tag);
        if (!needs_reparse) needs_reparse = reopens_a_closing_element(stack, reopen_from);
      }
      continue;
    }
    const auto* node = static_cast<const GumboNode*>(f.children->data[f.next++]);
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        // A select shows its options only; text the parser put beside them
        // (the content of a style or script that a select ignores) is not
        // shown by a browser and must not become visible here.
        if (f.in_select) break;
        w.text(node->v.text.text);
        if (!needs_reparse && node->type != GUMBO_NODE_WHITESPACE) needs_reparse = text_fostered_out(stack);
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& el = node->v.element;
        if (el.tag_namespace != GUMBO_NAMESPACE_HTML) break;
        Disposition d = element_facts(el.tag).disposition;
        std::string_view name;
        if (el.tag == GUMBO_TAG_UNKNOWN) {
          name = unknown_tag_name(el, name_buf);
          d = name == "picture" ? Disposition::keep : Disposition::unwrap;
          if (d == Disposition::keep) name = "picture";
        } else {
          name = gumbo_normalized_tagname(el.tag);
        }
        if (d == Disposition::drop) break;
        if (d == Disposition::unwrap) {
          if (!needs_reparse) {
            const Shaping shaping = shaping_of(el.tag);
            needs_reparse =
                (shaping != Shaping::none && (shaping == Shaping::always || items_and_headings > 0) &&
                 has_element_child(el)) ||
                // A heading closes a heading only when it is the current node: one the
                // parser nested through an unwrapped element (h1 > option > h1) would
                // read as a sibling once written without it.
                (items_and_headings > 0 && has_heading_child(el));
          }
          Frame unwrapped{&el.children, 0, {}, false};
          unwrapped.in_select = el.tag == GUMBO_TAG_SELECT;
          stack.push_back(unwrapped);
          break;
        }
        if (!needs_reparse)
          needs_reparse = reread_closes_an_open_element(el.tag, stack, items_and_headings > 0, open_ps > 0) ||
                          table_part_out_of_place(el.tag, stack);
        const std::size_t split =
            el.tag == GUMBO_TAG_A && open_links > 0 ? link_to_split(stack) : stack.size();
        if (split < stack.size()) {
          // End the open link and the kept elements inside it, and write this
          // link beside it in the ones inside it, opened again; after this
          // link all of them go on (as the parser's own repair of misnested
          // links does), so each text keeps the link a click on it follows.
          for (std::size_t i = stack.size(); i-- > split;)
            if (!stack[i].end_tag.empty()) w.end_tag(stack[i].end_tag);
          for (std::size_t i = split + 1; i < stack.size(); ++i)
            if (!stack[i].end_tag.empty()) w.start_tag(*stack[i].element, stack[i].end_tag, stack[i].tag);
          if (!needs_reparse) needs_reparse = reopens_a_closing_element(stack, split + 1);
        }
        w.start_tag(el, name, el.tag);
        if (!element_facts(el.tag).is_void) {
          const bool counts = is_item_or_heading(el.tag);
          const bool link = el.tag == GUMBO_TAG_A;
          items_and_headings += counts;
          open_links += link;
          open_ps += el.tag == GUMBO_TAG_P;
          Frame kept{&el.children, 0, name, counts, link, el.tag, &el};
          kept.reopens = split < stack.size();
          kept.reopen_from = split;
          kept.in_select = el.tag == GUMBO_TAG_SELECT;
          stack.push_back(kept);
        }
        break;
      }
      default:  // comments, and the document node, which a fragment never holds
        break;
    }
  }
  return std::move(w).finish();
}

// The same writing over the quick reading's walk of the tree: every element
// it admits is of the HTML namespace and none of them shapes the tree around
// it, so the output is what serialise() writes for the parser's tree.
SanitizedHtml serialise_read(const WellFormedTree& tree, std::size_t size_hint) {
  Writer w(size_hint);
  for (const ReadEvent& e : tree.events) {
    if (e.kind == ReadEvent::Kind::text) {
      w.text(e.text);
      continue;
    }
    Disposition d = element_facts(e.tag).disposition;
    std::string_view name = gumbo_normalized_tagname(e.tag);
    if (e.tag == GUMBO_TAG_UNKNOWN) {
      name = e.text;
      d = name == "picture" ? Disposition::keep : Disposition::unwrap;
    }
    if (d != Disposition::keep) continue;
    if (e.kind == ReadEvent::Kind::start) {
      w.start_tag(tree.attributes.data() + e.first_attribute, e.attributes, name, e.tag);
    } else {
      w.end_tag(name);
    }
  }
  return std::move(w).finish();
}

// What the reader sees when the markup cannot be rendered safely in budget.
SanitizedHtml as_plain_text(std::string_view html) {
  std::string text = mail_base::utf8::make_valid(html_to_text(html));
  // A parser drops NUL from text, so written raw (or as a reference, which
  // reads as U+FFFD) it would make this answer change when read again; and a
  // C1 control can only be written as a reference, which a parser reads as
  // another character (&#x92; is a quotation mark). Neither shows as anything.
  std::erase(text, '\0');
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {
      ++i;
      continue;
    }
    kept += text[i];
  }
  text = std::move(kept);
  SanitizedHtml out;
  out.html.reserve(text.size() + 64);
  out.html = "<div style=\"white-space: pre-wrap\">";
  append_escaped_text(out.html, text);
  out.html += "</div>";
  return out;
}

}  // namespace

bool is_template_asset_url(std::string_view src) {
  static const RE2 re = [] {
    std::string host;
    for (char c : kTemplateAssetHost) {
      if (c == '.') host += '\\';
      host += c;
    }
    return "^https://" + host + "/v1/template-assets/tpa_[0-9a-f]{24}$";
  }();
  if (!re.ok()) fault("template asset pattern does not compile");
  const std::string_view trimmed = mail_base::utf8::trim(src);
  if (trimmed.size() != 8 + kTemplateAssetHost.size() + 48) return false;  // cheap first test
  return RE2::FullMatch(re2::StringPiece(trimmed.data(), trimmed.size()), re);
}

std::optional<std::string> filter_message_attribute(std::string_view element, std::string_view attribute,
                                                    std::string_view value) {
  std::string changed;
  switch (filter_attribute(element, attribute, value, changed)) {
    case Filtered::drop:
      return std::nullopt;
    case Filtered::changed:
      return changed;
    case Filtered::same:
      break;
  }
  return std::string(value);
}

namespace {

SanitizedHtml sanitise_parsed(std::string_view input) {
  BudgetedParse parse;
  const GumboNode* root = parse.parse_fragment(input);
  if (!root) return as_plain_text(input);
  bool needs_reparse = false;
  SanitizedHtml out = serialise(root, input.size(), needs_reparse);
  if (!needs_reparse) return out;
  // Read back once and written as the parser reads it, the markup means the
  // same tree to every later reader, the message frame included.
  root = parse.parse_fragment(out.html);
  if (!root) return as_plain_text(input);
  std::string stable;
  stable.reserve(out.html.size());
  serialise_children(root, stable);
  out.html = std::move(stable);
  return out;
}

// After a body this large the C library is asked to give its free memory
// back: the buffers of a large sanitise are freed into whichever per-thread
// arena served them, and a long-running engine opens messages on many threads.
constexpr std::size_t kTrimAfterBytes = 1u << 20;

SanitizedHtml sanitise_any(std::string_view input) {
  if (input.empty()) return {};
  if (input.size() > kMaxHtmlBytes) return as_plain_text(input);
  {
    // The walk's buffers stay with the thread between bodies (fresh pages of
    // a large vector cost more than reading a small mail); a very large
    // body's are given back.
    thread_local WellFormedTree tree;
    const bool read = read_well_formed(input, tree);
    SanitizedHtml out;
    if (read) out = serialise_read(tree, input.size());
    tree.owned.clear();
    if (tree.events.capacity() > (1u << 16)) {
      tree = WellFormedTree{};
    } else {
      tree.events.clear();
      tree.attributes.clear();
    }
    if (read) return out;
  }
  return sanitise_parsed(input);
}

}  // namespace

SanitizedHtml sanitize_message_html(std::string_view input) {
  SanitizedHtml out = sanitise_any(input);
  if (input.size() >= kTrimAfterBytes) ::malloc_trim(0);
  return out;
}

SanitizedHtml plain_text_answer(std::string_view html) { return as_plain_text(html); }

SanitizedHtml sanitize_by_parser(std::string_view input) {
  if (input.empty()) return {};
  if (input.size() > kMaxHtmlBytes) return as_plain_text(input);
  return sanitise_parsed(input);
}

}  // namespace mail_html
