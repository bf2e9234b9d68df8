#include "mail_records/records/message_list.hpp"

#include "records/write_support.hpp"

namespace mail_records {

using nlohmann::json;
using write_support::array_of;
using write_support::or_null;

json write_message_row_json(const MessageRowView& r) {
  json o = json::object();
  o["id"] = r.id;
  o["accountId"] = r.account_id;
  o["accountAddress"] = r.account_address;
  o["folder"] = r.folder;
  o["threadId"] = or_null(r.thread_id);
  o["threadCount"] = r.thread_count;
  o["threadHasMe"] = r.thread_has_me;
  o["from"] = r.from;
  o["fromName"] = r.from_name;
  o["to"] = r.to;
  o["toName"] = or_null(r.to_name);
  o["subject"] = r.subject;
  o["snippet"] = r.snippet;
  o["label"] = or_null(r.label);
  o["labelColor"] = or_null(r.label_color);
  o["avatarColor"] = or_null(r.avatar_color);
  o["unread"] = r.unread;
  o["starred"] = r.starred;
  o["hasAttachments"] = r.has_attachments;
  o["receivedAt"] = r.received_at;
  o["status"] = or_null(r.status);
  o["outgoing"] = r.outgoing;
  o["authSummary"] = or_null(r.auth_summary);
  o["authFailChip"] = or_null(r.auth_fail_chip);
  o["pending"] = r.pending;
  o["source"] = r.source;
  o["scheduledAt"] = or_null(r.scheduled_at);
  o["scheduleError"] = or_null(r.schedule_error);
  o["snoozedUntil"] = or_null(r.snoozed_until);
  o["resurfacedAt"] = or_null(r.resurfaced_at);
  return o;
}

json write_message_rows_json(const std::vector<MessageRowView>& rows) {
  return array_of(rows, write_message_row_json);
}

json write_message_page_json(const MessagePage& page) {
  json o = json::object();
  o["rows"] = write_message_rows_json(page.rows);
  o["total"] = page.total;
  o["unread"] = page.unread;
  o["hasMore"] = page.has_more;
  o["counts"] = array_of(page.counts, [](const FolderCount& c) {
    return json{{"folder", c.folder}, {"count", c.count}};
  });
  o["labels"] = array_of(page.labels, [](const ListLabel& l) {
    return json{{"name", l.name}, {"color", l.color}};
  });
  return o;
}

json write_outbox_item_json(const OutboxItem& item) {
  json o = json::object();
  o["id"] = item.id;
  o["accountId"] = item.account_id;
  o["draftId"] = item.draft_id;
  o["to"] = item.to;
  o["subject"] = item.subject;
  o["state"] = item.state;
  o["attempts"] = item.attempts;
  o["sendAfter"] = item.send_after;
  o["sendAt"] = or_null(item.send_at);
  o["errorCode"] = or_null(item.error_code);
  o["errorMessage"] = or_null(item.error_message);
  o["errorFields"] = write_support::texts(item.error_fields);
  return o;
}

json write_outbox_items_json(const std::vector<OutboxItem>& items) {
  return array_of(items, write_outbox_item_json);
}

}  // namespace mail_records
