// A quick reading of markup that is written the way the HTML parser would
// build it anyway: every element closed by its own end tag (or left open to
// the end), no element that the parser would close, move or add on its own
// except the tbody it puts around rows, only plain entities. Most mail that a
// program wrote reads this way, and for it the result is the same tree the
// full parser builds, read in a fraction of the time. Anything else is
// refused at once, and the caller parses it in full. Pure; any thread.
#pragma once

#include <gumbo.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "mail_html/html.hpp"

namespace mail_html {

struct ReadAttribute {
  std::string_view name;   // lower case
  std::string_view value;  // entities decoded
};

// One step of a walk over the tree: a text node, the start of an element
// (with its attributes) or its end. Elements are in the HTML namespace.
struct ReadEvent {
  enum class Kind : std::uint8_t { text, start, end } kind;
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  std::string_view text;  // the text, or the element's lower-case name
  std::uint32_t first_attribute = 0;
  std::uint32_t attributes = 0;
};

struct WellFormedTree {
  std::vector<ReadEvent> events;
  std::vector<ReadAttribute> attributes;
  std::deque<std::string> owned;  // decoded texts the events point into
};

// The walk of the tree that the HTML parser builds for html as the children
// of a div, when html is read quickly (see above); false when it is not, and
// then `out` holds nothing of use.
bool read_well_formed(std::string_view html, WellFormedTree& out);

// sanitize_message_html always through the full parse, never the quick
// reading: what the quick reading's results are held against.
SanitizedHtml sanitize_by_parser(std::string_view html);

}  // namespace mail_html
