// What the web-view commands share and needs no desktop: reading a call's
// arguments with the shell's exact rejection texts, the not-found text and the
// `mail` command's allow-list. Pure; any thread. The command table itself (each
// command's name, thread and body) lives with the bridge (bridge.cpp).
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// "Command {} not found".
std::string command_not_found(std::string_view name);

// A call's arguments as the page's JSON text, read with the engine's reader
// and its nesting cap (arguments nested deeper than the engine reads are
// refused rather than exhausting the stack), or the text
// "invalid args for command `{cmd}`: {reason}".
[[nodiscard]] std::expected<nlohmann::json, std::string> read_call_args(std::string_view command,
                                                                        std::string_view json_text);

// The call's arguments as the bridge delivers them: a JSON object, or none
// when the call carried raw bytes instead.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const nlohmann::json* payload)
      : command_(command), payload_(payload) {}

  // Each answers the value or the text "invalid args `{key}` for command `{cmd}`: {reason}".
  [[nodiscard]] std::expected<std::string, std::string> text(std::string_view key) const;
  [[nodiscard]] std::expected<std::optional<std::string>, std::string> optional_text(
      std::string_view key) const;
  [[nodiscard]] std::expected<bool, std::string> boolean(std::string_view key) const;
  [[nodiscard]] std::expected<nlohmann::json, std::string> any(std::string_view key) const;

 private:
  [[nodiscard]] std::expected<const nlohmann::json*, std::string> lookup(std::string_view key,
                                                                         bool required) const;
  std::string invalid(std::string_view key, std::string_view reason) const;

  std::string_view command_;
  const nlohmann::json* payload_;
};

// The JSON reader's wording for a value of the wrong type:
// "invalid type: integer `5`, expected a string".
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

// The `mail` command's allow-list check: the call surface's names, scanned
// in table order, length compared before bytes.
bool mail_method_allowed(std::string_view method);

}  // namespace shell
