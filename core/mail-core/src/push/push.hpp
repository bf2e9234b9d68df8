// Push registration: the device's push token (one per device, kept under the
// empty account id) registered with the service for every active account, so
// the service can reach this device for each mailbox; and the hand-over of a
// received push, which refreshes the mailbox it names. Every account keeps a
// copy of the token last registered for it (push_sent); registering brings
// that copy in line with the device token, retried later after a failure.
// Blocks on the service; call without a DbGuard. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/json_read.hpp"

namespace mail_core {

inline constexpr std::int64_t kPushRetryNotFoundMs = 1'800'000;
inline constexpr std::int64_t kPushRetryMs = 120'000;

struct PushToken {
  std::string platform;  // "apns" or "fcm"
  std::string token;     // 1 to 512 bytes, no white space
  bool operator==(const PushToken&) const = default;
};

// {"platform":…,"token":…}, compact, in that order.
std::string write_push_token_text(const PushToken& token);
[[nodiscard]] mail_records::ReadResult<PushToken> read_push_token_text(std::string_view text);

// Whether the account now holds a registration of the device token.
[[nodiscard]] std::expected<bool, mail_records::CoreError> register_push_device(Engine& engine,
                                                                                std::string_view account_id);
// Removes the account's registration on the service when it has one; every
// failure is dropped (sign-out goes on regardless). Sign-out calls it, bounded
// by 8 s, for an active account that has a device session (device_id) or a
// workspace sign-in (operator_email): either can hold a registration.
void unregister_push_device(Engine& engine, std::string_view account_id);

// setPushToken: the number of active accounts registered afterwards.
[[nodiscard]] std::expected<std::uint32_t, mail_records::CoreError> set_push_token(Engine& engine,
                                                                                   std::string_view platform,
                                                                                   std::string_view token);
// clearPushToken: every registration is removed.
[[nodiscard]] std::expected<void, mail_records::CoreError> clear_push_token(Engine& engine);
// pushReceived: the active account the payload names, refreshed (every active
// account when it names none).
[[nodiscard]] std::expected<std::optional<std::string>, mail_records::CoreError> push_received(
    Engine& engine, const nlohmann::json& data);

}  // namespace mail_core

template <>
struct mail_records::RecordSpec<mail_core::PushToken> {
  using R = mail_core::PushToken;
  static constexpr std::string_view name = "PushToken";
  static constexpr auto members =
      std::make_tuple(field::required("platform", &R::platform), field::required("token", &R::token));
};
