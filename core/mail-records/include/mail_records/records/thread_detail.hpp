// `ThreadDetail`, the answer of `openMessage` (and the starting point of a
// reply or forward): the opened message's row, the conversation's subject,
// one `ThreadItem` per message shown with its attachments and checks, the
// sender choice to reply from and whether a sent message bounced. The reading
// module builds it; the writers here give its JSON form. Pure; any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "mail_records/records/account_answers.hpp"
#include "mail_records/records/message_list.hpp"
#include "mail_records/records/safety.hpp"
#include "mail_records/records/thread.hpp"

namespace mail_records {

// The link-check state of a PDF attachment.
struct LinkCheckView {
  std::string state;  // "unchecked", "flagged", "links" or "partial"
  bool flagged = false;
  std::optional<std::string> reason;  // for "unchecked" only
  std::uint32_t link_count = 0;
  std::vector<std::string> hosts;
  std::optional<std::string> ip_host;
  bool full_page_link = false;
  bool picture_with_link = false;
  std::vector<std::string> active_content;
  std::uint32_t pages = 0;
  std::uint32_t pages_read = 0;
  bool operator==(const LinkCheckView&) const = default;
};

struct ThreadAttachment {
  std::string id;
  std::string filename;
  std::string content_type;
  std::uint64_t size_bytes = 0;
  bool cached = false;                  // the bytes are in the local part cache
  std::optional<LinkCheckView> safety;  // left out when absent
  std::optional<FileSafetyView> file;   // left out when absent
  bool operator==(const ThreadAttachment&) const = default;
};

// The sender-authentication chip and note.
struct SenderCheckView {
  std::string summary;
  bool ok = false;
  std::optional<std::string> fail_chip;  // "DMARC fail", "SPF fail", "DKIM fail" or "Spam"
  std::string note;
  bool operator==(const SenderCheckView&) const = default;
};

struct FlaggedLink {
  std::string href;
  std::string key;
  std::string shown;
  std::string target;
  bool capped = false;
  bool operator==(const FlaggedLink&) const = default;
};

// Links whose shown text names another site than the one they open.
struct LinkSafetyView {
  std::string level;
  std::vector<FlaggedLink> links;
  std::uint32_t more_links = 0;
  bool operator==(const LinkSafetyView&) const = default;
};

struct ThreadItem {
  std::string id;
  bool outgoing = false;
  std::string from;
  std::string from_name;
  std::string to;
  std::vector<std::string> cc;
  std::string subject;
  std::int64_t occurred_at = 0;  // Unix ms
  std::optional<std::string> status;
  std::optional<std::string> avatar_color;
  std::optional<std::string> html;  // sanitised, ready to show
  std::optional<std::string> text;
  std::uint32_t blocked_images = 0;
  bool images_allowed = false;
  std::vector<ThreadAttachment> attachments;
  std::optional<SenderCheckView> auth;   // null when absent
  std::optional<LinkSafetyView> safety;  // left out when absent
  bool body_expired = false;
  bool loaded = true;
  bool operator==(const ThreadItem&) const = default;
};

struct ThreadDetail {
  MessageRowView row;
  std::string subject;
  std::vector<ThreadItem> items;  // never empty
  std::optional<FromOption> reply_from;
  bool bounced = false;
};

nlohmann::json write_thread_detail_json(const ThreadDetail& detail);
nlohmann::json write_thread_item_json(const ThreadItem& item);
nlohmann::json write_thread_attachment_json(const ThreadAttachment& attachment);
nlohmann::json write_link_check_view_json(const LinkCheckView& view);
nlohmann::json write_sender_check_view_json(const SenderCheckView& view);
nlohmann::json write_link_safety_view_json(const LinkSafetyView& view);

// The failure chip: "DMARC fail", "SPF fail", "DKIM fail" or "Spam" for the
// first of dmarc, spf, dkim, spam (in that order) that reads "fail" in any
// letter case; no text when none failed.
std::optional<std::string> auth_fail_chip_text(const std::optional<std::string>& spf,
                                               const std::optional<std::string>& dkim,
                                               const std::optional<std::string>& dmarc,
                                               const std::optional<std::string>& spam);

// The chip and note for a message's authentication results: the first failed
// check among DMARC, SPF, DKIM and the spam check (compared with "fail"
// ignoring ASCII case), else passed only when `summary` is exactly "passed".
SenderCheckView sender_check_view(const Authentication& auth);

}  // namespace mail_records
