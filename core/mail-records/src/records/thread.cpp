/*
 * Reads attachments and thread messages, and decides whether a message falls on a given local
 * calendar day and, if asked, in a given folder.
 */
#include "mail_records/records/thread.hpp"

#include <cstdlib>
#include <ctime>

#include "mail_base/diagnostics.hpp"
#include "mail_base/log.hpp"

using mail_base::fault;

namespace mail_records {

ReadResult<AttachmentView> read_attachment_view(const nlohmann::json& value) {
  return read_record<AttachmentView>(value);
}

ReadResult<std::vector<ThreadMessage>> read_thread_messages(const nlohmann::json& value) {
  return read_record<std::vector<ThreadMessage>>(value);
}

// The day depends on the time zone of the process, so one instant can give different days on two
// machines. The reentrant localtime_r fills a local struct, so calls on other threads do not share
// a result.
std::chrono::year_month_day local_day(const DateTime& instant) {
  const std::time_t t = static_cast<std::time_t>(instant.unix_seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) {
    // Every instant the reader accepts has a local date on this platform.
    fault("an instant has no local date");
  }
  // tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 means January 2024.
  return std::chrono::year_month_day{std::chrono::year(local.tm_year + 1900),
                                     std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                     std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

bool same_local_day(std::chrono::year_month_day day, const std::optional<std::string>& folder,
                    const ThreadMessage& message) {
  if (local_day(message.occurred_at) != day) return false;
  if (!folder) return true;
  // With a folder given, a message that has none does not match.
  return message.folder && *message.folder == *folder;
}

}  // namespace mail_records
