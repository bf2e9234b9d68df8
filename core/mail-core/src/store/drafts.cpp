/*
 * Stores device drafts as JSON-like payload rows, queues their pushes and reconciles them with the
 * copy held by the service. A save goes through write_draft, which stamps the time, writes the row
 * and, if asked, schedules a push in pending_ops; load_draft reads the payload back and adds the
 * sync state from draft_sync. For a service copy, draft_from_server merges it into a draft in
 * memory, and link_draft_to_server records a saved draft as matching it. The comparable contents
 * of both sides are built by local_draft_content and draft_content with the same trimming.
 */
#include "mail_core/store/drafts.hpp"

#include <date/date.h>
#include <fmt/format.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

#include "mail_base/log.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_html/html.hpp"
#include "mail_records/ids.hpp"
#include "store/draft_sync.hpp"
#include "store/sql_steps.hpp"
#include "store/unicode_text.hpp"

using mail_base::PersonalKind;
using mail_base::register_personal_value;
using mail_html::html_to_text;
using mail_records::AttachmentView;
using mail_records::core_error_text;
using mail_records::CoreError;
using mail_records::data_error;
using mail_records::Draft;
using mail_records::DraftAttachment;
using mail_records::MessageDetail;
using mail_records::new_idempotency_key;
using mail_records::read_draft_text;
using mail_records::write_draft_payload;

namespace mail_core {

namespace codes = mail_records::codes;
namespace {

constexpr std::string_view kListPrefix = "draft:";

// List rows carry the prefix and the drafts table does not: "draft:abc" becomes "abc", and a plain
// "abc" passes through unchanged.
std::string_view strip_list_prefix(std::string_view id) {
  if (id.size() > 5 && id.starts_with(kListPrefix)) id.remove_prefix(kListPrefix.size());
  return id;
}

std::vector<std::string> trimmed_entries(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    std::string_view t = mail_base::utf8::trim(e);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

// The service keeps recipients as one text; a draft keeps one per entry.
std::vector<std::string> split_recipients(std::string_view text) {
  std::vector<std::string> out;
  for (;;) {
    const auto comma = text.find(',');
    // With no comma left, substr takes the whole rest. "ann, ,bob" gives "ann" and "bob", as blank
    // pieces are dropped; an empty text gives an empty list.
    std::string_view piece = mail_base::utf8::trim(text.substr(0, comma));
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

// A plain text body wins whenever it is present, even an empty one; HTML is converted only when
// there is no plain text.
std::string server_body(const MessageDetail& server) {
  if (server.body_text) return *server.body_text;
  if (server.body_html) return html_to_text(*server.body_html);
  return {};
}

// RFC 3339 in UTC with exactly three decimals, e.g. 2025-03-04T05:06:07.089Z.
std::string rfc3339_ms(std::int64_t unix_ms) {
  // The millisecond precision of this time point is what makes %T print three decimals; another
  // duration type would change the text.
  const auto t = date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(unix_ms));
  return date::format("%FT%TZ", t);
}

// None means the draft has not been stored yet, which write_draft treats differently from a stored
// time.
[[nodiscard]] std::expected<std::optional<std::int64_t>, CoreError> stored_updated_at(Store& store,
                                                                                      std::string_view id) {
  DbGuard guard(store);
  OV_DB_PREPARE(stmt, guard.db(), "SELECT updated_at FROM drafts WHERE id = ?1");
  OV_DB_TRY(stmt.bind(1, id));
  OV_DB_STEP(found, stmt);
  if (!found) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(stmt.column_int64(0));
}

// The updated_at column repeats the draft's own time so that SQL can sort by it and
// stored_updated_at can read it without parsing the payload.
[[nodiscard]] std::expected<void, CoreError> write_draft_row(Store& store, const Draft& draft) {
  const std::string payload = write_draft_payload(draft);
  DbGuard guard(store);
  OV_DB_PREPARE(stmt, guard.db(),
                "INSERT INTO drafts (id, account_id, payload, updated_at) VALUES (?1, ?2, ?3, ?4)\n"
                " ON CONFLICT(id) DO UPDATE SET account_id = excluded.account_id, payload = excluded.payload,"
                " updated_at = excluded.updated_at");
  OV_DB_TRY(stmt.bind(1, std::string_view(draft.id)));
  OV_DB_TRY(stmt.bind(2, std::string_view(draft.account_id)));
  OV_DB_TRY(stmt.bind(3, std::string_view(payload)));
  OV_DB_TRY(stmt.bind(4, draft.updated_at));
  OV_DB_TRY(stmt.run());
  return {};
}

// Queues the draft's push, or moves a queued one that has not been tried yet.
[[nodiscard]] std::expected<void, CoreError> schedule_push(Store& store, const Draft& draft) {
  const std::int64_t now = store.clock.wall_ms();
  DbGuard guard(store);
  Database& db = guard.db();
  OV_DB_PREPARE(
      find, db,
      "SELECT id, attempts, created_at FROM pending_ops WHERE kind = 'draft_push' AND message_id = ?1");
  OV_DB_TRY(find.bind(1, std::string_view(draft.id)));
  OV_DB_STEP(found, find);
  if (found) {
    const std::int64_t op_id = find.column_int64(0);
    const std::int64_t attempts = find.column_int64(1);
    const std::int64_t created_at = find.column_int64(2);
    // A push that has already been tried keeps its next_at, so further edits neither hasten nor
    // delay the retry.
    if (attempts > 0) return {};
    // Each save postpones the push, but not beyond a fixed span after the operation was created,
    // so constant typing cannot hold it back for ever. With a delay of 5 and a maximum of 30, an
    // operation created at 100 moves to 115 on a save at 110, but only to 130 on a save at 128.
    const std::int64_t next_at = std::min(created_at + kDraftPushMaxDelayMs, now + kDraftPushDelayMs);
    OV_DB_PREPARE(move, db, "UPDATE pending_ops SET next_at = ?2 WHERE id = ?1");
    OV_DB_TRY(move.bind(1, op_id));
    OV_DB_TRY(move.bind(2, next_at));
    OV_DB_TRY(move.run());
    return {};
  }
  // The key is made once, when the operation is queued; later saves that only move next_at leave
  // it unchanged.
  const std::string key = new_idempotency_key();
  OV_DB_PREPARE(
      insert, db,
      "INSERT INTO pending_ops (account_id, message_id, kind, payload, idem_key, created_at, next_at)\n"
      " VALUES (?1, ?2, 'draft_push', '{}', ?3, ?4, ?5)");
  OV_DB_TRY(insert.bind(1, std::string_view(draft.account_id)));
  OV_DB_TRY(insert.bind(2, std::string_view(draft.id)));
  OV_DB_TRY(insert.bind(3, std::string_view(key)));
  OV_DB_TRY(insert.bind(4, now));
  OV_DB_TRY(insert.bind(5, now + kDraftPushDelayMs));
  OV_DB_TRY(insert.run());
  return {};
}

}  // namespace

std::string draft_row_id(std::string_view draft_id) { return std::string(strip_list_prefix(draft_id)); }

std::expected<Draft, CoreError> load_draft(Store& store, std::string_view draft_id) {
  DbGuard guard(store);
  return load_draft(guard, draft_id);
}

// Can write a link row through draft_sync_state; use load_draft_payload where only the stored
// content is wanted.
std::expected<Draft, CoreError> load_draft(DbGuard& guard, std::string_view draft_id) {
  auto draft = load_draft_payload(guard, draft_id);
  if (!draft) return draft;
  OV_CHECK(draft_sync_state(guard, *draft));
  return draft;
}

// Accepts the id with or without the list prefix. A missing row gives the draft-not-found code,
// while a payload that does not parse gives a data error, so callers can tell the two apart.
std::expected<Draft, CoreError> load_draft_payload(DbHold& guard, std::string_view draft_id) {
  const std::string id(strip_list_prefix(draft_id));
  std::string payload;
  {
    OV_DB_PREPARE(stmt, guard.db(), "SELECT payload FROM drafts WHERE id = ?1");
    OV_DB_TRY(stmt.bind(1, std::string_view(id)));
    OV_DB_STEP(found, stmt);
    if (!found)
      return std::unexpected(
          core_error_text(codes::kDraftNotFound, "That draft is no longer on this device."));
    payload = stmt.column_text(0);
  }
  auto draft = read_draft_text(payload);
  if (!draft) return std::unexpected(data_error(draft.error().text()));
  return std::move(*draft);
}

// Changes the caller's draft too: it leaves with the new updated_at and without sync state or
// server id. The helpers each take the database guard themselves, so call this without holding
// one. With push false the queue is left as it is.
std::expected<void, CoreError> write_draft(Store& store, Draft& draft, bool push) {
  OV_TRY(stored_at, stored_updated_at(store, draft.id));
  // If the clock has gone back, the stored time still sets the floor: stored 1000 and clock 990
  // give 1001. draft_sync_state relies on this to see that an edit is newer than the last push.
  const std::int64_t lowest = *stored_at ? **stored_at + 1 : 0;
  // Every save of one draft is strictly later than the one before.
  draft.updated_at = std::max(store.clock.wall_ms(), lowest);
  // Both fields are derived from draft_sync when a draft is loaded, so they are kept out of the
  // payload, where they would go stale.
  draft.sync = std::nullopt;
  draft.server_draft_id = std::nullopt;
  // Registered before the row is written, so the masking code knows the subject before anything
  // further happens with this draft.
  register_personal_value(draft.subject, PersonalKind::subject);

  OV_CHECK(write_draft_row(store, draft));
  if (push) OV_CHECK(schedule_push(store, draft));
  return {};
}

std::expected<void, CoreError> delete_draft_rows(Store& store, std::string_view draft_id) {
  DbGuard guard(store);
  // Both rows or neither: a draft_sync row without its draft would push a
  // deleted draft again.
  auto tx = guard->begin();
  if (!tx) return std::unexpected(db_storage_error(tx.error()));
  for (std::string_view sql : {std::string_view("DELETE FROM drafts WHERE id = ?1"),
                               std::string_view("DELETE FROM draft_sync WHERE draft_id = ?1")}) {
    if (auto done = execute_statement(guard, sql, draft_id); !done)
      return std::unexpected(db_storage_error(done.error()));
  }
  if (auto done = tx->commit(); !done) return std::unexpected(db_storage_error(done.error()));
  return {};
}

// Empties only replaced_at and keeps the rest of the link. A draft without a link row matches
// nothing, which still counts as success.
std::expected<void, CoreError> clear_draft_replaced(Store& store, std::string_view draft_id) {
  DbGuard guard(store);
  if (auto done =
          execute_statement(guard, "UPDATE draft_sync SET replaced_at = NULL WHERE draft_id = ?1", draft_id);
      !done) {
    return std::unexpected(db_storage_error(done.error()));
  }
  return {};
}

std::expected<void, CoreError> link_draft_to_server(Store& store, const Draft& saved,
                                                    const MessageDetail& server) {
  OV_TRY(link, load_draft_sync_row(store, saved.id));
  // Starts from the stored row, or a blank one, because the save below overwrites every column.
  DraftSyncRow row = link->value_or(DraftSyncRow{});
  row.server_id = server.row.id;
  row.server_version = rfc3339_ms(server.row.received_at.unix_ms());
  row.replaced_at = saved.updated_at;
  // Equal to the draft's own updated_at, so draft_sync_state reports "synced" unless a push is
  // queued. Pass the draft as it was saved: an older time here would show it as "saving".
  row.pushed_at = saved.updated_at;
  // The stored attempt belongs to the earlier link state, so it is dropped along with it.
  row.attempt_body = std::nullopt;
  row.attempt_key = std::nullopt;
  return save_draft_sync_row(store, saved.id, saved.account_id, row);
}

// Changes only the draft in memory; the caller has to save it. An error from the address lookup
// returns after the recipients, subject and body have been replaced, so the draft is then only
// partly merged.
std::expected<void, CoreError> draft_from_server(Store& store, Draft& draft, const MessageDetail& server) {
  DraftContent content = draft_content(server);
  draft.to = std::move(content.to);
  draft.cc = std::move(content.cc);
  draft.bcc = std::move(content.bcc);
  // Only the recipients come from draft_content. Subject and body are taken directly, because that
  // function trims them and the draft should keep the service's text as it is.
  draft.subject = server.row.subject;
  draft.body = server_body(server);
  // The body now holds the service's text, and HTML from the earlier local version would no longer
  // match it.
  draft.html = std::nullopt;
  draft.from_address = server.row.from;

  std::optional<std::string> alias;
  {
    DbGuard guard(store);
    OV_DB_PREPARE(stmt, guard.db(),
                  "SELECT alias_id FROM addresses WHERE account_id = ?1 AND lower(address) = lower(?2)");
    OV_DB_TRY(stmt.bind(1, std::string_view(draft.account_id)));
    OV_DB_TRY(stmt.bind(2, mail_base::utf8::trim(server.row.from)));
    OV_DB_STEP(found, stmt);
    if (found && stmt.column_type(0) == ColumnType::text) alias = stmt.column_text(0);
  }
  // Assigned even when no alias was found, so the alias of the previous sender does not remain on
  // the draft.
  draft.from_alias_id = std::move(alias);

  // The service's attachments come first, and the draft's own list stays untouched until the end
  // because both loops below still read it.
  std::vector<DraftAttachment> merged =
      attachments_from_server_draft(server.attachments, store.clock.wall_ms());
  for (DraftAttachment& a : merged) {
    for (const DraftAttachment& own : draft.attachments) {
      if (own.id && *own.id == a.id.value_or("")) {
        // The service's list does not supply source_file_id, so it is carried over from the local
        // attachment with the same id.
        a.source_file_id = own.source_file_id;
        break;
      }
    }
  }
  for (const DraftAttachment& own : draft.attachments) {
    if (own.id && own.state == "ready") continue;  // the service's list stands for these
    if (file_id_of_attachment(own)) {
      // A local file with no id yet can only be matched by name and size. If the service lists
      // "a.pdf" with 500 bytes, a local "a.pdf" of 500 bytes is left out, while one of 600 bytes
      // is kept as a separate attachment.
      const bool attached = std::any_of(
          server.attachments.begin(), server.attachments.end(),
          [&](const auto& s) { return s.filename == own.filename && s.size_bytes == own.size_bytes; });
      if (attached) continue;
    }
    // What gets here has no counterpart found on the service, such as a file still waiting to be
    // uploaded, and would be lost if it were not added back.
    merged.push_back(own);
  }
  draft.attachments = std::move(merged);
  return {};
}

std::string draft_conflict_message(std::string_view subject) {
  const std::string_view trimmed = mail_base::utf8::trim(subject);
  const std::string label = trimmed.empty() ? std::string("A draft") : fmt::format("\u201c{}\u201d", trimmed);
  return fmt::format(
      "{} was also changed on another device. The newer version is kept, and the other one is saved as a "
      "separate draft.",
      label);
}

// Trims exactly as draft_content does, so that stray spaces or blank entries do not make equal
// drafts look different. The body loses only its trailing whitespace, since leading spaces can be
// part of the text. Change the two together.
DraftContent local_draft_content(const Draft& draft) {
  return DraftContent{trimmed_entries(draft.to), trimmed_entries(draft.cc), trimmed_entries(draft.bcc),
                      std::string(mail_base::utf8::trim(draft.subject)),
                      std::string(mail_base::utf8::trim_end(draft.body))};
}

DraftContent draft_content(const MessageDetail& server) {
  return DraftContent{split_recipients(server.row.to), split_recipients(server.row.cc.value_or("")),
                      split_recipients(server.row.bcc.value_or("")),
                      std::string(mail_base::utf8::trim(server.row.subject)),
                      std::string(mail_base::utf8::trim_end(server_body(server)))};
}

// The entries have an id and count as "ready", so file_id_of_attachment gives none for them. The
// same time, now, is set on all of them.
std::vector<DraftAttachment> attachments_from_server_draft(const std::vector<AttachmentView>& attachments,
                                                           std::int64_t now) {
  std::vector<DraftAttachment> out;
  for (const auto& a : attachments) {
    DraftAttachment d;
    d.id = a.id;
    d.filename = a.filename;
    d.content_type = a.content_type;
    d.size_bytes = a.size_bytes;
    d.state = "ready";
    d.uploaded_at = now;
    out.push_back(std::move(d));
  }
  return out;
}

// An attachment without an id keeps its file's id inside state: "file:abc" gives "abc". A bare
// "file:", another state or an attachment that already has an id gives none.
std::optional<std::string> file_id_of_attachment(const DraftAttachment& attachment) {
  if (attachment.id) return std::nullopt;
  constexpr std::string_view prefix = "file:";
  if (attachment.state.size() > prefix.size() && attachment.state.starts_with(prefix)) {
    return attachment.state.substr(prefix.size());
  }
  return std::nullopt;
}

// Runs SQL with a single ?1 and returns the number of rows changed; 0 is not an error.
std::expected<std::int64_t, DbError> execute_statement(DbGuard& guard, std::string_view sql,
                                                       std::string_view param) {
  Database& db = guard.db();
  OV_TRY(stmt, db.prepare(sql));
  OV_CHECK(stmt->bind(1, param));
  // Exactly one parameter: a second one would silently run as NULL.
  if (stmt->bind(2, std::nullopt))
    return std::unexpected(DbError{SQLITE_RANGE, SQLITE_RANGE, "column index out of range"});
  OV_CHECK(stmt->run());
  return db.changes();
}

// An empty result means the tree was removed. A missing path is reported as an error, and so is a
// plain file, which is left in place, so callers that accept an absent directory must check for
// no_such_file_or_directory.
std::optional<std::error_code> remove_dir_tree(std::filesystem::path dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    return ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory);
  }
  std::filesystem::remove_all(dir, ec);
  if (ec) return ec;
  return std::nullopt;
}

}  // namespace mail_core
