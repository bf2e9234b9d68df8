/*
 * Decides from the program's path and dpkg's file list whether the running copy may install its
 * own updates. running_process_probe gathers the facts and detect_update_support judges them: a
 * path in the package's places that the list also names gives in_app, anything else gives off with
 * a word for the reason. The probe holds the dpkg query as a function, so a caller can put another
 * in its place.
 */
#include "support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>

extern char** environ;

namespace updater {
namespace {

bool under(const std::filesystem::path& path, const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  // Compares path parts without touching the disk. "/usr/lib/ornevo-mail2/x" gives
  // "../ornevo-mail2/x" and is refused, where a plain prefix test would let it pass.
  auto rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

// Our package installs the program only below /usr; anything else needs no
// question to dpkg.
bool could_be_packaged(const std::filesystem::path& exe) {
  return exe == "/usr/bin/ornevo-mail" || under(exe, "/usr/lib/ornevo-mail");
}

bool listed(const std::string& files, const std::filesystem::path& exe) {
  std::istringstream lines(files);
  std::string line;
  while (std::getline(lines, line))
    if (line == exe.string()) return true;
  return false;
}

}  // namespace

Support detect_update_support(const SupportProbe& probe) {
  if (could_be_packaged(probe.executable) && probe.package_files) {
    if (auto files = probe.package_files("ornevo-mail"); files && listed(*files, probe.executable))
      return {SupportMode::in_app, "deb"};
  }
  if (under(probe.executable, probe.build_tree)) return {SupportMode::off, "dev"};
  return {SupportMode::off, "system"};
}

std::optional<std::string> dpkg_package_files(const std::string& package) {
  int out[2];
  // Both ends close on exec in the child; the copy that dup2 makes as its standard output does not
  // inherit that flag.
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string name = package;
  char arg0[] = "dpkg-query", arg1[] = "-L";
  char* argv[] = {arg0, arg1, name.data(), nullptr};
  // A query the caller waits for and that ends on its own: it need not be
  // bound to the program's life as the program's helpers are.
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, "dpkg-query", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  ssize_t n;
  // The parent's write end is closed by now, so read answers 0 once the child is done. Reading has
  // to come before waitpid: a child facing a full pipe would block while the parent waited for it.
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

SupportProbe running_process_probe() {
  SupportProbe probe;
  std::error_code ec;
  // With the error_code a failed read leaves the path empty instead of throwing; then no package
  // path matches and the answer is off.
  probe.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  probe.package_files = dpkg_package_files;
#ifdef OV_BUILD_TREE
  probe.build_tree = OV_BUILD_TREE;
#endif
  return probe;
}

}  // namespace updater
