// The template, signature and recurring-send endpoints of one mailbox,
// authorised with its access token. No query strings and no Idempotency-Key
// anywhere here: a repeated call is a new request. Any thread; each call
// blocks until its answer.
//
// Each answer is read into its record (template_records.hpp); an answer that
// does not read, a 204 or an empty body included, is "unexpected_response".
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "mail_api/client.hpp"
#include "mail_records/records/template_records.hpp"

namespace mail_api {

std::expected<std::vector<mail_records::TemplateSummary>, ApiError> get_templates(const ApiClient& api,
                                                                                  std::string_view token);
std::expected<mail_records::TemplateDetail, ApiError> get_template(const ApiClient& api,
                                                                   std::string_view token,
                                                                   std::string_view template_id);
// The template's HTML as text (invalid UTF-8 replaced); no log line, no
// Retry-After header read.
std::expected<std::string, ApiError> get_template_html(const ApiClient& api, std::string_view token,
                                                       std::string_view template_id);
std::expected<std::vector<mail_records::SignatureRow>, ApiError> get_signatures(const ApiClient& api,
                                                                                std::string_view token);
std::expected<std::vector<mail_records::RecurringSend>, ApiError> get_recurring_sends(const ApiClient& api,
                                                                                      std::string_view token);
std::expected<mail_records::RecurringSendDetail, ApiError> get_recurring_send(const ApiClient& api,
                                                                              std::string_view token,
                                                                              std::string_view id);
std::expected<mail_records::RecurrencePreview, ApiError> post_recurrence_preview(const ApiClient& api,
                                                                                 std::string_view token,
                                                                                 const nlohmann::json& rule);
std::expected<mail_records::RecurringSend, ApiError> post_recurring_send(const ApiClient& api,
                                                                         std::string_view token,
                                                                         const nlohmann::json& input);
std::expected<mail_records::RecurringSend, ApiError> patch_recurring_send(const ApiClient& api,
                                                                          std::string_view token,
                                                                          std::string_view id,
                                                                          const nlohmann::json& patch);
std::expected<bool, ApiError> delete_recurring_send(const ApiClient& api, std::string_view token,
                                                    std::string_view id);
std::expected<mail_records::RecurringSend, ApiError> post_recurring_skip(const ApiClient& api,
                                                                         std::string_view token,
                                                                         std::string_view id);
std::expected<std::string, ApiError> post_recurring_run(const ApiClient& api, std::string_view token,
                                                        std::string_view id);

}  // namespace mail_api
