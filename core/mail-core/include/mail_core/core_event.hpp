// The engine's events: one value per change that a viewer of the mail must
// learn about, published on the engine's broadcast channel (see engine.hpp,
// `publish_event`). Plain values, copied to every subscriber; the shell turns
// each into the web view's "core-event" JSON.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mail_records {
struct OutboxItem;  // the outbox answer record
}  // namespace mail_records

namespace mail_core {

// One entry of a newMail event.
struct NewMailItem {
  std::string id;
  std::string account_id;
  std::string account_address;
  std::string from_name;
  std::string subject;

  bool operator==(const NewMailItem&) const = default;
};

namespace events {

struct MessagesChanged {
  std::optional<std::string> account_id;  // none: every account
};
struct AccountsChanged {};
struct OutboxChanged {
  std::shared_ptr<const mail_records::OutboxItem> item;  // null: no item
};
struct SyncStatus {
  std::string account_id;
  bool ok = false;
  bool offline = false;
  std::int64_t at = 0;  // Unix ms
};
struct NewMail {
  std::vector<NewMailItem> items;
};
struct Notice {
  std::string code;
  std::string message;
};
struct DraftReplaced {
  std::string draft_id;
};
struct Sent {
  std::string account_id;
  std::string to;
  std::string from;
  std::string message_id;
  std::optional<std::int64_t> scheduled_at;  // Unix ms
};

}  // namespace events

// The eight kinds, in their declared order.
using CoreEvent =
    std::variant<events::MessagesChanged, events::AccountsChanged, events::OutboxChanged, events::SyncStatus,
                 events::NewMail, events::Notice, events::DraftReplaced, events::Sent>;

// The kind's name as the web interface receives it in "type".
const char* core_event_type(const CoreEvent& event);

}  // namespace mail_core
