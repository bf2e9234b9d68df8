/*
 * Covers signed-in devices, push registrations, and the addresses, aliases and inboxes of a
 * mailbox. Each function builds one authorized request and returns what send_request makes of the
 * answer: a typed record, a checked object, plain JSON or nothing. No state is held here, so the
 * token, and the idempotency key where one is sent, come from the caller on every call.
 */
#include "mail_api/mailbox_endpoints.hpp"

#include "mail_base/try.hpp"

namespace mail_api {
namespace {

using nlohmann::json;

// Holds a view of the record name, so the name must live until the answer is read; a string
// literal does.
auto object_reader(std::string_view record) {
  return [record](const json& v) { return read_json_object(v, record); };
}

}  // namespace

std::expected<mail_records::DevicesResponse, ApiError> get_devices(const ApiClient& api,
                                                                   std::string_view token) {
  return send_request(api, build_authorized_request(api, "GET", "/mailbox-auth/devices", token),
                      mail_records::read_devices_response);
}

// The id is encoded on its own before being joined to the path, so the fixed slashes stay
// separators. Encoding the joined path would change them as well.
std::expected<json, ApiError> delete_device(const ApiClient& api, std::string_view token,
                                            std::string_view device_id, std::string_view key) {
  auto request = build_authorized_request(api, "DELETE",
                                          "/mailbox-auth/devices/" + encode_path_segment(device_id), token);
  return send_request(api, add_header(std::move(request), "Idempotency-Key", key));
}

// Two tokens are in play: token authorizes the request, while push_token travels in the JSON body
// under the key "token". Swapping them would still compile, as both are string views.
std::expected<json, ApiError> post_push_device(const ApiClient& api, std::string_view token,
                                               std::string_view key, std::string_view platform,
                                               std::string_view push_token) {
  auto request =
      add_header(build_authorized_request(api, "POST", "/mailbox/devices", token), "Idempotency-Key", key);
  request = with_json_body(std::move(request), json{{"platform", platform}, {"token", push_token}});
  return send_request(api, std::move(request), object_reader("PushRegistration"));
}

// The request carries no device id or push token, only the authorization and the key. The answer's
// content is dropped, but a failed call still returns its error through OV_TRY.
std::expected<void, ApiError> delete_push_device(const ApiClient& api, std::string_view token,
                                                 std::string_view key) {
  auto request =
      add_header(build_authorized_request(api, "DELETE", "/mailbox/devices", token), "Idempotency-Key", key);
  OV_TRY(answer, send_request(api, std::move(request)));
  return {};
}

std::expected<mail_records::AddressesView, ApiError> get_addresses(const ApiClient& api,
                                                                   std::string_view token) {
  return send_request(api, build_authorized_request(api, "GET", "/mailbox/addresses", token),
                      mail_records::read_addresses_view);
}

// Sends no idempotency key, unlike the device calls, so a repeated call is a new request as far as
// this code is concerned.
std::expected<mail_records::AliasView, ApiError> post_alias(const ApiClient& api, std::string_view token,
                                                            std::string_view local_part) {
  auto request = with_json_body(build_authorized_request(api, "POST", "/mailbox/aliases", token),
                                json{{"localPart", local_part}});
  return send_request(api, std::move(request), mail_records::read_alias_view);
}

std::expected<json, ApiError> delete_alias(const ApiClient& api, std::string_view token,
                                           std::string_view alias_id) {
  return send_request(api, build_authorized_request(
                               api, "DELETE", "/mailbox/aliases/" + encode_path_segment(alias_id), token));
}

std::expected<mail_records::InboxView, ApiError> post_inbox(const ApiClient& api, std::string_view token,
                                                            const NewInbox& inbox) {
  // The body starts as JSON null and becomes an object at the first assignment. Since localPart is
  // written unconditionally, an object is sent even when both optional fields are unset.
  nlohmann::ordered_json body;
  body["localPart"] = inbox.local_part;
  if (inbox.display_name) body["displayName"] = *inbox.display_name;
  if (inbox.password) body["password"] = *inbox.password;
  auto request = with_json_body(build_authorized_request(api, "POST", "/mailbox/inboxes", token), body);
  return send_request(api, std::move(request), mail_records::read_inbox_view);
}

// The confirm text is passed on as given in the query, without a check here, so the caller must
// supply the value the service expects.
std::expected<json, ApiError> delete_mailbox_address(const ApiClient& api, std::string_view token,
                                                     std::string_view confirm) {
  auto request = encode_url_query(build_authorized_request(api, "DELETE", "/mailbox/me", token),
                                  {{"confirm", std::string(confirm)}});
  return send_request(api, std::move(request));
}

}  // namespace mail_api
