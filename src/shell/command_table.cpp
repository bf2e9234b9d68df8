/*
 * Turns the JSON text of a page's call into typed arguments and words the refusals. A CommandArgs
 * works over JSON that is already parsed: its typed readers find the key through lookup, then
 * check the type themselves, nesting the text of invalid_type inside that of invalid. It owns
 * neither the command name nor the payload, so both must outlive it.
 */
#include "command_table.hpp"

#include <fmt/format.h>

#include <utility>

#include "mail_base/try.hpp"
#include "mail_core/rpc.hpp"
#include "mail_records/json_read.hpp"

namespace shell {
namespace {

// The replace handler writes U+FFFD for invalid UTF-8; the default one would throw while an error
// text is being built.
std::string json_text(const nlohmann::json& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string command_not_found(std::string_view name) { return fmt::format("Command {} not found", name); }

std::expected<nlohmann::json, std::string> read_call_args(std::string_view command,
                                                          std::string_view json_text) {
  auto parsed = mail_records::parse_json(json_text);
  if (!parsed)
    return std::unexpected(fmt::format("invalid args for command `{}`: {}", command, parsed.error().text()));
  return std::move(*parsed);
}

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
    // nlohmann's parser stores 5 as unsigned and -5 as signed, so both cases are needed to call
    // them integers.
    case nlohmann::json::value_t::number_unsigned:
      got = fmt::format("integer `{}`", json_text(value));
      break;
    case nlohmann::json::value_t::number_float:
      got = fmt::format("floating point `{}`", json_text(value));
      break;
    case nlohmann::json::value_t::string:
      // Dumping supplies the quotes and escapes, so the value abc reads as string "abc".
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

// Success may still carry a null pointer, when an optional key is absent or the payload is not an
// object. With required set, a success is non-null, which is why text, boolean and any dereference
// it unchecked. A key holding JSON null counts as found. The pointer refers into the payload, not
// to a copy.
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
  OV_TRY(v, lookup(key, true));
  if (!(*v)->is_string()) return std::unexpected(invalid(key, invalid_type(**v, "a string")));
  return (*v)->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> CommandArgs::optional_text(
    std::string_view key) const {
  OV_TRY(v, lookup(key, false));
  // An absent key and an explicit null both mean no value here, whereas text refuses null as a
  // wrong type.
  if (*v == nullptr || (*v)->is_null()) return std::optional<std::string>{};
  if (!(*v)->is_string()) return std::unexpected(invalid(key, invalid_type(**v, "a string")));
  return std::optional<std::string>((*v)->get<std::string>());
}

std::expected<bool, std::string> CommandArgs::boolean(std::string_view key) const {
  OV_TRY(v, lookup(key, true));
  if (!(*v)->is_boolean()) return std::unexpected(invalid(key, invalid_type(**v, "a boolean")));
  return (*v)->get<bool>();
}

std::expected<nlohmann::json, std::string> CommandArgs::any(std::string_view key) const {
  OV_TRY(v, lookup(key, true));
  return **v;
}

bool mail_method_allowed(std::string_view method) {
  for (std::string_view name : mail_core::method_names()) {
    if (name.size() == method.size() && name == method) return true;
  }
  return false;
}

}  // namespace shell
