// Reading outbox rows back as the `OutboxItem` the web interface sees. The
// sending itself (queueing, the worker, undo) belongs to the outbox module;
// these reads are what the message list and the `outbox` method need. Those
// taking the Engine take the database lock themselves, those taking a DbGuard
// run under it; any thread.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/message_list.hpp"

namespace mail_core {

// One row; a missing row is the storage error.
[[nodiscard]] std::expected<mail_records::OutboxItem, mail_records::CoreError> load_outbox_item(
    Engine& engine, std::string_view outbox_id);
[[nodiscard]] std::expected<mail_records::OutboxItem, mail_records::CoreError> load_outbox_item(
    DbGuard& db, std::string_view outbox_id);
// Every row, oldest first; the first failing load ends the call.
[[nodiscard]] std::expected<std::vector<mail_records::OutboxItem>, mail_records::CoreError> list_outbox(
    Engine& engine);
[[nodiscard]] std::expected<std::vector<mail_records::OutboxItem>, mail_records::CoreError> list_outbox(
    DbGuard& db);

}  // namespace mail_core
