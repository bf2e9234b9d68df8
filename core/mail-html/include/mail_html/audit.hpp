// A check of sanitised HTML as a browser would read it: the markup is parsed
// again and every element, attribute and address is held against the rules
// the sanitiser promises. Tests and the fuzz target use it; it costs a parse,
// so the sanitiser itself never calls it. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mail_html {

// The first broken rule, worded for a test failure, or none.
std::optional<std::string> sanitised_html_violation(std::string_view html);

// The markup as the fragment serialisation writes the tree it parses to. For
// sanitiser output this is the output itself when its serialisation is stable.
std::string reserialised(std::string_view html);

}  // namespace mail_html
