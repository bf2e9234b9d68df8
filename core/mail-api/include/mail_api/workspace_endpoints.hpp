// The workspace endpoints, authorised with the workspace (operator) token:
// audiences, contacts, companies, one company, and the guarded pass-through
// of the web interface's workspace requests (on the stream client, 600 s
// limit, every status handed back except 401, which is kind Auth). Any
// thread; each call blocks until its answer.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "mail_api/client.hpp"

namespace mail_api {

struct ContactsQuery {
  std::optional<std::string> audience_id;
  std::optional<std::string> q;
  std::optional<std::uint32_t> page;       // 1 when absent or 0
  std::optional<std::uint32_t> page_size;  // 100 when absent, clamped to 1..200
};

struct WorkspaceRequest {
  std::string method;
  std::string path;  // below the API base, with its query
  std::optional<std::string> content_type;
  std::optional<std::string> accept;
  std::optional<std::string> idempotency_key;
  std::optional<std::string> body;  // bytes, already decoded
};

struct WorkspaceAnswer {
  std::uint16_t status = 0;
  std::optional<std::string> content_type;
  std::optional<std::string> content_disposition;
  std::optional<std::string> retry_after;
  std::string body;
};

// GET /audiences → the answer's JSON value (the caller reads AudienceList).
std::expected<nlohmann::json, ApiError> get_audiences(const ApiClient& api, std::string_view token);
// GET /contacts?audienceId&q&page&pageSize → the JSON value of a ContactPage.
std::expected<nlohmann::json, ApiError> get_contacts(const ApiClient& api, std::string_view token,
                                                     const ContactsQuery& query);
// GET /companies[?q] → the JSON value of a CompanyList.
std::expected<nlohmann::json, ApiError> get_companies(const ApiClient& api, std::string_view token,
                                                      const std::optional<std::string>& q);
// GET /companies/{id} → CompanyDetail (checked object).
[[nodiscard]] std::expected<nlohmann::json, ApiError> get_company(const ApiClient& api,
                                                                  std::string_view token,
                                                                  std::string_view company_id);
// The request's own method and path. A path that is not a plain absolute
// path on the service is refused ("workspace_route_not_allowed") unsent; an
// unusable method is the network error "bad method", unsent. An answer body
// longer than `max_body` is dropped as it arrives, or before any of it is read
// when its declared length is over ("workspace_answer_too_large").
std::expected<WorkspaceAnswer, ApiError> forward_workspace_request(
    const ApiClient& api, std::string_view token, const WorkspaceRequest& request,
    std::size_t max_body = std::numeric_limits<std::size_t>::max());

}  // namespace mail_api
