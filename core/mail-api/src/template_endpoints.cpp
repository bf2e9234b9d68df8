/*
 * Carries out the mailbox calls for templates, signatures and recurring sends over HTTP. A call
 * builds an authorized request from the token and a route, adds a JSON body where there is input
 * to send, and hands it to send_request with the reader that turns the JSON answer into a record.
 * The HTML of a template is the exception: it goes through exchange, and its status and body are
 * handled here. Nothing is kept between calls, and failures come back as an ApiError inside the
 * result.
 */
#include "mail_api/template_endpoints.hpp"

#include "mail_base/utf8.hpp"

namespace mail_api {
namespace {

using nlohmann::json;
using namespace mail_records;

// Ids travel percent-encoded as one path segment, so no id can reach another
// route of the service.
std::string template_path(std::string_view id) { return "/mailbox/templates/" + encode_path_segment(id); }
// Callers append /skip or /run after the id is encoded, so a slash inside the id cannot be taken
// for the start of that suffix.
std::string recurring_path(std::string_view id) {
  return "/mailbox/recurring-sends/" + encode_path_segment(id);
}

// Create, change and skip all answer one recurring send.
std::expected<RecurringSend, ApiError> send_for_recurring_send(const ApiClient& api, Request request) {
  return send_request(api, std::move(request), read_recurring_send);
}

}  // namespace

std::expected<std::vector<TemplateSummary>, ApiError> get_templates(const ApiClient& api,
                                                                    std::string_view token) {
  return send_request(api, build_authorized_request(api, "GET", "/mailbox/templates", token),
                      read_template_summaries);
}

std::expected<TemplateDetail, ApiError> get_template(const ApiClient& api, std::string_view token,
                                                     std::string_view template_id) {
  return send_request(api, build_authorized_request(api, "GET", template_path(template_id), token),
                      read_template_detail);
}

// The body is HTML, which send_request would turn down as unreadable JSON, so the status check and
// error mapping are done by hand here.
std::expected<std::string, ApiError> get_template_html(const ApiClient& api, std::string_view token,
                                                       std::string_view template_id) {
  auto answer =
      exchange(api, build_authorized_request(api, "GET", template_path(template_id) + "/html", token));
  if (!answer) return std::unexpected(network_error_of(answer.error()));
  // Redirects fail here too: a 302 lies outside 200 to 299 and becomes an error built from its
  // status and body.
  if (answer->status < 200 || answer->status > 299) {
    return std::unexpected(mail_records::api_error_from_response(answer->status, answer->body, std::nullopt));
  }
  // A 204 is a success with an empty string, whatever the body holds.
  if (answer->status == 204) return std::string();
  return mail_base::utf8::make_valid(answer->body);
}

std::expected<std::vector<SignatureRow>, ApiError> get_signatures(const ApiClient& api,
                                                                  std::string_view token) {
  return send_request(api, build_authorized_request(api, "GET", "/mailbox/signatures", token),
                      read_signature_rows);
}

std::expected<std::vector<RecurringSend>, ApiError> get_recurring_sends(const ApiClient& api,
                                                                        std::string_view token) {
  return send_request(api, build_authorized_request(api, "GET", "/mailbox/recurring-sends", token),
                      read_recurring_sends);
}

std::expected<RecurringSendDetail, ApiError> get_recurring_send(const ApiClient& api, std::string_view token,
                                                                std::string_view id) {
  return send_request(api, build_authorized_request(api, "GET", recurring_path(id), token),
                      read_recurring_send_detail);
}

// The route has "preview" where the others carry an id, so the call names no stored send and the
// rule travels wholly in the body.
std::expected<RecurrencePreview, ApiError> post_recurrence_preview(const ApiClient& api,
                                                                   std::string_view token, const json& rule) {
  auto request =
      with_json_body(build_authorized_request(api, "POST", "/mailbox/recurring-sends/preview", token), rule);
  return send_request(api, std::move(request), read_recurrence_preview);
}

std::expected<RecurringSend, ApiError> post_recurring_send(const ApiClient& api, std::string_view token,
                                                           const json& input) {
  return send_for_recurring_send(
      api, with_json_body(build_authorized_request(api, "POST", "/mailbox/recurring-sends", token), input));
}

std::expected<RecurringSend, ApiError> patch_recurring_send(const ApiClient& api, std::string_view token,
                                                            std::string_view id, const json& patch) {
  return send_for_recurring_send(
      api, with_json_body(build_authorized_request(api, "PATCH", recurring_path(id), token), patch));
}

// Testing the result only tells whether the call worked; the service's own yes or no is the bool
// inside it, so callers have to look at both.
std::expected<bool, ApiError> delete_recurring_send(const ApiClient& api, std::string_view token,
                                                    std::string_view id) {
  return send_request(api, build_authorized_request(api, "DELETE", recurring_path(id), token),
                      read_recurring_deleted);
}

std::expected<RecurringSend, ApiError> post_recurring_skip(const ApiClient& api, std::string_view token,
                                                           std::string_view id) {
  return send_for_recurring_send(api,
                                 build_authorized_request(api, "POST", recurring_path(id) + "/skip", token));
}

// Unlike skip, a run answers a string and not the recurring send, so it needs its own reader and
// cannot go through send_for_recurring_send.
std::expected<std::string, ApiError> post_recurring_run(const ApiClient& api, std::string_view token,
                                                        std::string_view id) {
  return send_request(api, build_authorized_request(api, "POST", recurring_path(id) + "/run", token),
                      read_recurring_run_started);
}

}  // namespace mail_api
