#include "mail_core/store/search.hpp"

#include <fmt/format.h>

#include "mail_base/try.hpp"
#include "mail_core/store/list_query.hpp"
#include "mail_core/store/messages.hpp"
#include "store/list_rows.hpp"
#include "store/search_terms.hpp"
#include "store/sender_names.hpp"
#include "store/sql_steps.hpp"

using mail_records::CoreError;
using mail_records::MessageRowView;

namespace mail_core {
namespace {

// The accounts a search looks in: the unlocked ones, or the one asked for if
// it is unlocked. Their order does not matter (they only fill an IN list), so
// unlike resolve_account_scope this does not sort them: that sort is a
// sorter set up on every search.
std::expected<std::vector<std::string>, CoreError> searched_accounts(
    Database& db, const std::optional<std::string>& account_id) {
  OV_DB_PREPARE(stmt, db, "SELECT id FROM accounts WHERE state != 'locked'");
  std::vector<std::string> out;
  for (;;) {
    OV_DB_STEP(more, stmt);
    if (!more) break;
    auto id = read_text(stmt, 0);
    if (id && (!account_id || *id == *account_id)) out.push_back(std::move(*id));
  }
  return out;
}

}  // namespace

std::expected<std::vector<MessageRowView>, CoreError> search_local(
    Store& store, std::string_view text, const std::optional<std::string>& account_id,
    const std::optional<std::string>& folder) {
  const std::vector<std::string> terms = search_terms(text);
  if (terms.empty()) return std::vector<MessageRowView>{};
  std::string match;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i) match += " AND ";
    match += terms[i];
  }

  ReadGuard guard(store);
  Database& db = guard.db();
  // One read transaction: the scope, the order check and the hits see the
  // same store.
  auto tx = db.begin(TransactionKind::deferred);
  if (!tx) return std::unexpected(db_storage_error(tx.error()));
  OV_TRY(scope, searched_accounts(db, account_id));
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
  const std::string narrowing = fmt::format(" AND m.account_id IN ({}){}", ph, folder_condition);
  // The hits' label colours and conversation facts by join, and their
  // conversations counted once each afterwards (add_thread_tallies), as a
  // list page reads its rows: per-row sub-queries walked the thread index
  // twice and the facts twice for every hit.
  constexpr std::string_view kFactsAndLabels =
      " LEFT JOIN thread_facts f ON f.account_id = m.account_id AND f.thread_id = m.thread_id\n"
      " LEFT JOIN labels l ON l.account_id = m.account_id AND l.name = m.label\n";
  // Full-text rowids follow the receive time, so the hits come newest first
  // from the index itself and the walk stops at the limit: no sort, and no
  // stored text read, as each hit finds its message through
  // message_search_rows. Each hit's columns come in that same walk: its
  // account is in the scope, so the join to accounts drops no hit, and the
  // limit counts the same rows. (A walk of the hits' rowids alone, joined to
  // messages again and sorted afterwards, found every hit's row twice and put
  // the wide rows through a sorter.)
  // Rows an older build wrote are not in time order; while any is left the
  // hits are sorted by the receive time instead.
  OV_TRY(timed, search_rows_all_timed(guard));
  const std::string sql =
      *timed ? fmt::format(
                   "SELECT {} FROM messages_fts s CROSS JOIN message_search_rows r CROSS JOIN messages m\n"
                   " CROSS JOIN accounts a ON a.id = m.account_id\n"
                   "{}"
                   " WHERE messages_fts MATCH ? AND r.fts_rowid = s.rowid AND m.id = r.message_id{}\n"
                   " ORDER BY s.rowid DESC LIMIT {}",
                   kPageColumns, kFactsAndLabels, narrowing, kSearchLimit)
             : fmt::format(
                   "SELECT {} FROM (SELECT m.rowid AS hit_rowid, m.received_at AS hit_key\n"
                   "             FROM messages_fts f JOIN messages m ON m.id = f.message_id\n"
                   "             WHERE messages_fts MATCH ?{}\n"
                   "             ORDER BY m.received_at DESC LIMIT {}) h\n"
                   " JOIN messages m ON m.rowid = h.hit_rowid JOIN accounts a ON a.id = m.account_id\n"
                   "{}"
                   " ORDER BY h.hit_key DESC",
                   kPageColumns, narrowing, kSearchLimit, kFactsAndLabels);

  std::vector<MessageRowView> rows;
  rows.reserve(kSearchLimit);
  OV_DB_PREPARE(stmt, db, sql);
  for (std::size_t i = 0; i < params.size(); ++i) {
    OV_DB_TRY(stmt.bind(static_cast<int>(i + 1), std::string_view(params[i])));
  }
  for (;;) {
    OV_DB_STEP(more, stmt);
    if (!more) break;
    if (!read_list_row_into(stmt, store.clock.wall_ms(), rows.emplace_back())) rows.pop_back();
  }
  OV_CHECK(add_thread_tallies(db, rows));
  OV_CHECK(sender_display_names(guard, rows));
  OV_DB_TRY(tx->commit());
  return rows;
}

}  // namespace mail_core
