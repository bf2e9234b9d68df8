// The answer shapes of the message list and of the outbox, and their JSON
// writers: one list row (`MessageRowView`), one page of the list
// (`MessagePage` with its folder counts and labels) and one message handed to
// sending (`OutboxItem`). Plain values; the writers are pure and may run on
// any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace mail_records {

// One row of a message list. `source` tells where the row came from:
// "server" (a stored message), "local" (a device draft) or "outbox".
struct MessageRowView {
  std::string id;
  std::string account_id;
  std::string account_address;
  std::string folder;
  std::optional<std::string> thread_id;
  std::uint32_t thread_count = 1;
  bool thread_has_me = false;
  std::string from;
  std::string from_name;
  std::string to;
  std::optional<std::string> to_name;
  std::string subject;
  std::string snippet;
  std::optional<std::string> label;
  std::optional<std::string> label_color;
  std::optional<std::string> avatar_color;
  bool unread = false;
  bool starred = false;
  bool has_attachments = false;
  std::int64_t received_at = 0;  // Unix ms
  std::optional<std::string> status;
  bool outgoing = false;
  std::optional<std::string> auth_summary;
  std::optional<std::string> auth_fail_chip;
  bool pending = false;
  std::string source;
  std::optional<std::int64_t> scheduled_at;  // Unix ms
  std::optional<std::string> schedule_error;
  std::optional<std::int64_t> snoozed_until;  // Unix ms
  std::optional<std::int64_t> resurfaced_at;  // Unix ms

  bool operator==(const MessageRowView&) const = default;
};

struct FolderCount {
  std::string folder;
  std::uint64_t count = 0;
  bool operator==(const FolderCount&) const = default;
};

struct ListLabel {
  std::string name;
  std::string color;
  bool operator==(const ListLabel&) const = default;
};

struct MessagePage {
  std::vector<MessageRowView> rows;
  std::uint64_t total = 0;
  std::uint64_t unread = 0;
  bool has_more = false;
  std::vector<FolderCount> counts;
  std::vector<ListLabel> labels;
  bool operator==(const MessagePage&) const = default;
};

// One outbox row as the web interface sees it.
struct OutboxItem {
  std::string id;
  std::string account_id;
  std::string draft_id;
  std::string to;
  std::string subject;
  std::string state;  // "queued", "sending", "sent", "refused" or "canceled"
  std::uint32_t attempts = 0;
  std::int64_t send_after = 0;          // Unix ms
  std::optional<std::int64_t> send_at;  // Unix ms; none for an immediate send
  std::optional<std::string> error_code;
  std::optional<std::string> error_message;
  std::vector<std::string> error_fields;
  bool operator==(const OutboxItem&) const = default;
};

nlohmann::json write_message_row_json(const MessageRowView& row);
nlohmann::json write_message_rows_json(const std::vector<MessageRowView>& rows);
nlohmann::json write_message_page_json(const MessagePage& page);
// The same answer as compact JSON text, written straight from the records:
// byte for byte the text of write_message_page_json(page) dumped with
// invalid UTF-8 replaced (keys sorted, as that object keeps them), at a
// fraction of the cost of building the object first.
std::string write_message_page_text(const MessagePage& page);
nlohmann::json write_outbox_item_json(const OutboxItem& item);
nlohmann::json write_outbox_items_json(const std::vector<OutboxItem>& items);

}  // namespace mail_records
