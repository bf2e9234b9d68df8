#include "mail_core/store/search.hpp"

#include <fmt/format.h>

#include "mail_core/store/account_data.hpp"
#include "mail_core/store/list_query.hpp"
#include "mail_core/store/search_terms.hpp"
#include "mail_core/store/sender_names.hpp"
#include "store/sql_steps.hpp"

namespace mail_core {

std::expected<std::vector<MessageRowView>, CoreError> search_local(
    Engine& engine, std::string_view text, const std::optional<std::string>& account_id,
    const std::optional<std::string>& folder) {
  const std::vector<std::string> terms = search_terms(text);
  if (terms.empty()) return std::vector<MessageRowView>{};
  std::string match;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i) match += " AND ";
    match += terms[i];
  }

  auto scope = resolve_account_scope(engine, account_id);
  if (!scope) return std::unexpected(scope.error());
  if (scope->empty()) return std::vector<MessageRowView>{};

  std::string ph;
  for (std::size_t i = 0; i < scope->size(); ++i) ph += i ? ",?" : "?";
  std::vector<std::string> params{match};
  params.insert(params.end(), scope->begin(), scope->end());
  std::string folder_condition;
  if (folder && *folder == "starred") {
    folder_condition = " AND m.starred = 1";
  } else if (folder) {
    folder_condition = " AND m.folder = ?";
    params.push_back(*folder);
  }
  // The 200 newest matches are picked first; the list columns, with their
  // per-row subqueries, are computed for those rows only.
  const std::string sql = fmt::format(
      "SELECT {} FROM (SELECT m.rowid AS hit_rowid, m.received_at AS hit_at\n"
      "             FROM messages_fts f JOIN messages m ON m.id = f.message_id\n"
      "             WHERE messages_fts MATCH ? AND m.account_id IN ({}){}\n"
      "             ORDER BY m.received_at DESC LIMIT {}) h\n"
      " JOIN messages m ON m.rowid = h.hit_rowid JOIN accounts a ON a.id = m.account_id ORDER BY h.hit_at "
      "DESC",
      LIST_COLUMNS, ph, folder_condition, SEARCH_LIMIT);

  std::vector<MessageRowView> rows;
  {
    DbGuard guard(engine);
    OV_DB_PREPARE(stmt, guard.db(), sql);
    for (std::size_t i = 0; i < params.size(); ++i) {
      OV_DB_TRY(stmt.bind(static_cast<int>(i + 1), std::string_view(params[i])));
    }
    for (bool first = true;; first = false) {
      auto more = stmt.step();
      // Failing on the first step is the statement failing; later, it only
      // ends the rows.
      if (!more && first) return std::unexpected(db_storage_error(more.error()));
      if (!more || !*more) break;
      if (auto row = read_list_row(stmt, engine.clock.wall_ms())) rows.push_back(std::move(*row));
    }
  }
  if (auto named = sender_display_names(engine, rows); !named) return std::unexpected(named.error());
  return rows;
}

}  // namespace mail_core
