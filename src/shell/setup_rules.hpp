// The parts of start-up that need no desktop: the service address, the
// device name's cleaning, the keep-in-tray switch, the data and config
// folders. Pure apart from reading the environment; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "mail_core/store/settings.hpp"

namespace shell {

// OV_API_BASE exactly as set (even empty) when it is valid UTF-8; otherwise
// the built-in address. Read again on every call.
std::string api_base_url();

// The host name trimmed, then ".local" and then ".lan" cut off its end as
// often as they occur (exact, case-sensitive).
std::string clean_host_name(std::string_view host);
std::string host_device_name();

// The engine's device-name rule: control characters dropped, the first 80
// characters kept, white space trimmed; none when nothing is left.
std::optional<std::string> device_name_candidate(std::string_view name);

// On exactly for "on"; a missing key or unreadable settings count as on.
bool keep_in_tray_from(const std::optional<mail_core::Settings>& settings);

// $XDG_DATA_HOME (or ~/.local/share) / com.ornevo.mail; none when neither
// can be found.
std::optional<std::filesystem::path> app_data_dir();
// $XDG_CONFIG_HOME (or ~/.config) / com.ornevo.mail.
std::optional<std::filesystem::path> app_config_dir();

}  // namespace shell
