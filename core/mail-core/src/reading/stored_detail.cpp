// The body cache: fetched details stored with their derived rows, and read
// back for opening and continuing drafts.
#include "mail_base/masking.hpp"
#include "mail_base/try.hpp"
#include "mail_core/reading.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_html/html.hpp"
#include "mail_records/ids.hpp"
#include "reading/message_html.hpp"
#include "store/message_rows.hpp"
#include "store/sql_steps.hpp"

using mail_base::PersonalKind;
using mail_base::register_personal_value;
using mail_html::html_to_text;
using mail_html::SanitizedHtml;
using mail_records::AttachmentView;
using mail_records::auth_fail_chip_text;
using mail_records::Authentication;
using mail_records::CoreError;
using mail_records::data_error;
using mail_records::MessageDetail;
using mail_records::now_ms;
using mail_records::read_message_detail_text;
using mail_records::ThreadMessage;
using mail_records::write_message_detail_text;

namespace mail_core {

// No row and a row whose detail_json is NULL both come back as an empty CachedDetail, so a cache
// miss is not an error. Only a failing statement or stored text that can't be read gives one.
std::expected<CachedDetail, CoreError> load_cached_detail(Engine& engine, std::string_view message_id) {
  std::optional<std::string> text;
  std::int64_t fetched_at = 0;
  {
    // The read guard lives just for this block. The text and the time are taken out first, so the
    // parsing below runs without the lock.
    ReadGuard db(engine.store());
    OV_DB_PREPARE(stmt, db.db(), "SELECT detail_json, fetched_at FROM bodies WHERE message_id = ?1");
    OV_DB_TRY(stmt.bind(1, message_id));
    OV_DB_STEP(found, stmt);
    if (!found) return CachedDetail{};
    text = stmt.column_optional_text(0);
    fetched_at = stmt.column_int64(1);
  }
  if (!text) return CachedDetail{};
  auto detail = read_message_detail_text(*text);
  if (!detail) return std::unexpected(data_error(detail.error().text()));
  return CachedDetail{std::move(*detail), fetched_at};
}

// Writes one fetched detail in steps: the message row, the thread facts, the body with its derived
// columns, the attachment rows and the search text. A step that fails returns at once, and the
// steps after it don't run. A null `read` picks the upsert that works without one.
std::expected<void, CoreError> store_message_detail(Engine& engine, std::string_view account_id,
                                                    const MessageDetail& detail, ServiceRead* read) {
  // The registration comes ahead of every store call, so the values are known to the masking
  // before any step below can fail and report.
  if (detail.thread) {
    register_personal_value(detail.thread->subject, PersonalKind::subject);
    for (const ThreadMessage& m : detail.thread->messages) {
      register_personal_value(m.subject, PersonalKind::subject);
      register_personal_value(m.snippet, PersonalKind::snippet);
      register_personal_value(m.from_name, PersonalKind::name);
    }
  }
  for (const AttachmentView& a : detail.attachments) register_personal_value(a.filename, PersonalKind::name);

  OV_TRY(upserted, read ? upsert_server_message(engine.store(), account_id, {detail.row}, *read)
                        : upsert_server_message(engine.store(), account_id, {detail.row}));

  if (detail.thread) {
    // One outbound message in the thread is enough to set has_me; a thread without messages gives
    // false.
    bool has_me = false;
    for (const ThreadMessage& m : detail.thread->messages) has_me = has_me || m.direction == "outbound";
    // Scoped to this block, so the lock is free again before the sanitiser runs.
    DbGuard db(engine.store());
    OV_DB_TRY(
        db->run("INSERT INTO thread_facts (account_id, thread_id, message_count, has_me, updated_at) VALUES "
                "(?1, ?2, ?3, "
                "?4, ?5) ON CONFLICT(account_id, thread_id) DO UPDATE SET message_count = "
                "excluded.message_count, has_me "
                "= excluded.has_me, updated_at = excluded.updated_at",
                account_id, detail.thread->id, static_cast<std::int64_t>(detail.thread->message_count),
                has_me, now_ms()));
  }

  // Sanitising is the slow part; it runs without the lock.
  std::optional<std::string> html;
  // Stays 0 for a message without an HTML body, and the html column is then NULL.
  std::uint32_t blocked = 0;
  if (detail.body_html) {
    // One id and one body go in, so the result for this message is the front one.
    OV_TRY(clean, sanitise_message_bodies(engine, {detail.row.id}, {*detail.body_html}));
    html = std::move(clean->front().html);
    blocked = clean->front().blocked_images;
  }
  std::optional<std::string> text = detail.body_text;
  // The message's own text part wins. Otherwise the text comes from the HTML as received, not from
  // the sanitised copy. With neither, the column is NULL and the search row gets an empty string.
  if (!text && detail.body_html) text = html_to_text(*detail.body_html);
  std::optional<std::string> summary;
  std::optional<std::string> chip;
  // Without authentication results both values stay empty and are passed on that way to
  // set_message_detail_facts.
  if (detail.authentication) {
    summary = detail.authentication->summary;
    const Authentication& a = *detail.authentication;
    chip = auth_fail_chip_text(a.spf, a.dkim, a.dmarc, a.spam);
  }

  DbGuard db(engine.store());
  // This is the text that load_cached_detail parses back; the other columns of the row are derived
  // from the same detail.
  const std::string detail_text = write_message_detail_text(detail);
  OV_DB_TRY(db->run(
      "INSERT INTO bodies (message_id, html, text, blocked_images, body_expired, detail_json, fetched_at) "
      "VALUES "
      "(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(message_id) DO UPDATE SET html = excluded.html, text = "
      "excluded.text, blocked_images = excluded.blocked_images, body_expired = excluded.body_expired, "
      "detail_json "
      "= excluded.detail_json, fetched_at = excluded.fetched_at",
      detail.row.id, html, text, static_cast<std::int64_t>(blocked), detail.body_expired_at.has_value(),
      detail_text, now_ms()));
  // Takes the guard already held, so the facts are written under the same lock as the body row.
  if (auto facts = set_message_detail_facts(db, detail.row.id, !detail.attachments.empty(), summary, chip);
      !facts)
    return facts;
  // Keyed by message and part, so storing the same detail again refreshes its rows and adds no
  // duplicates.
  for (const AttachmentView& a : detail.attachments) {
    OV_DB_TRY(
        db->run("INSERT INTO parts (message_id, part_id, filename, content_type, size_bytes) VALUES (?1, ?2, "
                "?3, ?4, ?5) "
                "ON CONFLICT(message_id, part_id) DO UPDATE SET filename = excluded.filename, content_type = "
                "excluded.content_type, size_bytes = excluded.size_bytes",
                detail.row.id, a.id, a.filename, a.content_type, static_cast<std::int64_t>(a.size_bytes)));
  }
  // Found through its search row: a scan by the unindexed message_id column
  // would read the whole full-text table.
  OV_DB_TRY(db->run(
      "UPDATE messages_fts SET body = ?2 WHERE rowid = (SELECT fts_rowid FROM message_search_rows WHERE "
      "message_id = ?1) AND message_id = ?1",
      detail.row.id, text.value_or(std::string())));
  return {};
}

}  // namespace mail_core
