// The HTML standard's fragment serialisation of a gumbo tree, every element
// and attribute written as it stands. The sanitiser writes its own output
// while filtering; this one serves where a tree that is already clean is
// written again. Pure; any thread.
#pragma once

#include <gumbo.h>

#include <string>

namespace mail_html {

// The children of root, serialised, appended to out.
void serialise_children(const GumboNode* root, std::string& out);

}  // namespace mail_html
