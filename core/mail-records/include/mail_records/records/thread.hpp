// What the service sends about one message beyond its list row: its
// conversation (`ThreadView` with `ThreadMessage` entries), its attachments
// (`AttachmentView`) and its sender-authentication results
// (`Authentication`). The safety members are read leniently: a verdict that
// does not read is none. Plain values; readers are pure, any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "mail_records/date_time.hpp"
#include "mail_records/json_read.hpp"
#include "mail_records/records/safety.hpp"

namespace mail_records {

struct ThreadMessage {
  std::string id;
  std::string direction;  // "outbound" for mail sent from the mailbox; anything else is received
  std::string from;
  std::string from_name;
  std::string to;
  std::optional<std::vector<std::string>> cc;
  std::string subject;
  std::string snippet;
  std::optional<std::string> body_text;
  std::optional<std::string> body_html;  // as the service sends it, not sanitised
  DateTime occurred_at;
  std::optional<std::string> folder;
  std::optional<std::string> status;  // "bounced" among others
  std::optional<std::string> avatar_color;
  bool unread = false;
  std::optional<MessageSafety> safety;
  bool operator==(const ThreadMessage&) const = default;
};

template <>
struct RecordSpec<ThreadMessage> {
  using R = ThreadMessage;
  static constexpr std::string_view name = "ThreadMessage";
  static constexpr auto members = std::make_tuple(
      field::required("id", &R::id), field::required("direction", &R::direction),
      field::required("from", &R::from), field::defaulted("fromName", &R::from_name),
      field::defaulted("to", &R::to), field::defaulted("cc", &R::cc),
      field::defaulted("subject", &R::subject), field::defaulted("snippet", &R::snippet),
      field::defaulted("bodyText", &R::body_text), field::defaulted("bodyHtml", &R::body_html),
      field::required("occurredAt", &R::occurred_at), field::defaulted("folder", &R::folder),
      field::defaulted("status", &R::status), field::defaulted("avatarColor", &R::avatar_color),
      field::defaulted("unread", &R::unread), field::lenient("safety", &R::safety));
};

struct ThreadView {
  std::string id;
  std::string subject;
  std::uint32_t message_count = 0;  // as the service counts them
  std::vector<ThreadMessage> messages;
  bool operator==(const ThreadView&) const = default;
};

template <>
struct RecordSpec<ThreadView> {
  using R = ThreadView;
  static constexpr std::string_view name = "ThreadView";
  static constexpr auto members = std::make_tuple(
      field::required("id", &R::id), field::required("subject", &R::subject),
      field::required("messageCount", &R::message_count), field::required("messages", &R::messages));
};

struct AttachmentView {
  std::string id;  // the part id within its message
  std::string filename;
  std::string content_type;
  std::uint64_t size_bytes = 0;
  std::optional<PartSafety> safety;
  std::optional<FileSafety> file_safety;
  bool operator==(const AttachmentView&) const = default;
};

template <>
struct RecordSpec<AttachmentView> {
  using R = AttachmentView;
  static constexpr std::string_view name = "AttachmentView";
  static constexpr auto members = std::make_tuple(
      field::required("id", &R::id), field::required("filename", &R::filename),
      field::required("contentType", &R::content_type), field::required("sizeBytes", &R::size_bytes),
      field::lenient("safety", &R::safety), field::lenient("fileSafety", &R::file_safety));
};

struct Authentication {
  std::optional<std::string> spf;
  std::optional<std::string> dkim;
  std::optional<std::string> dmarc;
  std::optional<std::string> spam;
  std::optional<std::string> dmarc_policy;    // kept, not interpreted
  std::string summary;                        // "passed" when every check passed
  std::optional<std::string> routing_reason;  // kept, not interpreted
  bool operator==(const Authentication&) const = default;
};

template <>
struct RecordSpec<Authentication> {
  using R = Authentication;
  static constexpr std::string_view name = "Authentication";
  static constexpr auto members = std::make_tuple(
      field::optional("spf", &R::spf), field::optional("dkim", &R::dkim), field::optional("dmarc", &R::dmarc),
      field::optional("spam", &R::spam), field::defaulted("dmarcPolicy", &R::dmarc_policy),
      field::required("summary", &R::summary), field::defaulted("routingReason", &R::routing_reason));
};

// One element of `attachments`, or the answer of an attachment upload.
[[nodiscard]] ReadResult<AttachmentView> read_attachment_view(const nlohmann::json& value);

// The member `messages`: an array of ThreadMessage (objects or arrays).
[[nodiscard]] ReadResult<std::vector<ThreadMessage>> read_thread_messages(const nlohmann::json& value);

// Whether the message's `occurredAt`, in the device's local time zone, falls
// on `day`, and, when `folder` is given, the message is in that folder.
bool same_local_day(std::chrono::year_month_day day, const std::optional<std::string>& folder,
                    const ThreadMessage& message);

// The calendar day of an instant in the device's local time zone.
std::chrono::year_month_day local_day(const DateTime& instant);

}  // namespace mail_records
