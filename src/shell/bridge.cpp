// The web view's side of the shell: the app's page scheme, the command bridge
// (one script-message handler with reply, in a script world of the main
// window's top frame only), the command bodies, and events to the page.
#include <fmt/format.h>
#include <sys/utsname.h>

#include <clocale>
#include <cstring>

#include "agent_studio_view.hpp"
#include "app.hpp"
#include "command_table.hpp"
#include "desktop_entry.hpp"
#include "file_rules.hpp"
#include "mail_base/diagnostics.hpp"
#include "mail_core/rpc.hpp"
#include "notifications.hpp"
#include "permissions.hpp"
#include "setup_rules.hpp"
#include "updates.hpp"

namespace shell {
namespace {

using mail_core::core_error;
using mail_core::CoreError;
using mail_core::write_error_json;

constexpr const char* kBridgeWorld = "ov-bridge";
constexpr const char* kHandlerName = "ov";

std::string dump(const nlohmann::json& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---- the page scheme ----

void on_app_request(WebKitURISchemeRequest* request, gpointer) {
  Shell& s = the_shell();
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  PageResponse page;
  if (!uri.starts_with(std::string(kAppOrigin) + "/")) {
    page = PageResponse{404, "text/plain", std::nullopt, ""};
  } else {
    page = serve_page(s.assets, s.policy, request_path(uri));
  }
  const auto size = static_cast<gint64>(page.body.size());
  GBytes* bytes = g_bytes_new(page.body.data(), page.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // With headers of our own, the content type must be among them.
  soup_message_headers_append(headers, "Content-Type", page.content_type.c_str());
  if (page.csp) soup_message_headers_append(headers, "Content-Security-Policy", page.csp->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// ---- answers ----

// One call's answer channel; answered exactly once, on the main thread.
struct Reply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  Reply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }

  // {"ok": value} or {"err": value}; the page script settles its promise with it.
  void send(std::string_view member, const std::string& value_json) {
    std::string text = fmt::format("{{\"{}\":{}}}", member, value_json);
    JSCValue* value = jsc_value_new_from_json(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
  void ok(const nlohmann::json& value) { send("ok", dump(value)); }
  void error_text(const std::string& text) { send("err", dump(nlohmann::json(text))); }
  void error(const CoreError& e) { send("err", dump(write_error_json(e))); }
  // Raw bytes do not survive the way back to the page as a buffer, so they
  // travel as base64 that the bridge's own script turns into an ArrayBuffer.
  void ok_bytes(const std::string& bytes) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    send("ok", fmt::format("{{\"__ovBytes\":\"{}\"}}", encoded));
    g_free(encoded);
  }
};

using ReplyPtr = std::shared_ptr<Reply>;

using Outcome = std::expected<nlohmann::json, CoreError>;

// Answers on the main thread whatever thread the outcome was made on.
void answer_later(ReplyPtr reply, Outcome outcome) {
  post_to_main([reply = std::move(reply), outcome = std::move(outcome)]() mutable {
    if (outcome) {
      reply->ok(*outcome);
    } else {
      reply->error(outcome.error());
    }
  });
}

bool is_file_command(Command command) {
  return command == Command::save_file || command == Command::open_file || command == Command::file_bytes ||
         command == Command::reveal_file;
}

CoreError not_built(std::string_view what) {
  return core_error("not_available", fmt::format("{} is not available in this build yet.", what));
}

// ---- the program's own commands ----

// A command body: reads its arguments (a failure is the shell's text) and
// answers through the reply. Runs on the thread its table row names.
void run_command(Command command, std::string name, nlohmann::json payload, bool bytes_payload,
                 ReplyPtr reply) {
  Shell& s = the_shell();
  CommandArgs args(name, bytes_payload ? nullptr : &payload);
  auto refuse = [&](const std::string& text) { post_to_main([reply, text] { reply->error_text(text); }); };
  auto need = [&](auto result) -> bool {
    if (!result) refuse(result.error());
    return bool(result);
  };

  switch (command) {
    case Command::mail: {
      auto method = args.text("method");
      if (!need(method)) return;
      if (!need(args.any("args"))) return;
      if (!mail_method_allowed(*method)) {
        answer_later(reply,
                     std::unexpected(core_error("unknown_method", fmt::format("No such call: {}", *method))));
        return;
      }
      // Already on a pool thread, never the GTK one: the call may wait on the
      // database lock or the service.
      answer_later(reply, mail_core::rpc_call(*s.state->engine, *method, std::move(payload["args"])));
      return;
    }
    case Command::api_origin:
      answer_later(reply, nlohmann::json(api_base_url()));
      return;
    case Command::set_keep_in_tray: {
      auto on = args.boolean("on");
      if (!need(on)) return;
      s.state->set_keep_in_tray(*on);
      answer_later(reply, nullptr);
      return;
    }
    case Command::make_default_mail_app:
      answer_later(reply, nlohmann::json(make_default_mail_app()));
      return;
    case Command::save_bytes: {
      auto dest = args.text("dest");
      if (!need(dest)) return;
      auto data = args.text("data");
      if (!need(data)) return;
      auto saved = save_page_bytes(*dest, *data);
      if (!saved) return answer_later(reply, std::unexpected(std::move(saved.error())));
      answer_later(reply, nullptr);
      return;
    }
    case Command::save_attachment:
    case Command::open_attachment:
    case Command::attachment_bytes:
    case Command::reveal_attachment:
    case Command::save_file:
    case Command::open_file:
    case Command::file_bytes:
    case Command::reveal_file: {
      // Only the first step differs: where the local copy comes from.
      std::expected<LocalCopy, CoreError> copy;
      if (is_file_command(command)) {
        auto account_id = args.text("accountId");
        if (!need(account_id)) return;
        auto part_id = args.text("partId");
        if (!need(part_id)) return;
        auto filename = args.optional_text("filename");
        if (!need(filename)) return;
        copy = file_copy(*s.state->engine, *account_id, *part_id, *filename);
      } else {
        auto message_id = args.text("messageId");
        if (!need(message_id)) return;
        auto part_id = args.text("partId");
        if (!need(part_id)) return;
        copy = attachment_copy(*s.state->engine, *message_id, *part_id);
      }
      if (!copy) return answer_later(reply, std::unexpected(std::move(copy.error())));
      if (command == Command::attachment_bytes || command == Command::file_bytes) {
        auto bytes = read_whole_file(copy->path);
        if (!bytes) return answer_later(reply, std::unexpected(std::move(bytes.error())));
        post_to_main([reply, bytes = std::move(*bytes)]() mutable { reply->ok_bytes(std::move(bytes)); });
        return;
      }
      if (command == Command::save_attachment || command == Command::save_file) {
        auto saved = save_local_copy(*copy);
        if (!saved) return answer_later(reply, std::unexpected(std::move(saved.error())));
        answer_later(reply, nlohmann::json(*saved));
        return;
      }
      const bool open = command == Command::open_attachment || command == Command::open_file;
      auto done = open ? open_local_copy(*copy) : reveal_local_copy(*copy);
      if (!done) return answer_later(reply, std::unexpected(std::move(done.error())));
      answer_later(reply, nullptr);
      return;
    }
    case Command::notification_test:
      show_notifications(
          {{std::string(kProductName), "Notifications are on", "New mail will appear like this.", {}}});
      answer_later(reply, notification_status());
      return;
    case Command::notification_status:
      answer_later(reply, notification_status());
      return;
    case Command::update_check:
    case Command::update_status:
    case Command::update_restart:
      run_update_command(command, [reply](std::expected<std::string, std::string> result) {
        post_to_main([reply, result = std::move(result)] {
          if (result) return reply->send("ok", *result);
          reply->error_text(result.error());
        });
      });
      return;
    case Command::agent_studio_go:
    case Command::agent_studio_place:
    case Command::agent_studio_theme:
    case Command::agent_studio_start:
    case Command::agent_studio_status: {
      auto answer = run_agent_studio_command(name, bytes_payload ? nullptr : &payload);
      if (!answer) return refuse(answer.error());
      answer_later(reply, std::move(*answer));
      return;
    }
  }
}

// ---- built-in commands ("plugin:…") ----

std::string os_version() {
  struct utsname u {};
  return uname(&u) == 0 ? u.release : "";
}

std::string os_locale() {
  const char* const* names = g_get_language_names();
  std::string tag = names && names[0] ? names[0] : "en";
  if (auto dot = tag.find('.'); dot != std::string::npos) tag.resize(dot);
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag == "C" || tag == "POSIX" ? "en-US" : tag;
}

void start_dragging() {
  Shell& s = the_shell();
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(s.main_window));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(s.main_window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

bool is_maximized() {
  Shell& s = the_shell();
  return gtk_window_is_maximized(s.main_window);
}

// Main thread. Answers the value, or the failure text.
[[nodiscard]] std::expected<nlohmann::json, std::string> run_plugin(std::string_view key,
                                                                    const nlohmann::json& args) {
  Shell& s = the_shell();
  std::string_view rest = key.substr(std::string_view("plugin:").size());
  auto bar = rest.find('|');
  std::string_view ns = rest.substr(0, bar), name = rest.substr(bar + 1);
  if (ns.starts_with("core:")) ns.remove_prefix(5);
  auto arg_text = [&](const char* k) -> std::optional<std::string> {
    if (args.is_object() && args.contains(k) && args[k].is_string()) return args[k].get<std::string>();
    return std::nullopt;
  };
  const auto not_found = std::unexpected(command_not_found(name));

  if (ns == "window") {
    if (!s.main_window) return not_found;
    if (name == "minimize") return gtk_window_iconify(s.main_window), nullptr;
    if (name == "toggle_maximize" || name == "internal_toggle_maximize") {
      if (is_maximized()) {
        gtk_window_unmaximize(s.main_window);
      } else {
        gtk_window_maximize(s.main_window);
      }
      return nullptr;
    }
    if (name == "close") return gtk_window_close(s.main_window), nullptr;
    if (name == "start_dragging") return start_dragging(), nullptr;
    if (name == "is_maximized") return is_maximized();
    if (name == "is_focused") return bool(gtk_window_is_active(s.main_window));
    if (name == "is_visible") return bool(gtk_widget_get_visible(GTK_WIDGET(s.main_window)));
    if (name == "is_decorated") return bool(gtk_window_get_decorated(s.main_window));
    if (name == "is_minimized") {
      GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(s.main_window));
      return bool(w && (gdk_window_get_state(w) & GDK_WINDOW_STATE_ICONIFIED));
    }
    if (name == "is_fullscreen") {
      GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(s.main_window));
      return bool(w && (gdk_window_get_state(w) & GDK_WINDOW_STATE_FULLSCREEN));
    }
    if (name == "title") return std::string(gtk_window_get_title(s.main_window));
    if (name == "scale_factor") return gtk_widget_get_scale_factor(GTK_WIDGET(s.main_window));
    if (name == "inner_size" || name == "outer_size") {
      int w = 0, h = 0;
      gtk_window_get_size(s.main_window, &w, &h);
      int scale = gtk_widget_get_scale_factor(GTK_WIDGET(s.main_window));
      return nlohmann::json{{"width", w * scale}, {"height", h * scale}};
    }
    if (name == "set_badge_count") {
      std::optional<std::uint64_t> count;
      if (args.is_object() && args.contains("value") && args["value"].is_number_unsigned())
        count = args["value"].get<std::uint64_t>();
      set_badge(count && *count > 0 ? count : std::nullopt);
      return nullptr;
    }
    return not_found;
  }
  if (ns == "event") {
    if (name == "listen" || name == "unlisten") return nullptr;  // the page keeps its own listeners
    if (name == "emit" || name == "emit_to") {
      auto event = arg_text("event");
      if (!event) return std::unexpected(std::string("invalid args `event` for command `emit`"));
      emit_event(*event,
                 dump(args.is_object() && args.contains("payload") ? args["payload"] : nlohmann::json()));
      return nullptr;
    }
    return not_found;
  }
  if (ns == "os") {
    if (name == "os_type" || name == "platform") return "linux";
    if (name == "family") return "unix";
    if (name == "arch") return std::string(mail_core::arch_name());
    if (name == "version") return os_version();
    if (name == "locale") return os_locale();
    if (name == "exe_extension") return "";
    return not_found;
  }
  if (ns == "app") {
    if (name == "name") return std::string(kProductName);
    if (name == "version") return std::string(kAppVersion);
    if (name == "identifier") return std::string(kAppIdentifier);
    if (name == "shell_version")
      return fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                         webkit_get_micro_version());
    if (name == "supports_multiple_windows") return false;
    if (name == "bundle_type") return nullptr;
    if (name == "register_listener" || name == "remove_listener") return nullptr;
    return not_found;
  }
  if (ns == "opener") {
    if (name == "open_url") {
      auto url = arg_text("url");
      if (!url) return std::unexpected(std::string("invalid args `url` for command `open_url`"));
      if (auto allowed = check_open_url(*url); !allowed) return std::unexpected(allowed.error());
      GError* error = nullptr;
      if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error)) {
        std::string text = error ? error->message : "no application for the address";
        g_clear_error(&error);
        return std::unexpected(text);
      }
      return nullptr;
    }
    if (name == "reveal_item_in_dir") {
      auto path = arg_text("path");
      if (!path) return std::unexpected(std::string("invalid args `path` for command `reveal_item_in_dir`"));
      if (auto shown = reveal_chosen_path(*path); !shown) return std::unexpected(shown.error());
      return nullptr;
    }
    return not_found;
  }
  if (ns == "autostart") {
    if (name == "is_enabled") return autostart_enabled();
    if (name == "enable" || name == "disable") {
      if (auto done = set_autostart(name == "enable"); !done) return std::unexpected(done.error());
      return nullptr;
    }
    return not_found;
  }
  if (ns == "resources") {
    if (name == "close") return nullptr;
    return not_found;
  }
  return std::unexpected(fmt::format("plugin {} not found", ns));
}

// ---- the handler ----

gboolean on_command(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* raw_reply,
                    gpointer) {
  Shell& s = the_shell();
  auto reply = std::make_shared<Reply>(raw_reply, jsc_value_get_context(message));
  if (!jsc_value_is_object(message)) {
    reply->error_text("a command call must be an object {cmd, args}");
    return TRUE;
  }
  JSCValue* cmd_value = jsc_value_object_get_property(message, "cmd");
  std::string name;
  if (jsc_value_is_string(cmd_value)) {
    char* text = jsc_value_to_string(cmd_value);
    name = text;
    g_free(text);
  }
  g_object_unref(cmd_value);

  JSCValue* args_value = jsc_value_object_get_property(message, "args");
  bool bytes_payload = jsc_value_is_array_buffer(args_value) || jsc_value_is_typed_array(args_value);
  nlohmann::json payload = nlohmann::json::object();
  if (!bytes_payload && !jsc_value_is_undefined(args_value)) {
    char* json = jsc_value_to_json(args_value, 0);
    if (json) payload = nlohmann::json::parse(json, nullptr, false);
    g_free(json);
    if (payload.is_discarded()) payload = nlohmann::json();
  }
  g_object_unref(args_value);

  if (name.starts_with("plugin:")) {
    if (auto allowed = check_plugin_command(name, "main"); !allowed) {
      reply->error_text(allowed.error());
      return TRUE;
    }
    if (name.starts_with("plugin:dialog|")) {
      // The dialog answers once the user is done; the call waits for it.
      run_dialog_command(std::string_view(name).substr(std::string_view("plugin:dialog|").size()), payload,
                         [reply](std::expected<nlohmann::json, std::string> result) {
                           if (result) {
                             reply->ok(*result);
                           } else {
                             reply->error_text(result.error());
                           }
                         });
      return TRUE;
    }
    auto result = run_plugin(name, payload);
    if (result) {
      reply->ok(*result);
    } else {
      reply->error_text(result.error());
    }
    return TRUE;
  }

  auto command = match_command(name);
  if (!command) {
    reply->error_text(command_not_found(name));
    return TRUE;
  }
  if (!s.state) {
    reply->error_text("the app is still starting");
    return TRUE;
  }
  // Inline commands are short, but every command here answers through the
  // main loop so their order with task answers stays the same; commands that
  // wait (mail, files, the default-app hand-off) run on the pool.
  bool task = command_is_task(*command) || *command == Command::make_default_mail_app;
  if (!task) {
    run_command(*command, std::move(name), std::move(payload), bytes_payload, std::move(reply));
    return TRUE;
  }
  s.pool.submit(mail_core::Lane::blocking,
                [command = *command, name = std::move(name), payload = std::move(payload), bytes_payload,
                 reply = std::move(reply)]() mutable {
                  run_command(command, std::move(name), std::move(payload), bytes_payload, std::move(reply));
                });
  return TRUE;
}

const ShellScript* script_named(std::string_view name) {
  for (const auto& script : the_shell().assets.table().scripts)
    if (script.name == name) return &script;
  return nullptr;
}

// The LauncherEntry signal that docks and panels on Linux read for a count.
void emit_launcher_count(std::optional<std::uint64_t> count) {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(the_shell().app));
  if (!bus) return;
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(static_cast<gint64>(count.value_or(0))));
  g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
  std::string app_uri = fmt::format("application://{}.desktop", kPackageName);
  g_dbus_connection_emit_signal(bus, nullptr, "/com/ornevo/mail/launcher",
                                "com.canonical.Unity.LauncherEntry", "Update",
                                g_variant_new("(sa{sv})", app_uri.c_str(), &props), nullptr);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kAppScheme.data(), on_app_request, nullptr, nullptr);
}

void register_command_bridge(WebKitUserContentManager* manager) {
  g_signal_connect(manager, "script-message-with-reply-received::ov", G_CALLBACK(on_command), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, kBridgeWorld);
  const std::string own = std::string(kAppOrigin) + "/*";
  const char* allow[] = {own.c_str(), nullptr};
  if (const ShellScript* world = script_named("bridge-world.js")) {
    std::string text(world->text);
    WebKitUserScript* script = webkit_user_script_new_for_world(
        text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        kBridgeWorld, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  if (const ShellScript* page = script_named("bridge-page.js")) {
    std::string text(page->text);
    WebKitUserScript* script =
        webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
}

void emit_event(std::string_view name, const std::string& payload_json) {
  Shell& s = the_shell();
  if (!s.view) return;
  std::string script = fmt::format("window.__OV_SHELL__ && window.__OV_SHELL__.deliver({}, {});",
                                   dump(nlohmann::json(std::string(name))), payload_json);
  webkit_web_view_evaluate_javascript(s.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void emit_event_from_any_thread(std::string name, std::string payload_json) {
  post_to_main([name = std::move(name), payload = std::move(payload_json)] { emit_event(name, payload); });
}

void set_badge(std::optional<std::uint64_t> count) {
  Shell& s = the_shell();
  if (!s.main_window) return;
  emit_launcher_count(count);
}

}  // namespace shell
