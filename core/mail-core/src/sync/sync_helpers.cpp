/*
 * Answers which accounts to sync and whether a folder needs its own page, publishes new mail, and
 * spreads pauses by a random factor. The sync loop and refresh_mail skip a folder page only when
 * change_feed_active and has_sync_state both hold, so a failed read costs an extra fetch, not a
 * missed one. jitter_duration draws the random value and leaves the arithmetic to
 * jitter_duration_at, whose result is fixed for given input.
 */
#include "sync/sync_helpers.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "mail_base/try.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_core/sync/account_sync.hpp"

using mail_records::AccountState;
using mail_records::CoreError;

namespace mail_core {

std::expected<std::vector<std::string>, CoreError> list_active_account_ids(Engine& engine) {
  OV_TRY(accounts, list_accounts(engine.store()));
  std::vector<std::string> ids;
  for (auto& account : *accounts)
    if (account.state == AccountState::active) ids.push_back(std::move(account.id));
  return ids;
}

std::expected<std::vector<std::string>, CoreError> given_or_active_account_ids(
    Engine& engine, const std::optional<std::string>& account_id) {
  if (account_id) return std::vector<std::string>{*account_id};
  return list_active_account_ids(engine);
}

std::expected<void, CoreError> announce_new_mail(Engine& engine, std::string_view account_id,
                                                 const std::vector<std::string>& message_ids) {
  OV_TRY(event, new_mail_event(engine.store(), account_id, message_ids));
  if (!event->items.empty()) publish_event(engine, std::move(*event));
  return {};
}

bool change_feed_active(Engine& engine, std::string_view account_id) {
  auto state = read_feed_state(engine, account_id);
  if (!state) return false;
  // A pause that ends exactly now counts as over.
  return state->cursor.has_value() && state->unsupported_until <= engine.clock.wall_ms();
}

bool has_sync_state(Engine& engine, std::string_view account_id, std::string_view folder) {
  DbGuard db(engine.store());
  auto stmt = db->prepare("SELECT 1 FROM sync_state WHERE account_id = ?1 AND folder = ?2");
  if (!stmt || !stmt->bind_all(account_id, folder)) return false;
  auto row = stmt->step();
  // `row` tells only that the step worked; `*row` tells whether it found anything.
  return row && *row;
}

std::uint64_t jitter_duration_at(std::uint64_t ms, double u) {
  const double factor = u * (1.2 - 0.8) + 0.8;
  // With u = 0 the factor is 0.8, so 7 ms gives 5.6 and becomes 5.
  const double scaled = std::trunc(static_cast<double>(ms) * factor);
  // 2^64 as a double: anything at or past it does not fit.
  if (scaled >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(scaled);
}

std::uint64_t jitter_duration(std::uint64_t ms) {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  for (;;) {
    // 52 random bits as the mantissa of a double in [1, 2).
    const std::uint64_t bits = (generator() >> 12) | 0x3FF0000000000000ULL;
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    const double factor = (v - 1.0) * (1.2 - 0.8) + 0.8;
    // Rounding could lift the factor to 1.2, which the range excludes; such a draw is thrown away
    // and made again.
    if (factor < 1.2) return jitter_duration_at(ms, v - 1.0);
  }
}

}  // namespace mail_core
