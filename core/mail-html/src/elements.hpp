// What the sanitiser knows of each HTML element, in one table that both of
// its readings use: the walk over the full parse (sanitize.cpp) for what
// becomes of the element, and the quick reading (well_formed.cpp) for the
// part the element plays in the tree builder. Kept apart, the two lists
// could come to disagree on an element, and the two readings would write
// different markup for it.
#pragma once

#include <gumbo.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace mail_html {

// unwrap: the element goes and its content stays in its place.
enum class Disposition : std::uint8_t { unwrap, keep, drop };

// The element's part in the tree builder, as far as the quick reading
// follows it; refuse leaves markup with the element to the full parse.
enum class Role : std::uint8_t {
  refuse,
  ignored,     // html, head, body: the parser drops these tags in a div's fragment
  plain,       // opens as a child and closes with its end tag, nothing more
  formatting,  // the same, and is listed among the active formatting elements
  link,        // a: formatting, and no other a may be open
  block,       // closes an open p first (so a p must not be open)
  heading,
  list_item,   // li
  definition,  // dd, dt
  table,
  table_section,
  row,
  cell,
  hr,
  empty,   // void elements placed where they stand
  raw,     // style, script, title: their content is text to their end tag
  svg,     // foreign content: skipped to its end tag, the sanitiser drops it
  iframe,  // raw text to its end tag, kept as text (the element is unwrapped)
  object,  // object, button: only voids and text may sit in them
  form,    // closes a p; never nested (the parser ignores an inner one)
};

struct ElementFacts {
  Disposition disposition = Disposition::unwrap;
  Role role = Role::refuse;
  bool is_void = false;
};

namespace element_table {

struct Rule {
  GumboTag tag;
  ElementFacts facts;
};

constexpr Disposition keep = Disposition::keep;
constexpr Disposition unwrap = Disposition::unwrap;
constexpr Disposition drop = Disposition::drop;
constexpr bool is_void = true;

// Every element not listed is unwrapped and refused by the quick reading.
// Kept: the 63 allowed elements that gumbo knows by tag (the 64th, picture,
// arrives as an unknown tag and is recognised by name). Dropped with their
// content: script, style and title (nothing in them is meant to be read),
// svg and math (their content is parsed by other rules and would come out
// as different markup when read again) and template (inert until a script
// uses it).
inline constexpr Rule kRules[] = {
    {GUMBO_TAG_A, {keep, Role::link}},
    {GUMBO_TAG_ABBR, {keep, Role::plain}},
    {GUMBO_TAG_ADDRESS, {keep, Role::block}},
    {GUMBO_TAG_B, {keep, Role::formatting}},
    {GUMBO_TAG_BIG, {keep, Role::formatting}},
    {GUMBO_TAG_BLOCKQUOTE, {keep, Role::block}},
    {GUMBO_TAG_BR, {keep, Role::empty, is_void}},
    {GUMBO_TAG_CAPTION, {keep, Role::refuse}},
    {GUMBO_TAG_CENTER, {keep, Role::block}},
    {GUMBO_TAG_CITE, {keep, Role::plain}},
    {GUMBO_TAG_CODE, {keep, Role::formatting}},
    {GUMBO_TAG_COL, {keep, Role::refuse, is_void}},
    {GUMBO_TAG_COLGROUP, {keep, Role::refuse}},
    {GUMBO_TAG_DD, {keep, Role::definition}},
    {GUMBO_TAG_DEL, {keep, Role::plain}},
    {GUMBO_TAG_DIV, {keep, Role::block}},
    {GUMBO_TAG_DL, {keep, Role::block}},
    {GUMBO_TAG_DT, {keep, Role::definition}},
    {GUMBO_TAG_EM, {keep, Role::formatting}},
    {GUMBO_TAG_FONT, {keep, Role::formatting}},
    {GUMBO_TAG_H1, {keep, Role::heading}},
    {GUMBO_TAG_H2, {keep, Role::heading}},
    {GUMBO_TAG_H3, {keep, Role::heading}},
    {GUMBO_TAG_H4, {keep, Role::heading}},
    {GUMBO_TAG_H5, {keep, Role::heading}},
    {GUMBO_TAG_H6, {keep, Role::heading}},
    {GUMBO_TAG_HR, {keep, Role::hr, is_void}},
    {GUMBO_TAG_I, {keep, Role::formatting}},
    {GUMBO_TAG_IMG, {keep, Role::empty, is_void}},
    {GUMBO_TAG_INS, {keep, Role::plain}},
    {GUMBO_TAG_KBD, {keep, Role::plain}},
    {GUMBO_TAG_LI, {keep, Role::list_item}},
    {GUMBO_TAG_OL, {keep, Role::block}},
    {GUMBO_TAG_P, {keep, Role::block}},
    {GUMBO_TAG_PRE, {keep, Role::refuse}},
    {GUMBO_TAG_Q, {keep, Role::plain}},
    {GUMBO_TAG_S, {keep, Role::formatting}},
    {GUMBO_TAG_SMALL, {keep, Role::formatting}},
    {GUMBO_TAG_SPAN, {keep, Role::plain}},
    {GUMBO_TAG_STRIKE, {keep, Role::formatting}},
    {GUMBO_TAG_STRONG, {keep, Role::formatting}},
    {GUMBO_TAG_SUB, {keep, Role::plain}},
    {GUMBO_TAG_SUP, {keep, Role::plain}},
    {GUMBO_TAG_TABLE, {keep, Role::table}},
    {GUMBO_TAG_TBODY, {keep, Role::table_section}},
    {GUMBO_TAG_TD, {keep, Role::cell}},
    {GUMBO_TAG_TFOOT, {keep, Role::table_section}},
    {GUMBO_TAG_TH, {keep, Role::cell}},
    {GUMBO_TAG_THEAD, {keep, Role::table_section}},
    {GUMBO_TAG_TR, {keep, Role::row}},
    {GUMBO_TAG_TT, {keep, Role::formatting}},
    {GUMBO_TAG_U, {keep, Role::formatting}},
    {GUMBO_TAG_UL, {keep, Role::block}},
    {GUMBO_TAG_WBR, {keep, Role::empty, is_void}},
    {GUMBO_TAG_SECTION, {keep, Role::block}},
    {GUMBO_TAG_ARTICLE, {keep, Role::block}},
    {GUMBO_TAG_HEADER, {keep, Role::block}},
    {GUMBO_TAG_FOOTER, {keep, Role::block}},
    {GUMBO_TAG_MAIN, {keep, Role::block}},
    {GUMBO_TAG_FIGURE, {keep, Role::block}},
    {GUMBO_TAG_FIGCAPTION, {keep, Role::block}},
    {GUMBO_TAG_MARK, {keep, Role::plain}},
    {GUMBO_TAG_TIME, {keep, Role::plain}},

    {GUMBO_TAG_SCRIPT, {drop, Role::raw}},
    {GUMBO_TAG_STYLE, {drop, Role::raw}},
    {GUMBO_TAG_TITLE, {drop, Role::raw}},
    {GUMBO_TAG_SVG, {drop, Role::svg}},
    {GUMBO_TAG_MATH, {drop, Role::refuse}},
    {GUMBO_TAG_TEMPLATE, {drop, Role::refuse}},

    {GUMBO_TAG_HTML, {unwrap, Role::ignored}},
    {GUMBO_TAG_HEAD, {unwrap, Role::ignored}},
    {GUMBO_TAG_BODY, {unwrap, Role::ignored}},
    {GUMBO_TAG_LABEL, {unwrap, Role::plain}},
    {GUMBO_TAG_DFN, {unwrap, Role::plain}},
    {GUMBO_TAG_SAMP, {unwrap, Role::plain}},
    {GUMBO_TAG_VAR, {unwrap, Role::plain}},
    {GUMBO_TAG_BDI, {unwrap, Role::plain}},
    {GUMBO_TAG_BDO, {unwrap, Role::plain}},
    {GUMBO_TAG_ACRONYM, {unwrap, Role::plain}},
    {GUMBO_TAG_DATA, {unwrap, Role::plain}},
    {GUMBO_TAG_UNKNOWN, {unwrap, Role::plain}},
    {GUMBO_TAG_AREA, {unwrap, Role::empty, is_void}},
    {GUMBO_TAG_EMBED, {unwrap, Role::empty, is_void}},
    {GUMBO_TAG_PARAM, {unwrap, Role::empty, is_void}},
    {GUMBO_TAG_SOURCE, {unwrap, Role::empty, is_void}},
    {GUMBO_TAG_TRACK, {unwrap, Role::empty, is_void}},
    {GUMBO_TAG_META, {unwrap, Role::empty, is_void}},
    {GUMBO_TAG_LINK, {unwrap, Role::empty, is_void}},
    {GUMBO_TAG_BASE, {unwrap, Role::empty, is_void}},
    {GUMBO_TAG_BASEFONT, {unwrap, Role::empty, is_void}},
    {GUMBO_TAG_BGSOUND, {unwrap, Role::empty, is_void}},
    {GUMBO_TAG_INPUT, {unwrap, Role::empty, is_void}},
    {GUMBO_TAG_IFRAME, {unwrap, Role::iframe}},
    {GUMBO_TAG_OBJECT, {unwrap, Role::object}},
    {GUMBO_TAG_BUTTON, {unwrap, Role::object}},
    {GUMBO_TAG_FORM, {unwrap, Role::form}},
};

inline constexpr std::array<ElementFacts, GUMBO_TAG_LAST + 1> kByTag = [] {
  std::array<ElementFacts, GUMBO_TAG_LAST + 1> t{};
  for (const Rule& r : kRules) t[r.tag] = r.facts;
  return t;
}();

constexpr std::size_t count(Disposition d) {
  std::size_t n = 0;
  for (const Rule& r : kRules) n += r.facts.disposition == d;
  return n;
}

// The elements the quick reading reads its own way must be the ones the
// walk treats that way: raw text and svg are dropped, and the elements it
// reads to keep their text (iframe, object, button, form) are unwrapped.
inline constexpr bool kRolesAgree = [] {
  for (const Rule& r : kRules) {
    const Role role = r.facts.role;
    if ((role == Role::raw || role == Role::svg) && r.facts.disposition != drop) return false;
    if ((role == Role::iframe || role == Role::object || role == Role::form || role == Role::ignored) &&
        r.facts.disposition != unwrap)
      return false;
  }
  return true;
}();

static_assert(count(keep) == 63, "63 allowed elements by tag, and picture by name");
static_assert(count(drop) == 6, "script, style, title, svg, math and template");
static_assert(kRolesAgree, "what the quick reading reads its own way is dropped or unwrapped");

}  // namespace element_table

constexpr const ElementFacts& element_facts(GumboTag tag) { return element_table::kByTag[tag]; }

}  // namespace mail_html
