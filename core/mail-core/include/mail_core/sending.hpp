// Sending mail through the outbox: `queue_send` checks a draft and queues it
// (due after the undo delay, a chosen send time carried for the service),
// `cancel_send` takes a row back inside its undo window or after a refusal,
// `retry_send` queues a refused row again, and the outbox worker
// (`run_outbox_loop`, loops.hpp) sends due rows one at a time. Every function
// takes the database lock itself: call them without a DbGuard. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_api/compose_endpoints.hpp"
#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/draft.hpp"
#include "mail_records/records/message_list.hpp"

namespace mail_core {

// Code "validation" of kind Validation: the first message, all as fields.
mail_records::CoreError validation_error_from_fields(std::vector<std::string> fields);

[[nodiscard]] std::expected<mail_records::OutboxItem, mail_records::CoreError> queue_send(
    Engine& engine, std::string_view draft_id, std::uint64_t undo_ms, std::optional<std::int64_t> send_at);
// Whether a row was removed. The "outbox:" form of the id is accepted.
[[nodiscard]] std::expected<bool, mail_records::CoreError> cancel_send(Engine& engine,
                                                                       std::string_view outbox_id);
// Queues a refused row again at once; rows in any other state stay as they are.
[[nodiscard]] std::expected<void, mail_records::CoreError> retry_send(Engine& engine,
                                                                      std::string_view outbox_id);

// The request the worker posts for a draft; `send_at` is the payload's time.
mail_api::SendRequest build_send_request(const mail_records::Draft& draft,
                                         std::optional<std::int64_t> send_at, std::int64_t now);

// One attempt at sending one outbox row; every outcome that matters is
// written to the row.
[[nodiscard]] std::expected<void, mail_records::CoreError> send_outbox_item(Engine& engine,
                                                                            std::string_view outbox_id);
// The outbox's retry rule for a failed attempt: queued again later, or refused.
[[nodiscard]] std::expected<void, mail_records::CoreError> handle_send_failure(
    Engine& engine, std::string_view outbox_id, const mail_records::CoreError& error, std::int64_t attempts);
// When a failed send is tried again: none for a refusal.
std::optional<std::int64_t> outbox_retry_delay_ms(const mail_records::CoreError& error,
                                                  std::int64_t attempts);

}  // namespace mail_core
