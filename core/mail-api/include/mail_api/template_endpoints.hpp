// The template, signature and recurring-send endpoints of one mailbox,
// authorised with its access token. No query strings and no Idempotency-Key
// anywhere here: a repeated call is a new request. Any thread; each call
// blocks until its answer.
//
// Their records belong to the templates code; until it lands the answers are
// the checked JSON value (object or array as the record is), and a 204 or
// empty answer is "unexpected_response".
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "mail_api/client.hpp"

namespace mail_api {

[[nodiscard]] std::expected<nlohmann::json, ApiError> get_templates(const ApiClient& api,
                                                                    std::string_view token);
[[nodiscard]] std::expected<nlohmann::json, ApiError> get_template(const ApiClient& api,
                                                                   std::string_view token,
                                                                   std::string_view template_id);
// The template's HTML as text (invalid UTF-8 replaced); no log line, no
// Retry-After header read.
[[nodiscard]] std::expected<std::string, ApiError> get_template_html(const ApiClient& api,
                                                                     std::string_view token,
                                                                     std::string_view template_id);
[[nodiscard]] std::expected<nlohmann::json, ApiError> get_signatures(const ApiClient& api,
                                                                     std::string_view token);
[[nodiscard]] std::expected<nlohmann::json, ApiError> get_recurring_sends(const ApiClient& api,
                                                                          std::string_view token);
[[nodiscard]] std::expected<nlohmann::json, ApiError> get_recurring_send(const ApiClient& api,
                                                                         std::string_view token,
                                                                         std::string_view id);
[[nodiscard]] std::expected<nlohmann::json, ApiError> post_recurrence_preview(const ApiClient& api,
                                                                              std::string_view token,
                                                                              const nlohmann::json& rule);
[[nodiscard]] std::expected<nlohmann::json, ApiError> post_recurring_send(const ApiClient& api,
                                                                          std::string_view token,
                                                                          const nlohmann::json& input);
[[nodiscard]] std::expected<nlohmann::json, ApiError> patch_recurring_send(const ApiClient& api,
                                                                           std::string_view token,
                                                                           std::string_view id,
                                                                           const nlohmann::json& patch);
[[nodiscard]] std::expected<nlohmann::json, ApiError> delete_recurring_send(const ApiClient& api,
                                                                            std::string_view token,
                                                                            std::string_view id);
[[nodiscard]] std::expected<nlohmann::json, ApiError> post_recurring_skip(const ApiClient& api,
                                                                          std::string_view token,
                                                                          std::string_view id);
[[nodiscard]] std::expected<nlohmann::json, ApiError> post_recurring_run(const ApiClient& api,
                                                                         std::string_view token,
                                                                         std::string_view id);

}  // namespace mail_api
