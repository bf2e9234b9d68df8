/*
 * Reads rows of the outbox table and moves them between the states 'queued', 'sending', 'sent' and
 * 'refused'. The loading half checks a row's column types, then builds an OutboxItem from its
 * columns and its JSON payload; the overloads that take a Store open a DbGuard and pass it on, so
 * a list and its row loads run under one hold. The other half gives a sending worker small steps
 * on a guard the caller already has: find the next queued row, load what sending needs, then
 * record the outcome. The table's state column is what links these steps.
 */
#include "store/outbox.hpp"

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "mail_base/try.hpp"
#include "store/db_errors.hpp"
#include "store/sql_steps.hpp"

using mail_records::CoreError;
using mail_records::OutboxItem;
using mail_records::storage_error;

namespace mail_core {

namespace {

// The payload's members; a payload that is not a JSON object counts as {}.
void fill_from_payload(OutboxItem& item, std::string_view payload) {
  // With exceptions turned off, malformed text parses to a discarded value, which also fails the
  // object test below.
  auto json = nlohmann::json::parse(payload, nullptr, false);
  if (!json.is_object()) return;
  if (auto it = json.find("to"); it != json.end() && it->is_string()) item.to = it->get<std::string>();
  if (auto it = json.find("subject"); it != json.end() && it->is_string())
    item.subject = it->get<std::string>();
  if (auto it = json.find("sendAt"); it != json.end()) {
    // The JSON parser stores non-negative integers as unsigned, so 1700000000 takes the second
    // branch and -5 the first. A value above the int64 maximum, a fraction or a text leaves
    // send_at as it was.
    if (it->is_number_integer() && !it->is_number_unsigned()) {
      item.send_at = it->get<std::int64_t>();
    } else if (it->is_number_unsigned() &&
               it->get<std::uint64_t>() <=
                   static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      item.send_at = static_cast<std::int64_t>(it->get<std::uint64_t>());
    }
  }
}

// A JSON array of texts, or nothing at all.
std::vector<std::string> read_error_fields(const std::optional<std::string>& text) {
  if (!text) return {};
  auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_array()) return {};
  std::vector<std::string> out;
  for (const auto& v : json) {
    // One element that is not text drops the whole list: ["to", 3] gives an empty result, not
    // ["to"].
    if (!v.is_string()) return {};
    out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

std::expected<OutboxItem, CoreError> load_outbox_item(Store& store, std::string_view outbox_id) {
  DbGuard db(store);
  return load_outbox_item(db, outbox_id);
}

std::expected<OutboxItem, CoreError> load_outbox_item(DbHold& db, std::string_view outbox_id) {
  auto stmt = db->prepare(
      "SELECT id, account_id, draft_id, payload, state, attempts, send_after, error_code, error_message, "
      "error_fields "
      "FROM outbox WHERE id = ?1");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  if (auto b = stmt->bind(1, outbox_id); !b) return std::unexpected(db_storage_error(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(db_storage_error(row.error()));
  // An unknown id is an error here, while load_outbox_send_row reports it as an empty optional.
  if (!*row) return std::unexpected(storage_error("Query returned no rows"));

  // The numbers are positions in the SELECT list, so a change to its columns must be carried into
  // these three loops and the reads below. All types are checked before the item is filled.
  for (int c : {0, 1, 2, 3, 4}) {
    if (stmt->column_type(c) != ColumnType::text)
      return std::unexpected(db_storage_error(column_type_error(*stmt, c, "Text")));
  }
  for (int c : {5, 6}) {
    if (stmt->column_type(c) != ColumnType::integer) {
      return std::unexpected(db_storage_error(column_type_error(*stmt, c, "Integer")));
    }
  }
  // The error columns may be null, which the optional reads below keep apart from an empty text.
  for (int c : {7, 8, 9}) {
    const auto type = stmt->column_type(c);
    if (type != ColumnType::text && type != ColumnType::null) {
      return std::unexpected(db_storage_error(column_type_error(*stmt, c, "Text")));
    }
  }
  OutboxItem item;
  item.id = stmt->column_text(0);
  item.account_id = stmt->column_text(1);
  item.draft_id = stmt->column_text(2);
  fill_from_payload(item, stmt->column_text(3));
  item.state = stmt->column_text(4);
  const std::int64_t attempts = stmt->column_int64(5);
  // The 64-bit column is clamped into the 32-bit field instead of wrapping: -3 becomes 0 and
  // 5000000000 becomes 4294967295.
  item.attempts = attempts < 0 ? 0
                  : attempts > std::numeric_limits<std::uint32_t>::max()
                      ? std::numeric_limits<std::uint32_t>::max()
                      : static_cast<std::uint32_t>(attempts);
  item.send_after = stmt->column_int64(6);
  item.error_code = stmt->column_optional_text(7);
  item.error_message = stmt->column_optional_text(8);
  item.error_fields = read_error_fields(stmt->column_optional_text(9));
  return item;
}

std::expected<std::vector<OutboxItem>, CoreError> list_outbox(Store& store) {
  DbGuard db(store);
  return list_outbox(db);
}

std::expected<std::vector<OutboxItem>, CoreError> list_outbox(DbHold& db) {
  // Ids are collected first so that the listing statement is gone before load_outbox_item prepares
  // its own on the same hold. The vector keeps the created_at order.
  std::vector<std::string> ids;
  {
    auto stmt = db->prepare("SELECT id FROM outbox ORDER BY created_at");
    if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
    for (;;) {
      auto row = stmt->step();
      if (!row) return std::unexpected(db_storage_error(row.error()));
      if (!*row) break;
      auto id = read_text(*stmt, 0);
      if (!id) return std::unexpected(db_storage_error(column_type_error(*stmt, 0, "Text")));
      ids.push_back(std::move(*id));
    }
  }
  std::vector<OutboxItem> out;
  out.reserve(ids.size());
  for (const auto& id : ids) {
    // A row that fails to load fails the whole list; no partial result is returned.
    OV_TRY(item, load_outbox_item(db, id));
    out.push_back(std::move(*item));
  }
  return out;
}

// ---- the sending worker's steps ----

DbResult<std::optional<std::pair<std::string, std::int64_t>>> next_queued_outbox_row(DbGuard& db) {
  // Picks the row with the smallest send_after, which may still lie in the future: the clock is
  // not consulted, and the time is returned for the caller to compare. The row is not claimed, so
  // it is found again until its state changes.
  auto stmt =
      db->prepare("SELECT id, send_after FROM outbox WHERE state = 'queued' ORDER BY send_after LIMIT 1");
  if (!stmt) return std::unexpected(stmt.error());
  OV_TRY(row, stmt->step());
  if (!*row) return std::nullopt;
  return std::make_pair(stmt->column_text(0), stmt->column_int64(1));
}

std::expected<std::optional<OutboxSendRow>, CoreError> load_outbox_send_row(DbGuard& db,
                                                                            std::string_view outbox_id) {
  OV_DB_PREPARE(row, db.db(), "SELECT draft_id, idem_key, attempts, payload FROM outbox WHERE id = ?1");
  OV_DB_TRY(row.bind(1, outbox_id));
  OV_DB_STEP(found, row);
  if (!found) return std::nullopt;
  return OutboxSendRow{row.column_text(0), row.column_text(1), row.column_int64(2), row.column_text(3)};
}

std::expected<void, CoreError> mark_outbox_sending(DbGuard& db, std::string_view outbox_id) {
  // Taking the row out of 'queued' hides it from next_queued_outbox_row. The attempts count stays
  // as it is, since only a retry or a refusal raises it.
  OV_DB_TRY(db->run("UPDATE outbox SET state = 'sending' WHERE id = ?1", outbox_id));
  return {};
}

std::expected<void, CoreError> mark_outbox_sent(DbGuard& db, std::string_view outbox_id,
                                                std::string_view sent_message_id) {
  OV_DB_TRY(db->run("UPDATE outbox SET state = 'sent', sent_message_id = ?2 WHERE id = ?1", outbox_id,
                    sent_message_id));
  return {};
}

std::expected<void, CoreError> requeue_outbox_with_key(DbGuard& db, std::string_view outbox_id,
                                                       std::string_view key, std::int64_t send_after) {
  // Swaps in a new idem_key without raising attempts, so this requeue does not count as a failed
  // try.
  OV_DB_TRY(db->run("UPDATE outbox SET state = 'queued', idem_key = ?2, send_after = ?3 WHERE id = ?1",
                    outbox_id, key, send_after));
  return {};
}

std::expected<void, CoreError> schedule_outbox_retry(DbGuard& db, std::string_view outbox_id,
                                                     std::int64_t send_after, std::string_view error_code) {
  // Leaves idem_key alone, so the next load_outbox_send_row returns the same key as before. The
  // increment happens inside the statement, taking 2 to 3 without a separate read.
  OV_DB_TRY(
      db->run("UPDATE outbox SET state = 'queued', attempts = attempts + 1, send_after = ?2, "
              "error_code = ?3 WHERE id = ?1",
              outbox_id, send_after, error_code));
  return {};
}

std::expected<void, CoreError> refuse_outbox_row(DbGuard& db, std::string_view outbox_id,
                                                 std::string_view error_code, std::string_view error_message,
                                                 std::string_view error_fields) {
  // A 'refused' row is no longer picked by next_queued_outbox_row. The error_fields text should be
  // a JSON array of texts, because read_error_fields turns anything else into an empty list when
  // the item is loaded.
  OV_DB_TRY(
      db->run("UPDATE outbox SET state = 'refused', attempts = attempts + 1, error_code = ?2, "
              "error_message = ?3, error_fields = ?4 WHERE id = ?1",
              outbox_id, error_code, error_message, error_fields));
  return {};
}

}  // namespace mail_core
