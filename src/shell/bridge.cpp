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

namespace codes = mail_records::codes;

namespace shell {
namespace {

using mail_records::core_error;
using mail_records::CoreError;
using mail_records::write_error_json;

constexpr const char* kBridgeWorld = "ov-bridge";
constexpr const char* kHandlerName = "ov";

std::string dump(const nlohmann::json& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---- the page scheme ----

void on_app_request(WebKitURISchemeRequest* request, gpointer) {
  Shell& s = the_shell();
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  auto path = app_request_path(uri);
  PageResponse page =
      path ? serve_page(s.assets, s.policy, *path) : PageResponse{404, "text/plain", std::nullopt, ""};
  std::vector<std::pair<const char*, std::string>> headers{{"Content-Type", page.content_type}};
  if (page.csp) headers.emplace_back("Content-Security-Policy", *page.csp);
  finish_scheme_request(request, page.status, std::move(page.body), headers);
}

}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string body,
                           std::span<const std::pair<const char*, std::string>> headers) {
  const auto size = static_cast<gint64>(body.size());
  auto* owned = new std::string(std::move(body));
  g_autoptr(GBytes) data = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(data);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* own = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(own, name, value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, own);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
}

namespace {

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

  // {"ok": value} or {"err": value} as JSON text, which the page script reads
  // and settles its promise with. Text, not a script value: WebKit carries a
  // value over to the page by copying it member by member (a first page of
  // the inbox took 50-70 ms of this thread, and as long again in the page's),
  // while a text goes over as it is and the page reads it in a few.
  void send(std::string_view member, const std::string& value_json) {
    std::string text = fmt::format("{{\"{}\":{}}}", member, value_json);
    g_autoptr(JSCValue) value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
  }
  void ok(const nlohmann::json& value) { send("ok", dump(value)); }
  void ok_text(const std::string& value_json) { send("ok", value_json); }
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

// The same for an answer already written as JSON text.
void answer_text_later(ReplyPtr reply, mail_core::RpcTextResult outcome) {
  post_to_main([reply = std::move(reply), outcome = std::move(outcome)]() mutable {
    if (outcome) {
      reply->ok_text(*outcome);
    } else {
      reply->error(outcome.error());
    }
  });
}

// ---- one call ----

// Where a command's body runs and how it answers.
enum class Runs {
  // The program's own commands: answered through the main loop, so their
  // order with task answers stays the same.
  main_thread,
  // Own commands that wait (the engine, files, the default-app hand-off): on
  // the worker pool.
  pool,
  // Built-ins ("plugin:ns|name"): on the main thread, answered at once.
  builtin,
  // Built-ins that answer once the user is done with a dialog.
  dialog,
};

// One call as the page made it, with the answer channel.
struct Call {
  std::string name;
  // A built-in's own name: the part after "plugin:ns|".
  std::string_view builtin;
  nlohmann::json payload;
  bool bytes_payload = false;
  ReplyPtr reply;

  // An own command's arguments; a failure is the shell's text.
  [[nodiscard]] CommandArgs args() const { return CommandArgs(name, bytes_payload ? nullptr : &payload); }
  void answer(Outcome outcome) const { answer_later(reply, std::move(outcome)); }
  void refuse(std::string text) const {
    post_to_main([reply = reply, text = std::move(text)] { reply->error_text(text); });
  }
  // False (after refusing the call) when reading an argument failed.
  template <class Read>
  [[nodiscard]] bool need(const Read& read) const {
    if (!read) refuse(read.error());
    return bool(read);
  }

  // A built-in's answer: the value, or the failure text.
  void settle(const std::expected<nlohmann::json, std::string>& result) const {
    if (result) {
      reply->ok(*result);
    } else {
      reply->error_text(result.error());
    }
  }
  void not_found() const { settle(std::unexpected(command_not_found(builtin))); }
  // A built-in's text argument, when it is there and a string.
  [[nodiscard]] std::optional<std::string> arg_text(const char* key) const {
    if (payload.is_object() && payload.contains(key) && payload[key].is_string())
      return payload[key].get<std::string>();
    return std::nullopt;
  }
};

using Body = void (*)(Call&);

// ---- the program's own commands ----

void run_mail(Call& c) {
  Shell& s = the_shell();
  auto args = c.args();
  auto method = args.text("method");
  if (!c.need(method) || !c.need(args.any("args"))) return;
  if (!mail_method_allowed(*method)) {
    c.answer(std::unexpected(core_error(codes::kUnknownMethod, fmt::format("No such call: {}", *method))));
    return;
  }
  // Already on a pool thread, never the GTK one: the call may wait on the
  // database lock or the service.
  answer_text_later(c.reply,
                    mail_core::rpc_call_text(*s.state->engine, *method, std::move(c.payload["args"])));
}

void run_save_bytes(Call& c) {
  auto args = c.args();
  auto dest = args.text("dest");
  if (!c.need(dest)) return;
  auto data = args.text("data");
  if (!c.need(data)) return;
  auto saved = save_page_bytes(*dest, *data);
  if (!saved) return c.answer(std::unexpected(std::move(saved.error())));
  c.answer(nullptr);
}

// The attachment and file commands differ only in where the local copy comes
// from and what is done with it.
enum class CopyFrom { attachment, file };
enum class CopyTo { save, open, bytes, reveal };

void run_local_copy(Call& c, CopyFrom from, CopyTo to) {
  Shell& s = the_shell();
  auto args = c.args();
  std::expected<LocalCopy, CoreError> copy;
  if (from == CopyFrom::file) {
    auto account_id = args.text("accountId");
    if (!c.need(account_id)) return;
    auto part_id = args.text("partId");
    if (!c.need(part_id)) return;
    auto filename = args.optional_text("filename");
    if (!c.need(filename)) return;
    copy = file_copy(*s.state->engine, *account_id, *part_id, *filename);
  } else {
    auto message_id = args.text("messageId");
    if (!c.need(message_id)) return;
    auto part_id = args.text("partId");
    if (!c.need(part_id)) return;
    copy = attachment_copy(*s.state->engine, *message_id, *part_id);
  }
  if (!copy) return c.answer(std::unexpected(std::move(copy.error())));
  switch (to) {
    case CopyTo::bytes: {
      auto bytes = read_whole_file(copy->path);
      if (!bytes) return c.answer(std::unexpected(std::move(bytes.error())));
      post_to_main(
          [reply = c.reply, bytes = std::move(*bytes)]() mutable { reply->ok_bytes(std::move(bytes)); });
      return;
    }
    case CopyTo::save: {
      auto saved = save_local_copy(*copy);
      if (!saved) return c.answer(std::unexpected(std::move(saved.error())));
      c.answer(nlohmann::json(*saved));
      return;
    }
    case CopyTo::open:
    case CopyTo::reveal: {
      auto done = to == CopyTo::open ? open_local_copy(*copy) : reveal_local_copy(*copy);
      if (!done) return c.answer(std::unexpected(std::move(done.error())));
      c.answer(nullptr);
      return;
    }
  }
}

// The updater's three commands; their answers come back on any thread.
void run_update(Call& c) {
  // The reply moves into the task for the window's thread, so its last owner
  // (and the WebKit objects it releases) always ends there, never on the
  // worker thread that made the answer.
  run_update_command(c.name, [reply = c.reply](std::expected<std::string, std::string> result) mutable {
    post_to_main([reply = std::move(reply), result = std::move(result)] {
      if (result) return reply->send("ok", *result);
      reply->error_text(result.error());
    });
  });
}

// The studio's five commands read their own arguments, in the shell's wording.
void run_agent_studio(Call& c) {
  // The page's theme is the window's: the shell's own dialogs (questions,
  // file choosers) take it as well.
  if (c.name == "agent_studio_theme" && !c.bytes_payload && c.payload.is_object() &&
      c.payload.contains("dark") && c.payload["dark"].is_boolean())
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 c.payload["dark"].get<bool>() ? TRUE : FALSE, nullptr);
  auto answer = run_agent_studio_command(c.name, c.bytes_payload ? nullptr : &c.payload);
  if (!answer) return c.refuse(answer.error());
  c.answer(std::move(*answer));
}

// ---- built-ins ("plugin:…") ----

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

// The main window, or null after answering "not found" when there is none.
GtkWindow* main_window(Call& c) {
  GtkWindow* window = the_shell().main_window;
  if (!window) c.not_found();
  return window;
}

bool window_state_has(GtkWindow* window, GdkWindowState state) {
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window));
  return w && (gdk_window_get_state(w) & state);
}

void toggle_maximize(Call& c) {
  if (GtkWindow* w = main_window(c)) {
    if (gtk_window_is_maximized(w)) {
      gtk_window_unmaximize(w);
    } else {
      gtk_window_maximize(w);
    }
    c.settle(nullptr);
  }
}

void window_size(Call& c) {
  if (GtkWindow* w = main_window(c)) {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    c.settle(nlohmann::json{{"width", width * scale}, {"height", height * scale}});
  }
}

void set_badge_count(Call& c) {
  if (!main_window(c)) return;
  std::optional<std::uint64_t> count;
  if (c.payload.is_object() && c.payload.contains("value") && c.payload["value"].is_number_unsigned())
    count = c.payload["value"].get<std::uint64_t>();
  set_badge(count && *count > 0 ? count : std::nullopt);
  c.settle(nullptr);
}

void emit_from_page(Call& c) {
  auto event = c.arg_text("event");
  if (!event) return c.settle(std::unexpected(std::string("invalid args `event` for command `emit`")));
  const auto& p = c.payload;
  emit_event(*event, dump(p.is_object() && p.contains("payload") ? p["payload"] : nlohmann::json()));
  c.settle(nullptr);
}

void open_url(Call& c) {
  auto url = c.arg_text("url");
  if (!url) return c.settle(std::unexpected(std::string("invalid args `url` for command `open_url`")));
  if (auto allowed = check_open_url(*url); !allowed) return c.settle(std::unexpected(allowed.error()));
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "no application for the address";
    g_clear_error(&error);
    return c.settle(std::unexpected(text));
  }
  c.settle(nullptr);
}

void reveal_item_in_dir(Call& c) {
  auto path = c.arg_text("path");
  if (!path)
    return c.settle(std::unexpected(std::string("invalid args `path` for command `reveal_item_in_dir`")));
  if (auto shown = reveal_chosen_path(*path); !shown) return c.settle(std::unexpected(shown.error()));
  c.settle(nullptr);
}

void set_autostart_to(Call& c, bool on) {
  if (auto done = set_autostart(on); !done) return c.settle(std::unexpected(done.error()));
  c.settle(nullptr);
}

void run_dialog(Call& c) {
  run_dialog_command(c.builtin, c.payload,
                     [reply = c.reply](std::expected<nlohmann::json, std::string> result) {
                       if (result) {
                         reply->ok(*result);
                       } else {
                         reply->error_text(result.error());
                       }
                     });
}

// ---- the command table ----

struct CommandRow {
  std::string_view name;
  Runs runs;
  Body body;
};

// Every command the page can call. A new command is one row here (and, for a
// built-in, its name in the permissions' allow-list).
const CommandRow kCommands[] = {
    {"mail", Runs::pool, run_mail},
    {"api_origin", Runs::main_thread, [](Call& c) { c.answer(nlohmann::json(api_base_url())); }},
    {"set_keep_in_tray", Runs::main_thread,
     [](Call& c) {
       auto on = c.args().boolean("on");
       if (!c.need(on)) return;
       the_shell().state->set_keep_in_tray(*on);
       c.answer(nullptr);
     }},
    {"make_default_mail_app", Runs::pool,
     [](Call& c) {
       auto made = make_default_mail_app();
       if (!made) return c.refuse(std::move(made.error()));
       c.answer(nlohmann::json(std::move(*made)));
     }},
    {"save_bytes", Runs::pool, run_save_bytes},
    {"save_attachment", Runs::pool, [](Call& c) { run_local_copy(c, CopyFrom::attachment, CopyTo::save); }},
    {"open_attachment", Runs::pool, [](Call& c) { run_local_copy(c, CopyFrom::attachment, CopyTo::open); }},
    {"attachment_bytes", Runs::pool, [](Call& c) { run_local_copy(c, CopyFrom::attachment, CopyTo::bytes); }},
    {"reveal_attachment", Runs::pool,
     [](Call& c) { run_local_copy(c, CopyFrom::attachment, CopyTo::reveal); }},
    {"save_file", Runs::pool, [](Call& c) { run_local_copy(c, CopyFrom::file, CopyTo::save); }},
    {"open_file", Runs::pool, [](Call& c) { run_local_copy(c, CopyFrom::file, CopyTo::open); }},
    {"file_bytes", Runs::pool, [](Call& c) { run_local_copy(c, CopyFrom::file, CopyTo::bytes); }},
    {"reveal_file", Runs::pool, [](Call& c) { run_local_copy(c, CopyFrom::file, CopyTo::reveal); }},
    {"notification_test", Runs::pool,
     [](Call& c) {
       show_notifications(
           {{std::string(kProductName), "Notifications are on", "New mail will appear like this.", {}}});
       c.answer(notification_status());
     }},
    {"notification_status", Runs::pool, [](Call& c) { c.answer(notification_status()); }},
    {"update_check", Runs::main_thread, run_update},
    {"update_status", Runs::main_thread, run_update},
    {"update_restart", Runs::main_thread, run_update},
    {"agent_studio_go", Runs::main_thread, run_agent_studio},
    {"agent_studio_place", Runs::main_thread, run_agent_studio},
    {"agent_studio_theme", Runs::main_thread, run_agent_studio},
    {"agent_studio_start", Runs::main_thread, run_agent_studio},
    {"agent_studio_status", Runs::main_thread, run_agent_studio},

    {"plugin:window|minimize", Runs::builtin,
     [](Call& c) {
       if (GtkWindow* w = main_window(c)) {
         gtk_window_iconify(w);
         c.settle(nullptr);
       }
     }},
    {"plugin:window|toggle_maximize", Runs::builtin, toggle_maximize},
    {"plugin:window|internal_toggle_maximize", Runs::builtin, toggle_maximize},
    {"plugin:window|close", Runs::builtin,
     [](Call& c) {
       if (GtkWindow* w = main_window(c)) {
         gtk_window_close(w);
         c.settle(nullptr);
       }
     }},
    {"plugin:window|start_dragging", Runs::builtin,
     [](Call& c) {
       if (main_window(c)) {
         start_dragging();
         c.settle(nullptr);
       }
     }},
    {"plugin:window|is_maximized", Runs::builtin,
     [](Call& c) {
       if (GtkWindow* w = main_window(c)) c.settle(bool(gtk_window_is_maximized(w)));
     }},
    {"plugin:window|is_focused", Runs::builtin,
     [](Call& c) {
       if (GtkWindow* w = main_window(c)) c.settle(bool(gtk_window_is_active(w)));
     }},
    {"plugin:window|is_visible", Runs::builtin,
     [](Call& c) {
       if (GtkWindow* w = main_window(c)) c.settle(bool(gtk_widget_get_visible(GTK_WIDGET(w))));
     }},
    {"plugin:window|is_decorated", Runs::builtin,
     [](Call& c) {
       if (GtkWindow* w = main_window(c)) c.settle(bool(gtk_window_get_decorated(w)));
     }},
    {"plugin:window|is_minimized", Runs::builtin,
     [](Call& c) {
       if (GtkWindow* w = main_window(c)) c.settle(window_state_has(w, GDK_WINDOW_STATE_ICONIFIED));
     }},
    {"plugin:window|is_fullscreen", Runs::builtin,
     [](Call& c) {
       if (GtkWindow* w = main_window(c)) c.settle(window_state_has(w, GDK_WINDOW_STATE_FULLSCREEN));
     }},
    {"plugin:window|title", Runs::builtin,
     [](Call& c) {
       if (GtkWindow* w = main_window(c)) c.settle(std::string(gtk_window_get_title(w)));
     }},
    {"plugin:window|scale_factor", Runs::builtin,
     [](Call& c) {
       if (GtkWindow* w = main_window(c)) c.settle(gtk_widget_get_scale_factor(GTK_WIDGET(w)));
     }},
    {"plugin:window|inner_size", Runs::builtin, window_size},
    {"plugin:window|outer_size", Runs::builtin, window_size},
    {"plugin:window|set_badge_count", Runs::builtin, set_badge_count},

    // The page keeps its own listeners.
    {"plugin:event|listen", Runs::builtin, [](Call& c) { c.settle(nullptr); }},
    {"plugin:event|unlisten", Runs::builtin, [](Call& c) { c.settle(nullptr); }},
    {"plugin:event|emit", Runs::builtin, emit_from_page},
    {"plugin:event|emit_to", Runs::builtin, emit_from_page},

    {"plugin:os|os_type", Runs::builtin, [](Call& c) { c.settle("linux"); }},
    {"plugin:os|platform", Runs::builtin, [](Call& c) { c.settle("linux"); }},
    {"plugin:os|family", Runs::builtin, [](Call& c) { c.settle("unix"); }},
    {"plugin:os|arch", Runs::builtin, [](Call& c) { c.settle(std::string(mail_base::arch_name())); }},
    {"plugin:os|version", Runs::builtin, [](Call& c) { c.settle(os_version()); }},
    {"plugin:os|locale", Runs::builtin, [](Call& c) { c.settle(os_locale()); }},
    {"plugin:os|exe_extension", Runs::builtin, [](Call& c) { c.settle(""); }},

    {"plugin:app|name", Runs::builtin, [](Call& c) { c.settle(std::string(kProductName)); }},
    {"plugin:app|version", Runs::builtin, [](Call& c) { c.settle(std::string(kAppVersion)); }},
    {"plugin:app|identifier", Runs::builtin, [](Call& c) { c.settle(std::string(kAppIdentifier)); }},
    {"plugin:app|shell_version", Runs::builtin,
     [](Call& c) {
       c.settle(fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                            webkit_get_micro_version()));
     }},
    {"plugin:app|supports_multiple_windows", Runs::builtin, [](Call& c) { c.settle(false); }},
    {"plugin:app|bundle_type", Runs::builtin, [](Call& c) { c.settle(nullptr); }},
    {"plugin:app|register_listener", Runs::builtin, [](Call& c) { c.settle(nullptr); }},
    {"plugin:app|remove_listener", Runs::builtin, [](Call& c) { c.settle(nullptr); }},

    {"plugin:opener|open_url", Runs::builtin, open_url},
    {"plugin:opener|reveal_item_in_dir", Runs::builtin, reveal_item_in_dir},

    {"plugin:autostart|is_enabled", Runs::builtin, [](Call& c) { c.settle(autostart_enabled()); }},
    {"plugin:autostart|enable", Runs::builtin, [](Call& c) { set_autostart_to(c, true); }},
    {"plugin:autostart|disable", Runs::builtin, [](Call& c) { set_autostart_to(c, false); }},

    {"plugin:resources|close", Runs::builtin, [](Call& c) { c.settle(nullptr); }},

    {"plugin:dialog|open", Runs::dialog, run_dialog},
    {"plugin:dialog|save", Runs::dialog, run_dialog},
    {"plugin:dialog|message", Runs::dialog, run_dialog},
};

const CommandRow* find_command(std::string_view name) {
  for (const auto& row : kCommands)
    if (row.name == name) return &row;
  return nullptr;
}

// Some built-in answers in the namespace (dialogs aside, which answer only
// under their own name).
bool has_builtins(std::string_view ns) {
  for (const auto& row : kCommands) {
    if (row.runs != Runs::builtin) continue;
    std::string_view rest = row.name.substr(std::string_view("plugin:").size());
    if (rest.substr(0, rest.find('|')) == ns) return true;
  }
  return false;
}

// Main thread; the name has passed the permissions, so it has the form
// "plugin:ns|name". A core namespace may carry its "core:" prefix.
void run_builtin(Call& call) {
  std::string_view rest = std::string_view(call.name).substr(std::string_view("plugin:").size());
  auto bar = rest.find('|');
  std::string_view ns = rest.substr(0, bar);
  call.builtin = rest.substr(bar + 1);
  const bool core_prefix = ns.starts_with("core:");
  if (core_prefix) ns.remove_prefix(5);
  const CommandRow* row = find_command(fmt::format("plugin:{}|{}", ns, call.builtin));
  if (row && !(core_prefix && row->runs == Runs::dialog)) return row->body(call);
  if (has_builtins(ns)) return call.not_found();
  call.settle(std::unexpected(fmt::format("plugin {} not found", ns)));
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
  Call call;
  call.reply = reply;
  {
    g_autoptr(JSCValue) cmd_value = jsc_value_object_get_property(message, "cmd");
    if (jsc_value_is_string(cmd_value)) {
      g_autofree char* text = jsc_value_to_string(cmd_value);
      call.name = text;
    }
  }

  g_autoptr(JSCValue) args_value = jsc_value_object_get_property(message, "args");
  call.bytes_payload = jsc_value_is_array_buffer(args_value) || jsc_value_is_typed_array(args_value);
  call.payload = nlohmann::json::object();
  if (!call.bytes_payload && !jsc_value_is_undefined(args_value)) {
    char* json = jsc_value_to_json(args_value, 0);
    std::optional<std::string> refused;
    if (json) {
      auto read = read_call_args(call.name, json);
      if (read)
        call.payload = std::move(*read);
      else
        refused = std::move(read.error());
    } else {
      call.payload = nlohmann::json();
    }
    g_free(json);
    if (refused) {
      reply->error_text(*refused);
      return TRUE;
    }
  }
  g_clear_object(&args_value);

  if (call.name.starts_with("plugin:")) {
    if (auto allowed = check_plugin_command(call.name, "main"); !allowed) {
      reply->error_text(allowed.error());
      return TRUE;
    }
    run_builtin(call);
    return TRUE;
  }

  const CommandRow* row = find_command(call.name);
  if (!row || (row->runs != Runs::main_thread && row->runs != Runs::pool)) {
    reply->error_text(command_not_found(call.name));
    return TRUE;
  }
  if (!s.state) {
    reply->error_text("the app is still starting");
    return TRUE;
  }
  if (row->runs == Runs::main_thread) {
    row->body(call);
    return TRUE;
  }
  s.pool.submit(mail_base::Lane::blocking,
                [body = row->body, call = std::move(call)]() mutable { body(call); });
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

namespace {

// Events sent while the page is between its load's start and its commit would run in the document
// being replaced and be lost (a slow start takes longer than the start-up tasks' wait): they are held
// and delivered once the new document has its bridge. Main thread only.
struct HeldEvents {
  bool loading = true;
  std::vector<std::string> scripts;
};
constexpr std::size_t kMostHeldEvents = 64;

HeldEvents& held_events() {
  static HeldEvents held;
  return held;
}

void run_in_page(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

void page_load_changed(WebKitLoadEvent event) {
  HeldEvents& held = held_events();
  if (event == WEBKIT_LOAD_STARTED) {
    held.loading = true;
    return;
  }
  if (event != WEBKIT_LOAD_COMMITTED) return;
  held.loading = false;
  std::vector<std::string> scripts = std::move(held.scripts);
  held.scripts.clear();
  Shell& s = the_shell();
  if (!s.view) return;
  for (const std::string& script : scripts) run_in_page(s.view, script);
}

void emit_event(std::string_view name, const std::string& payload_json) {
  Shell& s = the_shell();
  if (!s.view) return;
  std::string script = fmt::format("window.__OV_SHELL__ && window.__OV_SHELL__.deliver({}, {});",
                                   dump(nlohmann::json(std::string(name))), payload_json);
  HeldEvents& held = held_events();
  if (held.loading) {
    // A page that never commits must not make the shell's memory grow: the oldest go first.
    if (held.scripts.size() == kMostHeldEvents) held.scripts.erase(held.scripts.begin());
    held.scripts.push_back(std::move(script));
    return;
  }
  run_in_page(s.view, script);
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
