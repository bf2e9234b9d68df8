// Message parts in the desktop: the ov-part scheme that serves a message's
// own cached or fetched parts to the page, and the attachment commands that
// save, open, reveal or read a part's local copy. Every file that leaves the
// cache for the user is marked as downloaded from the internet first; a file
// that cannot be marked is neither opened nor shown.
#include <fmt/format.h>

#include <future>
#include <mutex>
#include <set>

#include "app.hpp"
#include "command_table.hpp"
#include "file_rules.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/diagnostics.hpp"
#include "mail_core/draft_attachments.hpp"
#include "mail_core/reading.hpp"
#include "mail_core/workspace_files.hpp"
#include "setup_rules.hpp"

namespace codes = mail_records::codes;

namespace shell {

namespace fs = std::filesystem;
using mail_records::core_error_text;
using mail_records::CoreError;

namespace {

bool header_value_ok(std::string_view value) {
  for (char c : value)
    if (c != '\t' && (c < 32 || c > 126)) return false;
  return !value.empty();
}

void finish_part_request(WebKitURISchemeRequest* request, int status, const std::string* content_type,
                         std::string bytes) {
  std::vector<std::pair<const char*, std::string>> headers;
  if (content_type) {
    headers = {{"Content-Type", header_value_ok(*content_type) ? *content_type : "application/octet-stream"},
               {"X-Content-Type-Options", "nosniff"},
               {"Cache-Control", "no-store"}};
  }
  finish_scheme_request(request, status, std::move(bytes), headers);
}

// Every failure looks the same from the page: a bare 404, its reason kept
// to ourselves.
void on_part_request(WebKitURISchemeRequest* request, gpointer) {
  Shell& s = the_shell();
  // Held by hand, not by a holder: the reference goes through the pool and
  // must be dropped back on the main thread, which a holder destroyed with
  // the pool's task would not do.
  g_object_ref(request);
  if (!s.state) {
    finish_part_request(request, 404, nullptr, {});
    g_object_unref(request);
    return;
  }
  std::shared_ptr<mail_core::Engine> engine = s.state->engine;
  std::string path = part_request_path(webkit_uri_scheme_request_get_uri(request));
  s.pool.submit(mail_base::Lane::blocking, [engine = std::move(engine), path = std::move(path), request] {
    auto [message_id, part_id] = split_part_ids(path);
    auto content = mail_core::fetch_shown_part(*engine, message_id, part_id);
    post_to_main([request, content = std::move(content)]() mutable {
      if (content)
        finish_part_request(request, 200, &content->content_type, std::move(content->bytes));
      else
        finish_part_request(request, 404, nullptr, {});
      g_object_unref(request);
    });
  });
}

std::string origin_of_part(std::string_view message_id, std::string_view part_id) {
  return fmt::format("{}/mailbox/messages/{}/parts/{}", api_base_url(), message_id, part_id);
}

CoreError open_failed(std::string_view text) { return core_error_text(codes::kFileOpenFailed, text); }

CoreError not_marked() {
  return core_error_text(codes::kFileNotMarked,
                         "This file couldn't be marked as downloaded from the internet, so it wasn't opened. "
                         "Save it instead.");
}

// Marks the local copy and takes its executable bits off; both must hold
// before the file is handed to anything else on the desktop.
std::expected<void, CoreError> prepare_for_desktop(const LocalCopy& copy) {
  if (!clear_executable_bits(copy.path) || !mark_downloaded(copy.path, copy.origin_url, kAppOrigin))
    return std::unexpected(not_marked());
  return {};
}

std::string file_uri(const fs::path& path) {
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  g_autofree char* uri = g_file_get_uri(file);
  return uri ? uri : "";
}

}  // namespace

void register_part_scheme(WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPartScheme.data());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPartScheme.data());
  webkit_web_context_register_uri_scheme(context, kPartScheme.data(), on_part_request, nullptr, nullptr);
}

std::expected<LocalCopy, CoreError> attachment_copy(mail_core::Engine& engine, const std::string& message_id,
                                                    const std::string& part_id) {
  OV_TRY(path, mail_core::download_part(engine, message_id, part_id));
  return LocalCopy{std::move(*path), origin_of_part(message_id, part_id)};
}

std::expected<LocalCopy, CoreError> file_copy(mail_core::Engine& engine, const std::string& account_id,
                                              const std::string& file_id,
                                              const std::optional<std::string>& filename) {
  OV_TRY(path, mail_core::workspace_file_copy(engine, account_id, file_id, filename));
  return LocalCopy{std::move(*path), mail_core::workspace_file_origin(api_base_url(), file_id)};
}

std::expected<void, CoreError> open_local_copy(const LocalCopy& copy) {
  if (auto allowed = check_open_allowed(copy.path); !allowed) return allowed;
  if (auto ready = prepare_for_desktop(copy); !ready) return ready;
  std::error_code ec;
  if (!fs::exists(copy.path, ec))
    return std::unexpected(open_failed(ec ? ec.message() : "the file is missing"));
  GError* error = nullptr;
  const std::string uri = file_uri(copy.path);
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "no application opens this kind of file";
    g_clear_error(&error);
    return std::unexpected(open_failed(text));
  }
  return {};
}

std::expected<void, CoreError> reveal_local_copy(const LocalCopy& copy) {
  if (auto ready = prepare_for_desktop(copy); !ready) return ready;
  GError* error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error ? error->message : "no session bus";
    g_clear_error(&error);
    return std::unexpected(open_failed(text));
  }
  const std::string uri = file_uri(copy.path);
  const char* uris[] = {uri.c_str(), nullptr};
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 30'000, nullptr,
      &error);
  g_clear_object(&bus);
  if (!answer) {
    std::string text = error ? error->message : "the file manager did not answer";
    g_clear_error(&error);
    return std::unexpected(open_failed(text));
  }
  g_variant_unref(answer);
  return {};
}

std::optional<fs::path> choose_save_path(const std::string& proposed_name) {
  auto chosen = std::make_shared<std::promise<std::optional<fs::path>>>();
  auto answer = chosen->get_future();
  post_to_main([chosen, proposed_name] {
    Shell& s = the_shell();
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(nullptr, s.main_window, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), proposed_name.c_str());
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    auto* holder = new std::shared_ptr<std::promise<std::optional<fs::path>>>(chosen);
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
          // The answered dialog's own reference ends here.
          g_autoptr(GtkNativeDialog) done = d;
          auto* promise = static_cast<std::shared_ptr<std::promise<std::optional<fs::path>>>*>(data);
          std::optional<fs::path> path;
          if (response == GTK_RESPONSE_ACCEPT) {
            char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
            if (name) path = fs::path(name);  // none for a place that is no local file
            g_free(name);
          }
          (*promise)->set_value(std::move(path));
        }),
        holder,
        [](gpointer data, GClosure*) {
          delete static_cast<std::shared_ptr<std::promise<std::optional<fs::path>>>*>(data);
        },
        GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
  // A dialog that goes away without an answer breaks the promise: nothing chosen.
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

std::expected<bool, CoreError> save_local_copy(const LocalCopy& copy) {
  auto dest = choose_save_path(proposed_file_name(copy.path));
  if (!dest) return false;
  OV_CHECK(save_copy(copy.path, *dest, copy.origin_url, kAppOrigin));
  return true;
}

std::expected<bool, CoreError> save_page_bytes(const std::string& proposed, const std::string& data) {
  auto bytes = decode_base64_strict(data);
  if (!bytes) return std::unexpected(mail_records::core_error(codes::kBadArgument, "data: not base64"));
  // The page names only the file: where it goes is the user's choice in
  // the dialog of this call, never a path from the page.
  auto dest = choose_save_path(proposed_file_name(fs::path(proposed)));
  if (!dest) return false;
  OV_CHECK(save_bytes_to(*bytes, *dest, kAppOrigin, kAppOrigin));
  return true;
}

namespace {

// Paths the user chose in the page's save dialog during this run.
std::mutex chosen_mutex;
std::set<std::string> chosen_save_paths;

std::string comparable(const fs::path& path) {
  std::error_code ec;
  auto canonical = fs::weakly_canonical(path, ec);
  return (ec ? path.lexically_normal() : canonical).string();
}

void remember_chosen_save_path(const fs::path& path) {
  std::lock_guard lock(chosen_mutex);
  chosen_save_paths.insert(comparable(path));
}

}  // namespace

std::expected<void, std::string> reveal_chosen_path(const std::string& path) {
  {
    std::lock_guard lock(chosen_mutex);
    if (!chosen_save_paths.contains(comparable(fs::path(path))))
      return std::unexpected(std::string("Only a file saved from Ornevo Mail can be shown in its folder."));
  }
  GError* error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error ? error->message : "no session bus";
    g_clear_error(&error);
    return std::unexpected(text);
  }
  const std::string uri = file_uri(fs::path(path));
  const char* uris[] = {uri.c_str(), nullptr};
  // Asynchronous: the main thread never waits on the file manager.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 30'000, nullptr, nullptr, nullptr);
  // Sent now, whatever the main loop does next (the program may be quitting).
  g_dbus_connection_flush(bus, nullptr, nullptr, nullptr);
  return {};
}

namespace {

using DialogAnswer = std::function<void(std::expected<nlohmann::json, std::string>)>;

struct DialogCall {
  DialogAnswer answer;
  bool multiple = false;
  bool save = false;
};

void on_file_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  g_autoptr(GtkNativeDialog) done = dialog;
  std::unique_ptr<DialogCall> call(static_cast<DialogCall*>(data));
  nlohmann::json out = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    nlohmann::json paths = nlohmann::json::array();
    for (GSList* n = names; n; n = n->next) {
      const fs::path path(static_cast<char*>(n->data));
      // The user chose this path: the engine may attach the file, or write
      // the support logs there, for a while; the page may show it in its
      // folder afterwards.
      if (the_shell().state) {
        if (call->save) {
          mail_core::grant_save_path(*the_shell().state->engine, path);
          remember_chosen_save_path(path);
        } else {
          mail_core::grant_attach_path(*the_shell().state->engine, path);
        }
      }
      paths.push_back(mail_base::utf8::make_valid(path.string()));
    }
    g_slist_free_full(names, g_free);
    if (!paths.empty()) out = call->multiple ? paths : paths[0];
  }
  call->answer(std::move(out));
}

// The page's filters: [{name, extensions: [..]}], each extension matched in
// any letter case.
void add_filters(GtkFileChooser* chooser, const nlohmann::json& filters) {
  if (!filters.is_array()) return;
  for (const auto& f : filters) {
    if (!f.is_object() || !f.contains("extensions") || !f["extensions"].is_array()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    if (f.contains("name") && f["name"].is_string())
      gtk_file_filter_set_name(filter, f["name"].get<std::string>().c_str());
    for (const auto& e : f["extensions"]) {
      if (!e.is_string()) continue;
      std::string pattern = "*.";
      for (char c : e.get<std::string>()) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter) {
          pattern += '[';
          pattern += static_cast<char>(c | 0x20);
          pattern += static_cast<char>(c & ~0x20);
          pattern += ']';
        } else if (c != '*' && c != '?' && c != '[' && c != ']') {
          pattern += c;
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

}  // namespace

namespace {

void on_page_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  g_autoptr(GtkNativeDialog) done = dialog;
  g_autoptr(WebKitFileChooserRequest) request = static_cast<WebKitFileChooserRequest*>(data);
  std::vector<std::string> names;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* chosen = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* n = chosen; n; n = n->next) names.emplace_back(static_cast<char*>(n->data));
    g_slist_free_full(chosen, g_free);
  }
  if (names.empty()) {
    webkit_file_chooser_request_cancel(request);
  } else {
    std::vector<const gchar*> paths;
    for (const auto& n : names) paths.push_back(n.c_str());
    paths.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, paths.data());
  }
}

}  // namespace

// The page's file chooser (an <input type="file">): the system's dialog with
// a named filter of the types the field accepts first, and all files beside
// it, where WebKit's own offers an unnamed filter the dialog does not list.
gboolean run_page_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  Shell& s = the_shell();
  GtkWindow* parent = s.main_window;
  if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(top))
    parent = GTK_WINDOW(top);
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, webkit_file_chooser_request_get_select_multiple(request));
  std::vector<std::string> types;
  if (const gchar* const* mime = webkit_file_chooser_request_get_mime_types(request))
    for (auto* m = mime; *m; ++m) types.emplace_back(*m);
  if (const std::string name = chooser_filter_name(types); !name.empty()) {
    GtkFileFilter* accepted = gtk_file_filter_new();
    gtk_file_filter_set_name(accepted, name.c_str());
    for (const auto& t : types) gtk_file_filter_add_mime_type(accepted, t.c_str());
    gtk_file_chooser_add_filter(chooser, accepted);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
    gtk_file_chooser_set_filter(chooser, accepted);
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_page_chooser_response), g_object_ref(request));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return TRUE;
}

void run_dialog_command(std::string_view name, const nlohmann::json& args, DialogAnswer answer) {
  Shell& s = the_shell();
  const nlohmann::json options = args.is_object() && args.contains("options") && args["options"].is_object()
                                     ? args["options"]
                                     : nlohmann::json::object();
  if (name == "open") {
    const bool multiple = options.value("multiple", false);
    if (auto pick = take_test_pick({{"chooser", "open"},
                                    {"filters", options.value("filters", nlohmann::json::array())},
                                    {"multiple", multiple}})) {
      nlohmann::json paths = nlohmann::json::array();
      for (const auto& p : *pick) {
        if (s.state) mail_core::grant_attach_path(*s.state->engine, fs::path(p));
        paths.push_back(p);
      }
      answer(paths.empty() ? nlohmann::json(nullptr) : multiple ? paths : paths[0]);
      return;
    }
  }
  if (name == "open" || name == "save") {
    auto* call = new DialogCall{std::move(answer), options.value("multiple", false), name == "save"};
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        nullptr, s.main_window, call->save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, !call->save && call->multiple);
    if (call->save) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (options.contains("defaultPath") && options["defaultPath"].is_string())
        gtk_file_chooser_set_current_name(
            chooser, proposed_file_name(fs::path(options["defaultPath"].get<std::string>())).c_str());
    }
    if (options.contains("filters")) add_filters(chooser, options["filters"]);
    // Modal to the window: the page behind cannot move on (to another view,
    // away from the draft) while the user is choosing what it asked for.
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_dialog_response), call);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return;
  }
  if (name == "message") {
    const std::string text = args.is_object() ? args.value("message", std::string()) : std::string();
    const std::string title = args.is_object() ? args.value("title", std::string()) : std::string();
    const std::string buttons = args.is_object() && args.contains("buttons") && args["buttons"].is_string()
                                    ? args["buttons"].get<std::string>()
                                    : "Ok";
    // A question may name its two answers ("Cancel" and the action itself)
    // instead of the bare Yes and No.
    const auto label = [&](const char* key) {
      return args.is_object() && args.contains(key) && args[key].is_string() ? args[key].get<std::string>()
                                                                             : std::string();
    };
    const std::string ok_label = label("okLabel");
    const std::string cancel_label = label("cancelLabel");
    const bool named = buttons != "Ok" && !ok_label.empty() && !cancel_label.empty();
    // The title leads in bold above the question: a message dialog shows no
    // title bar of its own, so as the window's title it was never seen.
    const bool headed = !title.empty();
    GtkWidget* dialog = gtk_message_dialog_new(s.main_window, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                               named                   ? GTK_BUTTONS_NONE
                                               : buttons == "YesNo"    ? GTK_BUTTONS_YES_NO
                                               : buttons == "OkCancel" ? GTK_BUTTONS_OK_CANCEL
                                                                       : GTK_BUTTONS_OK,
                                               "%s", headed ? title.c_str() : text.c_str());
    if (headed) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    if (named) {
      gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label.c_str(), GTK_RESPONSE_CANCEL);
      GtkWidget* act = gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.c_str(), GTK_RESPONSE_OK);
      // A question that names its action asks before something that cannot be
      // undone (signing out, deleting): the action wears the theme's warning colour.
      gtk_style_context_add_class(gtk_widget_get_style_context(act), "destructive-action");
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    }
    if (headed) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    auto* holder = new DialogAnswer(std::move(answer));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                       std::unique_ptr<DialogAnswer> reply(static_cast<DialogAnswer*>(data));
                       (*reply)(nlohmann::json(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK));
                       gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     holder);
    gtk_widget_show(dialog);
    return;
  }
  answer(std::unexpected(command_not_found(name)));
}

}  // namespace shell
