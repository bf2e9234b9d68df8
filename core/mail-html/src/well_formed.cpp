// The quick reading. It follows the HTML standard's tokenizer for the data,
// tag, attribute, comment and raw-text states, and its tree builder only on
// the paths where an element opens as a child of the current node and closes
// with its own end tag. Every other path (an element the builder would close
// or move on its own, foster parenting, formatting elements to rebuild,
// unknown entities) refuses the reading, so what is accepted needs no more of
// the builder than is written here. A few elements the sanitiser drops or
// unwraps with everything in them are read on narrow paths of their own:
// svg (its subtree is skipped, foreign content of plain shapes only), iframe
// (its raw text), object and button (voids and text only) and form (a block
// that does not nest).
#include "well_formed.hpp"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "elements.hpp"
#include "mail_base/ascii.hpp"
#include "mail_base/utf8.hpp"

namespace mail_html {

namespace {

using mail_base::ascii::hex_value;
using mail_base::ascii::is_alnum;
using mail_base::ascii::is_alpha;
using mail_base::ascii::is_digit;
using mail_base::utf8::ascii_lower;

constexpr std::size_t kMaxDepth = 256;
constexpr std::size_t kMaxAttributes = 64;

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The named references mail uses most. Their texts are taken from gumbo
// itself, so both readings decode them alike.
constexpr std::string_view kEntityNames[] = {
    "amp",    "lt",     "gt",     "quot",   "nbsp",   "apos",   "copy",   "reg",    "trade",  "hellip",
    "mdash",  "ndash",  "lsquo",  "rsquo",  "ldquo",  "rdquo",  "sbquo",  "bdquo",  "bull",   "middot",
    "laquo",  "raquo",  "lsaquo", "rsaquo", "euro",   "pound",  "yen",    "cent",   "deg",    "times",
    "divide", "zwnj",   "zwj",    "shy",    "sect",   "para",   "iexcl",  "iquest", "eacute", "egrave",
    "ecirc",  "agrave", "aacute", "acirc",  "ccedil", "iacute", "oacute", "ocirc",  "uacute", "ugrave",
    "uuml",   "ouml",   "auml",   "Uuml",   "Ouml",   "Auml",   "Eacute", "szlig",  "ntilde", "thinsp",
    "ensp",   "emsp",   "larr",   "rarr",   "hearts", "prime",  "dagger", "hyphen", "minus",  "plusmn"};

const std::unordered_map<std::string_view, std::string>& entities() {
  static const auto table = [] {
    std::unordered_map<std::string_view, std::string> t;
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_DIV;
    options.max_errors = 0;
    // Zeroed memory, as every parse of this module gets (see parse_budget.cpp).
    options.allocator = [](void*, std::size_t n) { return std::calloc(1, n); };
    for (std::string_view name : kEntityNames) {
      const std::string doc = "&" + std::string(name) + ";";
      GumboOutput* out = gumbo_parse_with_options(&options, doc.data(), doc.size());
      const GumboVector& children = out->root->v.element.children;
      if (children.length == 1) {
        const auto* node = static_cast<const GumboNode*>(children.data[0]);
        if (node->type == GUMBO_NODE_TEXT) t.emplace(name, node->v.text.text);
      }
      gumbo_destroy_output(&options, out);
    }
    return t;
  }();
  return table;
}

// "&#...;" at s[at]: appends the character and answers the length, or 0 for
// a form this reading leaves to the parser (no semicolon, controls,
// surrogates, noncharacters, out of range).
std::size_t numeric_reference(std::string_view s, std::size_t at, std::string& out) {
  std::size_t j = at + 2;
  const bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
  if (hex) ++j;
  std::uint32_t v = 0;
  std::size_t digits = 0;
  while (j < s.size() && digits <= 8) {
    const int d = hex ? hex_value(s[j]) : (is_digit(s[j]) ? s[j] - '0' : -1);
    if (d < 0) break;
    v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    ++j;
    ++digits;
  }
  if (digits == 0 || digits > 8 || j >= s.size() || s[j] != ';') return 0;
  const bool plain = v == 0x09 || v == 0x0A || (v >= 0x20 && v <= 0x7E) || (v >= 0xA0 && v <= 0xD7FF) ||
                     (v >= 0xE000 && v <= 0xFDCF) || (v >= 0xFDF0 && v <= 0xFFFD) ||
                     (v >= 0x10000 && v <= 0x10FFFF && (v & 0xFFFE) != 0xFFFE);
  if (!plain) return 0;
  mail_base::utf8::append(out, v);
  return j + 1 - at;
}

// The names that the parser also takes without their semicolon.
constexpr std::string_view kLegacyNames[] = {
    "AElig",  "AMP",    "Aacute", "Acirc",  "Agrave", "Aring",  "Atilde", "Auml",  "COPY",   "Ccedil",
    "ETH",    "Eacute", "Ecirc",  "Egrave", "Euml",   "GT",     "Iacute", "Icirc", "Igrave", "Iuml",
    "LT",     "Ntilde", "Oacute", "Ocirc",  "Ograve", "Oslash", "Otilde", "Ouml",  "QUOT",   "REG",
    "THORN",  "Uacute", "Ucirc",  "Ugrave", "Uuml",   "Yacute", "aacute", "acirc", "acute",  "aelig",
    "agrave", "amp",    "aring",  "atilde", "auml",   "brvbar", "ccedil", "cedil", "cent",   "copy",
    "curren", "deg",    "divide", "eacute", "ecirc",  "egrave", "eth",    "euml",  "frac12", "frac14",
    "frac34", "gt",     "iacute", "icirc",  "iexcl",  "igrave", "iquest", "iuml",  "laquo",  "lt",
    "macr",   "micro",  "middot", "nbsp",   "not",    "ntilde", "oacute", "ocirc", "ograve", "ordf",
    "ordm",   "oslash", "otilde", "ouml",   "para",   "plusmn", "pound",  "quot",  "raquo",  "reg",
    "sect",   "shy",    "sup1",   "sup2",   "sup3",   "szlig",  "thorn",  "times", "uacute", "ucirc",
    "ugrave", "uml",    "uuml",   "yacute", "yen",    "yuml"};

std::size_t longest_legacy_prefix(std::string_view run) {
  std::size_t longest = 0;
  for (std::string_view name : kLegacyNames)
    if (name.size() > longest && run.starts_with(name)) longest = name.size();
  return longest;
}

// Appends s with its character references decoded; false for a reference
// this reading does not know. An "&" that starts no reference stays. In an
// attribute value a name without its semicolon followed by a letter, a digit
// or "=" is no reference either.
bool append_decoded(std::string_view s, std::string& out, bool attribute) {
  std::size_t i = 0;
  for (;;) {
    const std::size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(s.substr(i));
      return true;
    }
    out.append(s.substr(i, amp - i));
    const char next = amp + 1 < s.size() ? s[amp + 1] : ' ';
    if (next == '#') {
      const std::size_t n = numeric_reference(s, amp, out);
      if (n == 0) return false;
      i = amp + n;
    } else if (is_alnum(next)) {
      std::size_t j = amp + 1;
      while (j < s.size() && is_alnum(s[j])) ++j;
      const std::string_view run = s.substr(amp + 1, j - amp - 1);
      if (j < s.size() && s[j] == ';') {
        const auto& table = entities();
        const auto it = table.find(run);
        if (it == table.end()) return false;
        out += it->second;
        i = j + 1;
        continue;
      }
      const std::size_t legacy = longest_legacy_prefix(run);
      if (legacy != 0 && !(attribute && (legacy < run.size() || (j < s.size() && s[j] == '=')))) return false;
      out += '&';
      i = amp + 1;
    } else {
      out += '&';
      i = amp + 1;
    }
  }
}

bool has_upper(std::string_view s) {
  for (char c : s)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}

Role role_of(GumboTag tag) { return element_facts(tag).role; }

// Elements of an svg picture that the parser keeps as foreign content
// wherever they stand. Anything else inside an svg (the HTML elements that
// break out of it, the integration points title, desc and foreignObject
// whose content is HTML again, font, math) is left to the parser.
bool plain_svg_element(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "svg",          "g",        "path",           "rect",     "circle",         "ellipse",
      "line",         "polyline", "polygon",        "defs",     "lineargradient", "radialgradient",
      "stop",         "use",      "symbol",         "clippath", "mask",           "pattern",
      "text",         "tspan",    "image",          "filter",   "feblend",        "feflood",
      "fecomposite",  "feoffset", "fegaussianblur", "femerge",  "femergenode",    "fecolormatrix",
      "femorphology", "metadata", "marker",         "switch"};
  for (std::string_view n : kNames)
    if (n == name) return true;
  return false;
}

bool in_table_context(GumboTag tag) {
  return tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_THEAD ||
         tag == GUMBO_TAG_TFOOT || tag == GUMBO_TAG_TR;
}

class Reader {
 public:
  Reader(std::string_view html, WellFormedTree& out) : s_(html), out_(out) {}

  bool run() {
    while (pos_ < s_.size()) {
      const std::size_t lt = next_markup(pos_);
      if (lt > pos_ && !add_text(s_.substr(pos_, lt - pos_))) return false;
      pos_ = lt;
      if (pos_ >= s_.size()) break;
      if (!markup()) return false;
    }
    if (!flush_text()) return false;
    while (!stack_.empty()) pop();
    return true;
  }

 private:
  struct Open {
    GumboTag tag;
    std::string_view name;
  };

  // The next "<" that starts a tag, comment or declaration, or the end.
  std::size_t next_markup(std::size_t from) const {
    for (std::size_t lt = s_.find('<', from); lt != std::string_view::npos; lt = s_.find('<', lt + 1)) {
      if (lt + 1 >= s_.size()) return s_.size();
      const char c = s_[lt + 1];
      if (is_alpha(c) || c == '/' || c == '!' || c == '?') return lt;
    }
    return s_.size();
  }

  bool add_text(std::string_view raw) {
    if (raw.find('&') != std::string_view::npos) {
      text_has_reference_ = true;
      return append_decoded(raw, text_, false);
    }
    text_.append(raw);
    return true;
  }

  // Ends the text node being gathered: it goes to the current element.
  bool flush_text() {
    if (text_.empty()) return true;
    if (!stack_.empty() && in_table_context(stack_.back().tag)) {
      // Only white space stays inside a table; other text moves before it.
      if (text_has_reference_) return false;
      for (char c : text_)
        if (!is_html_space(c)) return false;
    }
    std::string& kept = out_.owned.emplace_back(std::move(text_));
    out_.events.push_back({ReadEvent::Kind::text, GUMBO_TAG_UNKNOWN, kept, 0, 0});
    text_.clear();
    text_has_reference_ = false;
    return true;
  }

  std::string_view keep_lower(std::string_view name) {
    if (!has_upper(name)) return name;
    std::string& kept = out_.owned.emplace_back(name);
    for (char& c : kept) c = ascii_lower(c);
    return kept;
  }

  // A start or end tag at pos_ ("<" then the name). Attributes go to the
  // tree for a start tag; pos_ ends past the ">".
  bool read_tag(bool end, std::string_view& name, std::uint32_t& first, std::uint32_t& count) {
    bool self_closing = false;
    return read_tag(end, !end, name, first, count, self_closing);
  }

  // The same, with the attributes kept only when `record`, and whether the
  // tag closed itself ("/>").
  bool read_tag(bool end, bool record, std::string_view& name, std::uint32_t& first, std::uint32_t& count,
                bool& self_closing) {
    self_closing = false;
    std::size_t i = pos_ + (end ? 2 : 1);
    const std::size_t name_start = i;
    while (i < s_.size() && !is_html_space(s_[i]) && s_[i] != '/' && s_[i] != '>') ++i;
    if (i >= s_.size()) return false;
    name = keep_lower(s_.substr(name_start, i - name_start));
    first = static_cast<std::uint32_t>(out_.attributes.size());
    count = 0;
    for (;;) {
      while (i < s_.size() && is_html_space(s_[i])) ++i;
      if (i >= s_.size()) return false;
      if (s_[i] == '>') {
        ++i;
        break;
      }
      if (s_[i] == '/') {
        ++i;
        if (i >= s_.size()) return false;
        if (s_[i] == '>') {
          ++i;
          self_closing = true;
          break;
        }
        continue;
      }
      const std::size_t attr_start = i++;
      while (i < s_.size() && !is_html_space(s_[i]) && s_[i] != '/' && s_[i] != '>' && s_[i] != '=') ++i;
      if (i >= s_.size()) return false;
      const std::string_view attr_name = s_.substr(attr_start, i - attr_start);
      std::size_t k = i;
      while (k < s_.size() && is_html_space(s_[k])) ++k;
      if (k >= s_.size()) return false;
      std::string_view raw;
      bool has_value = false;
      if (s_[k] == '=') {
        i = k + 1;
        while (i < s_.size() && is_html_space(s_[i])) ++i;
        if (i >= s_.size()) return false;
        if (s_[i] == '"' || s_[i] == '\'') {
          const std::size_t close = s_.find(s_[i], i + 1);
          if (close == std::string_view::npos) return false;
          raw = s_.substr(i + 1, close - i - 1);
          i = close + 1;
        } else if (s_[i] != '>') {
          const std::size_t value_start = i;
          while (i < s_.size() && !is_html_space(s_[i]) && s_[i] != '>') ++i;
          if (i >= s_.size()) return false;
          raw = s_.substr(value_start, i - value_start);
        }
        has_value = true;
      } else {
        i = k;
      }
      if (!record) continue;
      const std::string_view lower_name = keep_lower(attr_name);
      bool repeated = false;
      for (std::uint32_t a = first; a < first + count; ++a)
        repeated = repeated || out_.attributes[a].name == lower_name;
      if (repeated) continue;  // the first of the same name stands
      if (++count > kMaxAttributes) return false;
      std::string_view value = raw;
      if (has_value && raw.find('&') != std::string_view::npos) {
        std::string& decoded = out_.owned.emplace_back();
        if (!append_decoded(raw, decoded, true)) return false;
        value = decoded;
      }
      out_.attributes.push_back({lower_name, value});
    }
    pos_ = i;
    return true;
  }

  void push(GumboTag tag, std::string_view name, std::uint32_t first, std::uint32_t count) {
    out_.events.push_back({ReadEvent::Kind::start, tag, name, first, count});
    stack_.push_back({tag, name});
  }

  void pop() {
    out_.events.push_back({ReadEvent::Kind::end, stack_.back().tag, stack_.back().name, 0, 0});
    stack_.pop_back();
  }

  // A p open where a block would close it (the button scope's bounds that
  // this reading admits are table, td and th).
  bool p_in_button_scope() const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (it->tag == GUMBO_TAG_P) return true;
      if (it->tag == GUMBO_TAG_TABLE || it->tag == GUMBO_TAG_TD || it->tag == GUMBO_TAG_TH) return false;
    }
    return false;
  }

  bool link_open() const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (it->tag == GUMBO_TAG_A) return true;
      if (it->tag == GUMBO_TAG_TD || it->tag == GUMBO_TAG_TH) return false;
    }
    return false;
  }

  // Whether an li (or dd and dt) would close an open one: the parser looks
  // down the stack until a special element other than address, div and p.
  bool item_would_close(Role role) const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      const GumboTag t = it->tag;
      if (role == Role::list_item ? t == GUMBO_TAG_LI : (t == GUMBO_TAG_DD || t == GUMBO_TAG_DT)) return true;
      if (t == GUMBO_TAG_DIV || t == GUMBO_TAG_P || t == GUMBO_TAG_ADDRESS) continue;
      const Role r = role_of(t);
      if (r == Role::plain || r == Role::formatting || r == Role::link) continue;
      const bool special = t == GUMBO_TAG_UL || t == GUMBO_TAG_OL || t == GUMBO_TAG_DL ||
                           t == GUMBO_TAG_BLOCKQUOTE || t == GUMBO_TAG_CENTER || t == GUMBO_TAG_LI ||
                           t == GUMBO_TAG_DD || t == GUMBO_TAG_DT || r == Role::heading ||
                           in_table_context(t) || r == Role::cell;
      return !special;  // an element this reading is not sure of: refused
    }
    return false;
  }

  // Skips the content of a style, script or title element to its end tag;
  // with `kept`, the content is a text node of its own (an iframe's).
  bool skip_raw(std::string_view name, bool kept = false) {
    for (std::size_t at = s_.find("</", pos_); at != std::string_view::npos; at = s_.find("</", at + 1)) {
      if (s_.size() - at < name.size() + 3) return false;
      bool same = true;
      for (std::size_t k = 0; k < name.size(); ++k) same = same && ascii_lower(s_[at + 2 + k]) == name[k];
      const char after = s_[at + 2 + name.size()];
      if (!same || !(is_html_space(after) || after == '/' || after == '>')) continue;
      // A script's escaped text ("<!--") can hide its end tag.
      if (name == "script" && s_.substr(pos_, at - pos_).find("<!--") != std::string_view::npos) return false;
      if (kept && at > pos_) {
        // Raw text: no references are decoded in it.
        text_.append(s_.substr(pos_, at - pos_));
        if (!flush_text()) return false;
      }
      pos_ = at;
      std::string_view end_name;
      std::uint32_t first = 0, count = 0;
      return read_tag(true, end_name, first, count);
    }
    return false;
  }

  // Skips an svg element from its start tag at pos_ to its end tag. Inside,
  // only the plain elements of a picture, each closed by its own end tag or
  // by "/>", comments and CDATA sections; text is tokenised as in HTML.
  bool skip_svg() {
    std::vector<std::string_view> open;
    for (;;) {
      const std::size_t lt = next_markup(pos_);
      if (lt >= s_.size()) return false;  // left open to the end: the parser's
      pos_ = lt;
      const char c = s_[pos_ + 1];
      std::string_view name;
      std::uint32_t first = 0, count = 0;
      bool self_closing = false;
      if (is_alpha(c)) {
        if (!read_tag(false, false, name, first, count, self_closing)) return false;
        if (!plain_svg_element(name)) return false;
        if (open.empty() && name != "svg") return false;
        if (!self_closing) open.push_back(name);
        if (open.size() > kMaxDepth) return false;
        if (open.empty()) return true;  // <svg/>
        continue;
      }
      if (c == '/') {
        if (pos_ + 2 >= s_.size() || !is_alpha(s_[pos_ + 2])) return false;
        if (!read_tag(true, false, name, first, count, self_closing)) return false;
        // Only the current element's own end tag: any other would be looked
        // for further down, into the HTML around the picture.
        if (open.empty() || open.back() != name) return false;
        open.pop_back();
        if (open.empty()) return true;
        continue;
      }
      if (s_.substr(pos_, 9) == "<![CDATA[") {
        const std::size_t close = s_.find("]]>", pos_ + 9);
        if (close == std::string_view::npos) return false;
        pos_ = close + 3;
        continue;
      }
      if (s_.substr(pos_, 4) == "<!--") {
        const std::size_t body = pos_ + 4;
        if (s_.substr(body, 1) == ">" || s_.substr(body, 2) == "->") return false;
        const std::size_t close = s_.find("-->", body);
        if (close == std::string_view::npos) return false;
        if (s_.substr(body, close - body).find("--!") != std::string_view::npos) return false;
        pos_ = close + 3;
        continue;
      }
      return false;  // declarations and processing instructions: the parser's
    }
  }

  // Whether an li, dd, dt or heading is open: a form unwrapped inside one
  // can have shaped the tree under it.
  bool item_or_heading_open() const {
    for (const Open& o : stack_) {
      const Role r = role_of(o.tag);
      if (r == Role::list_item || r == Role::definition || r == Role::heading) return true;
    }
    return false;
  }

  // Whether a heading is open anywhere below the current node. The parser
  // closes a heading only when the heading is the current node, so one that
  // starts inside a heading through another element (h1 > label > h1) nests;
  // once the sanitiser unwraps that element the two read as siblings.
  bool heading_open() const {
    for (const Open& o : stack_)
      if (role_of(o.tag) == Role::heading) return true;
    return false;
  }

  bool start_tag() {
    std::string_view name;
    std::uint32_t first = 0, count = 0;
    const std::size_t tag_at = pos_;
    if (!read_tag(false, name, first, count)) return false;
    const GumboTag tag = gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size()));
    const Role role = role_of(tag);
    const GumboTag parent = stack_.empty() ? GUMBO_TAG_HTML : stack_.back().tag;
    // In an object or a button only the voids and text that cannot have
    // been placed otherwise: the sanitiser unwraps them and writes the rest
    // as is (and a button in a button would close the first).
    if (role_of(parent) == Role::object && role != Role::empty) return false;
    if (role == Role::ignored) {
      out_.attributes.resize(first);
      return true;
    }
    if (role == Role::refuse) return false;
    if (stack_.size() >= kMaxDepth) return false;
    const GumboTag current = stack_.empty() ? GUMBO_TAG_HTML : stack_.back().tag;
    if (!flush_text()) return false;
    if (in_table_context(current)) {
      switch (role) {
        case Role::table_section:
          if (current != GUMBO_TAG_TABLE) return false;
          push(tag, name, first, count);
          return true;
        case Role::row:
          if (current == GUMBO_TAG_TABLE)
            push(GUMBO_TAG_TBODY, "tbody", 0, 0);
          else if (current == GUMBO_TAG_TR)
            return false;
          push(tag, name, first, count);
          return true;
        case Role::cell:
          if (current != GUMBO_TAG_TR) return false;
          push(tag, name, first, count);
          return true;
        case Role::raw:
          if (tag == GUMBO_TAG_TITLE) return false;  // it would move before the table
          return skip_raw(name);
        default:
          return false;
      }
    }
    switch (role) {
      case Role::plain:
      case Role::formatting:
        push(tag, name, first, count);
        return true;
      case Role::link:
        if (link_open()) return false;
        push(tag, name, first, count);
        return true;
      case Role::block:
      case Role::table:
        if (p_in_button_scope()) return false;
        push(tag, name, first, count);
        return true;
      case Role::heading:
        if (p_in_button_scope() || heading_open()) return false;
        push(tag, name, first, count);
        return true;
      case Role::list_item:
      case Role::definition:
        if (item_would_close(role) || p_in_button_scope()) return false;
        push(tag, name, first, count);
        return true;
      case Role::hr:
        if (p_in_button_scope()) return false;
        out_.events.push_back({ReadEvent::Kind::start, tag, name, first, count});
        return true;
      case Role::empty:
        out_.events.push_back({ReadEvent::Kind::start, tag, name, first, count});
        return true;
      case Role::raw:
        return skip_raw(name);
      case Role::svg:
        out_.attributes.resize(first);
        pos_ = tag_at;
        return skip_svg();
      case Role::iframe:
        out_.events.push_back({ReadEvent::Kind::start, tag, name, first, count});
        if (!skip_raw(name, true)) return false;
        out_.events.push_back({ReadEvent::Kind::end, tag, name, 0, 0});
        return true;
      case Role::object:
        push(tag, name, first, count);
        return true;
      case Role::form:
        if (form_open_ || p_in_button_scope() || item_or_heading_open()) return false;
        form_open_ = true;
        push(tag, name, first, count);
        return true;
      default:
        return false;  // table parts outside a table
    }
  }

  bool end_tag() {
    std::string_view name;
    std::uint32_t first = 0, count = 0;
    if (!read_tag(true, name, first, count)) return false;
    const GumboTag tag = gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size()));
    if (role_of(tag) == Role::ignored) return true;
    if (stack_.empty()) return false;
    const Open& current = stack_.back();
    const bool same = current.tag == tag && (tag != GUMBO_TAG_UNKNOWN || current.name == name);
    if (same) {
      if (!flush_text()) return false;
      if (tag == GUMBO_TAG_FORM) form_open_ = false;
      pop();
      return true;
    }
    // Any heading's end tag closes the heading that is open.
    if (role_of(tag) == Role::heading && role_of(current.tag) == Role::heading) {
      if (!flush_text()) return false;
      pop();
      return true;
    }
    if (tag == GUMBO_TAG_TABLE && role_of(current.tag) == Role::table_section && stack_.size() >= 2 &&
        stack_[stack_.size() - 2].tag == GUMBO_TAG_TABLE) {
      if (!flush_text()) return false;
      pop();
      pop();
      return true;
    }
    return false;
  }

  // A comment or a bogus one, ending at the first ">": a node of its own.
  bool comment_to_gt(std::size_t from) {
    const std::size_t gt = s_.find('>', from);
    if (gt == std::string_view::npos || !flush_text()) return false;
    pos_ = gt + 1;
    return true;
  }

  bool markup() {
    const char c = s_[pos_ + 1];
    if (is_alpha(c)) return start_tag();
    if (c == '/') {
      if (pos_ + 2 >= s_.size()) return false;
      const char d = s_[pos_ + 2];
      if (is_alpha(d)) return end_tag();
      if (d == '>') {  // "</>" is dropped without a trace
        pos_ += 3;
        return true;
      }
      return comment_to_gt(pos_ + 2);
    }
    if (c == '?') return comment_to_gt(pos_ + 2);
    // "<!"
    if (s_.substr(pos_, 4) == "<!--") {
      const std::size_t body = pos_ + 4;
      if (s_.substr(body, 1) == ">" || s_.substr(body, 2) == "->") return false;
      const std::size_t close = s_.find("-->", body);
      if (close == std::string_view::npos) return false;
      if (s_.substr(body, close - body).find("--!") != std::string_view::npos) return false;
      if (!flush_text()) return false;
      pos_ = close + 3;
      return true;
    }
    static constexpr std::string_view kDoctype = "doctype";
    bool doctype = s_.size() - pos_ - 2 >= kDoctype.size();
    for (std::size_t k = 0; doctype && k < kDoctype.size(); ++k)
      doctype = ascii_lower(s_[pos_ + 2 + k]) == kDoctype[k];
    if (doctype) {  // ignored in a fragment, no node
      const std::size_t gt = s_.find('>', pos_);
      if (gt == std::string_view::npos) return false;
      pos_ = gt + 1;
      return true;
    }
    return comment_to_gt(pos_ + 2);
  }

  std::string_view s_;
  WellFormedTree& out_;
  std::size_t pos_ = 0;
  std::vector<Open> stack_;
  std::string text_;
  bool text_has_reference_ = false;
  bool form_open_ = false;  // the parser's form element pointer is set
};

// Input the parser repairs or replaces on its own (broken UTF-8, NUL and the
// other control characters, carriage returns, noncharacters, a byte order
// mark): left to it.
bool plain_input(std::string_view s) {
  if (s.starts_with("\xEF\xBB\xBF")) return false;
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t high = 0x8080808080808080ULL;
  for (std::size_t i = 0; i < s.size();) {
    // Printable ASCII, 8 bytes at a time.
    while (i + 8 <= s.size()) {
      std::uint64_t x;
      std::memcpy(&x, s.data() + i, sizeof x);
      const std::uint64_t del = x ^ (ones * 0x7F);
      if ((x | ((x - ones * 0x20) & ~x) | ((del - ones) & ~del)) & high) break;
      i += 8;
    }
    if (i >= s.size()) break;
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if ((b < 0x20 && b != '\t' && b != '\n' && b != '\f') || b == 0x7F) return false;
      ++i;
      continue;
    }
    const mail_base::utf8::Decoded d = mail_base::utf8::decode(s, i);
    if (!d.valid) return false;
    const char32_t cp = d.cp;
    if (cp <= 0x9F || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) return false;
    i += d.len;
  }
  return true;
}

}  // namespace

bool read_well_formed(std::string_view html, WellFormedTree& out) {
  out.events.clear();
  out.attributes.clear();
  out.owned.clear();
  if (!plain_input(html)) return false;
  out.events.reserve(html.size() / 16);
  return Reader(html, out).run();
}

}  // namespace mail_html
