// Remote references in a style attribute. A browser fetches a picture for
// url(…), image-set(…), image(…) and their prefixed forms, and reads CSS
// escapes ("\75 rl(") before any of that, so the check runs on the decoded
// value and the decoded value is what is written out. U+FFFD (what an escape
// of nothing or of a surrogate decodes to) is taken out of the written value,
// so no reader that drops it finds a "url(" the check did not see. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace mail_html {

// Whether a style value, read as a browser reads it (escapes decoded) and
// with every U+FFFD taken out, declares `behavior` or `-moz-binding`: old
// engines ran code from them, and a value that carries one is dropped whole.
bool css_binds_behaviour(std::string_view style);

// Writes into out the style value with every function call whose arguments
// name a remote address (see is_remote_address) replaced by "none"; answers
// false, leaving out alone, when the value needs no change.
bool neutralise_remote_css(std::string_view style, std::string& out);

}  // namespace mail_html
