// New-mail toasts through the freedesktop notification service (libnotify):
// shown one after another on a worker, with Archive and Mark as read for a
// message; a click opens the message in the window. Failures go to the
// standard error stream, never to the log or the web interface.
#include "notifications.hpp"

#include <fmt/format.h>
#include <libnotify/notify.h>

#include <cstdio>

#include "app.hpp"
#include "link_rules.hpp"
#include "mail_core/rpc.hpp"

namespace shell {
namespace {

struct Toast {
  std::optional<std::string> message_id;
};

void run_action(std::string id, ToastAction action) {
  Shell& s = the_shell();
  auto engine = s.state->engine;
  s.pool.submit(mail_base::Lane::blocking, [engine, id = std::move(id), action] {
    auto done = mail_core::rpc_call(*engine, "setFlags", toast_flags_args(id, action));
    if (!done)
      std::fprintf(stderr, "notification action failed: %s %s\n", done.error().code.c_str(),
                   done.error().message.c_str());
  });
}

void activate(const Toast& toast, std::optional<std::string_view> argument) {
  switch (toast_action(argument)) {
    case ToastAction::open:
      show_main_window();
      emit_event("notification-open",
                 nlohmann::json{{"messageId", toast.message_id ? nlohmann::json(*toast.message_id) : nullptr}}
                     .dump());
      return;
    case ToastAction::archive:
    case ToastAction::read:
      if (toast.message_id && !toast.message_id->empty())
        run_action(*toast.message_id, toast_action(argument));
      return;
    case ToastAction::none:
      return;
  }
}

void on_action(NotifyNotification*, char* action, gpointer data) {
  activate(*static_cast<Toast*>(data), action ? std::optional<std::string_view>(action) : std::nullopt);
}

// Main thread: actions need the main loop, which delivers their signals.
void show_one(const ToastRequest& request) {
  static bool ready = notify_init("Ornevo Mail");
  if (!ready) {
    std::fprintf(stderr, "notification not shown: the notification service could not be reached\n");
    return;
  }
  NotifyNotification* n = notify_notification_new(
      request.heading.c_str(),
      request.second_line.empty() ? request.first_line.c_str()
                                  : (request.first_line + "\n" + request.second_line).c_str(),
      "mail-unread");
  notify_notification_set_app_name(n, "Ornevo Mail");
  notify_notification_set_hint(n, "desktop-entry", g_variant_new_string("ornevo-mail"));
  auto* toast = new Toast{request.open_message_id};
  // The toast lives as long as its notification object.
  g_object_set_data_full(G_OBJECT(n), "ov-toast", toast, [](gpointer p) { delete static_cast<Toast*>(p); });
  notify_notification_add_action(n, "default", "Open", on_action, toast, nullptr);
  if (request.open_message_id) {
    notify_notification_add_action(n, "archive", "Archive", on_action, toast, nullptr);
    notify_notification_add_action(n, "read", "Mark as read", on_action, toast, nullptr);
  }
  // Closed notifications release their object, and with it the toast: the
  // object owns itself until then, so its reference is held by hand.
  g_signal_connect(n, "closed", G_CALLBACK(+[](NotifyNotification* self, gpointer) { g_object_unref(self); }),
                   nullptr);
  GError* error = nullptr;
  if (!notify_notification_show(n, &error)) {
    std::fprintf(stderr, "notification not shown: %s\n", error ? error->message : "unknown error");
    g_clear_error(&error);
    g_object_unref(n);
  }
}

}  // namespace

void show_notifications(std::vector<ToastRequest> toasts) {
  if (toasts.empty()) return;
  post_to_main([toasts = std::move(toasts)] {
    for (const auto& t : toasts) show_one(t);
  });
}

nlohmann::json notification_status() {
  return nlohmann::json::parse(R"({"state":"unknown","banners":true,"sound":true,"error":null})");
}

}  // namespace shell
