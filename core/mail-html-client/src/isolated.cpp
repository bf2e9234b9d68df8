// The worker pool. Each worker is one process on one end of a socket pair
// (a socket, not a pipe, so that writing to a dead worker answers EPIPE
// instead of raising SIGPIPE in the engine). A worker serves one request at a
// time; the pool hands idle workers out under its lock and starts a new one
// when fewer than its size are alive. What counts as a fault of the body: the
// worker took the whole request and then ended, answered garbage, or did not
// answer in time. A worker found dead before it took the request (killed
// from outside while idle) is replaced and the body sent again.
#include "mail_html_client/isolated.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "mail_base/child_process.hpp"
#include "mail_base/each.hpp"
#include "mail_base/encoding.hpp"
#include "mail_base/log.hpp"
#include "mail_base/runtime.hpp"
#include "mail_html_client/frames.hpp"

namespace mail_html {

namespace {

constexpr std::string_view kProgram = "ornevo-html-worker";
// Bodies above the sanitiser's own limit are answered as text by it anyway.
constexpr std::size_t kMaxHtmlBytes = 10u << 20;

using Clock = std::chrono::steady_clock;

struct Worker {
  pid_t pid = -1;
  int fd = -1;
};

void end_worker(Worker& w) {
  if (w.fd >= 0) ::close(w.fd);
  if (w.pid > 0) {
    ::kill(w.pid, SIGKILL);
    int status = 0;
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  w = Worker{};
}

std::optional<Worker> start_worker(const std::filesystem::path& program) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return std::nullopt;
  // The socket is the worker's standard input and output; nothing else of
  // the engine's (its database, its sockets) goes along. The worker ends
  // with the engine, and also at the end of its input.
  auto pid = mail_base::spawn_child({.program = program.string(),
                                     .argv = {program.string()},
                                     .fds = {{sv[1], STDIN_FILENO}, {sv[1], STDOUT_FILENO}}});
  ::close(sv[1]);
  if (!pid) {
    ::close(sv[0]);
    return std::nullopt;
  }
  return Worker{*pid, sv[0]};
}

int ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, ms_left(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    return (p.revents & events) != 0 || (p.revents & (POLLHUP | POLLERR)) != 0;
  }
}

bool send_all(int fd, const char* p, std::size_t n, Clock::time_point deadline) {
  while (n > 0) {
    const ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put > 0) {
      p += put;
      n -= static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for(fd, POLLOUT, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool receive_all(int fd, char* p, std::size_t n, Clock::time_point deadline) {
  while (n > 0) {
    const ssize_t got = ::recv(fd, p, n, MSG_DONTWAIT);
    if (got > 0) {
      p += got;
      n -= static_cast<std::size_t>(got);
      continue;
    }
    if (got == 0) return false;  // the worker ended
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!wait_for(fd, POLLIN, deadline)) return false;
  }
  return true;
}

enum class Outcome { answered, dead_before, fault };

Outcome ask(Worker& w, std::string_view html, std::chrono::milliseconds timeout, SanitizedHtml& out) {
  // A share of time for the size of the body, for slow machines and
  // sanitizer builds; the parse budget inside ends far sooner.
  const auto deadline = Clock::now() + timeout + std::chrono::milliseconds(html.size() / 4096);
  std::string header;
  header += kOpSanitize;
  put_u32(header, static_cast<std::uint32_t>(html.size()));
  if (!send_all(w.fd, header.data(), header.size(), deadline)) return Outcome::dead_before;
  if (!send_all(w.fd, html.data(), html.size(), deadline)) return Outcome::dead_before;
  char answer[kAnswerHeader];
  if (!receive_all(w.fd, answer, sizeof answer, deadline)) return Outcome::fault;
  const std::uint32_t length = get_u32(answer + 5);
  if (answer[0] != kAnswerOk || length > kMaxFrameBytes) return Outcome::fault;
  out.blocked_images = get_u32(answer + 1);
  out.html.resize(length);
  if (!receive_all(w.fd, out.html.data(), length, deadline)) return Outcome::fault;
  return Outcome::answered;
}

std::size_t default_workers() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(cores - 1, 2, 4);
}

}  // namespace

struct IsolatedSanitiser::State {
  Options options;
  std::mutex mutex;
  std::condition_variable freed;
  std::vector<Worker> idle;
  std::size_t busy = 0;
  mutable std::mutex remembered_mutex;
  std::unordered_set<std::string> remembered;
  std::atomic<bool> any_remembered{false};
  std::atomic<std::uint64_t> lost{0};
  std::once_flag missing_logged;

  // An idle worker, or a slot to start one in (pid -1).
  Worker take() {
    std::unique_lock lock(mutex);
    freed.wait(lock, [&] { return !idle.empty() || idle.size() + busy < options.workers; });
    ++busy;
    if (idle.empty()) return {};
    Worker w = idle.back();
    idle.pop_back();
    return w;
  }

  void give_back(Worker w) {
    {
      std::lock_guard lock(mutex);
      --busy;
      if (w.pid > 0) idle.push_back(w);
    }
    freed.notify_one();
  }
};

std::optional<std::filesystem::path> locate_html_worker() {
  if (const char* set = std::getenv("OV_HTML_WORKER"); set && *set) return std::filesystem::path(set);
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  const std::filesystem::path dir = self.parent_path();
  auto usable = [](const std::filesystem::path& p) { return ::access(p.c_str(), X_OK) == 0; };
  for (const auto& candidate : {dir / kProgram, dir.parent_path() / "lib" / "ornevo-mail" / kProgram})
    if (usable(candidate)) return candidate;
  // Tests, benchmarks and tools of a build tree live in folders of their own;
  // the worker is built beside the desktop program in src/.
  std::filesystem::path up = dir;
  for (int i = 0; i < 4 && up.has_relative_path(); ++i, up = up.parent_path()) {
    if (!std::filesystem::exists(up / "CMakeCache.txt", ec)) continue;
    if (usable(up / "src" / kProgram)) return up / "src" / kProgram;
    break;
  }
  return std::nullopt;
}

std::string html_digest(std::string_view html) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(html.data(), html.size(), md, &len, EVP_sha256(), nullptr);
  return mail_base::encoding::hex_encode(md, len);
}

IsolatedSanitiser::IsolatedSanitiser(Options options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
  state_->options.workers = std::max<std::size_t>(1, state_->options.workers);
}

IsolatedSanitiser::~IsolatedSanitiser() {
  std::lock_guard lock(state_->mutex);
  for (Worker& w : state_->idle) end_worker(w);
}

IsolatedSanitiser& IsolatedSanitiser::shared() {
  // Never destroyed: sanitising may run on engine threads during exit, and the
  // workers end by themselves when their socket closes with the process.
  static IsolatedSanitiser* pool = new IsolatedSanitiser(Options{locate_html_worker(), default_workers()});
  return *pool;
}

IsolatedHtml IsolatedSanitiser::as_text(std::string_view html) {
  return {plain_text_answer(html), true, false};
}

void IsolatedSanitiser::remember(std::string digest) {
  std::lock_guard lock(state_->remembered_mutex);
  state_->remembered.insert(std::move(digest));
  state_->any_remembered = true;
}

bool IsolatedSanitiser::remembered(const std::string& digest) const {
  std::lock_guard lock(state_->remembered_mutex);
  return state_->remembered.contains(digest);
}

std::uint64_t IsolatedSanitiser::workers_lost() const { return state_->lost.load(); }

IsolatedHtml IsolatedSanitiser::sanitize(std::string_view html) {
  if (html.empty()) return {};
  if (html.size() > kMaxHtmlBytes) return {plain_text_answer(html), false, false};
  State& s = *state_;
  if (!s.options.program) {
    std::call_once(s.missing_logged, [] {
      mail_base::log::warn("html", "no ornevo-html-worker found: message HTML is shown as text");
    });
    return as_text(html);
  }
  // Hashing every body would cost more than a small mail's sanitising; only
  // once some body has cost a worker is there anything to look up.
  std::string digest;
  if (s.any_remembered.load()) {
    digest = html_digest(html);
    if (remembered(digest)) return as_text(html);
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    Worker w = s.take();
    if (w.pid < 0) {
      auto started = start_worker(*s.options.program);
      if (!started) {
        s.give_back({});
        mail_base::log::warn("html", "the HTML worker could not be started: a body is shown as text");
        return as_text(html);
      }
      w = *started;
    }
    SanitizedHtml out;
    const Outcome outcome = ask(w, html, s.options.timeout, out);
    if (outcome == Outcome::answered) {
      s.give_back(w);
      return {std::move(out), false, false};
    }
    end_worker(w);
    s.give_back({});
    s.lost.fetch_add(1);
    if (outcome == Outcome::fault) {
      mail_base::log::warn("html", "an HTML worker failed on a body: it is shown as text");
      remember(digest.empty() ? html_digest(html) : std::move(digest));
      return {plain_text_answer(html), true, true};
    }
  }
  return as_text(html);
}

void IsolatedSanitiser::start_ahead() {
  State& s = *state_;
  if (!s.options.program) return;
  {
    std::lock_guard lock(s.mutex);
    if (!s.idle.empty() || s.busy > 0) return;
    ++s.busy;  // the slot the new worker takes
  }
  auto started = start_worker(*s.options.program);
  if (!started) {
    // The first real body tries again, and tells.
    s.give_back({});
    return;
  }
  SanitizedHtml out;
  if (ask(*started, "<p>.</p>", s.options.timeout, out) != Outcome::answered) {
    end_worker(*started);
    s.give_back({});
    s.lost.fetch_add(1);
    mail_base::log::warn("html", "an HTML worker failed on its first body: the next one starts when needed");
    return;
  }
  s.give_back(*started);
}

namespace {

// Other work runs beside an opening: the helpers only wait on workers.
mail_base::WorkerPool& helpers() {
  static auto* pool = new mail_base::WorkerPool(mail_base::WorkerPool::Options{.quick_threads = 3});
  return *pool;
}

}  // namespace

std::vector<IsolatedHtml> IsolatedSanitiser::sanitize_each(const std::vector<std::string_view>& bodies) {
  if (bodies.size() < 2 || state_->options.workers < 2) {
    std::vector<IsolatedHtml> out;
    out.reserve(bodies.size());
    for (std::string_view body : bodies) out.push_back(sanitize(body));
    return out;
  }
  std::vector<IsolatedHtml> out(bodies.size());
  const std::size_t helpers_wanted = std::min({state_->options.workers, bodies.size(), std::size_t{4}}) - 1;
  mail_base::run_each(helpers(), bodies.size(), helpers_wanted,
                      [&](std::size_t i) { out[i] = sanitize(bodies[i]); });
  return out;
}

}  // namespace mail_html
