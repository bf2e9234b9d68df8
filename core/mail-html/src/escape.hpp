// The escaping of the HTML standard's fragment serialisation: in text "&",
// the no-break space, "<" and ">"; in attribute values also the double quote.
// "<" and ">" are escaped inside values too, so no value of ours can close a
// tag when a browser reads it in another context. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace mail_html {

void append_escaped_text(std::string& out, std::string_view text);
void append_escaped_attribute(std::string& out, std::string_view value);

}  // namespace mail_html
