// The message, change-feed and part endpoints of one mailbox: folder pages and
// server search, one message's detail, the change feed, part bytes, and the
// server half of every queued local change (flags, snooze, delete, bulk
// conversation actions, empty trash, cancelling a schedule). Every writing
// call carries the caller's Idempotency-Key. Any thread; each call blocks
// until its answer.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_api/client.hpp"
#include "mail_records/json_read.hpp"

namespace mail_api {

struct MessagesQuery {
  std::string folder;
  std::optional<std::string> search;
  std::optional<std::string> label;
  std::optional<std::string> cursor;
  std::optional<std::uint32_t> limit;  // 50 when none
};

struct PartBytes {
  std::string content_type;  // the answer's Content-Type, or "application/octet-stream"
  std::string bytes;
};

struct BulkFailure {
  std::string id;
  std::string code;
  std::string message;
};

struct BulkResult {
  std::uint32_t done = 0;
  std::vector<BulkFailure> failed;
};

// Reads a BulkResult from its object or two-element array form.
mail_records::ReadResult<BulkResult> read_bulk_result(const nlohmann::json& value);

// GET /mailbox/messages?folder&search&label&cursor&limit → ListResponse (checked object).
[[nodiscard]] std::expected<nlohmann::json, ApiError> get_messages(const ApiClient& api,
                                                                   std::string_view token,
                                                                   const MessagesQuery& query);
// GET /mailbox/messages/{id} → MessageDetail (checked object).
[[nodiscard]] std::expected<nlohmann::json, ApiError> get_message(const ApiClient& api,
                                                                  std::string_view token,
                                                                  std::string_view message_id);
// GET /mailbox/changes?cursor&limit → ChangesResponse (checked object).
[[nodiscard]] std::expected<nlohmann::json, ApiError> get_changes(const ApiClient& api,
                                                                  std::string_view token,
                                                                  const std::optional<std::string>& cursor,
                                                                  std::optional<std::uint32_t> limit);
// GET /mailbox/messages/{id}/parts/{partId}: raw bytes, no log line, no Retry-After.
std::expected<PartBytes, ApiError> get_part(const ApiClient& api, std::string_view token,
                                            std::string_view message_id, std::string_view part_id);
// An open part download: the answer's content type and its body still arriving.
struct PartStream {
  std::string content_type;  // as for PartBytes
  BodyStream body;
};
// The same request on the stream client with a 900 s limit, the body handed
// over open for writing to disk piece by piece; an error status is read whole.
std::expected<PartStream, ApiError> open_part(const ApiClient& api, std::string_view token,
                                              std::string_view message_id, std::string_view part_id);
// PATCH /mailbox/messages/{id} {unread?, starred?, folder?}.
[[nodiscard]] std::expected<nlohmann::json, ApiError> patch_message_flags(
    const ApiClient& api, std::string_view token, std::string_view message_id, std::string_view key,
    std::optional<bool> unread, std::optional<bool> starred, const std::optional<std::string>& folder);
// PATCH /mailbox/messages/{id} {snoozeUntil: text or null}; see datetime_from_millis.
[[nodiscard]] std::expected<nlohmann::json, ApiError> patch_snooze(
    const ApiClient& api, std::string_view token, std::string_view message_id, std::string_view key,
    const std::optional<std::string>& snooze_until);
// DELETE /mailbox/messages/{id}.
[[nodiscard]] std::expected<nlohmann::json, ApiError> delete_server_message(const ApiClient& api,
                                                                            std::string_view token,
                                                                            std::string_view message_id,
                                                                            std::string_view key);
// POST /mailbox/messages/bulk {action, conversation: true, fromFolder?, ids}.
[[nodiscard]] std::expected<BulkResult, ApiError> post_bulk_action(
    const ApiClient& api, std::string_view token, std::string_view key, std::string_view action,
    const std::vector<std::string>& ids, const std::optional<std::string>& from_folder);
// POST /mailbox/trash/empty.
[[nodiscard]] std::expected<nlohmann::json, ApiError> post_empty_trash(const ApiClient& api,
                                                                       std::string_view token,
                                                                       std::string_view key);
// DELETE /mailbox/messages/{id}/schedule → MessageDetail (checked object).
[[nodiscard]] std::expected<nlohmann::json, ApiError> delete_message_schedule(const ApiClient& api,
                                                                              std::string_view token,
                                                                              std::string_view message_id,
                                                                              std::string_view key);

}  // namespace mail_api

template <>
struct mail_records::RecordSpec<mail_api::BulkFailure> {
  using R = mail_api::BulkFailure;
  static constexpr std::string_view name = "BulkFailure";
  static constexpr auto members =
      std::make_tuple(field::required("id", &R::id), field::required("code", &R::code),
                      field::required("message", &R::message));
};

template <>
struct mail_records::RecordSpec<mail_api::BulkResult> {
  using R = mail_api::BulkResult;
  static constexpr std::string_view name = "BulkResult";
  static constexpr auto members =
      std::make_tuple(field::required("done", &R::done), field::required("failed", &R::failed));
};
