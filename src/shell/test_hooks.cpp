// The test harness's settings, read from the environment only in test
// builds: a release build (`make package`, OV_SHELL_TEST_HOOKS off) holds
// neither the variables' names nor the code that reads them, so nothing in a
// user's environment can run a script in the privileged page, save snapshots
// or answer its file choosers.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app.hpp"
#include "mail_records/json_read.hpp"

namespace shell {

#ifdef OV_SHELL_TEST_HOOKS
namespace {

std::string read_whole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A zoom level the harness asks for: a plain number from a half to four
// times; anything else leaves the page at its own size.
double zoom_level_from(const char* text) {
  char* end = nullptr;
  const double level = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(level >= 0.5 && level <= 4.0)) return 1.0;
  return level;
}

// The picks a test has ready: a JSON array with one array of paths for each
// file chooser the page opens, in order; a null leaves that chooser to the
// real dialog (a test that answers it by real keys).
std::vector<std::optional<std::vector<std::string>>> picks_from(const std::string& text) {
  std::vector<std::optional<std::vector<std::string>>> picks;
  auto doc = mail_records::parse_json(text);
  if (!doc || !doc->is_array()) {
    std::fprintf(stderr, "OV_SHELL_TEST_FILES: not a JSON array of path arrays\n");
    return picks;
  }
  for (const auto& pick : *doc) {
    if (pick.is_null()) {
      picks.emplace_back(std::nullopt);
      continue;
    }
    std::vector<std::string>& paths = picks.emplace_back().emplace();
    if (!pick.is_array()) continue;
    for (const auto& p : pick)
      if (p.is_string()) paths.push_back(p.get<std::string>());
  }
  return picks;
}

// Answers the page's file chooser with the next pick (none left: cancelled).
gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
  nlohmann::json types = nlohmann::json::array();
  if (const gchar* const* mime = webkit_file_chooser_request_get_mime_types(request))
    for (auto* m = mime; *m; ++m) types.push_back(*m);
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request) != FALSE;
  auto pick = take_test_pick({{"chooser", "page"}, {"types", types}, {"multiple", multiple}});
  if (!pick) return FALSE;  // the shell's own handler, next in line, opens the real dialog
  if (pick->empty()) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
  }
  std::vector<const gchar*> paths;
  for (const auto& p : *pick) paths.push_back(p.c_str());
  paths.push_back(nullptr);
  webkit_file_chooser_request_select_files(request, paths.data());
  return TRUE;
}

}  // namespace

std::optional<std::vector<std::string>> take_test_pick(const nlohmann::json& asked) {
  auto& hooks = the_shell().hooks;
  if (!hooks.answer_file_choosers) return std::nullopt;
  std::optional<std::vector<std::string>> pick(std::in_place);
  if (!hooks.file_picks.empty()) {
    pick = std::move(hooks.file_picks.front());
    hooks.file_picks.erase(hooks.file_picks.begin());
  }
  // The test sees what was asked (which file types, one file or many) and
  // what it was given (null: the real dialog opens).
  const nlohmann::json told = {
      {"name", "file_chooser"},
      {"value", {{"asked", asked}, {"picked", pick ? nlohmann::json(*pick) : nullptr}}}};
  std::printf("ovtest %s\n", told.dump().c_str());
  std::fflush(stdout);
  return pick;
}

TestHooks read_test_hooks() {
  TestHooks hooks;
  if (const char* p = std::getenv("OV_SHELL_TEST_SCRIPT"); p && *p) hooks.script = read_whole(p);
  if (const char* p = std::getenv("OV_SHELL_SNAPSHOT"); p && *p) hooks.snapshot_path = p;
  hooks.timing = std::getenv("OV_SHELL_TIMING") != nullptr;
  hooks.exit_after_snapshot = std::getenv("OV_SHELL_EXIT_AFTER_SNAPSHOT") != nullptr;
  if (const char* p = std::getenv("OV_SHELL_ZOOM"); p && *p) hooks.zoom = zoom_level_from(p);
  if (const char* p = std::getenv("OV_SHELL_TEST_FILES"); p && *p) {
    hooks.file_picks = picks_from(read_whole(p));
    hooks.answer_file_choosers = true;
  }
  return hooks;
}

bool web_inspector_asked() { return std::getenv("OV_SHELL_DEVTOOLS") != nullptr; }

void connect_test_hooks(WebKitWebView* view) {
  if (the_shell().hooks.answer_file_choosers)
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);
}

#else

TestHooks read_test_hooks() { return {}; }

bool web_inspector_asked() { return false; }

std::optional<std::vector<std::string>> take_test_pick(const nlohmann::json&) { return std::nullopt; }

void connect_test_hooks(WebKitWebView*) {}

#endif

}  // namespace shell
