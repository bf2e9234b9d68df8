// The decisions of the core-event forwarder that need no desktop: the unread
// badge over the accounts, whether new mail is announced, and the toasts one
// "newMail" event makes. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mail_core/core_event.hpp"
#include "mail_core/store/settings.hpp"
#include "mail_records/records/account_answers.hpp"

namespace shell {

struct ToastRequest {
  std::string heading;
  std::string first_line;
  std::string second_line;
  std::optional<std::string> open_message_id;  // present: Archive, Mark as read, click opens it

  bool operator==(const ToastRequest&) const = default;
};

// The sum of `unread` over the active accounts; none (badge cleared) for 0.
std::optional<std::uint64_t> badge_count(const std::vector<mail_records::Account>& accounts);

// Off only for the exact value "off" of `notifications`; unreadable settings count as on.
bool notifications_on(const std::optional<mail_core::Settings>& settings);

// Nothing while focused or off; otherwise one toast per item for the first
// three and a summary "{} more new messages" for the rest.
std::vector<ToastRequest> new_mail_toasts(const std::vector<mail_core::NewMailItem>& items, bool focused,
                                          bool notify_on);

// Whether an event of this kind recomputes the badge.
bool event_changes_badge(const mail_core::CoreEvent& event);

}  // namespace shell
