// The core-event forwarder: one thread that takes every engine event in
// channel order, hands it to the page as "core-event", recomputes the badge
// after message and account changes, and decides the new-mail toasts. It
// never waits on the window system: emitting and the badge are posted to the
// main thread.
#include <cstdio>
#include <thread>

#include "app.hpp"
#include "forwarder_rules.hpp"
#include "mail_base/log.hpp"
#include "mail_core/core_event_json.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_core/store/settings.hpp"
#include "notifications.hpp"

namespace shell {
namespace {

void follow_up(mail_core::Engine& engine, const mail_core::CoreEvent& event) {
  if (event_changes_badge(event)) {
    auto accounts = mail_core::list_accounts(engine.store());
    if (!accounts) return;  // the badge stays as it was
    post_to_main([count = badge_count(*accounts)] { set_badge(count); });
    return;
  }
  if (const auto* mail = std::get_if<mail_core::events::NewMail>(&event)) {
    bool focused = the_shell().state->focused();
    auto settings = mail_core::load_settings(engine.store());
    bool notify_on = notifications_on(settings ? std::optional(std::move(*settings)) : std::nullopt);
    mail_base::log::info("ornevo_mail_lib", "new mail",
                         {{"count", mail->items.size()}, {"focused", focused}, {"notify_on", notify_on}});
    show_notifications(new_mail_toasts(mail->items, focused, notify_on));
  }
}

}  // namespace

void start_core_event_forwarder(std::shared_ptr<mail_core::Engine> engine) {
  auto receiver = engine->events.subscribe();
  std::thread([engine = std::move(engine), receiver = std::move(receiver)]() mutable {
    for (;;) {
      auto event = receiver.recv();
      if (!event) {
        if (event.error().kind == mail_base::RecvError::Kind::closed) return;
        continue;  // lagged: go on with the oldest event still held
      }
      emit_event_from_any_thread("core-event", mail_core::core_event_json(*event));
      follow_up(*engine, *event);
    }
  }).detach();
}

}  // namespace shell
