// The device, push-registration, address, alias and inbox endpoints of one
// signed-in mailbox, each authorised with its access token. The three device
// calls carry the caller's Idempotency-Key; nothing else here does. Any
// thread; each call blocks until its answer.
//
// Answers come back as their records (the push registration, whose record
// belongs to the push code, as the checked JSON object); the delete calls
// answer the (unread) JSON value.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "mail_api/client.hpp"
#include "mail_records/records/mailbox_settings.hpp"

namespace mail_api {

// The body of POST /mailbox/inboxes, members in this order, absent ones left out.
struct NewInbox {
  std::string local_part;
  std::optional<std::string> display_name;
  std::optional<std::string> password;
};

// GET /mailbox-auth/devices → DevicesResponse.
[[nodiscard]] std::expected<mail_records::DevicesResponse, ApiError> get_devices(const ApiClient& api,
                                                                                 std::string_view token);
// DELETE /mailbox-auth/devices/{id}, with the key.
[[nodiscard]] std::expected<nlohmann::json, ApiError> delete_device(const ApiClient& api,
                                                                    std::string_view token,
                                                                    std::string_view device_id,
                                                                    std::string_view key);
// POST /mailbox/devices {platform, token}, with the key → PushRegistration.
[[nodiscard]] std::expected<nlohmann::json, ApiError> post_push_device(const ApiClient& api,
                                                                       std::string_view token,
                                                                       std::string_view key,
                                                                       std::string_view platform,
                                                                       std::string_view push_token);
// DELETE /mailbox/devices, with the key; the answer is dropped.
[[nodiscard]] std::expected<void, ApiError> delete_push_device(const ApiClient& api, std::string_view token,
                                                               std::string_view key);
// GET /mailbox/addresses → AddressesView.
[[nodiscard]] std::expected<mail_records::AddressesView, ApiError> get_addresses(const ApiClient& api,
                                                                                 std::string_view token);
// POST /mailbox/aliases {localPart} → AliasView.
[[nodiscard]] std::expected<mail_records::AliasView, ApiError> post_alias(const ApiClient& api,
                                                                          std::string_view token,
                                                                          std::string_view local_part);
// DELETE /mailbox/aliases/{id}.
[[nodiscard]] std::expected<nlohmann::json, ApiError> delete_alias(const ApiClient& api,
                                                                   std::string_view token,
                                                                   std::string_view alias_id);
// POST /mailbox/inboxes → InboxView.
[[nodiscard]] std::expected<mail_records::InboxView, ApiError> post_inbox(const ApiClient& api,
                                                                          std::string_view token,
                                                                          const NewInbox& inbox);
// DELETE /mailbox/me?confirm=…
[[nodiscard]] std::expected<nlohmann::json, ApiError> delete_mailbox_address(const ApiClient& api,
                                                                             std::string_view token,
                                                                             std::string_view confirm);

}  // namespace mail_api
