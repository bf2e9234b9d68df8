/*
 * Loads and saves the link between a device draft and its copy on the service, and derives from it
 * the sync word shown for the draft. Functions come in pairs: the Store overload takes a DbGuard
 * and forwards to the DbGuard overload, which does the work, so a caller already holding the guard
 * passes it on and several steps run under one lock. draft_sync_state combines the draft_sync row
 * with the pending_ops queue, and list_drafts applies it to each draft that list_draft_payloads
 * returns. Database failures come back as storage errors.
 */
#include "store/draft_sync.hpp"

#include "mail_base/try.hpp"
#include "store/db_errors.hpp"

using mail_records::CoreError;
using mail_records::Draft;
using mail_records::read_draft_text;

namespace mail_core {

namespace {

// The statement must still be on the offending row, because the message reads the column's actual
// type and name from it.
CoreError row_error(const Statement& stmt, int column, const char* expected) {
  return db_storage_error(column_type_error(stmt, column, expected));
}

// A nullable TEXT column.
bool read_optional_text(const Statement& stmt, int column, std::optional<std::string>& out) {
  const auto type = stmt.column_type(column);
  if (type == ColumnType::null) {
    // Clears whatever the caller had in out, so that NULL never leaves an older value behind.
    out.reset();
    return true;
  }
  if (type != ColumnType::text) return false;
  out = stmt.column_text(column);
  return true;
}

}  // namespace

std::expected<std::optional<DraftSyncRow>, CoreError> load_draft_sync_row(Store& store,
                                                                          std::string_view draft_id) {
  DbGuard db(store);
  return load_draft_sync_row(db, draft_id);
}

std::expected<std::optional<DraftSyncRow>, CoreError> load_draft_sync_row(DbGuard& db,
                                                                          std::string_view draft_id) {
  // The reads below go by position, 0 to 5 in this order; a column added or moved here must be
  // changed there too.
  auto stmt = db->prepare(
      "SELECT server_id, server_version, pushed_at, replaced_at, attempt_body, attempt_key FROM draft_sync "
      "WHERE draft_id = ?1");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  if (auto b = stmt->bind(1, draft_id); !b) return std::unexpected(db_storage_error(b.error()));
  auto found = stmt->step();
  if (!found) return std::unexpected(db_storage_error(found.error()));
  // A missing row is a success with an empty optional, which callers tell apart from a failed
  // read.
  if (!*found) return std::optional<DraftSyncRow>{};
  DraftSyncRow row;
  if (!read_optional_text(*stmt, 0, row.server_id)) return std::unexpected(row_error(*stmt, 0, "Text"));
  if (!read_optional_text(*stmt, 1, row.server_version)) return std::unexpected(row_error(*stmt, 1, "Text"));
  auto pushed = read_int(*stmt, 2);
  if (!pushed) return std::unexpected(row_error(*stmt, 2, "Integer"));
  row.pushed_at = *pushed;
  // NULL is a valid replaced_at and passes as an empty value; only another storage class, such as
  // TEXT, is an error.
  auto replaced = read_nullable_int(*stmt, 3);
  if (!replaced) return std::unexpected(row_error(*stmt, 3, "Integer"));
  row.replaced_at = replaced->value;
  if (!read_optional_text(*stmt, 4, row.attempt_body)) return std::unexpected(row_error(*stmt, 4, "Text"));
  if (!read_optional_text(*stmt, 5, row.attempt_key)) return std::unexpected(row_error(*stmt, 5, "Text"));
  return std::optional<DraftSyncRow>(std::move(row));
}

std::expected<void, CoreError> save_draft_sync_row(Store& store, std::string_view draft_id,
                                                   std::string_view account_id, const DraftSyncRow& row) {
  DbGuard db(store);
  return save_draft_sync_row(db, draft_id, account_id, row);
}

std::expected<void, CoreError> save_draft_sync_row(DbGuard& db, std::string_view draft_id,
                                                   std::string_view account_id, const DraftSyncRow& row) {
  // One upsert keyed on draft_id. An existing row has all its other columns overwritten, so an
  // empty field in row also wipes what was stored: to change one field, load the row first and
  // save it back whole, as link_draft_to_server does.
  auto done = db->run(
      "INSERT INTO draft_sync (draft_id, account_id, server_id, server_version, pushed_at, replaced_at, "
      "attempt_body, attempt_key) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(draft_id) DO UPDATE "
      "SET "
      "account_id = excluded.account_id, server_id = excluded.server_id, server_version = "
      "excluded.server_version, "
      "pushed_at = excluded.pushed_at, replaced_at = excluded.replaced_at, attempt_body = "
      "excluded.attempt_body, "
      "attempt_key = excluded.attempt_key",
      draft_id, account_id, row.server_id, row.server_version, row.pushed_at, row.replaced_at,
      row.attempt_body, row.attempt_key);
  if (!done) return std::unexpected(db_storage_error(done.error()));
  return {};
}

std::expected<bool, CoreError> has_pending_draft_push(Store& store, std::string_view draft_id) {
  DbGuard db(store);
  return has_pending_draft_push(db, draft_id);
}

std::expected<bool, CoreError> has_pending_draft_push(DbGuard& db, std::string_view draft_id) {
  // The queue keeps the draft's id in message_id. An operation counts as pending as long as its
  // row exists, however many attempts it has had.
  auto stmt = db->prepare("SELECT 1 FROM pending_ops WHERE kind = 'draft_push' AND message_id = ?1");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  if (auto b = stmt->bind(1, draft_id); !b) return std::unexpected(db_storage_error(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(db_storage_error(row.error()));
  return *row;
}

std::expected<void, CoreError> draft_sync_state(Store& store, Draft& draft) {
  DbGuard db(store);
  return draft_sync_state(db, draft);
}

// May write as well as read, so it needs the full guard. The order of the cases below matters: a
// queued push wins over everything else, then a missing server id, then the comparison of times.
std::expected<void, CoreError> draft_sync_state(DbGuard& db, Draft& draft) {
  OV_TRY(row, load_draft_sync_row(db, draft.id));
  // The draft names a server copy but has no link row yet, so one is made from it. The new link
  // has pushed_at 0, so a draft with a later updated_at shows as "saving" rather than "synced".
  if (!*row && draft.server_draft_id) {
    DraftSyncRow link;
    link.server_id = draft.server_draft_id;
    if (auto saved = save_draft_sync_row(db, draft.id, draft.account_id, link); !saved) {
      return std::unexpected(saved.error());
    }
    *row = std::move(link);
  }
  // Once a row exists it decides the server id, even when its own is empty and the draft carried
  // one.
  if (*row) draft.server_draft_id = (*row)->server_id;
  OV_TRY(pending, has_pending_draft_push(db, draft.id));
  if (*pending) {
    draft.sync = "saving";
  } else if (!*row || !(*row)->server_id) {
    // Without a server id there is no copy on the service, so the times are not compared at all.
    draft.sync = "device";
  } else if ((*row)->pushed_at < draft.updated_at) {
    draft.sync = "saving";
  } else {
    draft.sync = "synced";
  }
  return {};
}

std::expected<std::vector<Draft>, CoreError> list_drafts(Store& store) {
  DbGuard db(store);
  return list_drafts(db);
}

std::expected<std::vector<Draft>, CoreError> list_drafts(DbGuard& db) {
  auto drafts = list_draft_payloads(db);
  if (!drafts) return drafts;
  for (auto& draft : *drafts) {
    // One failed state fails the whole list, unlike an unreadable payload, which
    // list_draft_payloads merely skips.
    OV_CHECK(draft_sync_state(db, draft));
  }
  return drafts;
}

std::expected<std::vector<Draft>, CoreError> list_draft_payloads(DbHold& db) {
  std::vector<Draft> drafts;
  {
    // A draft whose outbox row is in some other state than these three stays in the list, so it
    // can still be opened from there.
    auto stmt = db->prepare(
        "SELECT d.payload FROM drafts d WHERE NOT EXISTS (SELECT 1 FROM outbox o WHERE o.draft_id = d.id "
        "AND o.state IN ('queued','sending','sent')) ORDER BY d.updated_at DESC");
    if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
    for (;;) {
      auto row = stmt->step();
      if (!row) return std::unexpected(db_storage_error(row.error()));
      if (!*row) break;
      auto payload = read_text(*stmt, 0);
      // A payload that is not TEXT is skipped like one that does not parse, so that a single bad
      // row does not hide the other drafts.
      if (!payload) continue;
      if (auto draft = read_draft_text(*payload)) drafts.push_back(std::move(*draft));
    }
  }
  return drafts;
}

}  // namespace mail_core
