#include "mail_records/json_read.hpp"

#include <fmt/format.h>

namespace mail_core {

std::string ReadError::text() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

ReadResult<nlohmann::json> parse_json(std::string_view text) {
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::unexpected(ReadError{"expected value", 1, 1});
  return value;
}

std::optional<std::string> json_as_owned_string(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

}  // namespace mail_core
