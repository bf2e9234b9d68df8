// The sign-in module's state: the access tokens kept in memory and the
// per-account renewal locks. Held by the engine (`Engine::auth_state`); the
// account removal drops what sign-in put there, and other modules reach the
// tokens through `cached_token`, `remember_token` and `renewal_lock`
// (mail_core/token_cache.hpp). Any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "mail_core/guarded.hpp"
#include "mail_core/token_cache.hpp"

namespace mail_core {

struct AuthState {
  Guarded<std::map<std::string, CachedToken>> token_cache;
  // One lock per account so that one session renewal per account runs at a
  // time; held across the renewal request only. The map's own lock is held
  // only to find or insert an entry (`renew_lock`).
  Guarded<std::map<std::string, std::shared_ptr<std::mutex>>> renew_locks;

  // The renewal lock of one account, made on first use.
  std::shared_ptr<std::mutex> renew_lock(const std::string& account_id);
  // Drops an account's token from memory: it was locked, signed out or removed.
  void forget_token(const std::string& account_id) { token_cache.lock()->erase(account_id); }
};

}  // namespace mail_core
