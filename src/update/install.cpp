#include "install.hpp"

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace updater {

std::vector<std::string> default_install_command() {
  return {"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y"};
}

Installer command_installer(std::vector<std::string> command) {
  return [command =
              std::move(command)](const std::filesystem::path& package) -> std::expected<void, std::string> {
    std::vector<std::string> args = command;
    args.push_back(package.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Not bound to the program's life as its helpers are (mail_base::spawn_child):
    // an install cut short because the program ended would leave dpkg half done.
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (spawned != 0)
      return std::unexpected(fmt::format("The installer could not be started ({}).", std::strerror(spawned)));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return std::unexpected(std::string("The installer could not be followed."));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 126)
      return std::unexpected(std::string("The installation was cancelled."));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
      return std::unexpected(
          std::string("Installing needs an administrator's permission, which was not given."));
    return std::unexpected(
        fmt::format("The package could not be installed (the installer ended with status {}).",
                    WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
  };
}

void restart_process(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<std::string> copy = args;
  if (copy.empty()) copy.push_back(exe);
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls here. The new copy starts once this one
    // is gone, so it becomes the primary instance instead of handing its
    // arguments to the process that is about to end.
    setsid();
    for (int i = 0; i < 200 && getppid() == parent; ++i) {
      struct timespec pause {
        0, 50'000'000
      };
      nanosleep(&pause, nullptr);
    }
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  std::_Exit(0);
}

}  // namespace updater
