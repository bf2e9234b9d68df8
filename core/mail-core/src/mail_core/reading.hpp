// Reading: opening a message with its conversation, the body cache of fetched
// details, and the remote-picture allowances. Opening works from the device
// first (a cached detail younger than five minutes, or any cached detail of a
// message in the trash) and otherwise fetches through the authorised-call
// pattern, storing what it fetched before using it.
//
// Every function takes the database lock itself, statement by statement, and
// never holds it across a service request: call them without a DbGuard, from a
// blocking lane when they may reach the service. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/message_detail.hpp"
#include "mail_records/records/thread_detail.hpp"

namespace mail_core {

// ---- remote pictures ----

// Records the message (and with always_for_sender its stored sender, lower
// case) as allowed, then publishes messagesChanged(null).
[[nodiscard]] std::expected<void, CoreError> allow_images(Engine& engine, std::string_view message_id,
                                                          bool always_for_sender);
// The allowed senders in the database's text order.
[[nodiscard]] std::expected<std::vector<std::string>, CoreError> list_allowed_senders(Engine& engine);
// Removes exactly that stored sender; an unknown one is no error.
[[nodiscard]] std::expected<void, CoreError> remove_allowed_sender(Engine& engine, std::string_view sender);

// ---- the body cache ----

struct CachedDetail {
  std::optional<MessageDetail> detail;
  std::int64_t fetched_at = 0;  // no meaning without a detail
};

// The stored detail of a message and when it was stored; an unreadable one
// answers the data error.
[[nodiscard]] std::expected<CachedDetail, CoreError> load_cached_detail(Engine& engine,
                                                                        std::string_view message_id);

// Stores a fetched detail: the row through the message upsert, the
// conversation facts, the body row with the sanitised HTML and plain text, the
// row's attachment and sender-check columns, the part rows and the full-text
// body. Statements commit one by one; a later store repairs a half-done one.
[[nodiscard]] std::expected<void, CoreError> store_message_detail(Engine& engine, std::string_view account_id,
                                                                  const MessageDetail& detail);

// ---- opening ----

// The ids of a same-sender, same-local-day group around the opened message,
// newest first, or none when the conversation is not one sender's alone.
std::optional<std::vector<std::string>> same_day_group(const std::vector<ThreadMessage>& messages,
                                                       std::string_view opened_id);
// The conversation's messages to show: the group newest first, else all of
// them oldest first (stable for equal times).
std::vector<ThreadMessage> list_thread_messages(const std::optional<ThreadView>& thread,
                                                std::string_view opened_id);

// Everything the reader shows of a message and its conversation. With
// embed_parts the bytes of inline parts replace their ov-part addresses in
// picture sources.
[[nodiscard]] std::expected<ThreadDetail, CoreError> open_message(Engine& engine, std::string_view message_id,
                                                                  bool embed_parts);

}  // namespace mail_core
