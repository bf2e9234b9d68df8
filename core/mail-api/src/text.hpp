// Small text helpers private to the API client.
#pragma once

#include <string>
#include <string_view>

namespace mail_api {

// The text without white space (Unicode White_Space) at either end.
std::string trim_unicode_space(std::string_view text);

}  // namespace mail_api
