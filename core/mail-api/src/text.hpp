// Small text helpers private to the API client.
#pragma once

#include <string>
#include <string_view>

namespace mail_api {

// The text without white space (Unicode White_Space) at either end.
std::string trim_unicode_space(std::string_view text);

// Whether a Content-Type value names `type` (lower case): the part before any
// parameters, without surrounding blanks, compared without regard to ASCII
// case, as media types are ("Text/Event-Stream; charset=utf-8").
bool media_type_is(std::string_view content_type, std::string_view type);

}  // namespace mail_api
