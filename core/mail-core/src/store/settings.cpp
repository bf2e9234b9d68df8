#include "mail_core/store/settings.hpp"

#include <limits>

#include "store/db_errors.hpp"

using mail_records::CoreError;
using mail_records::ErrorKind;

namespace mail_core {

std::expected<void, CoreError> put_setting(DbGuard& db, std::string_view key, std::string_view value) {
  auto stmt = db->prepare(
      "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
      "excluded.value");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  if (auto b = stmt->bind(1, key); !b) return std::unexpected(db_storage_error(b.error()));
  if (auto b = stmt->bind(2, value); !b) return std::unexpected(db_storage_error(b.error()));
  if (auto done = stmt->run(); !done) return std::unexpected(db_storage_error(done.error()));
  return {};
}

std::expected<std::optional<std::string>, CoreError> get_setting(DbHold& db, std::string_view key) {
  auto stmt = db->prepare("SELECT value FROM settings WHERE key = ?1");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  if (auto b = stmt->bind(1, key); !b) return std::unexpected(db_storage_error(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(db_storage_error(row.error()));
  if (!*row) return std::optional<std::string>{};
  auto value = read_text(*stmt, 0);
  if (!value) return std::unexpected(db_storage_error(column_type_error(*stmt, 0, "Text")));
  return std::optional<std::string>(std::move(*value));
}

std::expected<Settings, CoreError> load_settings(Engine& engine) {
  DbGuard db(engine);
  auto stmt = db->prepare("SELECT key, value FROM settings");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  Settings out;
  for (;;) {
    auto row = stmt->step();
    // A failed step is the storage error: a shortened map would look complete.
    if (!row) return std::unexpected(db_storage_error(row.error()));
    if (!*row) break;
    auto key = read_text(*stmt, 0);
    auto value = read_text(*stmt, 1);
    if (!key || !value) continue;
    out.insert_or_assign(std::move(*key), std::move(*value));
  }
  return out;
}

namespace {
// now + delay without overflow: a service may ask for any pause.
std::int64_t saturating_add(std::int64_t now, std::uint64_t delay) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  if (delay >= static_cast<std::uint64_t>(max)) return max;
  const auto d = static_cast<std::int64_t>(delay);
  return now > max - d ? max : now + d;
}
}  // namespace

void note_rate_limit(Engine& engine, const CoreError& error) {
  if (error.kind != ErrorKind::RateLimited) return;
  auto backoff = engine.backoff.lock();
  const std::int64_t now = engine.clock.wall_ms();
  // Replaced, not extended: a later, shorter pause shortens the back-off.
  backoff->until = saturating_add(now, error.retry_after_ms.value_or(1'000));
  backoff->stamp = saturating_add(now, 600'000);
}

std::int64_t api_backoff_remaining(Engine& engine) {
  const std::int64_t until = engine.backoff.lock()->until;
  const std::int64_t now = engine.clock.wall_ms();
  if (until <= now) return 0;
  return until - now;
}

void set_view(Engine& engine, ViewState next) {
  bool wake_sync = false;
  bool wake_live = false;
  {
    auto view = engine.view.lock();
    wake_sync = (!view->focused && next.focused) || next.folder != view->folder;
    wake_live = next.focused != view->focused;
    *view = std::move(next);
  }
  if (wake_sync) engine.sync_wake.notify();
  if (wake_live) engine.live_wake.notify();
}

}  // namespace mail_core
