// The access tokens the engine keeps in memory, one an account, as sign-in
// and renewal leave them; the sign-in module owns them (auth/auth_state.hpp),
// and other modules and the benchmarks reach them only through these calls.
// Any thread; each call takes the cache's own lock for its length only.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace mail_core {

struct Engine;

// One account's access token as kept in memory.
struct CachedToken {
  std::string token;
  std::int64_t expiry = 0;  // Unix seconds
};

// The token kept for the account, however little time it has left.
std::optional<CachedToken> cached_token(Engine& engine, std::string_view account_id);
// Keeps `token` as the account's access token.
void remember_token(Engine& engine, std::string_view account_id, CachedToken token);
// The lock that lets one renewal of `key` (an account, or a workspace's
// operator session) run at a time; made on first use.
std::shared_ptr<std::mutex> renewal_lock(Engine& engine, const std::string& key);

}  // namespace mail_core
