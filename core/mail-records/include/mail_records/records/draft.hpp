// `Draft`, a message being written on this device, and `DraftAttachment`, one
// file attached to it: read from the stored payload text and from the call
// surface's `draft` argument, written as the stored payload (declaration
// order) and as the answer object (keys sorted). Pure; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "mail_records/json_read.hpp"

namespace mail_records {

struct DraftAttachment {
  std::optional<std::string> id;  // the service's attachment id, once it holds the file
  std::string filename;
  std::string content_type;
  std::uint64_t size_bytes = 0;
  std::optional<std::string> local_path;
  std::optional<std::int64_t> uploaded_at;  // Unix ms
  // "uploading", "ready", "failed", "file:{files id}" or
  // "forward:{message id}:{part id}"; not checked here.
  std::string state;
  std::optional<std::string> error;
  std::optional<std::string> source_file_id;
  bool operator==(const DraftAttachment&) const = default;
};

template <>
struct RecordSpec<DraftAttachment> {
  using R = DraftAttachment;
  static constexpr std::string_view name = "DraftAttachment";
  static constexpr auto members = std::make_tuple(
      field::optional("id", &R::id), field::required("filename", &R::filename),
      field::required("contentType", &R::content_type), field::required("sizeBytes", &R::size_bytes),
      field::optional("localPath", &R::local_path), field::optional("uploadedAt", &R::uploaded_at),
      field::required("state", &R::state), field::optional("error", &R::error),
      field::defaulted("sourceFileId", &R::source_file_id));
};

struct Draft {
  std::string id;
  std::string account_id;
  std::optional<std::string> from_alias_id;
  std::optional<std::string> from_address;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string subject;
  std::string body;
  std::optional<std::string> html;
  std::optional<std::string> reply_to_id;
  // Filled from the draft's sync link when loaded or saved; never stored.
  std::optional<std::string> server_draft_id;
  std::vector<DraftAttachment> attachments;
  std::optional<std::string> mode;  // "new", "reply", "replyAll", "forward" or "draft"
  std::optional<std::string> template_id;
  std::optional<std::string> template_name;
  std::map<std::string, std::string> variables;
  std::int64_t updated_at = 0;  // Unix ms
  // "saving", "synced" or "device"; computed when loaded or saved, never stored.
  std::optional<std::string> sync;
  bool operator==(const Draft&) const = default;
};

template <>
struct RecordSpec<Draft> {
  using R = Draft;
  static constexpr std::string_view name = "Draft";
  static constexpr auto members = std::make_tuple(
      field::required("id", &R::id), field::required("accountId", &R::account_id),
      field::defaulted("fromAliasId", &R::from_alias_id), field::defaulted("fromAddress", &R::from_address),
      field::defaulted("to", &R::to), field::defaulted("cc", &R::cc), field::defaulted("bcc", &R::bcc),
      field::defaulted("subject", &R::subject), field::defaulted("body", &R::body),
      field::defaulted("html", &R::html), field::defaulted("replyToId", &R::reply_to_id),
      field::defaulted("serverDraftId", &R::server_draft_id),
      field::defaulted("attachments", &R::attachments), field::defaulted("mode", &R::mode),
      field::defaulted("templateId", &R::template_id), field::defaulted("templateName", &R::template_name),
      field::defaulted("variables", &R::variables), field::defaulted("updatedAt", &R::updated_at),
      field::defaulted("sync", &R::sync));
};

// The stored payload text (a `drafts` row), with the error's position.
[[nodiscard]] ReadResult<Draft> read_draft_text(std::string_view text);
// The call surface's `draft` argument.
[[nodiscard]] ReadResult<Draft> read_draft(const nlohmann::json& value);

// The answer object: every member, `sourceFileId` left out of an attachment
// without one.
nlohmann::json write_draft_json(const Draft& draft);
nlohmann::json write_drafts_json(const std::vector<Draft>& drafts);

// The stored text: one line of compact JSON, members in declaration order.
// The draft store clears `server_draft_id` and `sync` before writing.
std::string write_draft_payload(const Draft& draft);

}  // namespace mail_records
