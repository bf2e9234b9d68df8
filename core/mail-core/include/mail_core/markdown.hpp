// Plain-text bodies that use Markdown are sent with an HTML version beside
// the text. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mail_core {

// Whether the body uses one of the Markdown traits that count: bold with
// double asterisks, underscore emphasis after white space or at a line start,
// a link, or a list item.
bool looks_like_markdown(std::string_view body);

// The whole body rendered as CommonMark with strikethrough when it looks like
// Markdown, else none. Mail is written line by line, so a single line break
// stays a line break. Never fails.
std::optional<std::string> markdown_to_html(std::string_view body);

// The renderer alone, without the detection (for measuring it).
std::string render_markdown(std::string_view body);

}  // namespace mail_core
