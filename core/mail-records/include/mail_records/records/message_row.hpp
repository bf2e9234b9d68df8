// `MessageRow`, the service's summary of one message (an item of the message
// list, a change-feed entry, a sent message, the row inside a message
// detail), and `ScheduleError`, why a scheduled send failed. Plain values;
// the readers are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "mail_records/date_time.hpp"
#include "mail_records/json_read.hpp"

namespace mail_records {

struct ScheduleError {
  std::string code;
  std::string message;
  bool operator==(const ScheduleError&) const = default;
};

template <>
struct RecordSpec<ScheduleError> {
  static constexpr std::string_view name = "ScheduleError";
  static constexpr auto members = std::make_tuple(field::required("code", &ScheduleError::code),
                                                  field::required("message", &ScheduleError::message));
};

struct MessageRow {
  std::string id;
  std::string folder;
  std::string from;
  std::string from_name;
  std::string to;
  std::optional<std::string> cc;
  std::optional<std::string> bcc;
  std::string subject;
  std::string snippet;
  std::optional<std::string> label;
  std::optional<std::string> avatar_color;
  bool unread = false;
  bool starred = false;
  DateTime received_at;
  std::optional<std::string> mailbox_id;
  std::optional<std::string> thread_id;
  std::optional<std::string> status;
  std::optional<DateTime> scheduled_at;
  std::optional<ScheduleError> schedule_error;
  std::optional<DateTime> snoozed_until;
  std::optional<DateTime> resurfaced_at;
  std::optional<std::uint32_t> thread_count;
  std::optional<bool> thread_has_me;
  bool operator==(const MessageRow&) const = default;
};

template <>
struct RecordSpec<MessageRow> {
  using R = MessageRow;
  static constexpr std::string_view name = "MessageRow";
  static constexpr auto members = std::make_tuple(
      field::required("id", &R::id), field::required("folder", &R::folder), field::required("from", &R::from),
      field::defaulted("fromName", &R::from_name), field::defaulted("to", &R::to),
      field::defaulted("cc", &R::cc), field::defaulted("bcc", &R::bcc),
      field::defaulted("subject", &R::subject), field::defaulted("snippet", &R::snippet),
      field::defaulted("label", &R::label), field::defaulted("avatarColor", &R::avatar_color),
      field::required("unread", &R::unread), field::required("starred", &R::starred),
      field::required("receivedAt", &R::received_at), field::defaulted("mailboxId", &R::mailbox_id),
      field::defaulted("threadId", &R::thread_id), field::defaulted("status", &R::status),
      field::defaulted("scheduledAt", &R::scheduled_at),
      field::defaulted("scheduleError", &R::schedule_error),
      field::defaulted("snoozedUntil", &R::snoozed_until),
      field::defaulted("resurfacedAt", &R::resurfaced_at), field::defaulted("threadCount", &R::thread_count),
      field::defaulted("threadHasMe", &R::thread_has_me));
};

// An object by key or an array by position.
[[nodiscard]] ReadResult<MessageRow> read_message_row(const nlohmann::json& value);

// Null gives none; an object by key, an array of two by position.
[[nodiscard]] ReadResult<std::optional<ScheduleError>> read_schedule_error(const nlohmann::json& value);

// The row from members that an enclosing record set aside (a message
// detail's): only the 23 row keys are looked at, by the object rules.
[[nodiscard]] ReadResult<MessageRow> read_flattened_message_row(const SetAsideMembers& members);

}  // namespace mail_records
