#include "forwarder_rules.hpp"

#include <fmt/format.h>

#include "shell_context.hpp"

namespace shell {

std::optional<std::uint64_t> badge_count(const std::vector<mail_records::Account>& accounts) {
  std::uint64_t sum = 0;
  for (const auto& a : accounts)
    if (a.state == mail_records::AccountState::active) sum += a.unread;
  if (sum == 0) return std::nullopt;
  return sum;
}

bool notifications_on(const std::optional<mail_core::Settings>& settings) {
  if (!settings) return true;
  auto it = settings->find("notifications");
  return it == settings->end() || it->second != "off";
}

std::vector<ToastRequest> new_mail_toasts(const std::vector<mail_core::NewMailItem>& items, bool focused,
                                          bool notify_on) {
  std::vector<ToastRequest> toasts;
  if (focused || !notify_on) return toasts;
  for (std::size_t i = 0; i < items.size() && i < 3; ++i)
    toasts.push_back({items[i].from_name, items[i].subject, items[i].account_address, items[i].id});
  if (items.size() > 3)
    toasts.push_back(
        {std::string(kProductName), fmt::format("{} more new messages", items.size() - 3), "", {}});
  return toasts;
}

bool event_changes_badge(const mail_core::CoreEvent& event) {
  return std::holds_alternative<mail_core::events::MessagesChanged>(event) ||
         std::holds_alternative<mail_core::events::AccountsChanged>(event);
}

}  // namespace shell
