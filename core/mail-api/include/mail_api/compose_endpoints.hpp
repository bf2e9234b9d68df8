// The send, draft, attachment and file endpoints of one mailbox. Sending and
// the draft writes carry the caller's Idempotency-Key; uploads, file lists
// and downloads do not. The file download runs on the stream client with a
// 900 s limit of its own and hands its body over open. Any thread; each call
// blocks until its answer (for the download: until its headers).
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_api/client.hpp"
#include "mail_records/records/message_row.hpp"

namespace mail_api {

// The body of POST /mailbox/send; members go out in this order, empty lists
// and absent values left out (never null).
struct SendRequest {
  std::string to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string subject;
  std::string body;
  std::optional<std::string> html;
  std::optional<std::string> reply_to_id;
  std::optional<std::string> from_alias_id;
  std::optional<std::string> draft_id;
  std::vector<std::string> attachment_ids;
  std::vector<std::string> file_ids;
  std::optional<std::string> template_id;
  std::optional<nlohmann::json> variables;
  std::optional<std::string> send_at;  // RFC 3339, see datetime_from_millis
};

struct SendReceipt {
  std::optional<mail_records::MessageRow> row;  // the sent message as the service lists it
  std::optional<std::string> email_id;
  bool replayed = false;
};

// The draft body of POST /mailbox/drafts and PATCH /mailbox/drafts/{id}, in
// this order: `fromAliasId` is null when absent, `attachmentIds` always sent,
// `fileIds` only when not empty, `replyToId` and `baseVersion` when present.
struct DraftRequest {
  std::string to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string subject;
  std::string body;
  std::optional<std::string> reply_to_id;
  std::optional<std::string> from_alias_id;
  std::vector<std::string> attachment_ids;
  std::vector<std::string> file_ids;
  std::optional<std::string> base_version;
};

struct FilesQuery {
  std::optional<std::string> kind;
  std::optional<std::string> q;
  std::optional<std::string> cursor;
  std::optional<std::uint32_t> limit;
};

// An open file download.
struct FileContent {
  std::string content_type;
  // The Content-Disposition file name, already made safe as one path segment.
  std::optional<std::string> file_name;
  std::optional<std::uint64_t> length;
  BodyStream body;
};

nlohmann::ordered_json send_request_json(const SendRequest& request);
nlohmann::ordered_json draft_request_json(const DraftRequest& request);
// What a 2xx answer to a send says (see SendReceipt).
SendReceipt read_send_receipt(const nlohmann::json& answer);

// POST /mailbox/send.
[[nodiscard]] std::expected<SendReceipt, ApiError> post_send(const ApiClient& api, std::string_view token,
                                                             std::string_view key,
                                                             const SendRequest& request);
// POST /mailbox/drafts → MessageDetail (checked object).
[[nodiscard]] std::expected<nlohmann::json, ApiError> post_draft(const ApiClient& api, std::string_view token,
                                                                 std::string_view key,
                                                                 const DraftRequest& draft);
// PATCH /mailbox/drafts/{id} when the server id is known, else post_draft.
[[nodiscard]] std::expected<nlohmann::json, ApiError> push_draft(const ApiClient& api, std::string_view token,
                                                                 const std::optional<std::string>& server_id,
                                                                 std::string_view key,
                                                                 const DraftRequest& draft);
// DELETE /mailbox/drafts/{id}.
[[nodiscard]] std::expected<nlohmann::json, ApiError> delete_server_draft(const ApiClient& api,
                                                                          std::string_view token,
                                                                          std::string_view server_id,
                                                                          std::string_view key);
// POST /mailbox/attachments[?attached=a,b], one multipart part "file" → AttachmentView (checked object).
[[nodiscard]] std::expected<nlohmann::json, ApiError> post_attachment(
    const ApiClient& api, std::string_view token, std::string_view file_name, std::string_view content_type,
    std::string bytes, const std::vector<std::string>& attached);
// DELETE /mailbox/attachments/{id}.
[[nodiscard]] std::expected<nlohmann::json, ApiError> delete_attachment(const ApiClient& api,
                                                                        std::string_view token,
                                                                        std::string_view attachment_id);
// GET /mailbox/files?kind&q&cursor&limit → FilesPage (checked object).
[[nodiscard]] std::expected<nlohmann::json, ApiError> get_files(const ApiClient& api, std::string_view token,
                                                                const FilesQuery& query);
// GET /mailbox/files/{id}/content on the stream client, body handed over open.
[[nodiscard]] std::expected<FileContent, ApiError> get_file_content(const ApiClient& api,
                                                                    std::string_view token,
                                                                    std::string_view file_id);

}  // namespace mail_api
