/*
 * Lists, reads, changes and deletes messages, and fetches their parts. JSON calls go through
 * send_request, with a reader where the answer's shape is checked. Parts are raw bytes and take
 * two other routes: get_part returns the whole body in memory, and open_part returns a stream to
 * be read later. Calls that change something carry a key from the caller, and nothing is
 * remembered between calls.
 */
#include "mail_api/message_endpoints.hpp"

#include <fmt/format.h>

#include <chrono>

#include "mail_records/records/list_response.hpp"
#include "mail_records/records/message_detail.hpp"

namespace mail_api {
namespace {

using nlohmann::json;

// The returned lambda keeps only a view of the name; pass text that outlives the call, such as a
// literal.
auto object_reader(std::string_view record) {
  return [record](const json& v) { return read_json_object(v, record); };
}

// Encodes just the id, so callers can append "/parts/" or "/schedule" afterwards and have those
// slashes remain path separators.
std::string message_path(std::string_view id) { return "/mailbox/messages/" + encode_path_segment(id); }

// Takes the request by value and moves it through, so callers can nest this around the builder. A
// retry of the same action needs the same key from the caller.
Request keyed(Request request, std::string_view key) {
  return add_header(std::move(request), "Idempotency-Key", key);
}

}  // namespace

mail_records::ReadResult<BulkResult> read_bulk_result(const json& value) {
  return mail_records::read_record<BulkResult>(value);
}

// The folder and a limit are sent on every call, with 50 as the limit when none is set. Search,
// label and cursor are added whenever they hold a value, even an empty one, so a caller wanting no
// filter must leave them unset.
std::expected<json, ApiError> get_messages(const ApiClient& api, std::string_view token,
                                           const MessagesQuery& query) {
  QueryPairs pairs{{"folder", query.folder}};
  if (query.search) pairs.emplace_back("search", *query.search);
  if (query.label) pairs.emplace_back("label", *query.label);
  if (query.cursor) pairs.emplace_back("cursor", *query.cursor);
  pairs.emplace_back("limit", std::to_string(query.limit.value_or(50)));
  auto request = encode_url_query(build_authorized_request(api, "GET", "/mailbox/messages", token), pairs);
  return send_request(api, std::move(request), checked_json(mail_records::read_list_response));
}

std::expected<json, ApiError> get_message(const ApiClient& api, std::string_view token,
                                          std::string_view message_id) {
  return send_request(api, build_authorized_request(api, "GET", message_path(message_id), token),
                      checked_json(mail_records::read_message_detail));
}

// Without a cursor or limit the parameters are left out, so the service's own defaults apply; no
// page size is filled in here, unlike in get_messages.
std::expected<json, ApiError> get_changes(const ApiClient& api, std::string_view token,
                                          const std::optional<std::string>& cursor,
                                          std::optional<std::uint32_t> limit) {
  QueryPairs pairs;
  if (cursor) pairs.emplace_back("cursor", *cursor);
  if (limit) pairs.emplace_back("limit", std::to_string(*limit));
  auto request = encode_url_query(build_authorized_request(api, "GET", "/mailbox/changes", token), pairs);
  return send_request(api, std::move(request), object_reader("ChangesResponse"));
}

// Uses exchange instead of send_request because a part is not JSON. The complete body sits in
// memory before this returns, so open_part suits large parts better.
std::expected<PartBytes, ApiError> get_part(const ApiClient& api, std::string_view token,
                                            std::string_view message_id, std::string_view part_id) {
  auto request = build_authorized_request(
      api, "GET", message_path(message_id) + "/parts/" + encode_path_segment(part_id), token);
  auto answer = exchange(api, request);
  if (!answer) return std::unexpected(network_error_of(answer.error()));
  // Redirect codes count as refusals too: 204 passes, 304 does not.
  if (answer->status < 200 || answer->status > 299) {
    // This road reads no Retry-After header: only the error body's own hint counts.
    return std::unexpected(mail_records::api_error_from_response(answer->status, answer->body, std::nullopt));
  }
  return PartBytes{answer->visible_header("content-type").value_or("application/octet-stream"),
                   std::move(answer->body)};
}

// On success the body is still unread, and the caller receives it together with the content type.
// The request uses the streaming client and a limit of 900,000 ms, which is 15 minutes.
std::expected<PartStream, ApiError> open_part(const ApiClient& api, std::string_view token,
                                              std::string_view message_id, std::string_view part_id) {
  constexpr std::chrono::milliseconds kPartDownloadLimit{900'000};
  auto request = with_time_limit(
      on_stream_client(build_authorized_request(
          api, "GET", message_path(message_id) + "/parts/" + encode_path_segment(part_id), token)),
      kPartDownloadLimit);
  auto open = open_request(api, request);
  if (!open) return std::unexpected(network_error_of(open.error()));
  if (open->status < 200 || open->status > 299) {
    // An error body has to be read in full before it can be turned into an ApiError. If that read
    // fails, the network error is returned and the HTTP status is lost.
    auto body = open->body.read_to_end();
    if (!body) return std::unexpected(network_error_of(body.error()));
    return std::unexpected(mail_records::api_error_from_response(open->status, *body, std::nullopt));
  }
  return PartStream{open->visible_header("content-type").value_or("application/octet-stream"),
                    std::move(open->body)};
}

// An unset argument leaves its key out, which differs from sending false: unread=false with the
// others unset sends {"unread":false} and says nothing about starred or folder.
std::expected<json, ApiError> patch_message_flags(const ApiClient& api, std::string_view token,
                                                  std::string_view message_id, std::string_view key,
                                                  std::optional<bool> unread, std::optional<bool> starred,
                                                  const std::optional<std::string>& folder) {
  // Starting from an explicit object makes the body {} when no argument is set; a
  // default-constructed value would be sent as null.
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  if (unread) body["unread"] = *unread;
  if (starred) body["starred"] = *starred;
  if (folder) body["folder"] = *folder;
  auto request = keyed(build_authorized_request(api, "PATCH", message_path(message_id), token), key);
  return send_request(api, with_json_body(std::move(request), body));
}

std::expected<json, ApiError> patch_snooze(const ApiClient& api, std::string_view token,
                                           std::string_view message_id, std::string_view key,
                                           const std::optional<std::string>& snooze_until) {
  // Here a missing time is sent as an explicit null instead of being left out, so the request
  // still says something about snoozeUntil. Dropping the key would send an empty object.
  json body{{"snoozeUntil", snooze_until ? json(*snooze_until) : json(nullptr)}};
  auto request = keyed(build_authorized_request(api, "PATCH", message_path(message_id), token), key);
  return send_request(api, with_json_body(std::move(request), body));
}

std::expected<json, ApiError> delete_server_message(const ApiClient& api, std::string_view token,
                                                    std::string_view message_id, std::string_view key) {
  return send_request(api,
                      keyed(build_authorized_request(api, "DELETE", message_path(message_id), token), key));
}

// The conversation flag is fixed to true, so callers can't ask for the ids alone through this
// function. The source folder is added only when given. The answer is read into a BulkResult, and
// one that doesn't fit that record is not returned as a success.
std::expected<BulkResult, ApiError> post_bulk_action(const ApiClient& api, std::string_view token,
                                                     std::string_view key, std::string_view action,
                                                     const std::vector<std::string>& ids,
                                                     const std::optional<std::string>& from_folder) {
  json body{{"action", action}, {"conversation", true}, {"ids", ids}};
  if (from_folder) body["fromFolder"] = *from_folder;
  auto request = keyed(build_authorized_request(api, "POST", "/mailbox/messages/bulk", token), key);
  return send_request(api, with_json_body(std::move(request), body), read_bulk_result);
}

std::expected<json, ApiError> post_empty_trash(const ApiClient& api, std::string_view token,
                                               std::string_view key) {
  return send_request(api, keyed(build_authorized_request(api, "POST", "/mailbox/trash/empty", token), key));
}

// Removes only the schedule below the message path, not the message itself. The answer is
// therefore checked as a message detail, unlike that of delete_server_message, which is returned
// as plain JSON.
std::expected<json, ApiError> delete_message_schedule(const ApiClient& api, std::string_view token,
                                                      std::string_view message_id, std::string_view key) {
  auto request =
      keyed(build_authorized_request(api, "DELETE", message_path(message_id) + "/schedule", token), key);
  return send_request(api, std::move(request), checked_json(mail_records::read_message_detail));
}

}  // namespace mail_api
