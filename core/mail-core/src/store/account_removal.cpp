// Removing an account and everything of it from this device.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "mail_core/store/account_data.hpp"
#include "mail_records/safe_path.hpp"
#include "store/db_errors.hpp"

namespace mail_core {

namespace {

// Rows that hang off the account's messages first, then the account's own
// tables, the account row last. ?1 is the account id in every statement.
constexpr std::array<std::string_view, 16> REMOVAL_STATEMENTS{
    "DELETE FROM messages_fts WHERE message_id IN (SELECT id FROM messages WHERE account_id = ?1)",
    "DELETE FROM parts WHERE message_id IN (SELECT id FROM messages WHERE account_id = ?1)",
    "DELETE FROM bodies WHERE message_id IN (SELECT id FROM messages WHERE account_id = ?1)",
    "DELETE FROM allowed_messages WHERE message_id IN (SELECT id FROM messages WHERE account_id = ?1)",
    "DELETE FROM messages WHERE account_id = ?1",
    "DELETE FROM pending_ops WHERE account_id = ?1",
    "DELETE FROM outbox WHERE account_id = ?1",
    "DELETE FROM drafts WHERE account_id = ?1",
    "DELETE FROM draft_sync WHERE account_id = ?1",
    "DELETE FROM sync_state WHERE account_id = ?1",
    "DELETE FROM feed_state WHERE account_id = ?1",
    "DELETE FROM addresses WHERE account_id = ?1",
    "DELETE FROM labels WHERE account_id = ?1",
    "DELETE FROM thread_facts WHERE account_id = ?1",
    "DELETE FROM secrets WHERE account_id = ?1",
    "DELETE FROM accounts WHERE id = ?1",
};

}  // namespace

std::expected<void, CoreError> remove_account_data(Engine& engine, std::string_view account_id) {
  std::vector<std::string> part_files;
  {
    DbGuard db(engine);
    auto tx = db->begin();
    if (!tx) return std::unexpected(db_storage_error(tx.error()));
    {
      auto paths = db->prepare(
          "SELECT cached_path FROM parts WHERE cached_path IS NOT NULL AND message_id IN "
          "(SELECT id FROM messages WHERE account_id = ?1)");
      if (!paths) return std::unexpected(db_storage_error(paths.error()));
      if (auto b = paths->bind(1, account_id); !b) return std::unexpected(db_storage_error(b.error()));
      for (;;) {
        auto row = paths->step();
        if (!row) return std::unexpected(db_storage_error(row.error()));
        if (!*row) break;
        if (auto path = read_text(*paths, 0)) part_files.push_back(std::move(*path));
      }
    }
    for (auto sql : REMOVAL_STATEMENTS) {
      auto done = db->run(sql, account_id);
      if (!done) return std::unexpected(db_storage_error(done.error()));
    }
    if (auto c = tx->commit(); !c) return std::unexpected(db_storage_error(c.error()));
  }

  // The rows are gone; the files are best effort (a left-over file is only
  // unreachable, and the next open's sweep removes the cache folder).
  for (const auto& file : part_files) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }
  std::error_code ec;
  std::filesystem::remove_all(engine.data_dir / "files-cache" / safe_path_segment(account_id), ec);

  DbGuard db(engine);
  // Overwrites the freed pages so nothing of the account stays readable.
  if (auto done = db->exec("PRAGMA secure_delete = ON; VACUUM;"); !done) {
    return std::unexpected(db_storage_error(done.error()));
  }
  return {};
}

}  // namespace mail_core
