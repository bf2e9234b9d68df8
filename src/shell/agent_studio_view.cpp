// The studio's view as a child of the main window. Its window work runs on
// the main thread; the launcher thread posts it and waits only for creation.
#include "agent_studio_view.hpp"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <future>

#include "app.hpp"
#include "mail_base/diagnostics.hpp"

namespace shell {
namespace {

void open_outside(const char* uri) { g_app_info_launch_default_for_uri(uri, nullptr, nullptr); }

// The app's fonts for the studio's page, from the one embedded style sheet
// that declares them.
std::string app_font_faces(const AssetProvider& assets) {
  for (const AssetEntry& entry : assets.entries()) {
    if (!entry.key.starts_with("/assets/") || !entry.key.ends_with(".css")) continue;
    auto css = assets.get(entry.key);
    if (!css || css->find("@font-face") == std::string::npos) continue;
    return studio_font_faces(*css, [&](std::string_view path) { return assets.get(path); });
  }
  return {};
}

// Ctrl+1 to Ctrl+6 choose the app's tabs wherever the keyboard focus is: the
// studio's page has it while the Agents tab shows, so the keys go from here
// to the main page ("tab-key" with the digit) instead of to the studio.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer) {
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  if (mods != GDK_CONTROL_MASK) return FALSE;
  guint key = event->keyval;
  if (key >= GDK_KEY_KP_1 && key <= GDK_KEY_KP_6) key = GDK_KEY_1 + (key - GDK_KEY_KP_1);
  if (key < GDK_KEY_1 || key > GDK_KEY_6) return FALSE;
  const char digit[] = {static_cast<char>('1' + (key - GDK_KEY_1)), '\0'};
  emit_event("tab-key", std::string("\"") + digit + "\"");
  return TRUE;
}

class GtkStudioHost final : public StudioHost {
 public:
  bool view_exists() override { return exists_.load(); }

  std::optional<AgentStudioStatus> open_view(const std::string& address, std::optional<Rect> rect) override {
    auto made = std::make_shared<std::promise<std::optional<AgentStudioStatus>>>();
    auto result = made->get_future();
    post_to_main([this, made, address, rect] { made->set_value(create(address, rect)); });
    return result.get();
  }

  void navigate_view(const std::string& address) override {
    post_to_main([this, address] {
      if (!view_) return;
      origin_ = studio_origin(address);
      webkit_web_view_load_uri(view_, address.c_str());
    });
  }

  void place_view(std::optional<Rect> rect) override {
    post_to_main([this, rect] { place(rect); });
  }

  void close_view() override {
    exists_ = false;
    post_to_main([this] {
      if (!view_) return;
      gtk_widget_destroy(GTK_WIDGET(view_));
      view_ = nullptr;
      origin_.clear();
    });
  }

  // A script sent while the studio's page is still loading would run in the page being replaced
  // (a slow machine takes longer than the route's wait): it is kept and run once the load finishes.
  void run_in_view(const std::string& script) override {
    post_to_main([this, script] {
      if (!view_) return;
      if (webkit_web_view_is_loading(view_)) {
        after_load_ = script;
        return;
      }
      evaluate(view_, script);
    });
  }

  void emit_status(const std::string& status_json) override {
    emit_event_from_any_thread("agent-studio", status_json);
  }

 private:
  // Main thread from here on.
  std::optional<AgentStudioStatus> create(const std::string& address, std::optional<Rect> rect) {
    Shell& s = the_shell();
    if (!s.main_window || !s.overlay) return window_gone_status();
    // Its own context: nothing the page stores outlives the run, and the
    // engine's bridge and the app's schemes are simply not there.
    g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new_ephemeral();
    g_autoptr(WebKitWebContext) context = webkit_web_context_new_with_website_data_manager(data);
    if (!context) return view_failed_status("The studio's web context could not be created.");
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
    const std::string css = app_font_faces(s.assets) + std::string(studio_style_sheet());
    WebKitUserStyleSheet* look = webkit_user_style_sheet_new(
        css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, look);
    webkit_user_style_sheet_unref(look);
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    if (!view) return view_failed_status("The studio's web view could not be created.");
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, web_inspector_asked());
    // No disconnects: the view's handlers end with the view, and the host they
    // name lives with the process.
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
    // Goes with the main window when that closes.
    g_signal_connect(view, "destroy", G_CALLBACK(on_destroy), this);
    gtk_widget_set_name(GTK_WIDGET(view), "agent-studio");
    gtk_widget_set_halign(GTK_WIDGET(view), GTK_ALIGN_START);
    gtk_widget_set_valign(GTK_WIDGET(view), GTK_ALIGN_START);
    gtk_overlay_add_overlay(s.overlay, GTK_WIDGET(view));
    view_ = view;
    origin_ = studio_origin(address);
    exists_ = true;
    set_box(rect.value_or(Rect{0, 0, 1, 1}));
    place(rect);
    webkit_web_view_load_uri(view, address.c_str());
    return std::nullopt;
  }

  void set_box(const Rect& r) {
    GtkWidget* w = GTK_WIDGET(view_);
    gtk_widget_set_margin_start(w, static_cast<int>(std::lround(std::max(r.x, 0.0))));
    gtk_widget_set_margin_top(w, static_cast<int>(std::lround(std::max(r.y, 0.0))));
    gtk_widget_set_size_request(w, static_cast<int>(std::lround(std::max(r.width, 1.0))),
                                static_cast<int>(std::lround(std::max(r.height, 1.0))));
  }

  void place(std::optional<Rect> rect) {
    if (!view_) return;
    if (!rect) {
      gtk_widget_hide(GTK_WIDGET(view_));
      return;
    }
    set_box(*rect);
    gtk_widget_show(GTK_WIDGET(view_));
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view text = uri ? uri : "";
    StudioNavigation verdict = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                                   ? studio_new_window(text)
                                   : studio_navigation(text, static_cast<GtkStudioHost*>(self)->origin_,
                                                       webkit_navigation_action_get_navigation_type(action) ==
                                                           WEBKIT_NAVIGATION_TYPE_LINK_CLICKED);
    if (verdict == StudioNavigation::allow) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (verdict == StudioNavigation::open_outside) open_outside(uri);
    return TRUE;
  }

  // Keeps the studio in the mail window's theme across its own loads.
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || !on_loopback_host(uri)) return;
    if (auto dark = agent_studio().dark_theme()) evaluate(view, studio_theme_script(*dark));
    auto* host = static_cast<GtkStudioHost*>(self);
    if (event == WEBKIT_LOAD_FINISHED && host->view_ == view && host->after_load_) {
      std::string script = std::move(*host->after_load_);
      host->after_load_.reset();
      evaluate(view, script);
    }
  }

  static void evaluate(WebKitWebView* view, const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  static void on_destroy(GtkWidget* widget, gpointer self) {
    auto* host = static_cast<GtkStudioHost*>(self);
    if (GTK_WIDGET(host->view_) != widget) return;
    host->view_ = nullptr;
    host->origin_.clear();
    host->after_load_.reset();
    host->exists_ = false;
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  WebKitWebView* view_ = nullptr;
  std::string origin_;
  std::optional<std::string> after_load_;  // main thread only
  std::atomic<bool> exists_{false};
};

GtkStudioHost& host() {
  static GtkStudioHost* h = new GtkStudioHost();  // lives with the process
  return *h;
}

std::shared_ptr<AgentStudio>& studio_slot() {
  static auto* slot = new std::shared_ptr<AgentStudio>();
  return *slot;
}

}  // namespace

void create_agent_studio() {
  if (!studio_slot()) studio_slot() = std::make_shared<AgentStudio>(host());
}

AgentStudio& agent_studio() {
  if (!studio_slot()) mail_base::fault("the agent studio's state is used before setup");
  return *studio_slot();
}

void stop_agent_studio() {
  if (studio_slot()) studio_slot()->stop();
}

std::expected<nlohmann::json, std::string> run_agent_studio_command(std::string_view name,
                                                                    const nlohmann::json* payload) {
  return agent_studio().command(name, payload);
}

}  // namespace shell
