#include "permissions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace shell {
namespace {

struct Namespace {
  std::string_view name;
  std::initializer_list<std::string_view> commands;
};

// Every grant here is for the window "main" and the program's own pages.
const Namespace kAllowed[] = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
      "supports_multiple_windows", "version"}},
    {"autostart", {"disable", "enable", "is_enabled"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
      "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
      "register_listener", "remove_active", "remove_listener", "request_permission", "show"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"os", {"arch", "exe_extension", "family", "locale", "os_type", "platform", "version"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
      "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",
      "available_monitors",
      "close",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "minimize",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "scene_identifier",
      "set_badge_count",
      "start_dragging",
      "theme",
      "title",
      "toggle_maximize"}},
};

// The page sends core modules as "plugin:window|…"; the tables name them
// without the "core:" prefix.
bool allowed(std::string_view ns, std::string_view command) {
  for (const auto& n : kAllowed) {
    if (n.name != ns) continue;
    return std::find(n.commands.begin(), n.commands.end(), command) != n.commands.end();
  }
  return false;
}

}  // namespace

std::size_t allowed_command_count() {
  std::size_t n = 0;
  for (const auto& ns : kAllowed) n += ns.commands.size();
  return n;
}

std::expected<void, std::string> check_plugin_command(std::string_view key, std::string_view window_label) {
  constexpr std::string_view kPrefix = "plugin:";
  std::string_view rest = key.starts_with(kPrefix) ? key.substr(kPrefix.size()) : key;
  auto bar = rest.find('|');
  std::string_view ns = bar == std::string_view::npos ? rest : rest.substr(0, bar);
  std::string_view command = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
  if (ns.starts_with("core:")) ns.remove_prefix(5);
  if (window_label == "main" && key.starts_with(kPrefix) && bar != std::string_view::npos &&
      allowed(ns, command))
    return {};
  return std::unexpected(fmt::format("Command {} not allowed by ACL", key));
}

std::expected<void, std::string> check_open_url(std::string_view url) {
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (url.size() > prefix.size() && url.starts_with(prefix)) return {};
  }
  return std::unexpected(fmt::format("Not allowed to open url {}", url));
}

}  // namespace shell
