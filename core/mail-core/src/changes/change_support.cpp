/*
 * Turns a change's noted accounts into events, then wakes the queue even when none were noted.
 */
#include "changes/change_support.hpp"

namespace mail_core {

void announce_changes(Engine& engine, const AccountNotes& notes) {
  for (const auto& account : notes.accounts()) publish_event(engine, events::MessagesChanged{account});
  engine.change_wake.notify();
}

}  // namespace mail_core
