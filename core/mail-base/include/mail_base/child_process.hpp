#pragma once
// Starting a helper program that ends with this process, however this process
// ends: an orderly quit, a crash, the OOM killer or kill -9. Every child the
// engine or the shell starts for its own use (the HTML workers, the agent
// studio) goes through `spawn_child`; what must outlive the program (the
// updater's installer, a restart) does not.
//
// The child asks the kernel for SIGKILL when its parent ends
// (PR_SET_PDEATHSIG). The kernel ties that to the thread that forked, not to
// the process, so every fork happens on one thread that lives as long as the
// process; callers on any thread hand their request to it and wait. A child
// whose parent was already gone by the time it asked ends at once.
//
// Safe to call from any thread. The caller reaps the child (waitpid) as with
// posix_spawn.

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mail_base {

struct ChildSpec {
  std::string program;  // a path; no PATH search
  std::vector<std::string> argv{};
  // The child's environment; none: this process's own.
  std::optional<std::vector<std::string>> env{};
  // Descriptors of this process given to the child as {from, to}, in order.
  std::vector<std::pair<int, int>> fds{};
  // Standard input from /dev/null, unless `fds` names descriptor 0.
  bool stdin_null = false;
  std::optional<std::string> cwd{};
};

// The child's pid, or the errno of what failed (the fork, a descriptor, the
// folder, or the exec itself).
std::expected<pid_t, int> spawn_child(const ChildSpec& spec);

}  // namespace mail_base
