// Mirroring the service's addresses and aliases of an account locally.
#include "mail_api/mailbox_endpoints.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"
#include "store/db_errors.hpp"

using mail_records::AddressesView;
using mail_records::CoreError;

namespace mail_core {

// Mirrors the addresses of one account between the service and the local store. refresh_addresses
// asks the service first, then hands the answer to replace_address_rows, which rewrites the
// account's rows in one transaction and tells whether anything changed. That verdict comes from
// comparing a snapshot taken before the write with one taken after it, both built from the two
// load functions. Rows are read sorted by address, so the order in which the service lists aliases
// does not count as a change.
std::expected<std::vector<AddressRow>, CoreError> load_address_rows(DbGuard& db,
                                                                    std::string_view account_id) {
  auto stmt = db->prepare("SELECT address, alias_id FROM addresses WHERE account_id = ?1 ORDER BY address");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  if (auto b = stmt->bind(1, account_id); !b) return std::unexpected(db_storage_error(b.error()));
  std::vector<AddressRow> rows;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(db_storage_error(row.error()));
    if (!*row) break;
    auto address = read_text(*stmt, 0);
    if (!address) return std::unexpected(db_storage_error(column_type_error(*stmt, 0, "Text")));
    std::optional<std::string> alias;
    // A null alias_id marks the mailbox's own address and stays an empty optional, so only a
    // non-null value that cannot be read as text is an error.
    if (stmt->column_type(1) != ColumnType::null) {
      alias = read_text(*stmt, 1);
      if (!alias) return std::unexpected(db_storage_error(column_type_error(*stmt, 1, "Text")));
    }
    rows.push_back(AddressRow{std::move(*address), std::move(alias)});
  }
  return rows;
}

std::expected<std::optional<std::string>, CoreError> load_display_name(DbGuard& db,
                                                                       std::string_view account_id) {
  auto stmt = db->prepare("SELECT display_name FROM accounts WHERE id = ?1");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  if (auto b = stmt->bind(1, account_id); !b) return std::unexpected(db_storage_error(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(db_storage_error(row.error()));
  // An account without a row gives an empty name rather than an error.
  if (!*row) return std::optional<std::string>{};
  auto name = read_text(*stmt, 0);
  if (!name) return std::unexpected(db_storage_error(column_type_error(*stmt, 0, "Text")));
  return std::optional<std::string>(std::move(*name));
}

bool address_snapshot_differs(const AddressSnapshot& before, const AddressSnapshot& after) {
  return !(before == after);
}

namespace {

[[nodiscard]] std::expected<AddressSnapshot, CoreError> load_snapshot(DbGuard& db,
                                                                      std::string_view account_id) {
  OV_TRY(rows, load_address_rows(db, account_id));
  OV_TRY(name, load_display_name(db, account_id));
  return AddressSnapshot{std::move(*rows), std::move(*name)};
}

}  // namespace

std::expected<bool, CoreError> replace_address_rows(DbGuard& db, std::string_view account_id,
                                                    const AddressesView& view) {
  OV_TRY(before, load_snapshot(db, account_id));
  {
    auto tx = db->begin();
    if (!tx) return std::unexpected(db_storage_error(tx.error()));
    if (auto d = db->run("DELETE FROM addresses WHERE account_id = ?1", account_id); !d)
      return std::unexpected(db_storage_error(d.error()));
    // The mailbox address goes in first, with no alias id. Addresses are lowercased here and below
    // so that one address has one spelling in the table.
    if (auto i = db->run("INSERT INTO addresses (account_id, address, alias_id) VALUES (?1, ?2, NULL)",
                         account_id, mail_base::utf8::ascii_lowercase(view.mailbox.address));
        !i)
      return std::unexpected(db_storage_error(i.error()));
    for (const auto& alias : view.aliases) {
      // The old rows are already deleted, so skipping an inactive alias is what removes it from
      // the local copy.
      if (alias.active == false) continue;
      if (auto i =
              db->run("INSERT OR REPLACE INTO addresses (account_id, address, alias_id) VALUES (?1, ?2, ?3)",
                      account_id, mail_base::utf8::ascii_lowercase(alias.address), alias.id);
          !i)
        return std::unexpected(db_storage_error(i.error()));
    }
    // An answer without a display name leaves the stored one untouched.
    if (view.mailbox.display_name) {
      if (auto u = db->run("UPDATE accounts SET display_name = ?2 WHERE id = ?1", account_id,
                           *view.mailbox.display_name);
          !u)
        return std::unexpected(db_storage_error(u.error()));
    }
    if (auto c = tx->commit(); !c) return std::unexpected(db_storage_error(c.error()));
  }
  OV_TRY(after, load_snapshot(db, account_id));
  return address_snapshot_differs(*before, *after);
}

std::expected<AddressesView, CoreError> refresh_addresses(Engine& engine, std::string_view account_id) {
  OV_TRY(view, authorized_call(engine, account_id, [&](const std::string& token) {
           return mail_api::get_addresses(engine.api, token);
         }));
  bool changed = false;
  {
    // The guard is opened after the service has answered and closed before the event goes out, so
    // neither the request nor the event runs while the store is held.
    DbGuard db(engine.store());
    OV_TRY(stored, replace_address_rows(db, account_id, *view));
    changed = *stored;
  }
  if (changed) publish_event(engine, events::AccountsChanged{});
  return std::move(*view);
}

}  // namespace mail_core
