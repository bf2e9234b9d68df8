/*
 * Fills in missing recipient names on outgoing rows. Both public overloads run fill_names(), which
 * first parses the row's own recipient text and falls back to a query over stored messages; they
 * differ only in how the database is reached. Lookup results are shared between the rows of one
 * call. The first database error ends the call, and rows filled before it keep their names.
 */
#include "store/sender_names.hpp"

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "store/sql_steps.hpp"
#include "store/unicode_text.hpp"

using mail_records::CoreError;
using mail_records::MessageRowView;

namespace mail_core {
namespace {

constexpr std::string_view kSqlNamesOf =
    "SELECT from_name FROM messages WHERE account_id = ?1 AND from_addr = ?2 COLLATE NOCASE"
    " ORDER BY received_at DESC";

std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

// The name part of "Name <addr>", or the address to look up.
struct Recipient {
  std::optional<std::string> name;
  std::string address;
};

Recipient first_recipient(std::string_view to) {
  std::string_view piece = mail_base::utf8::trim(to.substr(0, to.find(',')));
  const auto lt = piece.rfind('<');
  // The size test rules out a '<' that ends the piece, which would make the length below
  // underflow. For "Ann <a@b>" the size is 9 and lt is 4, so the address is the 3 bytes from index
  // 5.
  if (lt != std::string_view::npos && piece.size() > lt + 1 && piece.back() == '>') {
    // Trimmed again after the quotes go, so a name of only quotes and spaces counts as missing.
    std::string_view name = mail_base::utf8::trim(strip_quotes(mail_base::utf8::trim(piece.substr(0, lt))));
    std::string_view address = mail_base::utf8::trim(piece.substr(lt + 1, piece.size() - lt - 2));
    if (!name.empty()) return {std::string(name), std::string(address)};
    return {std::nullopt, std::string(address)};
  }
  return {std::nullopt, std::string(piece)};
}

[[nodiscard]] std::expected<std::optional<std::string>, CoreError> stored_name(Database& db,
                                                                               const std::string& account_id,
                                                                               const std::string& address) {
  OV_DB_PREPARE(stmt, db, kSqlNamesOf);
  OV_DB_TRY(stmt.bind(1, std::string_view(account_id)));
  OV_DB_TRY(stmt.bind(2, std::string_view(address)));
  // Lets the loop skip rows whose "name" is just the address again, in any ASCII case.
  const std::string wanted = mail_base::utf8::ascii_lowercase(address);
  for (;;) {
    OV_DB_STEP(more, stmt);
    if (!more) break;
    // Rows come newest first; a NULL or blank name is passed over so that an older message can
    // still supply one.
    if (stmt.column_type(0) != ColumnType::text) continue;
    const std::string name = stmt.column_text(0);
    const std::string_view trimmed = mail_base::utf8::trim(name);
    if (trimmed.empty() || mail_base::utf8::ascii_lowercase(trimmed) == wanted) continue;
    return std::optional<std::string>(std::string(trimmed));
  }
  return std::optional<std::string>();
}

// Takes the database through `db` only when some row needs a stored name.
template <typename GetDb>
[[nodiscard]] std::expected<void, CoreError> fill_names(std::vector<MessageRowView>& rows, GetDb&& db) {
  // Keyed by account and lowercased address, matching the query's NOCASE comparison. An empty
  // value records that nothing was found, so a nameless address is not queried again.
  std::map<std::pair<std::string, std::string>, std::optional<std::string>> remembered;
  for (MessageRowView& row : rows) {
    if (!row.outgoing || row.to_name) continue;
    Recipient r = first_recipient(row.to);
    if (r.name) {
      row.to_name = std::move(r.name);
      continue;
    }
    if (r.address.empty()) continue;
    auto key = std::make_pair(row.account_id, mail_base::utf8::ascii_lowercase(r.address));
    auto it = remembered.find(key);
    if (it == remembered.end()) {
      OV_TRY(name, stored_name(db(), row.account_id, r.address));
      it = remembered.emplace(std::move(key), std::move(*name)).first;
    }
    // Copied, not moved, because later rows with the same recipient read the same entry.
    if (it->second) row.to_name = it->second;
  }
  return {};
}

}  // namespace

std::expected<void, CoreError> sender_display_names(Store& store, std::vector<MessageRowView>& rows) {
  // Filled by the first lookup and then kept until the function returns, so all lookups of one
  // call share one guard.
  std::optional<ReadGuard> guard;
  return fill_names(rows, [&]() -> Database& {
    if (!guard) guard.emplace(store);
    return guard->db();
  });
}

// For a caller that already has a hold on the database; no further guard is taken here.
std::expected<void, CoreError> sender_display_names(DbHold& guard, std::vector<MessageRowView>& rows) {
  return fill_names(rows, [&]() -> Database& { return guard.db(); });
}

}  // namespace mail_core
