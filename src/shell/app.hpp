// The desktop program: one GtkApplication with one main window holding the
// web view. `run` builds the shell context, registers the app's page scheme
// and the command bridge, and runs the GTK main loop on the main thread until
// the process ends; `setup` (run once when the loop starts) opens the engine
// and shows the window. Everything here belongs to the main thread unless a
// comment says otherwise; work that waits runs on `Shell::pool` and comes back
// through `post_to_main`.
#pragma once

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mail_base/runtime.hpp"
#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "shell_context.hpp"
#include "window_state.hpp"

namespace shell {

// The state that commands and handlers share; the two flags each behind
// their own mutex, held for one read or one write.
struct AppState {
  std::shared_ptr<mail_core::Engine> engine;

  bool keep_in_tray() {
    std::lock_guard hold(keep_mutex_);
    return keep_in_tray_;
  }
  void set_keep_in_tray(bool on) {
    std::lock_guard hold(keep_mutex_);
    keep_in_tray_ = on;
  }
  bool focused() {
    std::lock_guard hold(focus_mutex_);
    return focused_;
  }
  void set_focused(bool on) {
    std::lock_guard hold(focus_mutex_);
    focused_ = on;
  }

  AppState(std::shared_ptr<mail_core::Engine> e, bool keep) : engine(std::move(e)), keep_in_tray_(keep) {}

 private:
  std::mutex keep_mutex_;
  bool keep_in_tray_;
  std::mutex focus_mutex_;
  bool focused_ = true;
};

// What the test harness asks for through the environment; unset in normal use
// and never read by a release build (test_hooks.cpp).
struct TestHooks {
  std::string script;                // OV_SHELL_TEST_SCRIPT: run in the page once it has painted
  std::string snapshot_path;         // OV_SHELL_SNAPSHOT: PNG of the page once it has painted
  bool timing = false;               // OV_SHELL_TIMING: print start-up figures on stdout
  bool exit_after_snapshot = false;  // OV_SHELL_EXIT_AFTER_SNAPSHOT: end once the snapshot is saved
  double zoom = 1.0;                 // OV_SHELL_ZOOM: the page's zoom level, as a person zooming in sees it
  // OV_SHELL_TEST_FILES: the paths each file chooser of the page is answered with, in order;
  // none (a null in the list) lets that chooser open as the user meets it.
  bool answer_file_choosers = false;
  std::vector<std::optional<std::vector<std::string>>> file_picks;
};

// The hooks of this run (empty in a release build).
TestHooks read_test_hooks();
// OV_SHELL_DEVTOOLS: the web inspector in the app's and the studio's views
// (never in a release build).
bool web_inspector_asked();
// Connects the view to the hooks that answer its requests (the file chooser).
void connect_test_hooks(WebKitWebView* view);
// The page's file chooser (files.cpp): the system's dialog with the field's types as a named filter.
gboolean run_page_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer);
// In a test run that answers file choosers: the paths the next chooser is
// answered with (empty: cancelled), after telling the test what was `asked`;
// otherwise (or when the test left this one to the user) nullopt, and the
// real chooser opens.
std::optional<std::vector<std::string>> take_test_pick(const nlohmann::json& asked);

struct Shell {
  GtkApplication* app = nullptr;
  const AssetProvider assets{embedded_assets()};
  ContentSecurityPolicy policy;
  std::unique_ptr<AppState> state;  // registered by setup
  // Runs the page's engine calls, which a person waits on.
  mail_base::WorkerPool pool{mail_base::WorkerPool::Options{.answers_user = true}};
  GtkWindow* main_window = nullptr;
  WebKitWebView* view = nullptr;
  std::filesystem::path data_dir;
  std::filesystem::path window_state_file;
  WindowStates window_states;
  bool tray_host_present = false;  // a close only hides the window when a tray can bring it back
  std::optional<std::string>
      own_icon_folder;  // the icons folder the tray host is told, where the theme lacks ours
  AppIndicator* tray = nullptr;
  GtkOverlay* overlay = nullptr;  // holds the page's view, and the agent studio's over it
  int lock_fd = -1;               // the single-instance lock when there is no session bus
  bool set_up = false;
  bool cpu_drawing = false;  // the web process draws with the CPU (see choose_cpu_rendering)
  TestHooks hooks;
};

// The process's one shell; created by `run`.
Shell& the_shell();

int run(int argc, char** argv);

// Runs `work` on the GTK main thread; callable from any thread.
void post_to_main(std::function<void()> work);

// Unminimize, show and focus the main window; failures are ignored.
void show_main_window();

// The bridge (bridge.cpp): the page scheme, the command handler, events.
void register_app_scheme(WebKitWebContext* context);
void register_command_bridge(WebKitUserContentManager* manager);
// The main view's load steps: events sent before a load commits wait for the new document.
void page_load_changed(WebKitLoadEvent event);
// Emits a shell event to the page, in call order; main thread only.
void emit_event(std::string_view name, const std::string& payload_json);
// From any thread: posted to the main thread first.
void emit_event_from_any_thread(std::string name, std::string payload_json);
// Sets or clears the unread badge of the main window; main thread only.
void set_badge(std::optional<std::uint64_t> count);

// Message parts (files.cpp): the ov-part scheme and the attachment commands.
inline constexpr std::string_view kPartScheme = "ov-part";
void register_part_scheme(WebKitWebContext* context);
// Answers a request on one of the app's own schemes with `status` and `body`;
// `headers` are name/value pairs, and must name the content type when the
// answer has one (with headers of our own, WebKit takes it from them).
void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string body,
                           std::span<const std::pair<const char*, std::string>> headers);
// A part's local copy and the address it came from (its download mark).
struct LocalCopy {
  std::filesystem::path path;
  std::string origin_url;
};
// Pool thread: the copy in the engine's parts cache.
std::expected<LocalCopy, mail_records::CoreError> attachment_copy(mail_core::Engine& engine,
                                                                  const std::string& message_id,
                                                                  const std::string& part_id);
// Pool thread: the copy of a Files entry in the engine's files cache.
std::expected<LocalCopy, mail_records::CoreError> file_copy(mail_core::Engine& engine,
                                                            const std::string& account_id,
                                                            const std::string& file_id,
                                                            const std::optional<std::string>& filename);
// Pool thread. Open: allowed kinds only, marked first, with the default
// application. Reveal: marked first, then shown in the file manager.
std::expected<void, mail_records::CoreError> open_local_copy(const LocalCopy& copy);
std::expected<void, mail_records::CoreError> reveal_local_copy(const LocalCopy& copy);
// Pool thread: the shell's save dialog on the main thread, waited for here;
// none when the user cancelled or chose no local file.
std::optional<std::filesystem::path> choose_save_path(const std::string& proposed_name);
// Pool thread: false when the user cancelled the dialog.
std::expected<bool, mail_records::CoreError> save_local_copy(const LocalCopy& copy);
// Pool thread: the page's base64 bytes to where the user chooses, the
// page's name only proposed; false when cancelled.
std::expected<bool, mail_records::CoreError> save_page_bytes(const std::string& proposed,
                                                             const std::string& data);
// Main thread: shows in its folder a path the user chose in the page's save
// dialog during this run; any other path is refused (the text says why).
std::expected<void, std::string> reveal_chosen_path(const std::string& path);
// Main thread: the dialog commands of the page ("plugin:dialog|open",
// "|save", "|message"), answered through `answer` once the user is done.
// A path chosen in the open dialog may be attached for a few minutes.
void run_dialog_command(std::string_view name, const nlohmann::json& args,
                        std::function<void(std::expected<nlohmann::json, std::string>)> answer);

// The tray (tray.cpp): its menu, and the "menu" event for the Agents tab.
[[nodiscard]] std::expected<void, std::string> build_tray();
// Where the program's own icon is not installed in the icon theme, writes it
// to the user's cache and adds that folder to the theme; answers the folder
// (nothing when the theme had it, or the copy could not be written).
std::optional<std::string> make_own_icon_findable();
void open_agent_studio();

// Links (links.cpp): "open-url" for each mailto: or ornevo-mail: text.
void forward_open_urls(const std::vector<std::string>& texts);
// A valid route goes to the agent studio's view, or waits until it exists.
void navigate_agent_studio(const std::string& route);

// The forwarder (forwarder.cpp): one thread consuming the engine's events.
void start_core_event_forwarder(std::shared_ptr<mail_core::Engine> engine);

}  // namespace shell
