// Unicode-aware text steps of the stores: blank by the Unicode White_Space
// property (trimming is utf8::trim), and cutting by Unicode scalar values. Pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mail_core::text {

// Whether the text holds only Unicode white space (or nothing).
bool is_blank(std::string_view s);

// The first n Unicode scalar values of a UTF-8 text.
std::string_view take_chars(std::string_view s, std::size_t n);

}  // namespace mail_core::text
