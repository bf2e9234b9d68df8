// The outbox rows: read back as the `OutboxItem` the web interface sees (the
// message list and the `outbox` method), and the sending worker's steps on a
// row. The sending itself (queueing, the worker, undo) belongs to the outbox
// module. Those taking the Store take the database lock themselves, those
// taking a DbGuard run under it; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mail_core/store/store.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/message_list.hpp"

namespace mail_core {

// One row; a missing row is the storage error.
[[nodiscard]] std::expected<mail_records::OutboxItem, mail_records::CoreError> load_outbox_item(
    Store& store, std::string_view outbox_id);
[[nodiscard]] std::expected<mail_records::OutboxItem, mail_records::CoreError> load_outbox_item(
    DbHold& db, std::string_view outbox_id);
// Every row, oldest first; the first failing load ends the call.
[[nodiscard]] std::expected<std::vector<mail_records::OutboxItem>, mail_records::CoreError> list_outbox(
    Store& store);
[[nodiscard]] std::expected<std::vector<mail_records::OutboxItem>, mail_records::CoreError> list_outbox(
    DbHold& db);

// ---- the sending worker's steps ----

// The queued row due first, as (id, send_after in Unix ms); none when nothing
// is queued.
[[nodiscard]] DbResult<std::optional<std::pair<std::string, std::int64_t>>> next_queued_outbox_row(
    DbGuard& db);

// What one send needs of its row.
struct OutboxSendRow {
  std::string draft_id;
  std::string idem_key;
  std::int64_t attempts = 0;
  std::string payload;
};
// The row's sending inputs; none when the row is gone.
[[nodiscard]] std::expected<std::optional<OutboxSendRow>, mail_records::CoreError> load_outbox_send_row(
    DbGuard& db, std::string_view outbox_id);

[[nodiscard]] std::expected<void, mail_records::CoreError> mark_outbox_sending(DbGuard& db,
                                                                               std::string_view outbox_id);
[[nodiscard]] std::expected<void, mail_records::CoreError> mark_outbox_sent(DbGuard& db,
                                                                            std::string_view outbox_id,
                                                                            std::string_view sent_message_id);
// Back to queued under a new idempotency key, due at `send_after`.
[[nodiscard]] std::expected<void, mail_records::CoreError> requeue_outbox_with_key(DbGuard& db,
                                                                                   std::string_view outbox_id,
                                                                                   std::string_view key,
                                                                                   std::int64_t send_after);
// Back to queued after a failed attempt, with the error's code.
[[nodiscard]] std::expected<void, mail_records::CoreError> schedule_outbox_retry(DbGuard& db,
                                                                                 std::string_view outbox_id,
                                                                                 std::int64_t send_after,
                                                                                 std::string_view error_code);
// Refused for good, with the error (its fields as a JSON array text).
[[nodiscard]] std::expected<void, mail_records::CoreError> refuse_outbox_row(DbGuard& db,
                                                                             std::string_view outbox_id,
                                                                             std::string_view error_code,
                                                                             std::string_view error_message,
                                                                             std::string_view error_fields);

}  // namespace mail_core
