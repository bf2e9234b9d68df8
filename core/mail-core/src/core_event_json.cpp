/*
 * Writes an engine event as one compact JSON object. core_event_json puts the event's name under
 * "type" first, then std::visit hands the event to Members, which adds the fields of that kind to
 * the same object. The object type keeps insertion order, so "type" stays in front and the fields
 * follow in the order the code assigns them.
 */
#include "mail_core/core_event_json.hpp"

#include <nlohmann/json.hpp>

#include "mail_records/records/message_list.hpp"

using mail_records::write_outbox_item_json;

namespace mail_core {
namespace {

using Ordered = nlohmann::ordered_json;

template <typename T>
Ordered or_null(const std::optional<T>& value) {
  return value ? Ordered(*value) : Ordered(nullptr);
}

// Needs one overload for each alternative of CoreEvent: std::visit does not compile while one is
// missing.
struct Members {
  Ordered& o;

  void operator()(const events::MessagesChanged& e) const { o["accountId"] = or_null(e.account_id); }
  void operator()(const events::AccountsChanged&) const {}
  void operator()(const events::OutboxChanged& e) const {
    // The one outbox item writer; its object converts into this ordered one.
    o["item"] = e.item ? Ordered(write_outbox_item_json(*e.item)) : Ordered(nullptr);
  }
  void operator()(const events::SyncStatus& e) const {
    o["accountId"] = e.account_id;
    o["ok"] = e.ok;
    o["offline"] = e.offline;
    o["at"] = e.at;
  }
  void operator()(const events::NewMail& e) const {
    Ordered items = Ordered::array();
    for (const NewMailItem& item : e.items) {
      Ordered i;
      i["id"] = item.id;
      i["accountId"] = item.account_id;
      i["accountAddress"] = item.account_address;
      i["fromName"] = item.from_name;
      i["subject"] = item.subject;
      items.push_back(std::move(i));
    }
    o["items"] = std::move(items);
  }
  void operator()(const events::Notice& e) const {
    o["code"] = e.code;
    o["message"] = e.message;
  }
  void operator()(const events::DraftReplaced& e) const { o["draftId"] = e.draft_id; }
  void operator()(const events::Sent& e) const {
    o["accountId"] = e.account_id;
    o["to"] = e.to;
    o["from"] = e.from;
    o["messageId"] = e.message_id;
    o["scheduledAt"] = or_null(e.scheduled_at);
  }
};

}  // namespace

std::string core_event_json(const CoreEvent& event) {
  Ordered o;
  o["type"] = core_event_type(event);
  std::visit(Members{o}, event);
  // Text that is not valid UTF-8 would make dump throw; the replace handler writes U+FFFD in its
  // place instead.
  return o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace mail_core
