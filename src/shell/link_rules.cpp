#include "link_rules.hpp"

#include <algorithm>

#include "mail_base/utf8.hpp"

namespace shell {
namespace {

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         mail_base::utf8::ascii_iequals(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::optional<AgentStudioArg> parse_agent_studio_arg(std::string_view text) {
  constexpr std::string_view kFlag = "--agent-studio";
  if (text == kFlag) return AgentStudioArg{};
  if (text.size() > kFlag.size() && text.starts_with("--agent-studio="))
    return AgentStudioArg{std::string(text.substr(kFlag.size() + 1))};
  return std::nullopt;
}

std::optional<AgentStudioArg> find_agent_studio_arg(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (auto found = parse_agent_studio_arg(a)) return found;
  return std::nullopt;
}

bool valid_agent_route(std::string_view route) {
  if (route.size() < 2 || route.size() > 200 || !route.starts_with("#/")) return false;
  return std::all_of(route.begin() + 1, route.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/_-?=&%.").find(c) != std::string_view::npos;
  });
}

bool is_open_url(std::string_view text) {
  return starts_with_ascii_nocase(text, "mailto:") || starts_with_ascii_nocase(text, "ornevo-mail:");
}

bool opens_outside(std::string_view uri) {
  return uri.starts_with("https://") || uri.starts_with("http://") || uri.starts_with("mailto:");
}

std::optional<std::string> startup_link(const std::vector<std::string>& args) {
  if (args.size() != 2 || !is_open_url(args[1])) return std::nullopt;
  return args[1];
}

ToastAction toast_action(std::optional<std::string_view> argument) {
  if (!argument || argument->empty() || *argument == "default" || *argument == "tap" ||
      *argument == "com.apple.UNNotificationDefaultActionIdentifier")
    return ToastAction::open;
  if (*argument == "archive") return ToastAction::archive;
  if (*argument == "read") return ToastAction::read;
  return ToastAction::none;
}

nlohmann::json toast_flags_args(std::string_view message_id, ToastAction action) {
  nlohmann::json change = action == ToastAction::archive ? nlohmann::json{{"folder", "archive"}}
                                                         : nlohmann::json{{"unread", false}};
  return {{"ids", nlohmann::json::array({std::string(message_id)})}, {"change", change}};
}

}  // namespace shell
