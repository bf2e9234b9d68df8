// What the record codecs and the text cursor share inside mail_records.
#pragma once

#include <string>
#include <string_view>

namespace mail_core::json_detail {

// The text in double quotes with quotes, backslashes and control characters
// escaped ("\n", "\0", "\u{1b}").
std::string debug_quoted(std::string_view s);

}  // namespace mail_core::json_detail
