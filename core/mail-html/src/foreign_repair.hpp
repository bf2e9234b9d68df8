// Where gumbo 0.10.1 builds another tree than today's HTML standard (and the
// browsers that show our output) for the same tokens, and how the markup is
// edited so that gumbo's builder, reading the edited markup, builds the
// standard's tree:
//
// - An end tag </p> or </br> while the current node is foreign (inside svg
//   or math, not at an integration point): the standard pops the foreign
//   elements and reads the tag in HTML content (</br> as <br>). Gumbo leaves
//   the foreign elements open, puts the p or br inside them and everything
//   after it up to the next tag that breaks out goes with them. A <head> in
//   front of the tag does the popping: in foreign content gumbo breaks out on
//   it as the standard says, and anywhere in HTML content a head start tag
//   is ignored, so in front of a real end tag it never changes anything else.
// - "</>", which the tokenizer drops, is left in the source text of the tag
//   that follows; gumbo matches foreign and unknown elements by that text, so
//   an svg opened right after it is never closed. It is taken out.
//
// The places are found on gumbo's tree (the p or br it made from the end tag
// inside foreign content; the tag whose text starts with, or ends right
// before, the "</>"), so only real tags are edited, never an attribute value
// or raw text that reads alike. Pure; any thread.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mail_html {

struct ForeignEdit {
  std::size_t at;    // in the markup as given
  bool insert_head;  // else the "</>" at `at` is removed
};

// Whether the markup may hold anything find_foreign_edits looks for: an svg
// or math start tag, or "</>". Most mail holds neither and needs no walk.
bool may_need_foreign_edits(std::string_view html);

// The markup with the edits applied, after `prefix`, into `out`.
void apply_foreign_edits(std::string_view prefix, std::string_view html,
                         const std::vector<ForeignEdit>& edits, std::string& out);

// Looks over the tree gumbo built from `source` (the output of
// apply_foreign_edits with `prefix`, `edits`) for further places to edit and
// adds those it can trust to `edits`, kept sorted. Answers whether it added
// any; when it did, the markup must be parsed again.
bool find_foreign_edits(const GumboNode* root, std::string_view source, std::size_t prefix,
                        std::string_view html, std::vector<ForeignEdit>& edits);

}  // namespace mail_html
