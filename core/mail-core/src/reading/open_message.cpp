// Opening a message: the row, the body cache or a fetch, the same-sender
// same-day group, marking read, and one shown item per message.
#include <time.h>

#include <algorithm>
#include <set>

#include "mail_api/message_endpoints.hpp"
#include "mail_base/log.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/core_event.hpp"
#include "mail_core/html.hpp"
#include "mail_core/reading.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_core/store/list_query.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_core/store/settings.hpp"
#include "store/sql_steps.hpp"

namespace mail_core {

namespace {

constexpr std::int64_t kFreshForMs = 300'000;

[[nodiscard]] std::expected<MessageDetail, CoreError> fetch_detail(Engine& engine,
                                                                   std::string_view account_id,
                                                                   std::string_view message_id) {
  return authorized_call(
      engine, account_id, [&](const std::string& token) -> std::expected<MessageDetail, ApiError> {
        auto value = mail_api::get_message(engine.api, token, message_id);
        if (!value) return std::unexpected(std::move(value.error()));
        auto detail = read_message_detail(*value);
        if (!detail) {
          return std::unexpected(unexpected_response_error(
              detail.error().text(), value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
        }
        return std::move(*detail);
      });
}

// Clearing unread goes through the change queue, which this build does not
// have yet: the stand-in refuses, and opening carries on as it does when the
// change fails (the row then still shows unread).
[[nodiscard]] std::expected<void, CoreError> mark_read(Engine&, const std::vector<std::string>&) {
  return std::unexpected(core_error_text("not_available", "Marking messages read is not available yet."));
}

struct ImagePolicy {
  bool always = false;
  std::set<std::string> senders;
};

[[nodiscard]] std::expected<ImagePolicy, CoreError> read_image_policy(Engine& engine) {
  ImagePolicy policy;
  DbGuard db(engine);
  auto setting = get_setting(db, "remote_images");
  if (!setting) return std::unexpected(std::move(setting.error()));
  policy.always = *setting == "always";
  OV_DB_PREPARE(stmt, db.db(), "SELECT sender FROM allowed_senders");
  while (true) {
    OV_DB_STEP(more, stmt);
    if (!more) break;
    if (auto sender = read_text(stmt, 0)) policy.senders.insert(std::move(*sender));
  }
  return policy;
}

[[nodiscard]] std::expected<bool, CoreError> message_allowed(Engine& engine, std::string_view id) {
  DbGuard db(engine);
  OV_DB_PREPARE(stmt, db.db(), "SELECT 1 FROM allowed_messages WHERE message_id = ?1");
  OV_DB_TRY(stmt.bind(1, id));
  OV_DB_STEP(found, stmt);
  return found;
}

[[nodiscard]] std::expected<bool, CoreError> images_allowed(Engine& engine, const ImagePolicy& policy,
                                                            std::string_view from, std::string_view id) {
  if (policy.always || policy.senders.contains(utf8::ascii_lowercase(from))) return true;
  return message_allowed(engine, id);
}

void set_html(ThreadItem& item, const std::optional<std::string>& source) {
  if (!source) return;
  SanitizedHtml clean = sanitize_message_html(*source);
  item.blocked_images = clean.blocked_images;
  item.html = item.images_allowed ? restore_image_sources(clean.html) : std::move(clean.html);
}

// The attachment entries of a message: the detail's list when there is one,
// else the part rows stored for it, each marked when its bytes are cached.
[[nodiscard]] std::expected<std::vector<ThreadAttachment>, CoreError> attachment_entries(
    Engine& engine, std::string_view message_id, const MessageDetail* detail) {
  std::vector<ThreadAttachment> out;
  std::set<std::string> cached;
  DbGuard db(engine);
  OV_DB_PREPARE(
      stmt, db.db(),
      "SELECT part_id, filename, content_type, size_bytes, cached_path IS NOT NULL FROM parts WHERE "
      "message_id = ?1 ORDER BY rowid");
  OV_DB_TRY(stmt.bind(1, message_id));
  std::vector<ThreadAttachment> stored;
  while (true) {
    OV_DB_STEP(more, stmt);
    if (!more) break;
    ThreadAttachment a;
    a.id = stmt.column_text(0);
    a.filename = stmt.column_text(1);
    a.content_type = stmt.column_text(2);
    a.size_bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, stmt.column_int64(3)));
    a.cached = stmt.column_int64(4) != 0;
    if (a.cached) cached.insert(a.id);
    stored.push_back(std::move(a));
  }
  if (!detail) return stored;
  for (const AttachmentView& v : detail->attachments) {
    ThreadAttachment a;
    a.id = v.id;
    a.filename = v.filename;
    a.content_type = v.content_type;
    a.size_bytes = v.size_bytes;
    a.cached = cached.contains(v.id);
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<std::string> split_list(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t comma = s.find(',', start);
    if (comma == std::string_view::npos) comma = s.size();
    const std::string_view piece = utf8::trim(s.substr(start, comma - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = comma + 1;
  }
  return out;
}

std::optional<FromOption> reply_from(const std::vector<FromOption>& options, const MessageRowView& row) {
  std::set<std::string> recipients;
  for (const std::string& r : split_list(row.to)) recipients.insert(utf8::ascii_lowercase(r));
  for (const FromOption& o : options)
    if (o.account_id == row.account_id && recipients.contains(utf8::ascii_lowercase(o.address))) return o;
  for (const FromOption& o : options)
    if (o.account_id == row.account_id && !o.alias_id) return o;
  return std::nullopt;
}

bool same_local_day(std::int64_t a_seconds, std::int64_t b_seconds) {
  const time_t ta = static_cast<time_t>(a_seconds);
  const time_t tb = static_cast<time_t>(b_seconds);
  tm da{};
  tm db{};
  localtime_r(&ta, &da);
  localtime_r(&tb, &db);
  return da.tm_year == db.tm_year && da.tm_yday == db.tm_yday;
}

}  // namespace

std::optional<std::vector<std::string>> same_day_group(const std::vector<ThreadMessage>& messages,
                                                       std::string_view opened_id) {
  if (messages.size() < 2) return std::nullopt;
  const std::string first_from = utf8::ascii_lowercase(messages.front().from);
  for (const ThreadMessage& m : messages) {
    if (m.direction == "outbound") return std::nullopt;
    if (utf8::ascii_lowercase(m.from) != first_from) return std::nullopt;
  }
  const auto opened =
      std::find_if(messages.begin(), messages.end(), [&](const auto& m) { return m.id == opened_id; });
  if (opened == messages.end()) return std::nullopt;
  std::vector<const ThreadMessage*> group;
  for (const ThreadMessage& m : messages) {
    if (!same_local_day(m.occurred_at.unix_seconds, opened->occurred_at.unix_seconds)) continue;
    if (opened->folder && (!m.folder || *m.folder != *opened->folder)) continue;
    group.push_back(&m);
  }
  std::stable_sort(group.begin(), group.end(),
                   [](const auto* a, const auto* b) { return a->occurred_at > b->occurred_at; });
  std::vector<std::string> ids;
  for (const ThreadMessage* m : group) ids.push_back(m->id);
  return ids;
}

std::vector<ThreadMessage> list_thread_messages(const std::optional<ThreadView>& thread,
                                                std::string_view opened_id) {
  if (!thread) return {};
  std::vector<ThreadMessage> out;
  const auto group = same_day_group(thread->messages, opened_id);
  if (!group) {
    out = thread->messages;
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.occurred_at < b.occurred_at; });
    return out;
  }
  for (const ThreadMessage& m : thread->messages)
    if (std::find(group->begin(), group->end(), m.id) != group->end()) out.push_back(m);
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.occurred_at > b.occurred_at; });
  return out;
}

std::expected<ThreadDetail, CoreError> open_message(Engine& engine, std::string_view message_id,
                                                    bool embed_parts) {
  auto first_row = load_message_row(engine, message_id);
  if (!first_row) return std::unexpected(std::move(first_row.error()));
  if (!*first_row)
    return std::unexpected(core_error_text("not_found", "This message is no longer on this device."));
  MessageRowView row = std::move(**first_row);

  auto cached = load_cached_detail(engine, message_id);
  if (!cached) return std::unexpected(std::move(cached.error()));
  const bool from_device =
      cached->detail && (now_ms() - cached->fetched_at < kFreshForMs || row.folder == "trash");
  log::info("mail_core::reading", "opening message",
            {{"message_id", std::string(message_id)}, {"folder", row.folder}, {"from_device", from_device}});

  MessageDetail detail;
  if (from_device) {
    detail = std::move(*cached->detail);
  } else {
    auto fetched = fetch_detail(engine, row.account_id, message_id);
    if (!fetched && fetched.error().code == "not_found") {
      auto removed = delete_local_message(engine, message_id);
      if (!removed) return std::unexpected(std::move(removed.error()));
      publish_event(engine, events::MessagesChanged{row.account_id});
      return std::unexpected(std::move(fetched.error()));
    }
    if (!fetched) {
      if (!cached->detail) return std::unexpected(std::move(fetched.error()));
      detail = std::move(*cached->detail);  // a stale copy beats nothing
    } else {
      auto stored = store_message_detail(engine, row.account_id, *fetched);
      if (!stored) return std::unexpected(std::move(stored.error()));
      detail = std::move(*fetched);
    }
  }

  const auto group = detail.thread ? same_day_group(detail.thread->messages, message_id) : std::nullopt;
  std::vector<std::string> to_mark;
  if (row.unread && !row.outgoing) to_mark.push_back(row.id);
  if (group) {
    for (const std::string& id : *group) {
      if (id == message_id) continue;
      auto member = load_message_row(engine, id);
      if (!member) return std::unexpected(std::move(member.error()));
      if (*member && (*member)->unread && !(*member)->outgoing) to_mark.push_back(id);
    }
  }
  if (!to_mark.empty()) (void)mark_read(engine, to_mark);
  auto again = load_message_row(engine, message_id);
  if (!again) return std::unexpected(std::move(again.error()));
  if (*again) row = std::move(**again);

  auto policy = read_image_policy(engine);
  if (!policy) return std::unexpected(std::move(policy.error()));

  ThreadDetail answer;
  const std::vector<ThreadMessage> shown = list_thread_messages(detail.thread, message_id);
  if (shown.size() < 2) {
    ThreadItem item;
    item.id = detail.row.id;
    item.outgoing = row.outgoing;
    item.from = detail.row.from;
    item.from_name = detail.row.from_name;
    item.to = detail.row.to;
    item.cc = detail.row.cc ? split_list(*detail.row.cc) : std::vector<std::string>{};
    item.subject = detail.row.subject;
    item.occurred_at = detail.row.received_at.unix_ms();
    item.status = detail.row.status ? detail.row.status : row.status;
    item.avatar_color = detail.row.avatar_color;
    auto allowed = images_allowed(engine, *policy, detail.row.from, detail.row.id);
    if (!allowed) return std::unexpected(std::move(allowed.error()));
    item.images_allowed = *allowed;
    set_html(item, detail.body_html);
    item.text = detail.body_text;
    auto entries = attachment_entries(engine, detail.row.id, &detail);
    if (!entries) return std::unexpected(std::move(entries.error()));
    item.attachments = std::move(*entries);
    if (detail.authentication) item.auth = sender_check_view(*detail.authentication);
    item.body_expired = detail.body_expired_at.has_value();
    answer.items.push_back(std::move(item));
  } else {
    for (const ThreadMessage& m : shown) {
      std::optional<MessageDetail> member_detail;
      if (m.id == detail.row.id) {
        member_detail = detail;
      } else {
        auto copy = load_cached_detail(engine, m.id);
        if (!copy) return std::unexpected(std::move(copy.error()));
        member_detail = std::move(copy->detail);
      }
      ThreadItem item;
      item.id = m.id;
      item.outgoing = m.direction == "outbound";
      item.from = m.from;
      item.from_name = m.from_name;
      item.to = m.to;
      item.cc = m.cc.value_or(std::vector<std::string>{});
      item.subject = m.subject;
      item.occurred_at = m.occurred_at.unix_ms();
      item.status = m.status;
      item.avatar_color = m.avatar_color;
      auto allowed = images_allowed(engine, *policy, m.from, m.id);
      if (!allowed) return std::unexpected(std::move(allowed.error()));
      item.images_allowed = *allowed;
      set_html(item, member_detail && member_detail->body_html ? member_detail->body_html : m.body_html);
      item.text = m.body_text;
      auto entries = attachment_entries(engine, m.id, member_detail ? &*member_detail : nullptr);
      if (!entries) return std::unexpected(std::move(entries.error()));
      item.attachments = std::move(*entries);
      if (member_detail && member_detail->authentication)
        item.auth = sender_check_view(*member_detail->authentication);
      item.body_expired = !m.body_text && !m.body_html;
      answer.items.push_back(std::move(item));
    }
  }
  // Part bytes for embedding come from the parts cache, which this build does
  // not have yet: every ov-part address stays as it is, as when a fetch fails.
  (void)embed_parts;

  auto options = list_from_options(engine);
  if (!options) return std::unexpected(std::move(options.error()));
  answer.reply_from = reply_from(*options, row);
  answer.subject =
      detail.thread && detail.thread->messages.size() >= 2 ? detail.thread->subject : detail.row.subject;
  answer.bounced = row.status == "bounced";
  for (const ThreadItem& item : answer.items)
    if (item.outgoing && item.status == "bounced") answer.bounced = true;
  answer.row = std::move(row);
  return answer;
}

}  // namespace mail_core
