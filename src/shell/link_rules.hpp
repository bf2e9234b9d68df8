// The rules of second launches, links and notification clicks that need no
// desktop: the agent-studio argument and its route, which texts are links
// for the web interface, and what a notification's activation means. Pure;
// any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct AgentStudioArg {
  std::optional<std::string> route;  // none: "--agent-studio" alone
};

// "--agent-studio" or "--agent-studio=ROUTE"; none for anything else.
std::optional<AgentStudioArg> parse_agent_studio_arg(std::string_view text);
std::optional<AgentStudioArg> find_agent_studio_arg(const std::vector<std::string>& args);

// 2 to 200 bytes, "#/" first, then only ASCII letters, digits and "/_-?=&%.".
bool valid_agent_route(std::string_view route);

// Begins with "mailto:" or "ornevo-mail:", ASCII letters in any case.
bool is_open_url(std::string_view text);

// Whether a link the page's frames navigate to goes to the system's handler:
// exactly the addresses that begin "https://", "http://" or "mailto:" (as
// WebKit hands them over, already parsed). Anything else, a relative address
// that hides "javascript:" behind a Unicode space included, opens nowhere.
bool opens_outside(std::string_view uri);

// The link the process was started with: exactly one argument after the
// program path, a link of one of the two schemes.
std::optional<std::string> startup_link(const std::vector<std::string>& args);

// What a notification's activation asks for.
enum class ToastAction { open, archive, read, none };
ToastAction toast_action(std::optional<std::string_view> argument);

// The `setFlags` arguments for a button: {"ids":[id],"change":{…}}.
nlohmann::json toast_flags_args(std::string_view message_id, ToastAction action);

}  // namespace shell
