// The agent studio: a script run by Node.js as a child process, serving a
// page on the loopback address that the shell shows in a view of its own over
// the Agents pane. `AgentStudio` is the shared state of the five page
// commands, the launcher thread and the route navigation; the window side
// (the view itself) is behind `StudioHost`, so the process logic runs and is
// tested without a window. Each field has its own lock, held only for a read
// or a replacement; the one nested pair is `child`, then `stop_requested`.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "agent_studio_rules.hpp"

namespace shell {

// The window side. Called from the launcher thread and from commands; an
// implementation posts its window work to the main loop.
class StudioHost {
 public:
  virtual ~StudioHost() = default;
  virtual bool view_exists() = 0;
  // Creates the view at `address`, placed by `rect` (hidden without one);
  // waits for the outcome. An error status when the window is gone or the
  // view cannot be made.
  virtual std::optional<AgentStudioStatus> open_view(const std::string& address,
                                                     std::optional<Rect> rect) = 0;
  virtual void navigate_view(const std::string& address) = 0;
  virtual void place_view(std::optional<Rect> rect) = 0;
  virtual void close_view() = 0;
  virtual void run_in_view(const std::string& script) = 0;
  // Emits "agent-studio" with the status's JSON to the whole application.
  virtual void emit_status(const std::string& status_json) = 0;
};

// Where a launch looks for Node.js and the script; read from the process's
// environment at each start (tests pass their own).
struct StudioLaunchPlaces {
  std::optional<std::string> path_env;    // PATH
  std::optional<std::string> home;        // HOME: extra search folders and the child's working folder
  std::optional<std::string> script_env;  // OV_AGENTS_SCRIPT
  std::optional<std::filesystem::path> resource_dir;

  static StudioLaunchPlaces from_environment();
};

// How long the launcher waits; tests shorten them.
struct StudioTimings {
  std::chrono::milliseconds exit_poll{300};
  std::chrono::milliseconds hand_over_pause{800};
  std::chrono::milliseconds route_delay{1500};
  std::chrono::milliseconds stop_poll{100};
  std::chrono::milliseconds stop_grace{5000};
};

class AgentStudio : public std::enable_shared_from_this<AgentStudio> {
 public:
  static constexpr int kAttempts = 4;

  explicit AgentStudio(StudioHost& host, StudioTimings timings = {}) : host_(host), timings_(timings) {}
  AgentStudio(const AgentStudio&) = delete;
  AgentStudio& operator=(const AgentStudio&) = delete;

  // The page commands: the answer, or the shell's argument text.
  std::expected<nlohmann::json, std::string> command(std::string_view name, const nlohmann::json* payload);

  // `agent_studio_start`: re-shows a studio that runs, else launches one on
  // a thread of its own (at most one launcher at a time).
  void start(StudioLaunchPlaces places);
  // Ends the child, gently first; changes neither the
  // view nor the status. Main thread at exit, or any caller.
  void stop();
  // The route navigation: into the view when it exists, else kept until it does.
  void navigate(const std::string& route);

  std::optional<AgentStudioStatus> status();
  void set_status(AgentStudioStatus status);
  std::optional<Rect> saved_rect();
  std::optional<bool> dark_theme();
  std::optional<std::string> pending_route();
  bool launching();
  // The running child's process id, if any (tests).
  std::optional<pid_t> child_pid();

 private:
  struct Child {
    pid_t pid = -1;
  };
  enum class Outcome { cancelled, exited, handed_over, failed };
  struct Attempt {
    Outcome outcome = Outcome::cancelled;
    std::string text;
    std::string log;
    bool opened = false;
  };

  void run_launcher(StudioLaunchPlaces places);
  std::optional<AgentStudioStatus> launch(const StudioLaunchPlaces& places);
  Attempt attempt(int number, const std::filesystem::path& node, const std::string& script,
                  const std::vector<std::string>& dirs, const std::optional<std::string>& home);
  void end_process(pid_t pid);
  bool stop_was_requested();

  StudioHost& host_;
  const StudioTimings timings_;

  std::mutex status_mutex_;
  std::optional<AgentStudioStatus> status_;
  std::mutex route_mutex_;
  std::optional<std::string> pending_route_;
  std::mutex rect_mutex_;
  std::optional<Rect> saved_rect_;
  std::mutex child_mutex_;
  std::optional<Child> child_;
  std::mutex launching_mutex_;
  bool launching_ = false;
  std::mutex stop_mutex_;
  bool stop_requested_ = false;
  std::mutex theme_mutex_;
  std::optional<bool> dark_theme_;
};

}  // namespace shell
