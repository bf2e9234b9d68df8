// Removing an account's rows and files from this device; what other modules
// keep of it in memory goes in the engine's remove_accounts_data.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "mail_core/store/account_data.hpp"
#include "store/db_errors.hpp"

using mail_records::CoreError;

namespace mail_core {

namespace {

// Rows that hang off the account's messages first, while its message ids
// still exist, then the account's own tables, the account row last. ?1 is
// the account id in every statement.
constexpr std::array<std::string_view, 19> kRemovalStatements{
    "DELETE FROM messages_fts WHERE message_id IN (SELECT id FROM messages WHERE account_id = ?1)",
    "DELETE FROM message_search_rows WHERE message_id IN (SELECT id FROM messages WHERE account_id = ?1)",
    "DELETE FROM parts WHERE message_id IN (SELECT id FROM messages WHERE account_id = ?1)",
    "DELETE FROM bodies WHERE message_id IN (SELECT id FROM messages WHERE account_id = ?1)",
    "DELETE FROM allowed_messages WHERE message_id IN (SELECT id FROM messages WHERE account_id = ?1)",
    "DELETE FROM text_only_messages WHERE message_id IN (SELECT id FROM messages WHERE account_id = ?1)",
    "DELETE FROM messages WHERE account_id = ?1",
    "DELETE FROM pending_ops WHERE account_id = ?1",
    "DELETE FROM outbox WHERE account_id = ?1",
    "DELETE FROM drafts WHERE account_id = ?1",
    "DELETE FROM draft_sync WHERE account_id = ?1",
    "DELETE FROM sync_state WHERE account_id = ?1",
    "DELETE FROM feed_state WHERE account_id = ?1",
    "DELETE FROM reconcile_state WHERE account_id = ?1",
    "DELETE FROM addresses WHERE account_id = ?1",
    "DELETE FROM labels WHERE account_id = ?1",
    "DELETE FROM thread_facts WHERE account_id = ?1",
    "DELETE FROM secrets WHERE account_id = ?1",
    "DELETE FROM accounts WHERE id = ?1",
};

// The rows of one account in one transaction; answers the cached part files.
[[nodiscard]] std::expected<std::vector<std::string>, CoreError> remove_rows(DbGuard& db,
                                                                             std::string_view account_id) {
  std::vector<std::string> part_files;
  {
    auto paths = db->prepare(
        "SELECT p.cached_path FROM parts p JOIN messages m ON m.id = p.message_id "
        "WHERE m.account_id = ?1 AND p.cached_path IS NOT NULL");
    if (!paths) return std::unexpected(db_storage_error(paths.error()));
    if (auto b = paths->bind(1, account_id); !b) return std::unexpected(db_storage_error(b.error()));
    for (;;) {
      auto row = paths->step();
      if (!row) return std::unexpected(db_storage_error(row.error()));
      if (!*row) break;
      if (auto path = read_text(*paths, 0)) part_files.push_back(std::move(*path));
    }
  }
  auto tx = db->begin();
  if (!tx) return std::unexpected(db_storage_error(tx.error()));
  for (auto sql : kRemovalStatements) {
    if (auto done = db->run(sql, account_id); !done) return std::unexpected(db_storage_error(done.error()));
  }
  if (auto c = tx->commit(); !c) return std::unexpected(db_storage_error(c.error()));
  return part_files;
}

// Whether `path` lies strictly inside `root` once both are resolved, so that
// a stored path ("../x", an absolute path elsewhere) never deletes anything
// outside the data directory.
bool inside(const std::filesystem::path& root, const std::filesystem::path& path) {
  std::error_code ec;
  const auto base = std::filesystem::weakly_canonical(root, ec);
  if (ec) return false;
  const auto full = std::filesystem::weakly_canonical(path.is_absolute() ? path : root / path, ec);
  if (ec) return false;
  auto b = base.begin();
  auto f = full.begin();
  for (; b != base.end(); ++b, ++f) {
    if (f == full.end() || *b != *f) return false;
  }
  return f != full.end();
}

void remove_inside(const std::filesystem::path& root, const std::filesystem::path& path) {
  if (!inside(root, path)) return;
  std::error_code ec;
  std::filesystem::remove_all(path.is_absolute() ? path : root / path, ec);
}

}  // namespace

void remove_account_files(const std::filesystem::path& data_dir, std::string_view account_id,
                          const std::vector<std::string>& part_files) {
  const auto& root = data_dir;
  for (const auto& file : part_files) {
    std::error_code ec;
    const std::filesystem::path p(file);
    if (inside(root, p) && !std::filesystem::is_directory(p.is_absolute() ? p : root / p, ec))
      remove_inside(root, p);
  }
  if (is_single_path_segment(account_id)) {
    const std::string folder = account_folder_segment(account_id);
    remove_inside(root, root / "parts" / folder);
    remove_inside(root, root / "outgoing" / folder);
  }
  remove_files_cache_dir(root, account_id);
}

RemovedAccountRows remove_accounts_rows(Store& store, const std::vector<std::string>& account_ids) {
  RemovedAccountRows removed;
  DbGuard db(store);
  for (const auto& id : account_ids) {
    auto files = remove_rows(db, id);
    if (!files) {
      removed.outcome = std::unexpected(files.error());
      break;
    }
    removed.part_files.push_back(std::move(*files));
  }
  // Overwrites the freed pages so nothing of the accounts stays readable;
  // once for all of them, as it rewrites the whole file. The rows are gone
  // whatever it answers.
  if (!removed.part_files.empty()) (void)db->exec("PRAGMA secure_delete = ON; VACUUM;");
  return removed;
}

}  // namespace mail_core
