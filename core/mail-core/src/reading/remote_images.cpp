// The user's allowances for remote pictures: per message and per sender.
#include "mail_core/core_event.hpp"
#include "mail_core/reading.hpp"
#include "store/message_rows.hpp"
#include "store/sql_steps.hpp"

using mail_records::CoreError;

namespace mail_core {

// Both inserts happen under one guard, and the event goes out after it is released, so listeners
// that read the store do not meet a lock held here. Allowing a message twice is harmless, as the
// second insert is ignored. If the sender step fails, no event is published.
std::expected<void, CoreError> allow_images(Engine& engine, std::string_view message_id,
                                            bool always_for_sender) {
  {
    DbGuard db(engine.store());
    OV_DB_TRY(db->run("INSERT OR IGNORE INTO allowed_messages (message_id) VALUES (?1)", message_id));
    if (always_for_sender) {
      // The sender as stored on the device; a message not stored adds none.
      if (auto allowed = allow_images_from_message_sender(db, message_id); !allowed) return allowed;
    }
  }
  publish_event(engine, events::MessagesChanged{std::nullopt});
  return {};
}

std::expected<std::vector<std::string>, CoreError> list_allowed_senders(Engine& engine) {
  DbGuard db(engine.store());
  OV_DB_PREPARE(stmt, db.db(), "SELECT sender FROM allowed_senders ORDER BY sender");
  std::vector<std::string> senders;
  while (true) {
    OV_DB_STEP(more, stmt);
    if (!more) break;
    if (auto sender = read_text(stmt, 0)) senders.push_back(std::move(*sender));
  }
  return senders;
}

// Removing a sender that is not listed deletes nothing and still succeeds. Allowances given to
// single messages live in allowed_messages and stay in force.
std::expected<void, CoreError> remove_allowed_sender(Engine& engine, std::string_view sender) {
  DbGuard db(engine.store());
  OV_DB_TRY(db->run("DELETE FROM allowed_senders WHERE sender = ?1", sender));
  return {};
}

}  // namespace mail_core
