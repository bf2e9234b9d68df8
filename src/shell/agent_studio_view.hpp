// The agent studio inside the main window: the process's one `AgentStudio`
// with its view as a child of the main window's overlay, in a web context of
// its own (no command bridge, no app or ov-part scheme, nothing stored).
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "agent_studio.hpp"

namespace shell {

// Setup, main thread: makes the state; later calls keep the first.
void create_agent_studio();
// The state; a fault before setup made it.
AgentStudio& agent_studio();
// At exit and restart: ends the child, if one runs.
// Does nothing before setup.
void stop_agent_studio();
// The five page commands; the answer or the shell's argument text.
std::expected<nlohmann::json, std::string> run_agent_studio_command(std::string_view name,
                                                                    const nlohmann::json* payload);

}  // namespace shell
