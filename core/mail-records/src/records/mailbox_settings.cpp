/*
 * Reads the address, alias, inbox, usage and device records of the mailbox settings from JSON that
 * is already parsed, each by naming its type to read_record, so the checks on members live with
 * the record types and not here.
 */
#include "mail_records/records/mailbox_settings.hpp"

namespace mail_records {

ReadResult<AddressesView> read_addresses_view(const nlohmann::json& value) {
  return read_record<AddressesView>(value);
}
ReadResult<AliasView> read_alias_view(const nlohmann::json& value) { return read_record<AliasView>(value); }
ReadResult<InboxView> read_inbox_view(const nlohmann::json& value) { return read_record<InboxView>(value); }
ReadResult<AddressUsage> read_address_usage(const nlohmann::json& value) {
  return read_record<AddressUsage>(value);
}
ReadResult<DevicesResponse> read_devices_response(const nlohmann::json& value) {
  return read_record<DevicesResponse>(value);
}
ReadResult<ServiceDevice> read_device_row(const nlohmann::json& value) {
  return read_record<ServiceDevice>(value);
}

}  // namespace mail_records
