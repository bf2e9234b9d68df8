// Remote references in a style attribute. A browser fetches a picture for
// url(…), image-set(…), image(…) and their prefixed forms, and reads CSS
// escapes ("\75 rl(") before any of that, so the check runs on the decoded
// value and the decoded value is what is written out. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace mail_html {

// Writes into out the style value with every function call whose arguments
// name a remote address (see is_remote_address) replaced by "none"; answers
// false, leaving out alone, when the value needs no change.
bool neutralise_remote_css(std::string_view style, std::string& out);

}  // namespace mail_html
