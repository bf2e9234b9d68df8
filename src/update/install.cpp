#include "install.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace updater {

std::expected<void, std::string> install_package_bytes(std::string_view bytes, const Installer& install) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir_template = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/ornevo-mail-update-XXXXXX";
  if (!mkdtemp(dir_template.data()))
    return std::unexpected(
        fmt::format("The package could not be saved for installing ({}).", std::strerror(errno)));
  std::filesystem::path dir = dir_template;
  std::filesystem::path file = dir / "ornevo-mail-update.deb";
  auto cleanup = [&] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  };
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::string text = std::strerror(errno);
    cleanup();
    return std::unexpected(fmt::format("The package could not be saved for installing ({}).", text));
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string text = std::strerror(errno);
      ::close(fd);
      cleanup();
      return std::unexpected(fmt::format("The package could not be saved for installing ({}).", text));
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  auto result = install(file);
  cleanup();
  return result;
}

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
