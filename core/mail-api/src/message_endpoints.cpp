#include "mail_api/message_endpoints.hpp"

#include <fmt/format.h>

#include <limits>

namespace mail_api {
namespace {

using nlohmann::json;

auto object_reader(std::string_view record) {
  return [record](const json& v) { return read_json_object(v, record); };
}

std::string message_path(std::string_view id) { return "/mailbox/messages/" + encode_path_segment(id); }

Request keyed(Request request, std::string_view key) { return add_header(std::move(request), "Idempotency-Key", key); }

std::string kind_of(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "unit value";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::string:
      return fmt::format("string {}", v.dump(-1, ' ', false, json::error_handler_t::replace));
    case json::value_t::number_integer:
      return fmt::format("integer `{}`", v.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case json::value_t::number_float:
      return fmt::format("floating point `{}`", v.dump());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type(const json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", kind_of(v), expected);
}

std::expected<std::string, std::string> read_text(const json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

std::expected<BulkFailure, std::string> read_bulk_failure(const json& v) {
  constexpr std::string_view kNames[] = {"id", "code", "message"};
  BulkFailure failure;
  std::string* slots[] = {&failure.id, &failure.code, &failure.message};
  if (v.is_array()) {
    if (v.size() != 3) {
      return std::unexpected(v.size() < 3 ? fmt::format("invalid length {}, expected struct BulkFailure with 3 elements",
                                                        v.size())
                                          : std::string("invalid length, expected fewer elements in array"));
    }
    for (std::size_t i = 0; i < 3; ++i) {
      auto text = read_text(v[i]);
      if (!text) return std::unexpected(text.error());
      *slots[i] = std::move(*text);
    }
    return failure;
  }
  if (!v.is_object()) return std::unexpected(invalid_type(v, "struct BulkFailure"));
  for (std::size_t i = 0; i < 3; ++i) {
    auto it = v.find(std::string(kNames[i]));
    if (it == v.end()) return std::unexpected(fmt::format("missing field `{}`", kNames[i]));
    auto text = read_text(*it);
    if (!text) return std::unexpected(text.error());
    *slots[i] = std::move(*text);
  }
  return failure;
}

std::expected<std::uint32_t, std::string> read_u32(const json& v) {
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    std::uint64_t n = v.get<std::uint64_t>();
    if (n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected u32", n));
  }
  if (v.is_number_integer()) {
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected u32", v.get<std::int64_t>()));
  }
  return std::unexpected(invalid_type(v, "u32"));
}

std::expected<std::vector<BulkFailure>, std::string> read_failures(const json& v) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
  std::vector<BulkFailure> out;
  for (const auto& element : v) {
    auto failure = read_bulk_failure(element);
    if (!failure) return std::unexpected(failure.error());
    out.push_back(std::move(*failure));
  }
  return out;
}

}  // namespace

std::expected<BulkResult, std::string> read_bulk_result(const json& value) {
  const json* done = nullptr;
  const json* failed = nullptr;
  if (value.is_array()) {
    if (value.size() != 2) {
      return std::unexpected(value.size() < 2
                                 ? fmt::format("invalid length {}, expected struct BulkResult with 2 elements",
                                               value.size())
                                 : std::string("invalid length, expected fewer elements in array"));
    }
    done = &value[0];
    failed = &value[1];
  } else if (value.is_object()) {
    auto d = value.find("done");
    if (d == value.end()) return std::unexpected(std::string("missing field `done`"));
    auto f = value.find("failed");
    if (f == value.end()) return std::unexpected(std::string("missing field `failed`"));
    done = &*d;
    failed = &*f;
  } else {
    return std::unexpected(invalid_type(value, "struct BulkResult"));
  }
  BulkResult result;
  auto n = read_u32(*done);
  if (!n) return std::unexpected(n.error());
  result.done = *n;
  auto failures = read_failures(*failed);
  if (!failures) return std::unexpected(failures.error());
  result.failed = std::move(*failures);
  return result;
}

std::expected<json, ApiError> get_messages(const ApiClient& api, std::string_view token, const MessagesQuery& query) {
  QueryPairs pairs{{"folder", query.folder}};
  if (query.search) pairs.emplace_back("search", *query.search);
  if (query.label) pairs.emplace_back("label", *query.label);
  if (query.cursor) pairs.emplace_back("cursor", *query.cursor);
  pairs.emplace_back("limit", std::to_string(query.limit.value_or(50)));
  auto request = encode_url_query(build_authorized_request(api, "GET", "/mailbox/messages", token), pairs);
  return send_request(api, std::move(request), object_reader("ListResponse"));
}

std::expected<json, ApiError> get_message(const ApiClient& api, std::string_view token, std::string_view message_id) {
  return send_request(api, build_authorized_request(api, "GET", message_path(message_id), token),
                      object_reader("MessageDetail"));
}

std::expected<json, ApiError> get_changes(const ApiClient& api, std::string_view token,
                                          const std::optional<std::string>& cursor,
                                          std::optional<std::uint32_t> limit) {
  QueryPairs pairs;
  if (cursor) pairs.emplace_back("cursor", *cursor);
  if (limit) pairs.emplace_back("limit", std::to_string(*limit));
  auto request = encode_url_query(build_authorized_request(api, "GET", "/mailbox/changes", token), pairs);
  return send_request(api, std::move(request), object_reader("ChangesResponse"));
}

std::expected<PartBytes, ApiError> get_part(const ApiClient& api, std::string_view token, std::string_view message_id,
                                            std::string_view part_id) {
  auto request = build_authorized_request(
      api, "GET", message_path(message_id) + "/parts/" + encode_path_segment(part_id), token);
  auto answer = exchange(api, request);
  if (!answer) return std::unexpected(network_error_of(answer.error()));
  if (answer->status < 200 || answer->status > 299) {
    // This road reads no Retry-After header: only the error body's own hint counts.
    return std::unexpected(mail_core::api_error_from_response(answer->status, answer->body, std::nullopt));
  }
  return PartBytes{answer->visible_header("content-type").value_or("application/octet-stream"),
                   std::move(answer->body)};
}

std::expected<json, ApiError> patch_message_flags(const ApiClient& api, std::string_view token,
                                                  std::string_view message_id, std::string_view key,
                                                  std::optional<bool> unread, std::optional<bool> starred,
                                                  const std::optional<std::string>& folder) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  if (unread) body["unread"] = *unread;
  if (starred) body["starred"] = *starred;
  if (folder) body["folder"] = *folder;
  auto request = keyed(build_authorized_request(api, "PATCH", message_path(message_id), token), key);
  return send_request(api, with_json_body(std::move(request), body));
}

std::expected<json, ApiError> patch_snooze(const ApiClient& api, std::string_view token, std::string_view message_id,
                                           std::string_view key, const std::optional<std::string>& snooze_until) {
  json body{{"snoozeUntil", snooze_until ? json(*snooze_until) : json(nullptr)}};
  auto request = keyed(build_authorized_request(api, "PATCH", message_path(message_id), token), key);
  return send_request(api, with_json_body(std::move(request), body));
}

std::expected<json, ApiError> delete_server_message(const ApiClient& api, std::string_view token,
                                                    std::string_view message_id, std::string_view key) {
  return send_request(api, keyed(build_authorized_request(api, "DELETE", message_path(message_id), token), key));
}

std::expected<BulkResult, ApiError> post_bulk_action(const ApiClient& api, std::string_view token,
                                                     std::string_view key, std::string_view action,
                                                     const std::vector<std::string>& ids,
                                                     const std::optional<std::string>& from_folder) {
  json body{{"action", action}, {"conversation", true}, {"ids", ids}};
  if (from_folder) body["fromFolder"] = *from_folder;
  auto request = keyed(build_authorized_request(api, "POST", "/mailbox/messages/bulk", token), key);
  return send_request(api, with_json_body(std::move(request), body), read_bulk_result);
}

std::expected<json, ApiError> post_empty_trash(const ApiClient& api, std::string_view token, std::string_view key) {
  return send_request(api, keyed(build_authorized_request(api, "POST", "/mailbox/trash/empty", token), key));
}

std::expected<json, ApiError> delete_message_schedule(const ApiClient& api, std::string_view token,
                                                      std::string_view message_id, std::string_view key) {
  auto request = keyed(build_authorized_request(api, "DELETE", message_path(message_id) + "/schedule", token), key);
  return send_request(api, std::move(request), object_reader("MessageDetail"));
}

}  // namespace mail_api
