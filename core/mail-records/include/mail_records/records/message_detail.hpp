// `MessageDetail`, the service's full description of one message: the 23
// members of its `MessageRow` at the top level of the same object, beside its
// bodies, conversation, attachments, authentication results and safety
// verdict. Read from a JSON value (service answers) and from JSON text (the
// body cache's stored copy); written back to that text. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mail_records/date_time.hpp"
#include "mail_records/json_read.hpp"
#include "mail_records/records/message_row.hpp"
#include "mail_records/records/safety.hpp"
#include "mail_records/records/thread.hpp"

namespace mail_records {

struct MessageDetail {
  MessageRow row;
  std::optional<std::string> body_text;
  std::optional<std::string> body_html;
  std::optional<DateTime> body_expired_at;  // present: the stored body has expired
  std::optional<ThreadView> thread;
  std::vector<AttachmentView> attachments;
  std::optional<Authentication> authentication;
  std::optional<MessageSafety> safety;
  bool operator==(const MessageDetail&) const = default;
};

// Object form only. The detail's own members are read as they come; every
// other member is set aside and the row is read from those after the walk,
// so an error in an own member is reported before any error of the row.
template <>
struct Codec<MessageDetail> {
  static bool read(const nlohmann::json& v, MessageDetail& out, std::string& error);
  static bool read(json_text::Cursor& c, MessageDetail& out);
  template <typename J>
  static J write(const MessageDetail& v);
};

[[nodiscard]] ReadResult<MessageDetail> read_message_detail(const nlohmann::json& value);
[[nodiscard]] ReadResult<MessageDetail> read_message_detail_text(std::string_view text);

// The stored text: compact JSON with the row's members first (from `id`),
// then `bodyText` to `safety`; date-times as RFC 3339 texts.
std::string write_message_detail_text(const MessageDetail& detail);

}  // namespace mail_records
