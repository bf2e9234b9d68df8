// The permission tables of the command bridge: which built-in commands
// ("plugin:" + namespace + "|" + name) a window may call, and which addresses
// the opener may open. Constant; pure checks, any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace shell {

// Whether the allowed table holds the key for the window's label; the error
// is "Command {} not allowed by ACL" with the command's name.
[[nodiscard]] std::expected<void, std::string> check_plugin_command(std::string_view key,
                                                                    std::string_view window_label);

// The number of allowed keys (129).
std::size_t allowed_command_count();

// The opener's scopes: "mailto:*", "tel:*", "http://*", "https://*" (and the
// maker's site and loopback, which the second two already cover). The error is
// "Not allowed to open url {}".
[[nodiscard]] std::expected<void, std::string> check_open_url(std::string_view url);

}  // namespace shell
