// The device sessions of an address on the service.
#include "mail_api/mailbox_endpoints.hpp"
#include "mail_base/try.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_records/ids.hpp"

using mail_records::core_error_text;
using mail_records::CoreError;
using mail_records::DeviceRow;
using mail_records::new_idempotency_key;
namespace codes = mail_records::codes;

namespace mail_core {

namespace {

// Lists and ends the device sessions of an account through authorized calls to the service. Both
// public functions first read the device id that sign-in stored under "device_id": the listing
// uses it to mark this device, and the revocation uses it to refuse ending the session in use.
[[nodiscard]] std::expected<std::optional<std::string>, CoreError> stored_device(
    Engine& engine, std::string_view account_id) {
  DbGuard db(engine.store());
  return get_secret(db, account_id, "device_id");
}

}  // namespace

std::expected<std::vector<DeviceRow>, CoreError> list_devices(Engine& engine, std::string_view account_id) {
  OV_TRY(own, stored_device(engine, account_id));
  auto listed = authorized_call(
      engine, account_id, [&](const std::string& token) { return mail_api::get_devices(engine.api, token); });
  if (!listed) {
    // A missing listing endpoint is recognised by its code or by the text of the message, and
    // becomes an error of its own; other errors pass through unchanged.
    if (listed.error().code == codes::kNotFound ||
        listed.error().message.find("Not Found") != std::string::npos)
      return std::unexpected(
          core_error_text(codes::kDevicesUnavailable, "This server does not list devices yet."));
    return std::unexpected(listed.error());
  }
  std::vector<DeviceRow> out;
  out.reserve(listed->data.size());
  for (const auto& d : listed->data) {
    // A row counts as current if the service says so or its id equals the stored one; without a
    // stored id the service's flag decides alone.
    out.push_back(DeviceRow{d.id, d.name, d.platform, d.created_at.unix_ms(), d.last_used_at.unix_ms(),
                            d.current || (*own && **own == d.id)});
  }
  return out;
}

std::expected<void, CoreError> revoke_device(Engine& engine, std::string_view account_id,
                                             std::string_view device_id) {
  OV_TRY(own, stored_device(engine, account_id));
  if (*own && **own == device_id)
    return std::unexpected(core_error_text(codes::kCurrentDevice,
                                           "This is the device you're using — use Sign out to sign it out."));
  // Made outside the lambda, so a repeated call with another token would carry the same key.
  const std::string key = new_idempotency_key();
  OV_TRY(done, authorized_call(engine, account_id, [&](const std::string& token) {
           return mail_api::delete_device(engine.api, token, device_id, key);
         }));
  return {};
}

}  // namespace mail_core
