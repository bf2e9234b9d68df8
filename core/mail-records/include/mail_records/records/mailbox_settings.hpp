// The service's answers about one mailbox's settings: its addresses, aliases,
// the inboxes of its domain and the domain's address quota (GET
// /mailbox/addresses, POST /mailbox/aliases, POST /mailbox/inboxes), and its
// signed-in devices (GET /mailbox-auth/devices). Read only. Pure readers, any
// thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "mail_records/date_time.hpp"
#include "mail_records/json_read.hpp"

namespace mail_records {

// Each struct here is a plain value paired with a `RecordSpec` specialization that ties JSON keys
// to its fields, and the `read_` functions below turn a parsed JSON value into those structs. The
// specs nest: `AddressesView` is built from the mailbox, alias, inbox and usage records, and
// `DevicesResponse` from `ServiceDevice`, so a change to an inner spec also changes what the outer
// reader accepts.
struct AddressMailbox {
  std::string id;
  std::string address;
  std::optional<std::string> display_name;
  bool operator==(const AddressMailbox&) const = default;
};

// Keep the order of the tuple entries: records of this kind can also be read from an array by
// position, where the order, not the key, selects the field.
template <>
struct RecordSpec<AddressMailbox> {
  using R = AddressMailbox;
  static constexpr std::string_view name = "AddressMailbox";
  static constexpr auto members =
      std::make_tuple(field::required("id", &R::id), field::required("address", &R::address),
                      field::defaulted("displayName", &R::display_name));
};

struct AliasView {
  std::string id;
  std::string address;
  std::optional<std::string> local_part;
  std::optional<std::string> domain;
  // Test the value, not just its presence: `active.value_or(true)` is true for none and for true,
  // while `if (alias.active)` would also pass for an explicit false.
  std::optional<bool> active;  // only false means inactive
  bool operator==(const AliasView&) const = default;
};

template <>
struct RecordSpec<AliasView> {
  using R = AliasView;
  static constexpr std::string_view name = "AliasView";
  static constexpr auto members =
      std::make_tuple(field::required("id", &R::id), field::required("address", &R::address),
                      field::defaulted("localPart", &R::local_part), field::defaulted("domain", &R::domain),
                      field::defaulted("active", &R::active));
};

// The three flags are defaulted in the spec, so an answer that leaves one out reads as false, the
// same as an explicit false.
struct InboxView {
  std::string id;
  std::string address;
  std::optional<std::string> display_name;
  bool login_enabled = false;
  bool catch_all = false;
  bool is_me = false;
  bool operator==(const InboxView&) const = default;
};

template <>
struct RecordSpec<InboxView> {
  using R = InboxView;
  static constexpr std::string_view name = "InboxView";
  static constexpr auto members = std::make_tuple(
      field::required("id", &R::id), field::required("address", &R::address),
      field::defaulted("displayName", &R::display_name), field::defaulted("loginEnabled", &R::login_enabled),
      field::defaulted("catchAll", &R::catch_all), field::defaulted("isMe", &R::is_me));
};

struct AddressUsage {
  std::string domain;
  std::uint64_t used = 0;
  // A present 0 is a limit of zero, not the absence of one. Nothing here keeps `used` at or below
  // `max`, and both are unsigned: with `used` 5 and `max` 3, `max - used` wraps to a huge number,
  // so compare before subtracting.
  std::optional<std::uint64_t> max;  // none: no limit
  bool operator==(const AddressUsage&) const = default;
};

template <>
struct RecordSpec<AddressUsage> {
  using R = AddressUsage;
  static constexpr std::string_view name = "AddressUsage";
  static constexpr auto members =
      std::make_tuple(field::required("domain", &R::domain), field::required("used", &R::used),
                      field::defaulted("max", &R::max));
};

struct AddressesView {
  AddressMailbox mailbox;
  bool can_manage = false;
  std::vector<AliasView> aliases;
  std::vector<InboxView> inboxes;
  std::optional<AddressUsage> usage;
  bool operator==(const AddressesView&) const = default;
};

// Only `mailbox` must be present. A missing `aliases` or `inboxes` leaves an empty list, so the
// result can't tell a missing list from an empty one. `usage` without a value means no quota was
// given, which differs from a `usage` whose `max` is none.
template <>
struct RecordSpec<AddressesView> {
  using R = AddressesView;
  static constexpr std::string_view name = "AddressesView";
  static constexpr auto members =
      std::make_tuple(field::required("mailbox", &R::mailbox), field::defaulted("canManage", &R::can_manage),
                      field::defaulted("aliases", &R::aliases), field::defaulted("inboxes", &R::inboxes),
                      field::defaulted("usage", &R::usage));
};

// One device session of the mailbox as the service lists it.
struct ServiceDevice {
  std::string id;
  std::string name;
  std::optional<std::string> platform;
  // Both times are required by the spec, so a device that was read successfully has them from the
  // service and not from a default.
  DateTime created_at;
  DateTime last_used_at;
  bool current = false;
  bool operator==(const ServiceDevice&) const = default;
};

template <>
struct RecordSpec<ServiceDevice> {
  using R = ServiceDevice;
  // The record name differs from the C++ type here, unlike the other specs of this header; it
  // matches `read_device_row`.
  static constexpr std::string_view name = "DeviceRow";
  static constexpr auto members = std::make_tuple(
      field::required("id", &R::id), field::required("name", &R::name),
      field::defaulted("platform", &R::platform), field::required("createdAt", &R::created_at),
      field::required("lastUsedAt", &R::last_used_at), field::defaulted("current", &R::current));
};

struct DevicesResponse {
  std::vector<ServiceDevice> data;
  bool operator==(const DevicesResponse&) const = default;
};

// `data` is required: `{"data": []}` gives an empty list, while `{}` fails to read instead of
// passing for a mailbox without devices.
template <>
struct RecordSpec<DevicesResponse> {
  using R = DevicesResponse;
  static constexpr std::string_view name = "DevicesResponse";
  static constexpr auto members = std::make_tuple(field::required("data", &R::data));
};

[[nodiscard]] ReadResult<AddressesView> read_addresses_view(const nlohmann::json& value);
// Uses the same spec as the entries of `AddressesView::aliases`, so an alias read alone and one
// read in the list follow the same rules.
[[nodiscard]] ReadResult<AliasView> read_alias_view(const nlohmann::json& value);
[[nodiscard]] ReadResult<InboxView> read_inbox_view(const nlohmann::json& value);
[[nodiscard]] ReadResult<AddressUsage> read_address_usage(const nlohmann::json& value);
[[nodiscard]] ReadResult<DevicesResponse> read_devices_response(const nlohmann::json& value);
[[nodiscard]] ReadResult<ServiceDevice> read_device_row(const nlohmann::json& value);

}  // namespace mail_records
