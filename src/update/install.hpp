// Handing a verified package to the system: the package tool behind the
// desktop's privilege prompt, and starting the program again once it is
// installed.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "updater.hpp"

namespace updater {

// The program and arguments put before the package's path: the desktop's
// privilege prompt around the system's package tool.
std::vector<std::string> default_install_command();

// Runs `command` followed by the package path and waits for it; its exit
// status decides the outcome (pkexec's 126 and 127 are the prompt dismissed
// and the permission refused).
Installer command_installer(std::vector<std::string> command);

// Starts `exe` with `args` (program path first) once this process has ended,
// then ends this process with status 0.
[[noreturn]] void restart_process(const std::string& exe, const std::vector<std::string>& args);

}  // namespace updater
