/*
 * Reads and writes the key/value settings table, turning each database failure into the storage
 * error. Single-key calls work through a guard the caller passes in, so they can join other work
 * done under it, while load_settings() takes its own guard for the whole read.
 */
#include "mail_core/store/settings.hpp"

#include "store/db_errors.hpp"

using mail_records::CoreError;

namespace mail_core {

// Inserts the key or, when it exists, replaces its value in the same statement, so callers need
// not check first.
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
  // No row means the key was never stored: an empty optional, distinct from a stored empty string.
  if (!*row) return std::optional<std::string>{};
  auto value = read_text(*stmt, 0);
  // A value that cannot be read as text is an error here, whereas load_settings() skips such a row
  // so that one bad entry does not block the rest.
  if (!value) return std::unexpected(db_storage_error(column_type_error(*stmt, 0, "Text")));
  return std::optional<std::string>(std::move(*value));
}

std::expected<Settings, CoreError> load_settings(Store& store) {
  DbGuard db(store);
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

}  // namespace mail_core
