// Reading records from JSON: the reading error and the JSON text parser.
// Pure functions: callable from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace mail_core {

// A reading error: the message and, for a read from text, where it stopped.
struct ReadError {
  std::string message;
  std::size_t line = 0;  // 0: no position (a read from a JSON value)
  std::size_t column = 0;

  // The message, followed by " at line {} column {}" when it has a position.
  std::string text() const;
  bool operator==(const ReadError&) const = default;
};

template <typename T>
using ReadResult = std::expected<T, ReadError>;

// One JSON text as a value: objects keep their keys sorted, a repeated key
// keeps its last value, integers stay integers.
ReadResult<nlohmann::json> parse_json(std::string_view text);

// A copy of the text when the value is a JSON string.
std::optional<std::string> json_as_owned_string(const nlohmann::json& value);

}  // namespace mail_core
