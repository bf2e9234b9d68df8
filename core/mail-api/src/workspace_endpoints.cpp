#include "mail_api/workspace_endpoints.hpp"

#include <chrono>

#include "text.hpp"

namespace codes = mail_records::codes;

namespace mail_api {
namespace {

using nlohmann::json;

constexpr std::chrono::milliseconds kPassThroughLimit{600'000};
constexpr std::uint64_t kReserveLimit = std::uint64_t{64} << 20;

auto object_reader(std::string_view record) {
  return [record](const json& v) { return read_json_object(v, record); };
}

// The engine reads these records itself (object or array form).
std::expected<json, std::string> any_value(const json& v) { return v; }

// The answer's Content-Length when it is a plain number.
std::optional<std::uint64_t> declared_length(const OpenAnswer& answer) {
  for (const auto& [name, value] : answer.headers) {
    if (name != "content-length") continue;
    if (value.empty() || value.size() > 19 || value.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    return std::stoull(value);
  }
  return std::nullopt;
}

}  // namespace

std::expected<json, ApiError> get_audiences(const ApiClient& api, std::string_view token) {
  return send_request(api, build_authorized_request(api, "GET", "/audiences", token), any_value);
}

std::expected<json, ApiError> get_contacts(const ApiClient& api, std::string_view token,
                                           const ContactsQuery& query) {
  QueryPairs pairs;
  if (query.audience_id && !query.audience_id->empty()) pairs.emplace_back("audienceId", *query.audience_id);
  if (query.q) {
    std::string q = trim_unicode_space(*query.q);
    if (!q.empty()) pairs.emplace_back("q", std::move(q));
  }
  std::uint32_t page = query.page.value_or(1);
  std::uint32_t size = query.page_size.value_or(100);
  pairs.emplace_back("page", std::to_string(page == 0 ? 1 : page));
  pairs.emplace_back("pageSize", std::to_string(size == 0 ? 1 : size > 200 ? 200 : size));
  auto request = encode_url_query(build_authorized_request(api, "GET", "/contacts", token), pairs);
  return send_request(api, std::move(request), any_value);
}

std::expected<json, ApiError> get_companies(const ApiClient& api, std::string_view token,
                                            const std::optional<std::string>& q) {
  QueryPairs pairs;
  if (q) {
    std::string trimmed = trim_unicode_space(*q);
    if (!trimmed.empty()) pairs.emplace_back("q", std::move(trimmed));
  }
  auto request = encode_url_query(build_authorized_request(api, "GET", "/companies", token), pairs);
  return send_request(api, std::move(request), any_value);
}

std::expected<json, ApiError> get_company(const ApiClient& api, std::string_view token,
                                          std::string_view company_id) {
  return send_request(
      api, build_authorized_request(api, "GET", "/companies/" + encode_path_segment(company_id), token),
      object_reader("CompanyDetail"));
}

std::expected<WorkspaceAnswer, ApiError> forward_workspace_request(const ApiClient& api,
                                                                   std::string_view token,
                                                                   const WorkspaceRequest& request,
                                                                   std::size_t max_body) {
  std::string method = request.method;
  for (char& c : method) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (!is_header_name(method)) return std::unexpected(mail_records::network_error("bad method"));
  // The path goes into the URL: only a plain path on the service may, so that
  // the operator token never travels to another host or another route.
  if (!is_plain_service_path(request.path)) {
    ApiError error;
    error.kind = mail_records::ErrorKind::Refused;
    error.code = codes::kWorkspaceRouteNotAllowed;
    error.message = "That workspace address is not allowed.";
    return std::unexpected(std::move(error));
  }
  Request built = build_authorized_request(api, method, request.path, token);
  built = with_time_limit(on_stream_client(std::move(built)), kPassThroughLimit);
  if (request.content_type) built = add_header(std::move(built), "content-type", *request.content_type);
  if (request.accept) built = add_header(std::move(built), "accept", *request.accept);
  if (request.idempotency_key)
    built = add_header(std::move(built), "Idempotency-Key", *request.idempotency_key);
  built.body = request.body;
  auto opened = open_request(api, built);
  if (!opened) return std::unexpected(network_error_of(opened.error()));
  auto too_large = [] {
    ApiError error;
    error.kind = mail_records::ErrorKind::Refused;
    error.code = codes::kWorkspaceAnswerTooLarge;
    error.message = "That answer is too big to pass through Ornevo Mail. Open the dashboard to get it.";
    return std::unexpected(std::move(error));
  };
  // A declared length over the limit is refused before any of the body is
  // read; one within it (up to a sane size, whatever the limit) is room made
  // at once, so the body does not grow by copying, which held up to twice
  // its size for a moment.
  std::string body;
  if (auto declared = declared_length(*opened)) {
    if (*declared > max_body) return too_large();
    if (*declared <= kReserveLimit) body.reserve(static_cast<std::size_t>(*declared));
  }
  // Read piece by piece so that an answer over the limit is dropped before it
  // is held whole.
  for (;;) {
    auto read = opened->body.read_some(body);
    if (!read) return std::unexpected(network_error_of(read.error()));
    if (body.size() > max_body) return too_large();
    if (*read == BodyStream::Read::end) break;
  }
  if (opened->status == 401)
    return std::unexpected(mail_records::api_error_from_response(401, body, std::nullopt));
  return WorkspaceAnswer{opened->status, opened->visible_header("content-type"),
                         opened->visible_header("content-disposition"), opened->visible_header("retry-after"),
                         std::move(body)};
}

}  // namespace mail_api
