/*
 * Reads and writes the signed-in accounts kept in the SQLite tables accounts, addresses and
 * secrets, with inbox and outbox lookups that hang on an account. A listed or looked-up account is
 * built in two steps: read_account_row turns a row of the shared SELECT into an Account, then
 * complete_account adds what needs further queries. The DbHold overloads run under a lock the
 * caller already has, while the Store overloads read the clock, take a guard and pass both on.
 * Database failures travel back as a CoreError made by db_storage_error.
 */
#include "mail_core/store/accounts.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>

#include "mail_base/log.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_records/ids.hpp"
#include "store/db_errors.hpp"
#include "store/sql_steps.hpp"

using mail_records::Account;
using mail_records::AccountAlias;
using mail_records::AccountState;
using mail_records::core_error_text;
using mail_records::CoreError;
using mail_records::ErrorKind;
using mail_records::FromOption;
using mail_records::LoginMailbox;
using mail_records::LoginResponse;
using mail_records::now_ms;

namespace mail_core {

namespace codes = mail_records::codes;

namespace {

// Shared by the listing and the single-account read: ?1 is now; the single
// read adds "WHERE a.id = ?2" before the order. The unread count is the inbox
// tally less the unread rows snoozed past now, as the list's own inbox count:
// counting the inbox rows read every one of them, tens of milliseconds under
// the db lock in a large mailbox for each listing (opening a message, the
// live loop, the page's every refresh).
constexpr std::string_view kAccountColumns =
    "SELECT a.id, a.address, a.display_name, a.color, a.state, a.locked_since, a.ask_password, a.notify,\n"
    "a.last_sync_at,\n"
    "coalesce((SELECT t.unread FROM message_tally t WHERE t.account_id = a.id AND t.folder = 'inbox'), 0)\n"
    " - (SELECT coalesce(sum(m.unread), 0) FROM messages m INDEXED BY idx_messages_snoozed\n"
    "    WHERE m.account_id = a.id AND m.folder = 'inbox' AND m.snoozed_until > ?1),\n"
    "EXISTS (SELECT 1 FROM secrets s WHERE s.account_id = a.id AND s.kind = 'device_id')\n"
    "FROM accounts a";

// Text other than the two tested states, unknown words included, reads as active.
AccountState state_from_text(std::string_view text) {
  if (text == "locked") return AccountState::locked;
  if (text == "session_expired") return AccountState::session_expired;
  return AccountState::active;
}

// One row of kAccountColumns, or none when a column does not read.
std::optional<Account> read_account_row(Statement& row) {
  // State and address come first because the lock text below needs both. The column numbers here
  // and further down follow the SELECT order of kAccountColumns, so a column added in its middle
  // shifts each one after it.
  auto state = read_text(row, 4);
  auto address = read_text(row, 1);
  if (!state || !address) return std::nullopt;
  Account a;
  a.state = state_from_text(*state);
  a.address = std::move(*address);
  // Column 10, whether a device_id secret exists, only shapes the lock text, so it is read for
  // locked accounts alone. A marker that does not read counts as no device_id and does not drop
  // the row.
  if (a.state == AccountState::locked) {
    auto marker = read_int(row, 10);
    a.lock_message = format_lock_message(a.address, marker && *marker != 0);
  }
  auto id = read_text(row, 0);
  auto name = read_text(row, 2);
  auto color = read_text(row, 3);
  auto locked_since = read_nullable_int(row, 5);
  auto ask = read_int(row, 6);
  auto notify = read_int(row, 7);
  auto last_sync = read_nullable_int(row, 8);
  auto unread = read_int(row, 9);
  // For locked_since and last_sync_at two kinds of absence differ: a column that does not read
  // drops the row, while a NULL passes here and is carried over as an empty value.
  if (!id || !name || !color || !locked_since || !ask || !notify || !last_sync || !unread)
    return std::nullopt;
  a.id = std::move(*id);
  a.display_name = std::move(*name);
  a.color = std::move(*color);
  a.locked_since = locked_since->value;
  a.ask_password = *ask != 0;
  a.notify = *notify != 0;
  a.last_sync_at = last_sync->value;
  // The SQL subtracts two separately kept figures, so the result can fall below zero, and a plain
  // cast would turn that into a huge unsigned number. A tally of 12 with 2 unread rows snoozed
  // past now gives 10; a tally of 1 with the same 2 gives -1, stored as 0.
  a.unread = *unread < 0 ? 0 : static_cast<std::uint64_t>(*unread);
  return a;
}

// The via members, the workspace lock text and the aliases of one account.
[[nodiscard]] std::expected<void, CoreError> complete_account(DbHold& db, Account& a) {
  // Needs a.id, a.address and a.state already filled in, so it runs after read_account_row. A
  // secret that is not there is no error: via_account stays empty and both provider flags come out
  // false.
  OV_TRY(via_account, get_secret(db, a.id, "operator_email"));
  a.via_account = std::move(*via_account);
  OV_TRY(via, get_secret(db, a.id, "operator_via"));
  a.via_google = *via == "google";
  a.via_apple = *via == "apple";
  // Replaces the text read_account_row set. An account held through an operator is locked for a
  // different reason, so it gets the workspace wording; other locked accounts keep the first text.
  if (a.via_account && a.state == AccountState::locked) {
    a.lock_message =
        fmt::format("{} is no longer part of your Ornevo account, or you lost access to it.", a.address);
  }
  // The alias_id test leaves out the account's own address, which upsert_account_row stores in the
  // same table with a NULL alias_id.
  OV_DB_PREPARE(
      aliases, db.db(),
      "SELECT alias_id, address FROM addresses WHERE account_id = ?1 AND alias_id IS NOT NULL ORDER BY "
      "address");
  OV_DB_TRY(aliases.bind(1, a.id));
  for (;;) {
    auto row = aliases.step();
    if (!row) return std::unexpected(db_storage_error(row.error()));
    if (!*row) break;
    auto alias_id = read_text(aliases, 0);
    auto address = read_text(aliases, 1);
    // An alias that does not read is passed over and the account still loads; only a failed step
    // ends the call.
    if (!alias_id || !address) continue;
    a.aliases.push_back(AccountAlias{std::move(*alias_id), std::move(*address)});
  }
  return {};
}

// One place for the code and wording, so a lookup and require_active_account report an unknown id
// alike.
CoreError account_not_found() {
  return core_error_text(codes::kAccountNotFound, "That address is not signed in on this device.");
}

}  // namespace

// Collects the rows before completing them, so the listing statement has run to its end when the
// secret and alias queries start. A row that does not read is left out and the others still list,
// but a failure in complete_account fails the whole listing.
std::expected<std::vector<Account>, CoreError> list_accounts(DbHold& db, std::int64_t now_ms) {
  OV_DB_PREPARE(stmt, db.db(), std::string(kAccountColumns) + " ORDER BY a.position, a.added_at");
  OV_DB_TRY(stmt.bind(1, now_ms));
  std::vector<Account> out;
  for (;;) {
    auto row = stmt.step();
    if (!row) return std::unexpected(db_storage_error(row.error()));
    if (!*row) break;
    if (auto a = read_account_row(stmt)) out.push_back(std::move(*a));
  }
  for (auto& a : out) {
    OV_CHECK(complete_account(db, a));
  }
  return out;
}

// The clock is read before the guard, so now is the moment of the call and not the end of a wait
// for the lock.
std::expected<std::vector<Account>, CoreError> list_accounts(Store& store) {
  const std::int64_t now = store.clock.wall_ms();
  ReadGuard db(store);
  return list_accounts(db, now);
}

std::expected<Account, CoreError> find_account(DbHold& db, std::string_view account_id, std::int64_t now_ms) {
  // Reads the one account rather than the whole listing: callers look accounts
  // up per row, and the listing's unread counts are the expensive part.
  OV_DB_PREPARE(stmt, db.db(), std::string(kAccountColumns) + " WHERE a.id = ?2");
  OV_DB_TRY(stmt.bind(1, now_ms));
  OV_DB_TRY(stmt.bind(2, account_id));
  auto row = stmt.step();
  if (!row || !*row) return std::unexpected(account_not_found());
  auto a = read_account_row(stmt);
  // A row that does not read counts as not found, in step with list_accounts, which leaves such a
  // row out.
  if (!a) return std::unexpected(account_not_found());
  OV_CHECK(complete_account(db, *a));
  return std::move(*a);
}

std::expected<Account, CoreError> find_account(Store& store, std::string_view account_id) {
  const std::int64_t now = store.clock.wall_ms();
  DbGuard db(store);
  return find_account(db, account_id, now);
}

// Builds the event for those of message_ids that are still unread in the inbox. With notify off
// the result is an empty event, not an error, whereas an unknown account is an error. find_account
// takes and releases its own guard before the block below takes one, so the two never nest.
std::expected<events::NewMail, CoreError> new_mail_event(Store& store, std::string_view account_id,
                                                         const std::vector<std::string>& message_ids) {
  OV_TRY(account, find_account(store, account_id));
  events::NewMail event;
  if (!account->notify) return event;
  {
    DbGuard db(store);
    auto stmt = db->prepare(
        "SELECT from_name, from_addr, subject FROM messages WHERE id = ?1 AND folder = 'inbox' AND unread = "
        "1");
    if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
    for (const auto& id : message_ids) {
      // One statement serves every id. SQLite refuses new bindings on a statement that still
      // stands on a row, so the reset must come before the bind.
      stmt->reset();
      OV_DB_TRY(stmt->bind(1, id));
      auto row = stmt->step();
      if (!row) return std::unexpected(db_storage_error(row.error()));
      // The message was read, moved or deleted in the meantime, so it brings no item and the loop
      // goes on.
      if (!*row) continue;
      auto from_name = read_text(*stmt, 0);
      auto from_addr = read_text(*stmt, 1);
      auto subject = read_text(*stmt, 2);
      // Guards the dereferences below: a NULL or other non-text value in any of the three columns
      // ends the call with an error before an empty optional is used.
      for (int c = 0; c < 3; ++c) {
        if (stmt->column_type(c) != ColumnType::text) {
          return std::unexpected(db_storage_error(column_type_error(*stmt, c, "Text")));
        }
      }
      event.items.push_back(NewMailItem{id, account->id, account->address,
                                        from_name->empty() ? std::move(*from_addr) : std::move(*from_name),
                                        std::move(*subject)});
    }
  }
  return event;
}

// An id with no row updates nothing and still succeeds.
std::expected<void, CoreError> set_account_notify(Store& store, std::string_view account_id, bool on) {
  {
    DbGuard db(store);
    auto stmt = db->prepare("UPDATE accounts SET notify = ?2 WHERE id = ?1");
    if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
    OV_DB_TRY(stmt->bind(1, account_id));
    OV_DB_TRY(stmt->bind(2, std::int64_t{on ? 1 : 0}));
    OV_DB_TRY(stmt->run());
  }
  return {};
}

// Turning the setting on also deletes the stored password and refresh secrets, under the same
// guard as the update, so no other holder of the lock sees the flag set with the secrets still
// there. Turning it off only clears the flag; deleted secrets do not come back.
std::expected<void, CoreError> set_ask_password(Store& store, std::string_view account_id, bool ask) {
  {
    DbGuard db(store);
    auto stmt = db->prepare("UPDATE accounts SET ask_password = ?2 WHERE id = ?1");
    if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
    OV_DB_TRY(stmt->bind(1, account_id));
    OV_DB_TRY(stmt->bind(2, std::int64_t{ask ? 1 : 0}));
    OV_DB_TRY(stmt->run());
    if (ask) {
      if (auto done = delete_secret(db, account_id, "password"); !done) return done;
      if (auto done = delete_secret(db, account_id, "refresh"); !done) return done;
    }
  }
  return {};
}

// Subjects of the account's outbox entries that are queued, sending or refused. The query sets no
// order, so callers cannot rely on one. A payload without a subject yields NULL from json_extract
// and adds nothing to the list.
std::expected<std::vector<std::string>, CoreError> unsent_subjects(Store& store,
                                                                   std::string_view account_id) {
  DbGuard db(store);
  // json_valid keeps one malformed payload from failing the whole statement.
  auto stmt = db->prepare(
      "SELECT json_extract(payload, '$.subject') FROM outbox WHERE account_id = ?1 "
      "AND state IN ('queued','sending','refused') AND json_valid(payload)");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  OV_DB_TRY(stmt->bind(1, account_id));
  std::vector<std::string> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(db_storage_error(row.error()));
    if (!*row) break;
    if (auto subject = read_text(*stmt, 0)) out.push_back(std::move(*subject));
  }
  return out;
}

// Each active account gives its own address first, with no alias id, then its aliases under the
// same account id and display name. An active account with two aliases gives three options, a
// locked or expired one gives none.
std::expected<std::vector<FromOption>, CoreError> list_from_options(Store& store) {
  OV_TRY(accounts, list_accounts(store));
  std::vector<FromOption> out;
  for (const auto& a : *accounts) {
    if (a.state != AccountState::active) continue;
    out.push_back(FromOption{a.id, a.address, a.display_name, std::nullopt});
    for (const auto& alias : a.aliases)
      out.push_back(FromOption{a.id, alias.address, a.display_name, alias.id});
  }
  return out;
}

// An empty result means the id may be used. upsert_account_row does not make this check itself, so
// it has to come before the id is stored.
std::optional<CoreError> refuse_unsafe_account_id(const LoginMailbox& mailbox) {
  if (is_single_path_segment(mailbox.id)) return std::nullopt;
  CoreError refused = core_error_text(codes::kUnexpectedResponse,
                                      "Ornevo answered in a way this app does not understand (account id).");
  refused.kind = ErrorKind::Server;
  return refused;
}

// Inserts the account or refreshes the row it already has, and returns true only when the id was
// new. The caller holds the lock. No transaction is opened here, so the writes below stand or fall
// together only inside one the caller began.
std::expected<bool, CoreError> upsert_account_row(DbGuard& db, const LoginMailbox& mailbox, bool ask_password,
                                                  std::int64_t now_ms) {
  // Only ASCII letters are folded; both the accounts row and the addresses row get this form.
  const std::string address = mail_base::utf8::ascii_lowercase(mailbox.address);
  // Has to be asked before the upsert, since afterwards the row exists either way and the return
  // value could not tell a new account from a returning one.
  auto exists = db->prepare("SELECT EXISTS (SELECT 1 FROM accounts WHERE id = ?1)");
  if (!exists) return std::unexpected(db_storage_error(exists.error()));
  if (auto b = exists->bind(1, mailbox.id); !b) return std::unexpected(db_storage_error(b.error()));
  auto row = exists->step();
  if (!row) return std::unexpected(db_storage_error(row.error()));
  const bool existed = *row && exists->column_int64(0) != 0;
  // A new account goes to the end of the list. Positions 0, 1 and 4 give 5; in an empty table max
  // is NULL, coalesce makes it -1 and the first account gets 0.
  auto next = db->prepare("SELECT coalesce(max(position), -1) + 1 FROM accounts");
  if (!next) return std::unexpected(db_storage_error(next.error()));
  auto pos = next->step();
  if (!pos) return std::unexpected(db_storage_error(pos.error()));
  const std::int64_t position = *pos ? next->column_int64(0) : 0;
  // On a conflict the position and added_at passed in are ignored, so a returning account keeps
  // its place in the list, and its notify setting is untouched. The name and colour are
  // overwritten, by the defaults too when the mailbox brings none.
  auto upsert = db->run(
      "INSERT INTO accounts (id, address, display_name, color, state, ask_password, added_at, position)\n"
      "  VALUES (?1, ?2, ?3, ?4, 'active', ?5, ?6, ?7)\n"
      "  ON CONFLICT(id) DO UPDATE SET address = excluded.address, display_name = excluded.display_name,\n"
      "  color = excluded.color, state = 'active', locked_since = NULL, ask_password = excluded.ask_password",
      mailbox.id, address, mailbox.display_name.value_or(""), mailbox.color.value_or("#1795cf"),
      std::int64_t{ask_password ? 1 : 0}, now_ms, position);
  if (!upsert) return std::unexpected(db_storage_error(upsert.error()));
  // A row that conflicts with one already in the table is left as it stands, so signing in again
  // is no error here.
  auto own = db->run("INSERT OR IGNORE INTO addresses (account_id, address, alias_id) VALUES (?1, ?2, NULL)",
                     mailbox.id, address);
  if (!own) return std::unexpected(db_storage_error(own.error()));
  // Signed in again: no longer held out of its workspace's renewals.
  auto back = db->run("DELETE FROM secrets WHERE account_id = ?1 AND kind = 'signed_out'", mailbox.id);
  if (!back) return std::unexpected(db_storage_error(back.error()));
  return !existed;
}

// Succeeds only for an account whose state is active; otherwise the error tells an unknown id from
// a locked account. Address and state are copied out so the first guard ends with its block,
// before the locked case takes another.
std::expected<void, CoreError> require_active_account(Store& store, std::string_view account_id) {
  std::string address;
  std::string state;
  {
    DbGuard db(store);
    auto stmt = db->prepare("SELECT address, state FROM accounts WHERE id = ?1");
    if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
    OV_DB_TRY(stmt->bind(1, account_id));
    auto row = stmt->step();
    if (!row) return std::unexpected(db_storage_error(row.error()));
    if (!*row) return std::unexpected(account_not_found());
    auto a = read_text(*stmt, 0);
    auto s = read_text(*stmt, 1);
    if (!a) return std::unexpected(db_storage_error(column_type_error(*stmt, 0, "Text")));
    if (!s) return std::unexpected(db_storage_error(column_type_error(*stmt, 1, "Text")));
    address = std::move(*a);
    state = std::move(*s);
  }
  if (state == "active") return {};
  if (state == "locked") {
    DbGuard db(store);
    // The lock error depends on whether a device_id secret exists, the same fact read_account_row
    // takes from column 10 for its lock text.
    OV_TRY(device, get_secret(db, account_id, "device_id"));
    return std::unexpected(account_locked_error(address, device->has_value()));
  }
  // Reached by session_expired and by any other text that is neither active nor locked; the
  // secrets are not consulted for these.
  return std::unexpected(account_locked_error(address, true));
}

}  // namespace mail_core
