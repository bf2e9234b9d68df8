// The service's answer to a mailbox sign-in and to a token refresh: the
// access token with its lifetime, the mailbox the session opens, an optional
// refresh token and the device the session was registered under. Read only;
// the engine never sends these records. Pure readers, any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "mail_records/json_read.hpp"

namespace mail_records {

struct LoginMailbox {
  std::string id;  // the account id
  std::string address;
  std::optional<std::string> display_name;
  std::optional<std::string> color;
  bool operator==(const LoginMailbox&) const = default;
};

template <>
struct RecordSpec<LoginMailbox> {
  using R = LoginMailbox;
  static constexpr std::string_view name = "LoginMailbox";
  static constexpr auto members = std::make_tuple(
      field::required("id", &R::id), field::required("address", &R::address),
      field::defaulted("displayName", &R::display_name), field::defaulted("color", &R::color));
};

struct DeviceRef {
  std::string id;  // this device's session id
  std::string name;
  std::optional<std::string> platform;
  bool operator==(const DeviceRef&) const = default;
};

template <>
struct RecordSpec<DeviceRef> {
  using R = DeviceRef;
  static constexpr std::string_view name = "DeviceRef";
  static constexpr auto members =
      std::make_tuple(field::required("id", &R::id), field::required("name", &R::name),
                      field::defaulted("platform", &R::platform));
};

struct LoginResponse {
  std::string token;
  // The lifetime as the service words it ("3600", "12h"); the session store
  // turns it into an expiry.
  std::string expires_in;
  LoginMailbox mailbox;
  std::optional<std::string> refresh_token;
  std::optional<std::string> refresh_expires_in;  // held, not interpreted
  std::optional<DeviceRef> device;
  bool operator==(const LoginResponse&) const = default;
};

template <>
struct RecordSpec<LoginResponse> {
  using R = LoginResponse;
  static constexpr std::string_view name = "LoginResponse";
  static constexpr auto members = std::make_tuple(
      field::required("token", &R::token), field::required("expiresIn", &R::expires_in),
      field::required("mailbox", &R::mailbox), field::defaulted("refreshToken", &R::refresh_token),
      field::defaulted("refreshExpiresIn", &R::refresh_expires_in), field::defaulted("device", &R::device));
};

// An object by key or an array by position; undeclared keys (such as the
// client's replay marker) are skipped.
[[nodiscard]] ReadResult<LoginResponse> read_login_response(const nlohmann::json& value);
// The same in one pass over the answer's body text.
[[nodiscard]] ReadResult<LoginResponse> read_login_response_text(std::string_view text);

}  // namespace mail_records
