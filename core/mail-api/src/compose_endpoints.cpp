/*
 * Turns mailbox actions around sending, drafts, attachments and stored files into authorized HTTP
 * calls and typed results. Most functions build a request, add a key, body or query, and pass it
 * to send_request, often with a reader that checks the JSON answer. The file download goes through
 * open_request instead, so the body reaches the caller as a stream. No state is kept between
 * calls, and failures come back as ApiError values.
 */
#include "mail_api/compose_endpoints.hpp"

#include <chrono>

#include "mail_base/log.hpp"
#include "mail_base/try.hpp"
#include "mail_records/records/list_response.hpp"
#include "mail_records/records/message_detail.hpp"
#include "text.hpp"

namespace mail_api {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// 900,000 ms is 15 minutes, set on the file download request in get_file_content.
constexpr std::chrono::milliseconds kDownloadLimit{900'000};

// The lambda copies the view, not the characters, so the name must outlive the request. The
// callers pass string literals, which do.
auto object_reader(std::string_view record) {
  return [record](const json& v) { return read_json_object(v, record); };
}

// The caller owns the key: to have a retry recognised as the same action, it must pass the same
// key again, since nothing here creates or remembers one.
Request keyed(Request request, std::string_view key) {
  return add_header(std::move(request), "Idempotency-Key", key);
}

// Compares with a lowercase name and lets the first match decide. The 19-digit cap keeps
// std::stoull from throwing: 9,999,999,999,999,999,999 still fits below the 64-bit maximum of
// 18,446,744,073,709,551,615. A sign, a space or an empty value gives nullopt, meaning the length
// is unknown.
std::optional<std::uint64_t> declared_length(const OpenAnswer& answer) {
  for (const auto& [name, value] : answer.headers) {
    if (name != "content-length") continue;
    if (value.empty() || value.size() > 19 || value.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    return std::stoull(value);
  }
  return std::nullopt;
}

// The sent message as the service lists it; an answer that is not one only
// leaves the receipt without a row.
std::optional<mail_records::MessageRow> message_row(const json& value) {
  auto row = mail_records::read_message_row(value);
  if (!row) return std::nullopt;
  return std::move(*row);
}

}  // namespace

// Optional parts are left out when unset or empty, while to, subject and body are written even
// when empty. Draft bodies follow a different rule, so the two builders can't be merged as they
// stand.
ordered_json send_request_json(const SendRequest& r) {
  ordered_json body = ordered_json::object();
  body["to"] = r.to;
  if (!r.cc.empty()) body["cc"] = r.cc;
  if (!r.bcc.empty()) body["bcc"] = r.bcc;
  body["subject"] = r.subject;
  body["body"] = r.body;
  if (r.html) body["html"] = *r.html;
  if (r.reply_to_id) body["replyToId"] = *r.reply_to_id;
  if (r.from_alias_id) body["fromAliasId"] = *r.from_alias_id;
  if (r.draft_id) body["draftId"] = *r.draft_id;
  if (!r.attachment_ids.empty()) body["attachmentIds"] = r.attachment_ids;
  if (!r.file_ids.empty()) body["fileIds"] = r.file_ids;
  if (r.template_id) body["templateId"] = *r.template_id;
  // The two JSON types differ in key order, so the value is carried over as text. The replace
  // handler matters: with the default one, dump throws on invalid UTF-8, whereas here the bad
  // bytes become U+FFFD.
  if (r.variables)
    body["variables"] =
        ordered_json::parse(r.variables->dump(-1, ' ', false, json::error_handler_t::replace));
  if (r.send_at) body["sendAt"] = *r.send_at;
  return body;
}

// Serves both creating and updating. The cc, bcc and attachmentIds lists are written even when
// empty, and a missing alias becomes an explicit null, so an update states these values instead of
// omitting their keys.
ordered_json draft_request_json(const DraftRequest& d) {
  ordered_json body = ordered_json::object();
  body["to"] = d.to;
  body["cc"] = d.cc;
  body["bcc"] = d.bcc;
  body["subject"] = d.subject;
  body["body"] = d.body;
  if (d.reply_to_id) body["replyToId"] = *d.reply_to_id;
  body["fromAliasId"] = d.from_alias_id ? ordered_json(*d.from_alias_id) : ordered_json(nullptr);
  body["attachmentIds"] = d.attachment_ids;
  if (!d.file_ids.empty()) body["fileIds"] = d.file_ids;
  if (d.base_version) body["baseVersion"] = *d.base_version;
  return body;
}

// Accepts a row wrapped in "message" or an answer that is itself the row; the wrapped one wins if
// it reads well. An explicit string emailId beats the row's id: a bare row with id "m7" gives
// email_id "m7", but adding emailId "e1" gives "e1". With neither, the id stays unset and no error
// is raised.
SendReceipt read_send_receipt(const json& answer) {
  SendReceipt receipt;
  if (answer.is_object()) {
    if (auto message = answer.find("message"); message != answer.end()) receipt.row = message_row(*message);
  }
  if (!receipt.row) receipt.row = message_row(answer);
  if (answer.is_object()) {
    if (auto email = answer.find("emailId"); email != answer.end() && email->is_string()) {
      receipt.email_id = email->get<std::string>();
    }
    if (auto replayed = answer.find("__replayed"); replayed != answer.end()) {
      // Only a JSON true counts; a string or number leaves replayed false.
      receipt.replayed = replayed->is_boolean() && replayed->get<bool>();
    }
  }
  if (!receipt.email_id && receipt.row) receipt.email_id = receipt.row->id;
  return receipt;
}

std::expected<SendReceipt, ApiError> post_send(const ApiClient& api, std::string_view token,
                                               std::string_view key, const SendRequest& request) {
  auto built = keyed(build_authorized_request(api, "POST", "/mailbox/send", token), key);
  OV_TRY(answer, send_request(api, with_json_body(std::move(built), send_request_json(request))));
  return read_send_receipt(*answer);
}

std::expected<json, ApiError> post_draft(const ApiClient& api, std::string_view token, std::string_view key,
                                         const DraftRequest& draft) {
  auto built = keyed(build_authorized_request(api, "POST", "/mailbox/drafts", token), key);
  return send_request(api, with_json_body(std::move(built), draft_request_json(draft)),
                      checked_json(mail_records::read_message_detail));
}

// Without a server id the draft is created by POST; with one it is updated by PATCH. Both send the
// same body shape and return a checked message detail, so callers can treat the answers alike.
std::expected<json, ApiError> push_draft(const ApiClient& api, std::string_view token,
                                         const std::optional<std::string>& server_id, std::string_view key,
                                         const DraftRequest& draft) {
  if (!server_id) return post_draft(api, token, key, draft);
  auto built = keyed(
      build_authorized_request(api, "PATCH", "/mailbox/drafts/" + encode_path_segment(*server_id), token),
      key);
  return send_request(api, with_json_body(std::move(built), draft_request_json(draft)),
                      checked_json(mail_records::read_message_detail));
}

std::expected<json, ApiError> delete_server_draft(const ApiClient& api, std::string_view token,
                                                  std::string_view server_id, std::string_view key) {
  return send_request(
      api, keyed(build_authorized_request(api, "DELETE", "/mailbox/drafts/" + encode_path_segment(server_id),
                                          token),
                 key));
}

std::expected<json, ApiError> post_attachment(const ApiClient& api, std::string_view token,
                                              std::string_view file_name, std::string_view content_type,
                                              std::string bytes, const std::vector<std::string>& attached) {
  auto request = build_authorized_request(api, "POST", "/mailbox/attachments", token);
  if (!attached.empty()) {
    std::string joined;
    // Ids "a1" and "b2" become attached=a1,b2 in a single query value; with no ids the parameter
    // is left out entirely.
    for (std::size_t i = 0; i < attached.size(); ++i) {
      if (i) joined.push_back(',');
      joined += attached[i];
    }
    request = encode_url_query(std::move(request), {{"attached", joined}});
  }
  request.multipart =
      MultipartFile{"file", std::string(file_name), std::string(content_type), std::move(bytes)};
  return send_request(api, std::move(request), object_reader("AttachmentView"));
}

std::expected<json, ApiError> delete_attachment(const ApiClient& api, std::string_view token,
                                                std::string_view attachment_id) {
  return send_request(
      api, build_authorized_request(api, "DELETE",
                                    "/mailbox/attachments/" + encode_path_segment(attachment_id), token));
}

std::expected<json, ApiError> get_files(const ApiClient& api, std::string_view token,
                                        const FilesQuery& query) {
  QueryPairs pairs;
  // Filters that would not narrow the list are dropped: an empty kind or "all", and a search text
  // that is blank once trimmed. So kind "all" with q "  tax " sends only q=tax, plus any cursor
  // and limit.
  if (query.kind && !query.kind->empty() && *query.kind != "all") pairs.emplace_back("kind", *query.kind);
  if (query.q) {
    std::string q = trim_unicode_space(*query.q);
    if (!q.empty()) pairs.emplace_back("q", std::move(q));
  }
  if (query.cursor && !query.cursor->empty()) pairs.emplace_back("cursor", *query.cursor);
  if (query.limit) pairs.emplace_back("limit", std::to_string(*query.limit));
  auto request = encode_url_query(build_authorized_request(api, "GET", "/mailbox/files", token), pairs);
  return send_request(api, std::move(request), object_reader("FilesPage"));
}

std::expected<FileContent, ApiError> get_file_content(const ApiClient& api, std::string_view token,
                                                      std::string_view file_id) {
  auto request =
      with_time_limit(on_stream_client(build_authorized_request(
                          api, "GET", "/mailbox/files/" + encode_path_segment(file_id) + "/content", token)),
                      kDownloadLimit);
  auto open = open_request(api, request);
  if (!open) return std::unexpected(network_error_of(open.error()));
  // The file id is never logged.
  mail_base::log::debug("mail_api", "request",
                        {{"path", "/mailbox/files/:id/content"}, {"status", open->status}});
  if (open->status < 200 || open->status > 299) return std::unexpected(refused_answer_error(*open));
  // Braced initialisers run left to right, so the headers are read before the body is moved out.
  // The move takes only the body, which leaves the headers usable for the file name below.
  FileContent content{open->visible_header("content-type").value_or("application/octet-stream"), std::nullopt,
                      declared_length(*open), std::move(open->body)};
  // The service's file name may later name a file on this device: keep it
  // only as one safe path segment.
  if (auto disposition = open->visible_header("content-disposition")) {
    if (auto name = content_disposition_file_name(*disposition)) content.file_name = safe_file_name(*name);
  }
  return content;
}

}  // namespace mail_api
