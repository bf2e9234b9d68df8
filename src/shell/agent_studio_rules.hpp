// The agent studio's rules that need neither a window nor a process: its
// status record and JSON form, the pane's box, the scripts run in its view,
// where Node.js and the studio script are looked for, how an ended attempt
// reads, and which addresses its view may show. Pure; any thread.
#pragma once

#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The pane's box in the main window, in logical pixels.
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct StudioLink {
  std::string label;
  std::string url;
  bool operator==(const StudioLink&) const = default;
};

struct AgentStudioStatus {
  enum class State { starting, open, error };
  State state = State::starting;
  std::string title;
  std::string body;
  std::optional<StudioLink> link;
  std::string log;

  static AgentStudioStatus starting() { return {}; }
  static AgentStudioStatus open() { return {State::open, {}, {}, {}, {}}; }
  static AgentStudioStatus error(std::string title, std::string body, std::optional<StudioLink> link = {},
                                 std::string log = {}) {
    return {State::error, std::move(title), std::move(body), std::move(link), std::move(log)};
  }
  bool operator==(const AgentStudioStatus&) const = default;
};

// Compact, members in the order the page reads them; "link" and "log" only
// when present and not empty.
std::string status_json(const AgentStudioStatus& status);

// `rect` of `agent_studio_place`: missing or null is none; otherwise an
// object with each of x, y, width and height once, or an array of exactly
// four numbers. The error is the reason text of the argument message.
std::expected<std::optional<Rect>, std::string> read_rect(const nlohmann::json* value);

// Sets `data-theme`, the class `dark` and the colour scheme on the page's root.
std::string studio_theme_script(bool dark);

// The mail window's look laid over the studio's page (a user style sheet:
// the page's own policy does not apply to it): the app's colours for both
// themes, its fonts, and links and the page's tabs drawn as the app draws them.
std::string_view studio_style_sheet();
// The @font-face rules of the app's style sheet `css`, each font file put
// inline as a data: address read through `file` (by its path in the app,
// "/fonts/…"): the studio's page has no fonts of its own to serve, and its
// policy takes fonts only as data. A rule whose file is missing is left out.
std::string studio_font_faces(std::string_view css,
                              const std::function<std::optional<std::string>(std::string_view)>& file);
// "location.hash = " and the route as a JSON string.
std::string studio_route_script(std::string_view route);

// Folders searched for the `node` program, in order and without duplicates
// or empty entries; also the child's PATH, joined with ":". `home` adds the
// user's own install places, and the newest version under ~/.nvm.
std::vector<std::string> node_search_dirs(const std::optional<std::string>& path_env,
                                          const std::optional<std::string>& home);
// Of nvm's version folder names ("v20.11.1"), the index of the highest; the
// first of equal versions wins. None for an empty list.
std::optional<std::size_t> highest_version(const std::vector<std::string>& names);
// The first folder holding an executable file "node".
std::optional<std::filesystem::path> find_node(const std::vector<std::string>& dirs);
std::string join_dirs(const std::vector<std::string>& dirs);

// `OV_AGENTS_SCRIPT` when it is not blank (used untrimmed), else the shipped
// script in the resource folder; empty when that folder is unknown.
std::string studio_script_path(const std::optional<std::string>& env_value,
                               const std::optional<std::filesystem::path>& resource_dir);
// Where the program's own files are: the share folder of an installed
// program (<prefix>/share/ornevo-mail beside <prefix>/bin), else the folder
// of the binary itself (a build tree).
std::optional<std::filesystem::path> resource_dir_for(const std::filesystem::path& exe);

inline constexpr std::string_view kStudioScriptName = "ornevo-agents.js";

// A qualifying address line: trimmed, "http://127.0.0.1:" and a port, then
// nothing or a path. Answers the trimmed address.
std::optional<std::string> studio_address(std::string_view line);
// "http://127.0.0.1:PORT" of a qualifying address.
std::string studio_origin(std::string_view address);

// What the studio's view does with an address it is asked to show.
enum class StudioNavigation { allow, open_outside, refuse };
// Only the studio's own origin stays in the view; web and mail links to
// anywhere else go to the system's handler when the user clicked them.
StudioNavigation studio_navigation(std::string_view uri, std::string_view origin, bool user_link);
// A new window is never opened; web and mail addresses go to the system.
StudioNavigation studio_new_window(std::string_view uri);
// True when the address's host is exactly 127.0.0.1.
bool on_loopback_host(std::string_view uri);

// How one ended attempt reads: the decimal code, or "0x" and lower-case hex
// for a code that is negative as a signed 32-bit number.
std::string exit_code_text(long long code);

// The final statuses of a launch.
AgentStudioStatus node_missing_status();
AgentStudioStatus script_missing_status(const std::string& path);
AgentStudioStatus kept_handing_over_status();
AgentStudioStatus window_gone_status();
AgentStudioStatus view_failed_status(const std::string& text);
AgentStudioStatus failed_status(const std::string& text, const std::string& log, bool opened);

inline constexpr std::string_view kNodeDownloadUrl = "https://nodejs.org/en/download";

// The last lines of the child's error output, oldest dropped first.
class StudioLog {
 public:
  static constexpr std::size_t kLines = 40;
  void clear();
  void push(std::string line);
  std::string joined();

 private:
  std::mutex mutex_;
  std::deque<std::string> lines_;
};

// Splits a byte stream into lines at "\n", without a trailing "\r".
class LineSplitter {
 public:
  // Appends bytes; answers the complete lines they end.
  std::vector<std::string> feed(std::string_view bytes);
  // The unterminated rest at the end of the stream, if any.
  std::optional<std::string> finish();

 private:
  std::string pending_;
};

bool valid_utf8(std::string_view text);

}  // namespace shell
