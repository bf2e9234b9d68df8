// bench-bare-window: the baseline of the desktop start-up figures. A GTK
// window with a WebKitGTK view (the library, version and settings the
// program uses: its own website data folders, the sandboxed web process, the
// same web context cache model, window size, drawing mode and script
// compiler counts) showing a trivial page; prints the time from process
// start to the page's first paint, two animation frames after it finished
// loading, the way ornevo-mail measures its own:
//
//   ov-timing first-paint-ms=N
//
// Its profile lives in the XDG folders of the environment, so a run on empty
// folders is the fresh-profile figure.
//
// OV_BARE_PAGE=/path/to/page.html shows that file instead of the trivial
// page (bench/shell_startup.py gives it a static copy of our own first
// frame: its markup, stylesheets and fonts without any script), so the same
// window tells what WebKitGTK itself costs to lay out and paint our frame.
// With OV_BARE_ROOT=DIR the page is that folder's file OV_BARE_PAGE names,
// read with everything it loads through a scheme of the window's own
// (ov-bare://localhost/PATH), answered in this process as the program's own
// scheme is: module scripts load as from the program's (a file page may
// load none), and their bytes take the way ours take.
// A page that sets `window.ovBareReport` has it printed once painted, as
// JSON, on the line before the first paint's (the script floor's page of
// bench/shell_startup.py says there what its modules did):
//
//   ov-bare-report=JSON
//
// bench-bare-engine-window is the same window built with the engine: given
// OV_BARE_ENGINE_DIR (a data folder) and OV_BARE_ENGINE_KEY (its database
// key), it opens the engine over that folder as the program does (on a
// thread of its own while the window is made, its loops started) and hands
// the C library's freed start-up pages back when the program does, so beside
// the bare window it tells what holding the engine open costs a process. It
// prints the open's time as the program does:
//
//   ov-timing engine-open-ms=N
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "setup_rules.hpp"

#ifdef OV_BARE_WITH_ENGINE
#include <malloc.h>

#include <future>
#include <memory>
#include <thread>

#include "mail_core/engine.hpp"
#endif

namespace {

const auto kProcessStart = std::chrono::steady_clock::now();

double ms_since_start() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kProcessStart).count();
}

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>bare</title></head>"
    "<body style=\"font: 14px sans-serif\"><h1>Bare window</h1><p>A trivial page.</p></body></html>";

constexpr const char* kScheme = "ov-bare";
constexpr std::string_view kOrigin = "ov-bare://localhost/";

// Answers ov-bare://localhost/PATH with OV_BARE_ROOT's file PATH.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer root) {
  static const std::map<std::string, std::string, std::less<>> kTypes = {
      {".html", "text/html"}, {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},   {".woff2", "font/woff2"},     {".svg", "image/svg+xml"},
      {".png", "image/png"},  {".json", "application/json"}};
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  std::string path = uri.starts_with(kOrigin) ? std::string(uri.substr(kOrigin.size())) : "";
  path = path.substr(0, path.find_first_of("?#"));
  gchar* body = nullptr;
  gsize size = 0;
  if (path.empty() || path.find("..") != std::string::npos ||
      !g_file_get_contents((std::string(static_cast<const char*>(root)) + "/" + path).c_str(), &body, &size,
                           nullptr)) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const auto dot = path.rfind('.');
  const auto type = kTypes.find(dot == std::string::npos ? "" : path.substr(dot));
  GInputStream* stream = g_memory_input_stream_new_from_data(body, static_cast<gssize>(size), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size),
                                   type == kTypes.end() ? "application/octet-stream" : type->second.c_str());
  g_object_unref(stream);
}

#ifdef OV_BARE_WITH_ENGINE
// Held until the process ends, as the program holds its engine.
std::shared_ptr<mail_core::Engine> the_engine;
#endif

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (std::getenv("OV_BARE_TIMING")) {
    static const char* const kNames[] = {"started", "redirected", "committed", "finished"};
    std::printf("ov-timing load-%s-ms=%.1f\n", kNames[event], ms_since_start());
    std::fflush(stdout);
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(
      view,
      "return await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => "
      "r(JSON.stringify(window.ovBareReport ?? null)))));",
      -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* v, GAsyncResult* res, gpointer) {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(v), res, &error);
        const double painted = ms_since_start();
        // Before the first paint's line, which a reader may stop at.
        if (value && jsc_value_is_string(value)) {
          char* report = jsc_value_to_string(value);
          if (std::string_view(report) != "null") std::printf("ov-bare-report=%s\n", report);
          g_free(report);
        }
        std::printf("ov-timing first-paint-ms=%.1f\n", painted);
        if (value) g_object_unref(value);
        g_clear_error(&error);
        std::fflush(stdout);
#ifdef OV_BARE_WITH_ENGINE
        // The program gives the start's freed pages back half a second after
        // its first paint, off the main thread; the same here.
        if (the_engine)
          g_timeout_add(
              500,
              [](gpointer) -> gboolean {
                std::thread([] { ::malloc_trim(0); }).detach();
                return G_SOURCE_REMOVE;
              },
              nullptr);
#endif
        if (std::getenv("OV_BARE_STAY") == nullptr) std::_Exit(0);
      },
      nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // The same choice of drawing and the same script compiler counts as the
  // program's, before WebKit starts; the bare window is then measured as our
  // window would be drawn.
  const bool cpu = shell::choose_cpu_rendering();
  shell::choose_script_tiers();
  std::printf("ov-timing cpu-rendering=%d\n", cpu ? 1 : 0);
#ifdef OV_BARE_WITH_ENGINE
  const char* engine_dir = std::getenv("OV_BARE_ENGINE_DIR");
  const char* engine_key = std::getenv("OV_BARE_ENGINE_KEY");
  std::future<std::expected<std::shared_ptr<mail_core::Engine>, mail_records::CoreError>> opening;
  if (engine_dir && *engine_dir && engine_key) {
    mail_core::OpenConfig config;
    config.api_base = "http://127.0.0.1:9/v1";
    config.data_dir = engine_dir;
    config.db_key = engine_key;
    config.background = true;
    opening = std::async(std::launch::async, [config] {
      const double started = ms_since_start();
      auto engine = mail_core::open_engine(config);
      std::printf("ov-timing engine-open-ms=%.1f\n", ms_since_start() - started);
      std::fflush(stdout);
      return engine;
    });
  }
#endif
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1220, 780);
  // Set up as the program's own view is: its own website data folders, the
  // web process sandboxed, the same cache model; so the figure is what
  // WebKitGTK itself costs for a window like ours, with a trivial page.
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/bench-bare-window/webview";
  const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/bench-bare-window/webview-cache";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  const char* root = std::getenv("OV_BARE_ROOT");
  if (root && *root) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    webkit_web_context_register_uri_scheme(context, kScheme, on_scheme_request, const_cast<char*>(root),
                                           nullptr);
  }
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  // Drawing with the CPU, the program's view gives boxes that scroll no
  // layers of their own (app.cpp); the same here, for a page that has one.
  if (cpu) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
      WebKitFeature* feature = webkit_feature_list_get(features, i);
      if (std::string_view("AsyncOverflowScrolling") == webkit_feature_get_identifier(feature))
        webkit_settings_set_feature_enabled(webkit_web_view_get_settings(view), feature, FALSE);
    }
    webkit_feature_list_unref(features);
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (const char* page = std::getenv("OV_BARE_PAGE"); page && *page && root && *root) {
    webkit_web_view_load_uri(view, (std::string(kOrigin) + page).c_str());
  } else if (page && *page) {
    GError* error = nullptr;
    char* uri = g_filename_to_uri(page, nullptr, &error);
    if (!uri) {
      std::fprintf(stderr, "bench-bare-window: %s\n", error->message);
      g_error_free(error);
      return 1;
    }
    // A file page reads the fonts and pictures it names from their files
    // with the view's default settings: nothing else differs from the
    // trivial page's window.
    webkit_web_view_load_uri(view, uri);
    g_free(uri);
  } else {
    webkit_web_view_load_html(view, kPage, "about:blank");
  }
#ifdef OV_BARE_WITH_ENGINE
  if (opening.valid()) {
    auto engine = opening.get();
    if (!engine) {
      std::fprintf(stderr, "bench-bare-engine-window: the engine did not open: %s\n",
                   engine.error().message.c_str());
      return 1;
    }
    the_engine = std::move(*engine);
  }
#endif
  gtk_widget_show_all(window);
  if (std::getenv("OV_BARE_TIMING")) {
    std::printf("ov-timing window-shown-ms=%.1f\n", ms_since_start());
    std::fflush(stdout);
  }
  gtk_main();
  return 0;
}
