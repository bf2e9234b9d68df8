#include "app.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

#include "agent_studio_view.hpp"
#include "credential_store.hpp"
#include "file_rules.hpp"
#include "link_rules.hpp"
#include "mail_base/diagnostics.hpp"
#include "mail_base/log.hpp"
#include "mail_base/private_files.hpp"
#include "mail_base/runtime.hpp"
#include "mail_core/live_mode.hpp"
#include "mail_core/reading.hpp"
#include "mail_core/store/settings.hpp"
#include "mail_records/json_read.hpp"
#include "setup_rules.hpp"
#include "updates.hpp"

namespace shell {
namespace {

const auto kProcessStart = std::chrono::steady_clock::now();

double ms_since_start() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kProcessStart).count();
}

struct MainTask {
  std::function<void()> work;
};

void remember_window_state() {
  Shell& s = the_shell();
  if (!s.main_window) return;
  WindowState& st = s.window_states["main"];
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(s.main_window));
  GdkWindowState flags = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
  st.maximized = flags & GDK_WINDOW_STATE_MAXIMIZED;
  st.fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
  st.decorated = gtk_window_get_decorated(s.main_window);
  st.visible = gtk_widget_get_visible(GTK_WIDGET(s.main_window));
  // Size and position are those of the normal state, so a maximized window
  // comes back maximized over its old normal box.
  if (!st.maximized && !st.fullscreen) {
    gtk_window_get_size(s.main_window, &st.width, &st.height);
    st.prev_x = st.x;
    st.prev_y = st.y;
    gtk_window_get_position(s.main_window, &st.x, &st.y);
  }
}

void save_window_state() {
  Shell& s = the_shell();
  if (s.window_state_file.empty()) return;
  remember_window_state();
  write_window_states(s.window_state_file, s.window_states);
}

gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer) {
  Shell& s = the_shell();
  // Hiding only makes sense when a tray can bring the window back; otherwise
  // the program would live on as an invisible process.
  if (s.state && s.state->keep_in_tray() && s.tray_host_present) {
    save_window_state();
    gtk_widget_hide(window);
    return TRUE;
  }
  save_window_state();
  return FALSE;
}

void on_active_changed(GObject* window, GParamSpec*, gpointer) {
  Shell& s = the_shell();
  if (s.state) s.state->set_focused(gtk_window_is_active(GTK_WINDOW(window)));
}

gboolean on_configure(GtkWidget*, GdkEvent*, gpointer) {
  remember_window_state();
  return FALSE;
}

// One snapshot of the visible page to `path`. Then the page's test script,
// when it listens, learns which one is saved (`name`, empty for the first
// paint's), and the program ends when `exit_code` is given.
struct SnapshotRequest {
  std::string path;
  std::string name;
  std::optional<int> exit_code;
};

void take_snapshot(SnapshotRequest request) {
  Shell& s = the_shell();
  webkit_web_view_get_snapshot(
      s.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer data) {
        std::unique_ptr<SnapshotRequest> req(static_cast<SnapshotRequest*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), res, &error);
        if (surface) {
          cairo_surface_write_to_png(surface, req->path.c_str());
          cairo_surface_destroy(surface);
          std::printf("ov-snapshot %s\n", req->path.c_str());
          if (req->exit_code) {
            std::fflush(stdout);
            save_window_state();
            stop_agent_studio();
            std::_Exit(*req->exit_code);
          }
          const std::string told = "window.__ovSnapshotTaken && window.__ovSnapshotTaken(" +
                                   nlohmann::json(req->name).dump() + ");";
          webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), told.c_str(), -1, nullptr, nullptr,
                                              nullptr, nullptr, nullptr);
        } else {
          std::printf("ov-snapshot-failed %s\n", error ? error->message : "");
          g_clear_error(&error);
        }
        std::fflush(stdout);
      },
      new SnapshotRequest(std::move(request)));
}

// A further snapshot a test script asks for by name: saved beside the first
// one as "<first's stem>-<name>.png". Names are short and plain, so they
// cannot lead anywhere else.
std::optional<std::string> named_snapshot_path(std::string_view name) {
  const std::string& first = the_shell().hooks.snapshot_path;
  if (first.empty() || name.empty() || name.size() > 32) return std::nullopt;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return std::nullopt;
  std::filesystem::path path(first);
  path.replace_filename(path.stem().string() + "-" + std::string(name) + ".png");
  return path.string();
}

void run_test_hooks() {
  Shell& s = the_shell();
  if (s.hooks.timing) {
    std::printf("ov-timing first-paint-ms=%.1f\n", ms_since_start());
    std::fflush(stdout);
  }
  if (!s.hooks.snapshot_path.empty())
    take_snapshot(
        {s.hooks.snapshot_path, "", s.hooks.exit_after_snapshot ? std::optional<int>(0) : std::nullopt});
  if (!s.hooks.script.empty())
    webkit_web_view_evaluate_javascript(s.view, s.hooks.script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

// Runs `work` on the main thread after `ms` milliseconds.
void post_after(guint ms, std::function<void()> work);

// The start (the engine's open, the first page's commands and their answers)
// leaves the C library's heap with megabytes of freed pages it keeps for
// later; nothing else gives them back while the window sits idle. Once the
// first rows have had time to arrive they go back to the system, off the
// main thread, so no paint waits for it.
void release_start_memory() {
  constexpr guint kAfterFirstPaintMs = 500;
  post_after(kAfterFirstPaintMs, [] {
    the_shell().pool.submit(mail_base::Lane::quick, [] {
      const double started = ms_since_start();
      ::malloc_trim(0);
      if (the_shell().hooks.timing) {
        std::printf("ov-timing start-memory-released-ms=%.1f\n", ms_since_start() - started);
        std::fflush(stdout);
      }
    });
  });
}

// The first open of a message would otherwise also start the engine's HTML
// worker. The inbox's rows follow the first screen within a quarter of a
// second; started after them, on another core, the worker takes nothing from
// the start, and is ready well before a person has moved to a row.
void start_reading_ahead() {
  constexpr guint kAfterFirstScreenMs = 250;
  post_after(kAfterFirstScreenMs, [] {
    Shell& s = the_shell();
    if (!s.state) return;
    s.pool.submit(mail_base::Lane::blocking, [engine = s.state->engine] {
      const double started = ms_since_start();
      mail_core::start_reading_ahead(*engine);
      if (the_shell().hooks.timing) {
        std::printf("ov-timing reading-ahead-ms=%.1f\n", ms_since_start() - started);
        std::fflush(stdout);
      }
    });
  });
}

// The first paint with something on it: the page's first screen (see
// web/src/frame/firstScreen.ts) once its frame is painted. The load's end comes
// before the first render, which waits for the faces and, on a new profile,
// for the tour's own chunk. WebKit tells the load's end before the page's
// module scripts have run, so the signal is looked for only after the
// document's own load event, which waits for them. A page that tells nothing
// (the stand-in page of a tree without web/dist) counts two animation frames
// after its load, and one that shows no screen within a minute is taken as it
// is, so a broken page still ends a test run with its picture.
constexpr const char* kFirstScreenScript = R"js(
if (document.readyState !== 'complete')
  await new Promise(r => window.addEventListener('load', r, { once: true }));
const screen = window.__ovFirstScreen;
if (!screen) {
  await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
  return true;
}
return await Promise.race([screen.then(() => true), new Promise(r => setTimeout(() => r(false), 60000))]);
)js";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (the_shell().hooks.timing) {
    static const char* const kNames[] = {"started", "redirected", "committed", "finished"};
    std::printf("ov-timing load-%s-ms=%.1f\n", kNames[event], ms_since_start());
    std::fflush(stdout);
  }
  page_load_changed(event);
  if (event != WEBKIT_LOAD_FINISHED) return;
  static bool painted = false;
  if (painted) return;
  painted = true;
  webkit_web_view_call_async_javascript_function(
      view, kFirstScreenScript, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* v, GAsyncResult* res, gpointer) {
        {
          g_autoptr(GError) error = nullptr;
          g_autoptr(JSCValue) value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(v), res, &error);
          if (error || (value && jsc_value_is_boolean(value) && !jsc_value_to_boolean(value)))
            std::fprintf(stderr, "the page showed no first screen: %s\n",
                         error ? error->message : "none within a minute");
        }
        run_test_hooks();
        release_start_memory();
        start_reading_ahead();
      },
      nullptr);
}

// Test runs talk back through a handler that exists only when they ask for it.
void on_test_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* json = jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0);
  std::printf("ovtest %s\n", json ? json : "null");
  std::fflush(stdout);
  if (json) {
    auto read = mail_records::parse_json(json);
    nlohmann::json doc = read ? std::move(*read) : nlohmann::json();
    if (doc.is_object() && doc.contains("snapshot") && doc["snapshot"].is_string()) {
      const auto name = doc["snapshot"].get<std::string>();
      if (auto path = named_snapshot_path(name)) {
        std::optional<int> quit;
        if (doc.contains("quit") && doc["quit"].is_number_integer()) quit = doc["quit"].get<int>();
        take_snapshot({*path, name, quit});
      } else {
        std::printf("ov-snapshot-failed not a snapshot name: %s\n", name.c_str());
        std::fflush(stdout);
      }
    } else if (doc.is_object() && doc.contains("quit") && doc["quit"].is_number_integer()) {
      int code = doc["quit"].get<int>();
      save_window_state();
      stop_agent_studio();
      std::fflush(stdout);
      std::_Exit(code);
    }
  }
  g_free(json);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(request);
  const std::string own = std::string(kAppOrigin) + "/";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.starts_with(own)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Frames may show what the page makes for them (message bodies, previews).
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (uri.starts_with("about:") || uri.starts_with("blob:"))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Away from the app's own pages: never in this window; web and mail links
  // go to the system's handler.
  webkit_policy_decision_ignore(decision);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    if (opens_outside(uri)) g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
  }
  return TRUE;
}

// WebKit makes its folders with the process's umask (0755, its files 0644),
// where everything else the program keeps is the user's alone (0700, 0600).
// Its two folders are made here first, 0700, and narrowed when an earlier
// version let WebKit make them: what WebKit then writes inside (its storage,
// its caches) is out of other users' reach whatever its own modes. A folder
// that cannot be made is left to WebKit, which then works without it.
void make_web_folder(const std::filesystem::path& folder) {
  if (mail_base::create_private_directory(folder)) return;
  (void)::chmod(folder.c_str(), 0700);
}

// Turns one of WebKit's own features off by its identifier; a WebKit that
// does not know it keeps its default.
void turn_feature_off(WebKitSettings* settings, std::string_view identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (identifier == webkit_feature_get_identifier(feature))
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

WebKitWebView* create_web_view(const std::filesystem::path& data_dir) {
  Shell& s = the_shell();
  make_web_folder(data_dir / "webview");
  make_web_folder(data_dir / "webview-cache");
  g_autoptr(WebKitWebsiteDataManager) data =
      webkit_website_data_manager_new("base-data-directory", (data_dir / "webview").c_str(),
                                      "base-cache-directory", (data_dir / "webview-cache").c_str(), nullptr);
  g_autoptr(WebKitWebContext) context = webkit_web_context_new_with_website_data_manager(data);
  // The web process runs in its own sandbox: the page and the mail it shows
  // get no access to the user's files.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme.data());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme.data());
  register_app_scheme(context);
  register_part_scheme(context);

  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  register_command_bridge(content);
  if (!s.hooks.script.empty()) {
    g_signal_connect(content, "script-message-received::ovtest", G_CALLBACK(on_test_message), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "ovtest");
  }

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, web_inspector_asked());
  // Drawing with the CPU, a box that scrolls (the message list, the rail, a
  // pane) is drawn into the page's own tiles rather than given a layer of its
  // own: each such layer keeps tiles and their copy in the compositor, about
  // 8 MiB for the list alone, and buys nothing there, since the list scrolled
  // from the page redraws its new rows on the page's thread either way (its
  // frames were no slower without it). With a GPU the layers stay.
  if (s.cpu_drawing) turn_feature_off(settings, "AsyncOverflowScrolling");
  // The whole page scales (text, boxes and the viewport it lays out in), as a
  // browser's zoom does, so the layout is checked the way people meet it.
  if (s.hooks.zoom != 1.0) webkit_web_view_set_zoom_level(view, s.hooks.zoom);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  // A press of a button or a key puts away the tooltip of what the pointer
  // rests on: the menu, dialog or drawer it opens (or closes) would otherwise
  // sit under it until the pointer moves. The view shows the next tooltip
  // once the pointer reaches another element.
  const auto hide_tooltip = +[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
    gtk_widget_set_has_tooltip(widget, FALSE);
    return FALSE;
  };
  g_signal_connect(view, "button-press-event", G_CALLBACK(hide_tooltip), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(hide_tooltip), nullptr);
  // A test run's answers come first and stop the real dialog.
  connect_test_hooks(view);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(run_page_file_chooser), nullptr);
  return view;
}

[[nodiscard]] std::expected<void, std::string> create_main_window(const std::filesystem::path& data_dir) {
  Shell& s = the_shell();
  GtkWidget* window = gtk_application_window_new(s.app);
  if (!window) return std::unexpected("the main window could not be created");
  s.main_window = GTK_WINDOW(window);
  gtk_widget_set_name(window, "main");
  gtk_window_set_title(s.main_window, std::string(kProductName).c_str());
  // The package's own icon, found in the user's cache where it is not installed.
  s.own_icon_folder = make_own_icon_findable();
  gtk_window_set_icon_name(s.main_window, "ornevo-mail");
  // The web interface draws its own title strip and window buttons.
  gtk_window_set_decorated(s.main_window, FALSE);
  GdkGeometry min{};
  min.min_width = 900;
  min.min_height = 560;
  gtk_window_set_geometry_hints(s.main_window, nullptr, &min, GDK_HINT_MIN_SIZE);
  gtk_window_set_default_size(s.main_window, 1220, 780);

  if (auto it = s.window_states.find("main"); it != s.window_states.end()) {
    const WindowState& st = it->second;
    if (st.width >= 900 && st.height >= 560) gtk_window_set_default_size(s.main_window, st.width, st.height);
    gtk_window_move(s.main_window, st.x, st.y);
    if (st.maximized) gtk_window_maximize(s.main_window);
    if (st.fullscreen) gtk_window_fullscreen(s.main_window);
  }

  s.view = create_web_view(data_dir);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(s.view));
  gtk_container_add(GTK_CONTAINER(window), overlay);
  s.overlay = GTK_OVERLAY(overlay);
  // The shell's handlers take no data, or data that lives as long as the
  // object they watch: each connection ends with its object, none outlives it.
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
  // A closed window is gone: nothing may reach it (or its views) afterwards.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     Shell& shell = the_shell();
                     shell.main_window = nullptr;
                     shell.view = nullptr;
                     shell.overlay = nullptr;
                   }),
                   nullptr);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active_changed), nullptr);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), nullptr);
  webkit_web_view_load_uri(s.view, (std::string(kAppOrigin) + "/index.html").c_str());
  return {};
}

[[noreturn]] void setup_failed(const std::string& text, bool diagnostics) {
  std::string message = fmt::format("Failed to setup app: {}", text);
  if (diagnostics) mail_base::fault(message);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::_Exit(1);
}

// Runs `work` on the main thread after `ms` milliseconds.
void post_after(guint ms, std::function<void()> work) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) -> gboolean {
        static_cast<MainTask*>(data)->work();
        return G_SOURCE_REMOVE;
      },
      new MainTask{std::move(work)}, [](gpointer data) { delete static_cast<MainTask*>(data); });
}

struct OpenedStore {
  std::expected<std::shared_ptr<mail_core::Engine>, std::string> engine;
  double open_ms = 0;
};

// The database key (made on the first start) and the engine over it.
OpenedStore open_store(std::string api_base, const std::filesystem::path& data_dir) {
  auto key = ensure_database_key(kAppIdentifier);
  if (!key) return {std::unexpected(std::move(key.error()))};
  const double started = ms_since_start();
  auto engine = mail_core::open_engine({std::move(api_base), data_dir, std::move(*key), true});
  const double open_ms = ms_since_start() - started;
  if (!engine) {
    mail_base::log::error("ornevo_mail_lib", "the engine did not open",
                          {{"code", engine.error().code}, {"reason", engine.error().message}});
    return {std::unexpected(engine.error().message), open_ms};
  }
  return {std::move(*engine), open_ms};
}

// Without a session bus GApplication cannot find a running copy; a lock in
// the runtime folder keeps it to one process per user all the same.
bool take_instance_lock() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string path = std::string(runtime && *runtime == '/' ? runtime : "/tmp") + "/com.ornevo.mail.lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;  // no lock possible: better one more process than none
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  the_shell().lock_fd = fd;
  return true;
}

void setup(const std::vector<std::string>& args) {
  Shell& s = the_shell();
  auto data_dir = app_data_dir();
  if (!data_dir)
    setup_failed("the user's data folder could not be found (neither XDG_DATA_HOME nor HOME is set)", false);
  s.data_dir = *data_dir;
  // Without a logs folder the program still runs; the open below reports what
  // is wrong with the data folder.
  (void)mail_base::start_diagnostics(*data_dir, kAppVersion);

  if (auto config = app_config_dir()) {
    s.window_state_file = *config / kWindowStateFile;
    s.window_states = read_window_states(s.window_state_file);
  }
  // The web process that shows the page starts only once this returns to the
  // main loop, so the set-up before it is kept short: the key and the
  // engine's open (neither touches GTK or WebKit) run on a thread of their own
  // while the window and its view are made, which takes longer. Nothing the
  // page asks is read before this returns, and the window shows only once the
  // engine is open, so a failed open never shows an empty window.
  auto opening = std::async(std::launch::async,
                            [base = api_base_url(), dir = *data_dir] { return open_store(base, dir); });
  auto made = create_main_window(*data_dir);
  OpenedStore opened = opening.get();
  if (!made) setup_failed(made.error(), true);
  if (!opened.engine) setup_failed(opened.engine.error(), true);
  auto engine = std::move(opened.engine);
  if (s.hooks.timing) {
    std::printf("ov-timing engine-open-ms=%.1f\n", opened.open_ms);
    std::fflush(stdout);
  }

  if (auto name = device_name_candidate(host_device_name())) (*engine)->device_info.lock()->name = *name;
  (*engine)->device_info.lock()->platform = std::string(mail_base::platform_word(mail_base::os_name()));
  mail_core::set_live_mode(**engine, mail_core::LiveMode::always);

  auto settings = mail_core::load_settings((*engine)->store());
  bool keep = keep_in_tray_from(settings ? std::optional(std::move(*settings)) : std::nullopt);
  s.state = std::make_unique<AppState>(*engine, keep);
  create_agent_studio();
  setup_updates(*engine, args, [] { save_window_state(); });

  if (auto tray = build_tray(); !tray) setup_failed(tray.error(), true);
  gtk_widget_show_all(GTK_WIDGET(s.main_window));
  if (s.hooks.timing) {
    std::printf("ov-timing window-shown-ms=%.1f\n", ms_since_start());
    std::fflush(stdout);
  }

  if (auto studio = find_agent_studio_arg(args)) {
    if (studio->route) navigate_agent_studio(*studio->route);
    g_timeout_add(
        1500,
        [](gpointer) -> gboolean {
          open_agent_studio();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }
  start_core_event_forwarder(*engine);
  start_update_loop();
  if (auto link = startup_link(args)) {
    post_after(1500, [texts = std::vector<std::string>{*link}] { forward_open_urls(texts); });
  }
  s.set_up = true;
}

// A later launch: its arguments arrive here in the running process, which
// answers its exit status (0) once the links are handed on.
void on_second_instance(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (auto studio = parse_agent_studio_arg(a)) {
      if (studio->route) navigate_agent_studio(*studio->route);
      open_agent_studio();
      return;
    }
  }
  show_main_window();
  forward_open_urls(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
}

std::vector<std::string> command_line_args(GApplicationCommandLine* line) {
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(line, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  return args;
}

int on_command_line(GApplication* app, GApplicationCommandLine* line, gpointer) {
  Shell& s = the_shell();
  auto args = command_line_args(line);
  if (!s.set_up) {
    if (!g_application_get_dbus_connection(app) && !take_instance_lock()) {
      std::fprintf(stderr, "Ornevo Mail is already running.\n");
      std::_Exit(0);
    }
    setup(args);
    return 0;
  }
  on_second_instance(args);
  return 0;
}

}  // namespace

Shell& the_shell() {
  static Shell shell;
  return shell;
}

void post_to_main(std::function<void()> work) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        static_cast<MainTask*>(data)->work();
        return G_SOURCE_REMOVE;
      },
      new MainTask{std::move(work)}, [](gpointer data) { delete static_cast<MainTask*>(data); });
}

void show_main_window() {
  Shell& s = the_shell();
  if (!s.main_window) return;
  gtk_window_deiconify(s.main_window);
  gtk_widget_show(GTK_WIDGET(s.main_window));
  gtk_window_present(s.main_window);
}

int run(int argc, char** argv) {
  Shell& s = the_shell();
  // First of all: the web processes take the drawing mode and the script
  // compilers' counts from the environment they are started with.
  const bool cpu_drawing = choose_cpu_rendering();
  s.cpu_drawing = cpu_drawing;
  choose_script_tiers();
  // This thread takes the person's input, draws, and hands the page's calls
  // over and their answers back: a person waits on all of it. Threads and
  // processes it starts begin with the ordinary slice.
  (void)mail_base::ask_for_short_slices();
  s.hooks = read_test_hooks();
  if (s.hooks.timing) std::printf("ov-timing cpu-rendering=%d\n", cpu_drawing ? 1 : 0);
  // The message body frame's script is admitted by the hash the web build
  // wrote beside the page; without it the frame's script would be blocked.
  std::optional<std::string> frame_hash;
  if (auto hashes = s.assets.get("/csp-hashes.json")) frame_hash = frame_script_hash_from(*hashes);
  s.policy = make_policy(api_base_url(), frame_hash);

  s.app = gtk_application_new(std::string(kAppIdentifier).c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  // Registering is where the shell can refuse to build the application (an
  // identifier it rejects, a bus that answers with an error).
  GError* build_error = nullptr;
  if (!s.app || !g_application_register(G_APPLICATION(s.app), nullptr, &build_error)) {
    std::fprintf(stderr, "error while building Ornevo Mail: %s\n",
                 build_error ? build_error->message : "the application could not be created");
    std::_Exit(1);
  }
  g_signal_connect(s.app, "command-line", G_CALLBACK(on_command_line), nullptr);
  g_signal_connect(s.app, "shutdown", G_CALLBACK(+[](GApplication* app, gpointer) {
                     save_window_state();
                     stop_agent_studio();
                     // Calls sent without waiting for their answer (a saved file
                     // shown in its folder) leave before the process ends, which
                     // does not wait for the bus's own thread to write them.
                     if (GDBusConnection* bus = g_application_get_dbus_connection(app))
                       g_dbus_connection_flush_sync(bus, nullptr, nullptr);
                   }),
                   nullptr);
  int status = g_application_run(G_APPLICATION(s.app), argc, argv);
  std::fflush(stdout);
  // The engine and its loops are not shut down: they end with the process,
  // and the database relies on its own crash safety.
  std::_Exit(status);
}

}  // namespace shell
