// The inboxes of an address's domain: listing them with the domain's address
// quota, creating one (and adding it to this app), and deleting the address
// itself from the service. Every service call goes by the authorised-call
// pattern. Blocking; call without a DbGuard. Any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/account_answers.hpp"
#include "mail_records/records/mailbox_settings.hpp"

namespace mail_core {

// What the user typed for a new inbox.
struct InboxRequest {
  std::string local_part;
  std::optional<std::string> display_name;
  std::optional<std::string> password;
  bool add_to_app = false;
};

std::expected<mail_records::InboxList, mail_records::CoreError> list_inboxes(Engine& engine,
                                                                             std::string_view account_id);
// Creates the inbox on the service; with add_to_app it is signed in here
// too, and a failure of that sign-in is answered in `sign_in_error`.
std::expected<mail_records::NewInboxResult, mail_records::CoreError> create_inbox(Engine& engine,
                                                                                  std::string_view account_id,
                                                                                  const InboxRequest& inbox);
// Deletes the address on the service (which checks the confirmation), then
// every local trace of it.
std::expected<void, mail_records::CoreError> delete_address(Engine& engine, std::string_view account_id,
                                                            std::string_view confirm);
// One inbox as answered, `onThisDevice` from the accounts here.
std::expected<mail_records::InboxEntry, mail_records::CoreError> make_inbox_entry(
    Engine& engine, const mail_records::InboxView& inbox);

}  // namespace mail_core
