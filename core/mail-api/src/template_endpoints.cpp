#include "mail_api/template_endpoints.hpp"

#include "mail_base/utf8.hpp"

namespace mail_api {
namespace {

using nlohmann::json;

auto object_reader(std::string_view record) {
  return [record](const json& v) { return read_json_object(v, record); };
}
auto array_reader(std::string_view record) {
  return [record](const json& v) { return read_json_array(v, record); };
}

std::string template_path(std::string_view id) { return "/mailbox/templates/" + encode_path_segment(id); }
std::string recurring_path(std::string_view id) {
  return "/mailbox/recurring-sends/" + encode_path_segment(id);
}

// Create, change and skip all answer one recurring send.
[[nodiscard]] std::expected<json, ApiError> send_for_recurring_send(const ApiClient& api, Request request) {
  return send_request(api, std::move(request), object_reader("RecurringSend"));
}

}  // namespace

std::expected<json, ApiError> get_templates(const ApiClient& api, std::string_view token) {
  return send_request(api, build_authorized_request(api, "GET", "/mailbox/templates", token),
                      array_reader("TemplateSummary"));
}

std::expected<json, ApiError> get_template(const ApiClient& api, std::string_view token,
                                           std::string_view template_id) {
  return send_request(api, build_authorized_request(api, "GET", template_path(template_id), token),
                      object_reader("TemplateDetail"));
}

std::expected<std::string, ApiError> get_template_html(const ApiClient& api, std::string_view token,
                                                       std::string_view template_id) {
  auto answer =
      exchange(api, build_authorized_request(api, "GET", template_path(template_id) + "/html", token));
  if (!answer) return std::unexpected(network_error_of(answer.error()));
  if (answer->status < 200 || answer->status > 299) {
    return std::unexpected(mail_core::api_error_from_response(answer->status, answer->body, std::nullopt));
  }
  if (answer->status == 204) return std::string();
  return mail_core::utf8::make_valid(answer->body);
}

std::expected<json, ApiError> get_signatures(const ApiClient& api, std::string_view token) {
  return send_request(api, build_authorized_request(api, "GET", "/mailbox/signatures", token),
                      array_reader("SignatureRow"));
}

std::expected<json, ApiError> get_recurring_sends(const ApiClient& api, std::string_view token) {
  return send_request(api, build_authorized_request(api, "GET", "/mailbox/recurring-sends", token),
                      array_reader("RecurringSend"));
}

std::expected<json, ApiError> get_recurring_send(const ApiClient& api, std::string_view token,
                                                 std::string_view id) {
  return send_request(api, build_authorized_request(api, "GET", recurring_path(id), token),
                      object_reader("RecurringSendDetail"));
}

std::expected<json, ApiError> post_recurrence_preview(const ApiClient& api, std::string_view token,
                                                      const json& rule) {
  auto request =
      with_json_body(build_authorized_request(api, "POST", "/mailbox/recurring-sends/preview", token), rule);
  return send_request(api, std::move(request), object_reader("RecurrencePreview"));
}

std::expected<json, ApiError> post_recurring_send(const ApiClient& api, std::string_view token,
                                                  const json& input) {
  return send_for_recurring_send(
      api, with_json_body(build_authorized_request(api, "POST", "/mailbox/recurring-sends", token), input));
}

std::expected<json, ApiError> patch_recurring_send(const ApiClient& api, std::string_view token,
                                                   std::string_view id, const json& patch) {
  return send_for_recurring_send(
      api, with_json_body(build_authorized_request(api, "PATCH", recurring_path(id), token), patch));
}

std::expected<json, ApiError> delete_recurring_send(const ApiClient& api, std::string_view token,
                                                    std::string_view id) {
  return send_request(api, build_authorized_request(api, "DELETE", recurring_path(id), token),
                      object_reader("RecurringDeleted"));
}

std::expected<json, ApiError> post_recurring_skip(const ApiClient& api, std::string_view token,
                                                  std::string_view id) {
  return send_for_recurring_send(api,
                                 build_authorized_request(api, "POST", recurring_path(id) + "/skip", token));
}

std::expected<json, ApiError> post_recurring_run(const ApiClient& api, std::string_view token,
                                                 std::string_view id) {
  return send_request(api, build_authorized_request(api, "POST", recurring_path(id) + "/run", token),
                      object_reader("RecurringRunStarted"));
}

}  // namespace mail_api
