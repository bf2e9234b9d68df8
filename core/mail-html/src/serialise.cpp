/*
 * Writes the children of a Gumbo node back as markup, appended to the caller's string, without
 * tags for the root itself. The walk keeps its own stack instead of recursing, so deep nesting
 * costs heap rather than call stack. Node types with no branch, such as comments, are dropped.
 */
#include "mail_html/serialise.hpp"

#include <string_view>
#include <vector>

#include "escape.hpp"
#include "mail_base/utf8.hpp"
#include "url_text.hpp"

namespace mail_html {

namespace {

std::string element_name(const GumboElement& el) {
  if (el.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(el.tag);
  // Gumbo has no name for an unknown tag, so it is cut from the source text: "<Foo-Bar x=1>" gives
  // "foo-bar".
  GumboStringPiece piece = el.original_tag;
  gumbo_tag_from_original_text(&piece);
  return mail_base::utf8::ascii_lowercase(std::string_view(piece.data, piece.length));
}

bool is_void(std::string_view name) {
  for (std::string_view v : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                             "source", "track", "wbr", "basefont", "bgsound", "frame", "keygen", "param"})
    if (v == name) return true;
  return false;
}

}  // namespace

void serialise_children(const GumboNode* root, std::string& out) {
  struct Frame {
    const GumboVector* children;
    unsigned next;
    // Empty for the root only, which therefore gets no end tag.
    std::string end;
  };
  std::vector<Frame> stack;
  stack.push_back({&root->v.element.children, 0, {}});
  bool after_pre = false;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.children->length) {
      if (!f.end.empty()) {
        out += "</";
        out += f.end;
        out += '>';
      }
      stack.pop_back();
      after_pre = false;
      continue;
    }
    // Advance before any push: push_back may reallocate the stack and leave f dangling.
    const auto* node = static_cast<const GumboNode*>(f.children->data[f.next++]);
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      std::string name = element_name(node->v.element);
      out += '<';
      out += name;
      const GumboVector& attrs = node->v.element.attributes;
      for (unsigned i = 0; i < attrs.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
        out += ' ';
        out += a->name;
        out += "=\"";
        append_escaped_attribute(out, a->value);
        out += '"';
      }
      out += '>';
      after_pre = name == "pre";
      // The name is moved away here, so the "pre" test has to come first.
      if (!is_void(name)) stack.push_back({&node->v.element.children, 0, std::move(name)});
    } else if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
               node->type == GUMBO_NODE_CDATA) {
      const std::string_view t = node->v.text.text;
      // Text "\nx" is written as "\n\nx", so parsing it again yields "\nx".
      if (after_pre && !t.empty() && t.front() == '\n') out += '\n';  // the parser eats one
      after_pre = false;
      append_escaped_text(out, t);
    }
  }
}

}  // namespace mail_html
