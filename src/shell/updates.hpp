// The shell's side of the desktop updater: the one `Updater` of the process,
// registered by setup, its background loop, and the three update commands.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command_table.hpp"
#include "mail_core/engine.hpp"

namespace shell {

// Setup: decides whether this copy updates itself and registers the record.
// `args` are the process's arguments (program path first), kept for the
// restart after an install; `before_exit` saves what the shell keeps.
void setup_updates(std::shared_ptr<mail_core::Engine> engine, std::vector<std::string> args,
                   std::function<void()> before_exit);
// Setup, later: the loop (5 s after start, then every 6 hours from the end of
// each check), only for a copy that updates itself.
void start_update_loop();

// update_status, update_check, update_restart. `answer` gets the status JSON,
// or the rejection text; it may be called from any thread. update_restart
// works off the calling thread and answers only when it failed.
void run_update_command(std::string_view name,
                        std::function<void(std::expected<std::string, std::string>)> answer);

}  // namespace shell
