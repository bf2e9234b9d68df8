#include "mail_base/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

extern char** environ;

namespace mail_base {
namespace {

// What the forked child needs, laid out before the fork: between fork and
// exec a child of a threaded process may make only async-signal-safe calls,
// so it allocates nothing and reads only these.
struct Prepared {
  const char* program = nullptr;
  std::vector<char*> argv;
  char** envp = nullptr;
  std::vector<std::pair<int, int>> fds;
  bool stdin_null = false;
  const char* cwd = nullptr;
};

[[noreturn]] void fail_in_child(int report_fd) {
  const int e = errno;
  ssize_t ignored = ::write(report_fd, &e, sizeof e);
  (void)ignored;
  ::_exit(127);
}

void close_from_three(int keep) {
  const bool below = keep == 3 || ::close_range(3, static_cast<unsigned>(keep - 1), 0) == 0;
  if (below && ::close_range(static_cast<unsigned>(keep + 1), ~0U, 0) == 0) return;
  // A kernel without close_range: the descriptors a process of ours plausibly holds.
  for (int fd = 3; fd < 65536; ++fd)
    if (fd != keep) ::close(fd);
}

[[noreturn]] void run_child(const Prepared& p, pid_t parent, int report_fd) {
  // Asked first, then checked: a parent that ended before the request was
  // made would never send the signal.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_in_child(report_fd);
  if (::getppid() != parent) ::_exit(127);

  // Signals the parent handles reset themselves at exec, but ignored or
  // blocked ones would be inherited (the engine ignores SIGPIPE).
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);

  for (auto [from, to] : p.fds) {
    if (from == to) {
      if (::fcntl(to, F_SETFD, 0) != 0) fail_in_child(report_fd);
    } else if (::dup2(from, to) < 0) {
      fail_in_child(report_fd);
    }
  }
  if (p.stdin_null) {
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0) fail_in_child(report_fd);
    if (null != 0) {
      if (::dup2(null, 0) < 0) fail_in_child(report_fd);
      ::close(null);
    }
  }
  if (p.cwd && ::chdir(p.cwd) != 0) fail_in_child(report_fd);
  close_from_three(report_fd);
  ::execve(p.program, p.argv.data(), p.envp);
  fail_in_child(report_fd);
}

std::expected<pid_t, int> fork_and_exec(const Prepared& p) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(errno);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) run_child(p, parent, report[1]);
  const int fork_errno = errno;
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return std::unexpected(fork_errno);
  }
  // The report pipe closes at a successful exec; anything read is the errno
  // of the step that failed.
  int child_errno = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(child_errno);
  }
  return pid;
}

// The one thread that forks. Never ends and never destroyed, so that it is
// still there for a spawn during the process's exit. A process forked from
// this one has none of its threads: it gets a spawner of its own.
class Spawner {
 public:
  static Spawner& instance() {
    static std::mutex made;
    static Spawner* one = nullptr;
    std::lock_guard hold(made);
    if (!one || one->owner_ != ::getpid()) one = new Spawner();
    return *one;
  }

  std::expected<pid_t, int> run(const Prepared& p) {
    Request request{&p};
    std::unique_lock hold(mutex_);
    queue_.push_back(&request);
    wake_.notify_all();
    done_.wait(hold, [&] { return request.done; });
    return request.result;
  }

 private:
  struct Request {
    const Prepared* prepared;
    std::expected<pid_t, int> result = std::unexpected(0);
    bool done = false;
  };

  Spawner() : owner_(::getpid()) {
    std::thread([this] { serve(); }).detach();
  }

  void serve() {
    std::unique_lock hold(mutex_);
    for (;;) {
      wake_.wait(hold, [&] { return !queue_.empty(); });
      Request* r = queue_.front();
      queue_.erase(queue_.begin());
      hold.unlock();
      auto result = fork_and_exec(*r->prepared);
      hold.lock();
      r->result = result;
      r->done = true;
      done_.notify_all();
    }
  }

  const pid_t owner_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<Request*> queue_;
};

}  // namespace

std::expected<pid_t, int> spawn_child(const ChildSpec& spec) {
  if (spec.program.empty() || spec.argv.empty()) return std::unexpected(EINVAL);
  std::vector<std::string> argv_store = spec.argv;
  std::vector<std::string> env_store;
  Prepared p;
  p.program = spec.program.c_str();
  for (auto& a : argv_store) p.argv.push_back(a.data());
  p.argv.push_back(nullptr);
  std::vector<char*> envp;
  if (spec.env) {
    env_store = *spec.env;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);
    p.envp = envp.data();
  } else {
    p.envp = environ;
  }
  p.fds = spec.fds;
  p.stdin_null = spec.stdin_null;
  for (auto [from, to] : spec.fds)
    if (to == 0) p.stdin_null = false;
  if (spec.cwd && !spec.cwd->empty()) p.cwd = spec.cwd->c_str();
  return Spawner::instance().run(p);
}

}  // namespace mail_base
