#include "command_table.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "mail_core/rpc.hpp"

namespace shell {
namespace {

struct Entry {
  std::string_view name;
  Command command;
  bool task;
};

// Grouped by name length, the order in which a call is tested.
constexpr std::array kCommands = {
    Entry{"mail", Command::mail, true},
    Entry{"save_file", Command::save_file, true},
    Entry{"open_file", Command::open_file, true},
    Entry{"save_bytes", Command::save_bytes, true},
    Entry{"file_bytes", Command::file_bytes, true},
    Entry{"api_origin", Command::api_origin, false},
    Entry{"reveal_file", Command::reveal_file, true},
    Entry{"update_check", Command::update_check, false},
    Entry{"update_status", Command::update_status, false},
    Entry{"update_restart", Command::update_restart, false},
    Entry{"save_attachment", Command::save_attachment, true},
    Entry{"open_attachment", Command::open_attachment, true},
    Entry{"agent_studio_go", Command::agent_studio_go, false},
    Entry{"attachment_bytes", Command::attachment_bytes, true},
    Entry{"set_keep_in_tray", Command::set_keep_in_tray, false},
    Entry{"reveal_attachment", Command::reveal_attachment, true},
    Entry{"notification_test", Command::notification_test, true},
    Entry{"agent_studio_start", Command::agent_studio_start, false},
    Entry{"agent_studio_place", Command::agent_studio_place, false},
    Entry{"agent_studio_theme", Command::agent_studio_theme, false},
    Entry{"notification_status", Command::notification_status, true},
    Entry{"agent_studio_status", Command::agent_studio_status, false},
    Entry{"make_default_mail_app", Command::make_default_mail_app, false},
};

std::string json_text(const nlohmann::json& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::optional<Command> match_command(std::string_view name) {
  if (name.size() < 4 || name.size() > 21) return std::nullopt;
  for (const auto& e : kCommands) {
    if (e.name.size() != name.size()) continue;
    if (e.name == name) return e.command;
  }
  return std::nullopt;
}

bool command_is_task(Command command) {
  for (const auto& e : kCommands)
    if (e.command == command) return e.task;
  return false;
}

std::string command_not_found(std::string_view name) { return fmt::format("Command {} not found", name); }

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  std::string got;
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      got = "null";
      break;
    case nlohmann::json::value_t::boolean:
      got = fmt::format("boolean `{}`", value.get<bool>());
      break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      got = fmt::format("integer `{}`", json_text(value));
      break;
    case nlohmann::json::value_t::number_float:
      got = fmt::format("floating point `{}`", json_text(value));
      break;
    case nlohmann::json::value_t::string:
      got = "string " + json_text(value);
      break;
    case nlohmann::json::value_t::array:
      got = "sequence";
      break;
    case nlohmann::json::value_t::object:
      got = "map";
      break;
    default:
      got = "bytes";
      break;
  }
  return fmt::format("invalid type: {}, expected {}", got, expected);
}

std::string CommandArgs::invalid(std::string_view key, std::string_view reason) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
}

std::expected<const nlohmann::json*, std::string> CommandArgs::lookup(std::string_view key,
                                                                      bool required) const {
  if (payload_ == nullptr) {
    return std::unexpected(invalid(
        key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                         command_, key)));
  }
  const nlohmann::json* found = nullptr;
  if (payload_->is_object()) {
    auto it = payload_->find(key);
    if (it != payload_->end()) found = &*it;
  }
  if (found == nullptr && required)
    return std::unexpected(invalid(key, fmt::format("command {} missing required key {}", command_, key)));
  return found;
}

std::expected<std::string, std::string> CommandArgs::text(std::string_view key) const {
  auto v = lookup(key, true);
  if (!v) return std::unexpected(std::move(v.error()));
  if (!(*v)->is_string()) return std::unexpected(invalid(key, invalid_type(**v, "a string")));
  return (*v)->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> CommandArgs::optional_text(
    std::string_view key) const {
  auto v = lookup(key, false);
  if (!v) return std::unexpected(std::move(v.error()));
  if (*v == nullptr || (*v)->is_null()) return std::optional<std::string>{};
  if (!(*v)->is_string()) return std::unexpected(invalid(key, invalid_type(**v, "a string")));
  return std::optional<std::string>((*v)->get<std::string>());
}

std::expected<bool, std::string> CommandArgs::boolean(std::string_view key) const {
  auto v = lookup(key, true);
  if (!v) return std::unexpected(std::move(v.error()));
  if (!(*v)->is_boolean()) return std::unexpected(invalid(key, invalid_type(**v, "a boolean")));
  return (*v)->get<bool>();
}

std::expected<nlohmann::json, std::string> CommandArgs::any(std::string_view key) const {
  auto v = lookup(key, true);
  if (!v) return std::unexpected(std::move(v.error()));
  return **v;
}

bool mail_method_allowed(std::string_view method) {
  for (std::string_view name : mail_core::method_names()) {
    if (name.size() == method.size() && name == method) return true;
  }
  return false;
}

}  // namespace shell
