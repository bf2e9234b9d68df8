/*
 * Names the ways to read a message row, from a whole JSON value or from members set aside while a
 * larger object was read, and also reads a schedule error that may be absent.
 */
#include "mail_records/records/message_row.hpp"

namespace mail_records {

ReadResult<MessageRow> read_message_row(const nlohmann::json& value) {
  return read_record<MessageRow>(value);
}

ReadResult<std::optional<ScheduleError>> read_schedule_error(const nlohmann::json& value) {
  return read_record<std::optional<ScheduleError>>(value);
}

ReadResult<MessageRow> read_flattened_message_row(const SetAsideMembers& members) {
  return read_flattened<MessageRow>(members);
}

}  // namespace mail_records
