/*
 * Runs the studio script as a child process and keeps a host view in step with it. A start command
 * passes to a detached launcher thread, which finds Node.js and the script and then makes up to
 * kAttempts attempts. An attempt spawns the child, reads its output until an address appears,
 * shows that address, and polls until the child exits. The stored child is the link between the
 * launcher and a stop: whoever takes it out under its lock is the one that reaps the process.
 * Progress reaches the page through the emitted status, not through the start command's answer.
 */
#include "agent_studio.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "command_table.hpp"
#include "link_rules.hpp"
#include "mail_base/child_process.hpp"
#include "mail_base/try.hpp"

extern char** environ;

namespace shell {
namespace {

constexpr std::size_t kReadBuffer = 8192;

// A variable that is not valid UTF-8 counts as unset; an empty one is returned as an empty string.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

// Lines of one pipe, read with an 8 KiB buffer; the stream ends at its end
// or on a read error.
class PipeLines {
 public:
  // Takes over the descriptor, which the destructor closes.
  explicit PipeLines(int fd) : fd_(fd) {}
  PipeLines(const PipeLines&) = delete;
  PipeLines& operator=(const PipeLines&) = delete;
  ~PipeLines() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Blocks until a line is complete or the stream ends. One read may bring several lines, which
  // wait in the queue, or none, which leads to another read.
  std::optional<std::string> next() {
    while (lines_.empty()) {
      if (ended_) return std::nullopt;
      char buf[kReadBuffer];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Text after the last newline still counts as a line: "a", newline, "b" and the end give
        // "a", then "b", then nothing.
        ended_ = true;
        if (auto rest = split_.finish()) lines_.push_back(std::move(*rest));
        continue;
      }
      for (auto& line : split_.feed(std::string_view(buf, static_cast<std::size_t>(n))))
        lines_.push_back(std::move(line));
    }
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
  }

 private:
  int fd_;
  bool ended_ = false;
  LineSplitter split_;
  std::deque<std::string> lines_;
};

// What one attempt's reader threads share with the launcher. Owned jointly,
// since a cancelled attempt leaves its readers to finish on their own.
struct AttemptShared {
  StudioLog log;
  // Set by the thread that watches standard output and read by the launcher after joining it.
  std::atomic<bool> handed_over{false};
};

// Plain descriptors with no destructor: whoever receives them has to close all three.
struct Spawned {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
  int in = -1;  // held open while the studio runs
};

// Returns the program's ends of the three pipes. On each failure the descriptors opened so far are
// closed, and errno is saved first because close may change it.
std::expected<Spawned, std::string> spawn_studio(const std::filesystem::path& node, const std::string& script,
                                                 const std::string& child_path,
                                                 const std::optional<std::string>& home) {
  int out[2], err[2];
  // Close-on-exec keeps these ends out of other children. A child that inherited the write end of
  // its own input pipe would never see that input close.
  if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (::pipe2(err, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(out[0]);
    ::close(out[1]);
    return std::unexpected(std::string(std::strerror(e)));
  }
  std::vector<std::string> env;
  // The inherited PATH is left out before the new one is added, so the child does not get two
  // entries of that name.
  for (char** e = environ; e && *e; ++e)
    if (!std::string_view(*e).starts_with("PATH=")) env.emplace_back(*e);
  env.push_back("PATH=" + child_path);
  // The studio ends with the program however the program ends, and also when
  // its standard input, a pipe only the program holds, closes. Nothing else
  // of the shell's (its web processes' sockets, the instance lock) reaches it.
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) {
    int e = errno;
    for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
    return std::unexpected(std::string(std::strerror(e)));
  }
  // The child's ends are closed here straight afterwards, whether or not the spawn worked. A write
  // end left open in this process would keep the output readers from seeing the end of the stream.
  auto spawned = mail_base::spawn_child({.program = node.string(),
                                         .argv = {node.string(), script, "--no-open"},
                                         .env = std::move(env),
                                         .fds = {{in[0], 0}, {out[1], 1}, {err[1], 2}},
                                         .cwd = home});
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (!spawned) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    return std::unexpected(std::string(std::strerror(spawned.error())));
  }
  const pid_t pid = *spawned;
  return Spawned{pid, out[0], err[0], in[1]};
}

// The child's error output into the log; ends at the end of the stream, on
// a read error, or on text that is not UTF-8.
void collect_studio_log(int fd, std::shared_ptr<AttemptShared> shared) {
  PipeLines lines(fd);
  while (auto line = lines.next()) {
    if (!valid_utf8(*line)) return;
    shared->log.push(std::move(*line));
  }
}

// Takes over the reader that found the address, so lines already buffered in it are not lost.
// Reading on to the end also keeps the child from blocking on a full pipe.
void watch_studio_stdout(std::unique_ptr<PipeLines> lines, std::shared_ptr<AttemptShared> shared) {
  while (auto line = lines->next())
    if (line->find("now runs in the background") != std::string::npos) shared->handed_over = true;
}

// Expects the status of a child that has ended, and gives for example "signal 9" or "exit code:
// 1".
std::string ended_text(int wait_status) {
  if (WIFSIGNALED(wait_status)) return fmt::format("signal {}", WTERMSIG(wait_status));
  return exit_code_text(WEXITSTATUS(wait_status));
}

}  // namespace

StudioLaunchPlaces StudioLaunchPlaces::from_environment() {
  StudioLaunchPlaces places;
  places.path_env = env_text("PATH");
  places.home = env_text("HOME");
  places.script_env = env_text("OV_AGENTS_SCRIPT");
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) places.resource_dir = resource_dir_for(exe);
  return places;
}

std::expected<nlohmann::json, std::string> AgentStudio::command(std::string_view name,
                                                                const nlohmann::json* payload) {
  CommandArgs args(name, payload);
  if (name == "agent_studio_start") {
    // Answers at once, before the launch has an outcome.
    start(StudioLaunchPlaces::from_environment());
    return nullptr;
  }
  if (name == "agent_studio_status") {
    auto current = status();
    if (!current) return nullptr;
    return nlohmann::json::parse(status_json(*current));
  }
  if (name == "agent_studio_place") {
    // An absent "rect", or a payload that is no object, stays a null pointer, which read_rect
    // takes as "no place" and not as an error.
    const nlohmann::json* value = nullptr;
    if (payload && payload->is_object())
      if (auto it = payload->find("rect"); it != payload->end()) value = &*it;
    auto rect = read_rect(value);
    if (!rect)
      return std::unexpected(fmt::format("invalid args `rect` for command `{}`: {}", name, rect.error()));
    {
      std::lock_guard hold(rect_mutex_);
      // Kept even when no view exists yet, since the launcher hands it to open_view later.
      saved_rect_ = *rect;
    }
    if (host_.view_exists()) host_.place_view(*rect);
    return nullptr;
  }
  if (name == "agent_studio_go") {
    OV_TRY(page, args.text("page"));
    // A route that fails the check is dropped without an error, and the command still answers
    // null.
    navigate(*page);
    return nullptr;
  }
  if (name == "agent_studio_theme") {
    OV_TRY(dark, args.boolean("dark"));
    {
      std::lock_guard hold(theme_mutex_);
      dark_theme_ = *dark;
    }
    if (host_.view_exists()) host_.run_in_view(studio_theme_script(*dark));
    return nullptr;
  }
  return std::unexpected(command_not_found(name));
}

void AgentStudio::start(StudioLaunchPlaces places) {
  if (host_.view_exists()) {
    // A view over a studio that has ended would show a dead page: only a
    // studio that still runs (or is being started) is merely shown again.
    bool running = launching();
    if (!running) {
      std::lock_guard hold(child_mutex_);
      running = child_.has_value();
    }
    if (running) {
      set_status(AgentStudioStatus::open());
      return;
    }
  }
  {
    std::lock_guard hold(launching_mutex_);
    // The test and the set happen under one lock, so two starts at the same moment cannot both get
    // a launcher.
    if (launching_) return;
    launching_ = true;
  }
  {
    std::lock_guard hold(stop_mutex_);
    // Clears what an earlier stop left behind; otherwise the new attempt would cancel itself as
    // soon as it had spawned.
    stop_requested_ = false;
  }
  set_status(AgentStudioStatus::starting());
  // The thread holds a shared pointer to this object and so keeps it alive while detached. The
  // object must therefore already be owned by a shared_ptr.
  std::thread([self = shared_from_this(), places = std::move(places)]() mutable {
    self->run_launcher(std::move(places));
  }).detach();
}

void AgentStudio::run_launcher(StudioLaunchPlaces places) {
  // No status means that the run was cancelled or the studio exited cleanly; view and status then
  // stay as they are.
  auto final_status = launch(places);
  // The final status goes out before `launching` clears: cleared first, a
  // start in between would have its "starting" overwritten by this run's end.
  if (final_status) {
    if (host_.view_exists()) host_.close_view();
    set_status(std::move(*final_status));
  }
  std::lock_guard hold(launching_mutex_);
  launching_ = false;
}

std::optional<AgentStudioStatus> AgentStudio::launch(const StudioLaunchPlaces& places) {
  // The same folders serve the search for Node.js and, joined, the child's PATH.
  const auto dirs = node_search_dirs(places.path_env, places.home);
  auto node = find_node(dirs);
  if (!node) return node_missing_status();
  const std::string script = studio_script_path(places.script_env, places.resource_dir);
  std::error_code ec;
  if (script.empty() || !std::filesystem::is_regular_file(script, ec)) return script_missing_status(script);

  // Only a hand-over leads to another attempt; the other outcomes return from inside the switch.
  // Four hand-overs in a row end in the status after the loop.
  for (int number = 1; number <= kAttempts; ++number) {
    Attempt a = attempt(number, *node, script, dirs, places.home);
    switch (a.outcome) {
      case Outcome::cancelled:
      case Outcome::exited:
        return std::nullopt;
      case Outcome::failed:
        return failed_status(a.text, a.log, a.opened);
      case Outcome::handed_over:
        std::this_thread::sleep_for(timings_.hand_over_pause);
        break;
    }
  }
  return kept_handing_over_status();
}

// Follows one child from its spawn to its exit. An empty result stands for "cancelled", the
// default outcome, and is returned whenever a stop or another launch has taken the child away.
AgentStudio::Attempt AgentStudio::attempt(int number, const std::filesystem::path& node,
                                          const std::string& script, const std::vector<std::string>& dirs,
                                          const std::optional<std::string>& home) {
  auto spawned = spawn_studio(node, script, join_dirs(dirs), home);
  if (!spawned)
    return {Outcome::failed, fmt::format("could not start {}: {}", node.string(), spawned.error()), "",
            false};

  // The studio's input stays open for as long as this attempt follows it.
  std::unique_ptr<int, void (*)(int*)> input(&spawned->in, [](int* fd) { ::close(*fd); });
  std::optional<pid_t> earlier;
  bool cancelled = false;
  {
    // The stop flag is checked while the child lock is held. stop() sets the flag first and takes
    // the child second, so either the flag is seen here or the child stored here is found by
    // stop(); no child slips between the two.
    std::lock_guard hold_child(child_mutex_);
    std::lock_guard hold_stop(stop_mutex_);
    if (stop_requested_) {
      cancelled = true;
    } else {
      if (child_) earlier = child_->pid;
      child_ = Child{spawned->pid};
    }
  }
  // Ended outside the locks: an ending child may take seconds.
  if (cancelled) {
    ::close(spawned->out);
    ::close(spawned->err);
    end_process(spawned->pid);
    return {};
  }
  // A child still stored from before would be left running unseen.
  if (earlier) end_process(*earlier);

  auto shared = std::make_shared<AttemptShared>();
  // Started before the wait for the address: a child with much to say on its error output could
  // otherwise fill that pipe and stall before it prints the address.
  std::thread err_reader(collect_studio_log, spawned->err, shared);
  auto out = std::make_unique<PipeLines>(spawned->out);
  std::optional<std::string> address;
  // Also ends without an address when the child closes its output; the exit is still awaited
  // below.
  while (auto line = out->next()) {
    if ((address = studio_address(*line))) break;
  }

  if (address) {
    // On a later attempt with the view still there, the address alone changes, because the status
    // already went out with the earlier attempt.
    if (number == 1 || !host_.view_exists()) {
      if (host_.view_exists()) {
        // A studio started again under the view it had before.
        host_.navigate_view(*address);
        set_status(AgentStudioStatus::open());
      } else if (auto failed = host_.open_view(*address, saved_rect())) {
        set_status(std::move(*failed));
      } else {
        set_status(AgentStudioStatus::open());
      }
      std::optional<std::string> route;
      {
        std::lock_guard hold(route_mutex_);
        // Swapping empties the stored route, so it is applied once and not again on the next
        // launch.
        route.swap(pending_route_);
      }
      if (route && host_.view_exists()) {
        // The delay runs on a thread of its own, which lets the launcher go on to follow the
        // child.
        std::thread([self = shared_from_this(), route = std::move(*route)] {
          std::this_thread::sleep_for(self->timings_.route_delay);
          self->host_.run_in_view(studio_route_script(route));
        }).detach();
      }
    } else {
      host_.navigate_view(*address);
    }
  }
  std::thread out_watcher(watch_studio_stdout, std::move(out), shared);

  int wait_status = 0;
  while (true) {
    {
      std::lock_guard hold(child_mutex_);
      // The child was taken by someone else, who also reaps it. The readers are left to finish
      // alone; the shared block lives as long as they do.
      if (!child_ || child_->pid != spawned->pid) {
        err_reader.detach();
        out_watcher.detach();
        return {};
      }
      // Does not block, as the child lock is held. Reaping and clearing the stored child under
      // that one lock keeps stop() from signalling a process id that is already free for reuse.
      pid_t r = ::waitpid(spawned->pid, &wait_status, WNOHANG);
      if (r == spawned->pid) {
        child_.reset();
        break;
      }
    }
    std::this_thread::sleep_for(timings_.exit_poll);
  }
  if (stop_was_requested()) {
    err_reader.detach();
    out_watcher.detach();
    return {};
  }
  // Joining first makes the log complete and the hand-over flag final before either is read.
  err_reader.join();
  out_watcher.join();

  const bool clean = WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
  // An exit code of 0 without an address still counts as failed, and its text is then "exit code:
  // 0".
  if (!address || !clean)
    return {Outcome::failed, ended_text(wait_status), shared->log.joined(), address.has_value()};
  return {shared->handed_over ? Outcome::handed_over : Outcome::exited, "", "", true};
}

// Blocks the caller: with the default timings it looks every 100 ms for up to 5 s, then kills the
// process and waits for it. The process has to be a child of this program.
void AgentStudio::end_process(pid_t pid) {
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + timings_.stop_grace;
  int st = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t r = ::waitpid(pid, &st, WNOHANG);
    // ECHILD means that there is no such child left to wait for.
    if (r == pid || (r < 0 && errno == ECHILD)) return;
    std::this_thread::sleep_for(timings_.stop_poll);
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
}

void AgentStudio::stop() {
  {
    std::lock_guard hold(stop_mutex_);
    // Set before the child is taken, the order on which the check in attempt() relies.
    stop_requested_ = true;
  }
  std::optional<Child> taken;
  {
    std::lock_guard hold(child_mutex_);
    // After the swap this caller alone holds the process id, and the launcher's next poll finds
    // the child gone.
    taken.swap(child_);
  }
  if (taken) end_process(taken->pid);
}

void AgentStudio::navigate(const std::string& route) {
  if (!valid_agent_route(route)) return;
  if (host_.view_exists()) {
    host_.run_in_view(studio_route_script(route));
    return;
  }
  std::lock_guard hold(route_mutex_);
  // Only the latest route is kept; an earlier one still waiting is replaced.
  pending_route_ = route;
}

bool AgentStudio::stop_was_requested() {
  std::lock_guard hold(stop_mutex_);
  return stop_requested_;
}

std::optional<AgentStudioStatus> AgentStudio::status() {
  std::lock_guard hold(status_mutex_);
  return status_;
}

void AgentStudio::set_status(AgentStudioStatus status) {
  // Built before the status is moved from, and emitted after the lock is released, so a host that
  // asks for the status while handling it does not deadlock.
  std::string json = status_json(status);
  {
    std::lock_guard hold(status_mutex_);
    status_ = std::move(status);
  }
  host_.emit_status(json);
}

std::optional<Rect> AgentStudio::saved_rect() {
  std::lock_guard hold(rect_mutex_);
  return saved_rect_;
}

std::optional<bool> AgentStudio::dark_theme() {
  std::lock_guard hold(theme_mutex_);
  return dark_theme_;
}

std::optional<std::string> AgentStudio::pending_route() {
  std::lock_guard hold(route_mutex_);
  return pending_route_;
}

bool AgentStudio::launching() {
  std::lock_guard hold(launching_mutex_);
  return launching_;
}

std::optional<pid_t> AgentStudio::child_pid() {
  std::lock_guard hold(child_mutex_);
  if (!child_) return std::nullopt;
  return child_->pid;
}

}  // namespace shell
