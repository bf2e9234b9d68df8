#include "changes/change_support.hpp"

namespace mail_core {

void announce_changes(Engine& engine, const AccountNotes& notes) {
  for (const auto& account : notes.accounts()) publish_event(engine, events::MessagesChanged{account});
  engine.change_wake.notify();
}

}  // namespace mail_core

#include "changes/service_call.hpp"

namespace mail_core {

std::expected<std::string, CoreError> change_access_token(Engine& engine, const std::string& account_id) {
  auto cache = engine.token_cache.lock();
  auto it = cache->find(account_id);
  if (it == cache->end() || it->second.token.empty())
    return std::unexpected(core_error("session_expired", "Sign in again to continue."));
  return it->second.token;
}

}  // namespace mail_core
