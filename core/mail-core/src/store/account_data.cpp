/*
 * Reads and deletes an account's stored secrets, and works out facts about accounts that other
 * modules share: the lock message, the folder name on disk and which accounts a call covers.
 * Secrets that are read are also registered with the masking, one at a time in get_secret or all
 * together in register_stored_secrets. The account lists come in two forms, one that opens its own
 * DbGuard on a Store and one for a caller that already holds the database. Database errors leave
 * as storage errors.
 */
#include "mail_core/store/account_data.hpp"

#include <fmt/format.h>
#include <openssl/sha.h>

#include <nlohmann/json.hpp>

#include "mail_base/masking.hpp"
#include "mail_base/utf8.hpp"
#include "mail_records/safe_path.hpp"
#include "store/db_errors.hpp"
#include "store/sql_steps.hpp"

using mail_base::register_secret;
using mail_base::SecretKind;
using mail_records::core_error_text;
using mail_records::CoreError;
using mail_records::ErrorKind;
using mail_records::safe_path_segment;

namespace mail_core {

namespace codes = mail_records::codes;

// Has three outcomes: an error, an empty optional when no such row exists, and the value. A value
// that cannot be read as text is an error and not an absence.
std::expected<std::optional<std::string>, CoreError> get_secret(DbHold& db, std::string_view account_id,
                                                                std::string_view kind) {
  OV_DB_PREPARE(stmt, db.db(), "SELECT value FROM secrets WHERE account_id = ?1 AND kind = ?2");
  if (auto b = stmt.bind_all(account_id, kind); !b) return std::unexpected(db_storage_error(b.error()));
  auto row = stmt.step();
  if (!row) return std::unexpected(db_storage_error(row.error()));
  if (!*row) return std::optional<std::string>{};
  auto value = read_text(stmt, 0);
  if (!value) return std::unexpected(db_storage_error(column_type_error(stmt, 0, "Text")));
  // Must come before the return, which moves the value away; it also makes the masking know the
  // secret before a caller can log it.
  register_stored_secret(kind, *value);
  return std::optional<std::string>(std::move(*value));
}

// The kind decides how a value is registered. Kinds not named here are passed over silently, so a
// new kind of secret needs a branch to be masked.
void register_stored_secret(std::string_view kind, std::string_view value) {
  if (kind == "token" || kind == "refresh" || kind == "operator_token") {
    register_secret(value, SecretKind::token);
  } else if (kind == "password" || kind == "operator_password") {
    register_secret(value, SecretKind::password);
  } else if (kind == "push_sent" || kind == "push_token") {
    // Push kinds hold JSON, and the secret is its "token" member: {"token":"abc"} registers abc.
    // The `false` turns off exceptions, so malformed text yields a discarded value, fails
    // is_object() and registers nothing.
    auto parsed = nlohmann::json::parse(value, nullptr, false);
    if (parsed.is_object()) {
      auto it = parsed.find("token");
      if (it != parsed.end() && it->is_string())
        register_secret(it->get_ref<const std::string&>(), SecretKind::token);
    }
  }
}

std::expected<void, CoreError> register_stored_secrets(DbGuard& db) {
  auto stmt = db->prepare("SELECT kind, value FROM secrets");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(db_storage_error(row.error()));
    if (!*row) break;
    auto kind = read_text(*stmt, 0);
    auto value = read_text(*stmt, 1);
    // A row that cannot be read as text is skipped, so one bad row does not keep the others from
    // being registered. A failed step, in contrast, ends the whole pass.
    if (kind && value) register_stored_secret(*kind, *value);
  }
  return {};
}

// Deleting a secret that does not exist succeeds too. The value stays registered with the masking.
std::expected<void, CoreError> delete_secret(DbGuard& db, std::string_view account_id,
                                             std::string_view kind) {
  auto stmt = db->prepare("DELETE FROM secrets WHERE account_id = ?1 AND kind = ?2");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  if (auto b = stmt->bind_all(account_id, kind); !b) return std::unexpected(db_storage_error(b.error()));
  if (auto done = stmt->run(); !done) return std::unexpected(db_storage_error(done.error()));
  return {};
}

std::string format_lock_message(std::string_view address, bool signed_out) {
  if (signed_out)
    return fmt::format("{} was signed out on this device. Sign in again to see this mail.", address);
  return fmt::format("The password for {} was changed. Sign in again to see this mail.", address);
}

CoreError account_locked_error(std::string_view address, bool signed_out) {
  CoreError e = core_error_text(codes::kAccountLocked, format_lock_message(address, signed_out));
  // Set by hand so that callers can tell a locked account from other errors by its kind.
  e.kind = ErrorKind::Auth;
  return e;
}

bool is_agent_inbox_address(std::string_view address) {
  const std::string lower = mail_base::utf8::ascii_lowercase(mail_base::utf8::trim(address));
  const auto at = lower.find('@');
  if (at == std::string::npos) return false;
  const std::string_view local = std::string_view(lower).substr(0, at);
  const std::string_view domain = std::string_view(lower).substr(at + 1);
  // "agents." alone names no domain.
  return local.starts_with("agent-") && domain.size() > 7 && domain.starts_with("agents.");
}

bool is_single_path_segment(std::string_view account_id) {
  // The explicit length 3 takes the NUL character into the set; as a plain C string the list would
  // end before it.
  return !account_id.empty() && account_id != "." && account_id != ".." &&
         account_id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// An id that is already a valid segment is its own folder name. A changed one gets a hash suffix,
// so two ids that clean up to the same text still get separate folders. The result depends on the
// id alone; changing the rule would lose track of folders already on disk.
std::string account_folder_segment(std::string_view account_id) {
  std::string safe = safe_path_segment(account_id);
  if (safe == account_id) return safe;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(account_id.data()), account_id.size(), digest);
  // 71 + "-" + 8 keeps the name within the 80 characters of a safe segment.
  if (safe.size() > 71) safe.resize(71);
  // Hashes the original id, not the cleaned text, and uses the first four bytes: 0a ff 01 3c gives
  // "-0aff013c".
  safe += fmt::format("-{:02x}{:02x}{:02x}{:02x}", digest[0], digest[1], digest[2], digest[3]);
  return safe;
}

void remove_files_cache_dir(const std::filesystem::path& data_dir, std::string_view account_id) {
  std::error_code ec;
  // Failures are ignored through `ec`, and a folder that does not exist is not an error.
  std::filesystem::remove_all(data_dir / "files-cache" / account_folder_segment(account_id), ec);
}

std::expected<std::vector<std::string>, CoreError> list_unlocked_account_ids(Store& store) {
  DbGuard db(store);
  return list_unlocked_account_ids(db);
}

std::expected<std::vector<std::string>, CoreError> list_unlocked_account_ids(DbHold& db) {
  OV_DB_PREPARE(stmt, db.db(), "SELECT id FROM accounts WHERE state != 'locked' ORDER BY position, added_at");
  std::vector<std::string> out;
  for (;;) {
    auto row = stmt.step();
    if (!row) return std::unexpected(db_storage_error(row.error()));
    if (!*row) break;
    if (auto id = read_text(stmt, 0)) out.push_back(std::move(*id));
  }
  return out;
}

std::expected<std::vector<std::string>, CoreError> resolve_account_scope(
    Store& store, const std::optional<std::string>& account_id) {
  DbGuard db(store);
  return resolve_account_scope(db, account_id);
}

// Without an id the answer is all unlocked accounts. With one it is that id alone, or an empty
// list if the account is locked or unknown, so callers must read an empty list as "nothing to
// cover" and not as "everything".
std::expected<std::vector<std::string>, CoreError> resolve_account_scope(
    DbHold& db, const std::optional<std::string>& account_id) {
  auto ids = list_unlocked_account_ids(db);
  if (!ids || !account_id) return ids;
  std::vector<std::string> out;
  for (auto& id : *ids) {
    if (id == *account_id) out.push_back(std::move(id));
  }
  return out;
}

}  // namespace mail_core
