/*
 * Reads drafts through the shared record readers and writes them in two forms from one set of
 * templates. draft_object lays out the members and calls the smaller helpers for optional texts,
 * lists and attachments. The answer and the stored payload therefore carry the same members and
 * differ in key order, so a member added there appears in both.
 */
#include "mail_records/records/draft.hpp"

namespace mail_records {

namespace {

// One writer for both forms: J is nlohmann::json for the answer (keys sorted)
// or nlohmann::ordered_json for the stored text (insertion order).
template <typename J>
J optional_text(const std::optional<std::string>& v) {
  return v ? J(*v) : J(nullptr);
}

template <typename J>
J texts(const std::vector<std::string>& list) {
  J out = J::array();
  for (const auto& t : list) out.push_back(t);
  return out;
}

template <typename J>
J attachment_object(const DraftAttachment& a) {
  J out = J::object();
  out["id"] = optional_text<J>(a.id);
  out["filename"] = a.filename;
  out["contentType"] = a.content_type;
  out["sizeBytes"] = a.size_bytes;
  out["localPath"] = optional_text<J>(a.local_path);
  out["uploadedAt"] = a.uploaded_at ? J(*a.uploaded_at) : J(nullptr);
  out["state"] = a.state;
  out["error"] = optional_text<J>(a.error);
  // This key is left out when there is no source file, unlike the other optional members, which
  // are written as null.
  if (a.source_file_id) out["sourceFileId"] = *a.source_file_id;
  return out;
}

template <typename J>
J draft_object(const Draft& d) {
  // In the ordered form the sequence of these assignments is the member order of the stored text,
  // so moving a line changes the payload.
  J out = J::object();
  out["id"] = d.id;
  out["accountId"] = d.account_id;
  out["fromAliasId"] = optional_text<J>(d.from_alias_id);
  out["fromAddress"] = optional_text<J>(d.from_address);
  out["to"] = texts<J>(d.to);
  out["cc"] = texts<J>(d.cc);
  out["bcc"] = texts<J>(d.bcc);
  out["subject"] = d.subject;
  out["body"] = d.body;
  out["html"] = optional_text<J>(d.html);
  out["replyToId"] = optional_text<J>(d.reply_to_id);
  out["serverDraftId"] = optional_text<J>(d.server_draft_id);
  J attachments = J::array();
  for (const auto& a : d.attachments) attachments.push_back(attachment_object<J>(a));
  out["attachments"] = std::move(attachments);
  out["mode"] = optional_text<J>(d.mode);
  out["templateId"] = optional_text<J>(d.template_id);
  out["templateName"] = optional_text<J>(d.template_name);
  J variables = J::object();
  for (const auto& [k, v] : d.variables) variables[k] = v;  // the map is already in key order
  out["variables"] = std::move(variables);
  out["updatedAt"] = d.updated_at;
  out["sync"] = optional_text<J>(d.sync);
  return out;
}

}  // namespace

ReadResult<Draft> read_draft_text(std::string_view text) { return read_record_text<Draft>(text); }

ReadResult<Draft> read_draft(const nlohmann::json& value) { return read_record<Draft>(value); }

nlohmann::json write_draft_json(const Draft& draft) { return draft_object<nlohmann::json>(draft); }

nlohmann::json write_drafts_json(const std::vector<Draft>& drafts) {
  // Starting from an array makes an empty list come out as [] and not null.
  nlohmann::json out = nlohmann::json::array();
  for (const auto& d : drafts) out.push_back(write_draft_json(d));
  return out;
}

std::string write_draft_payload(const Draft& draft) {
  return dump_json(draft_object<nlohmann::ordered_json>(draft));
}

}  // namespace mail_records
