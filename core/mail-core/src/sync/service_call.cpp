/*
 * Looks up an account's token in the engine's memory cache, then in the stored secrets, and leaves
 * the cache as it was.
 */
#include "sync/service_call.hpp"

#include "mail_core/store/account_data.hpp"

namespace mail_core::sync_detail {

std::expected<std::string, CoreError> account_token(Engine& engine, std::string_view account_id) {
  {
    auto cache = engine.token_cache.lock();
    if (auto it = cache->find(std::string(account_id)); it != cache->end() && !it->second.token.empty())
      return it->second.token;
  }
  // The cache lock ended with the block above, so the two locks are never held together here.
  DbGuard db(engine);
  auto stored = get_secret(db, account_id, "token");
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (!*stored)
    return std::unexpected(core_error("session_expired", "Sign in again to keep this address up to date."));
  return std::move(**stored);
}

}  // namespace mail_core::sync_detail
