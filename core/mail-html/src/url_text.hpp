// How a browser reads an address in an attribute, as far as the sanitiser
// needs it: the WHATWG URL parser first drops leading and trailing C0
// controls and spaces and every tab and line break, so "java\tscript:" and
// "da&#10;ta:" are the schemes they look like. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace mail_html {

// The value as the URL parser sees it before reading it.
std::string url_stripped(std::string_view value);

// The same, without a copy when the value holds no tab or line break inside
// it: a view of the value, or else of `scratch`, which then holds the text.
std::string_view url_stripped(std::string_view value, std::string& scratch);

// Whether a text starts with a lower-case prefix, ASCII letters of the text
// taken in either case.
bool starts_with_nocase(std::string_view text, std::string_view lower_prefix);

// The lower-case scheme of a stripped address, or "" for a relative one.
std::string url_scheme(std::string_view stripped);

// The lower-case scheme an address names once the Unicode white space before
// it (U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000,
// U+FEFF) is taken away too, or "" when there is none before it or no scheme
// after it. The URL parser keeps such an address relative, but any other
// reader (a copy, a paste, a later browser) may trim it to what it looks like.
std::string scheme_behind_unicode_space(std::string_view value);

// True when a stripped address fetches from another host: http or https
// (with or without the slashes), or a network path ("//", "\\", "/\", "\/").
bool is_remote_address(std::string_view stripped);

}  // namespace mail_html
