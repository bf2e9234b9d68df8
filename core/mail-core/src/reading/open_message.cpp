// Opening a message: the row, the body cache or a fetch, the same-sender
// same-day group, marking read, and one shown item per message.
#include <time.h>

#include <algorithm>
#include <deque>
#include <set>

#include "mail_base/encoding.hpp"
#include "mail_base/log.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/changes.hpp"
#include "mail_core/core_event.hpp"
#include "mail_core/reading.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_core/store/list_query.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_core/store/settings.hpp"
#include "mail_core/sync/folder_sync.hpp"
#include "mail_html/html.hpp"
#include "mail_records/ids.hpp"
#include "reading/message_html.hpp"
#include "store/sql_steps.hpp"

using mail_records::core_error_text;
using mail_records::CoreError;
using mail_records::FromOption;
using mail_records::MessageDetail;
using mail_records::MessageRowView;
using mail_records::now_ms;
using mail_records::sender_check_view;
using mail_records::ThreadDetail;
using mail_records::ThreadItem;
using mail_records::ThreadMessage;
using mail_records::ThreadView;
namespace codes = mail_records::codes;
using mail_html::part_addresses_in_html;
using mail_html::restore_image_sources;
using mail_html::SanitizedHtml;

namespace mail_core {

namespace {

// Five minutes. A cached detail younger than this is shown without asking the service; at exactly
// 300,000 ms it is fetched again.
constexpr std::int64_t kFreshForMs = 300'000;

// Clearing unread goes through the change queue like any other flag change,
// so the service hears of it through the pending-operations worker.
std::expected<void, CoreError> mark_read(Engine& engine, const std::vector<std::string>& ids) {
  FlagChange change;
  change.unread = false;
  return set_flags(engine, ids, change);
}

// Read once per open and shared by the items. Lookups in `senders` use the ASCII-lowercased
// address while rows go in as stored, so a stored sender has to be lower case to match.
struct ImagePolicy {
  bool always = false;
  std::set<std::string> senders;
};

[[nodiscard]] std::expected<ImagePolicy, CoreError> read_image_policy(Engine& engine) {
  ImagePolicy policy;
  ReadGuard db(engine.store());
  OV_TRY(setting, get_setting(db, "remote_images"));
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
  ReadGuard db(engine.store());
  OV_DB_PREPARE(stmt, db.db(), "SELECT 1 FROM allowed_messages WHERE message_id = ?1");
  OV_DB_TRY(stmt.bind(1, id));
  OV_DB_STEP(found, stmt);
  return found;
}

// The setting and the sender are checked in memory first; the per-message table is queried only
// when neither of them allows the images.
[[nodiscard]] std::expected<bool, CoreError> images_allowed(Engine& engine, const ImagePolicy& policy,
                                                            std::string_view from, std::string_view id) {
  if (policy.always || policy.senders.contains(mail_base::utf8::ascii_lowercase(from))) return true;
  return message_allowed(engine, id);
}

// The items' bodies, sanitised together once every item is built: the bodies
// of a conversation are parsed side by side.
struct PendingHtml {
  // Three parallel lists: entry i ties an item's index to its message id and HTML. Ids and sources
  // are views, so the strings behind them must stay alive and unmoved until apply has run.
  std::vector<std::size_t> items;
  std::vector<std::string_view> ids;
  std::vector<std::string_view> sources;

  void add(std::size_t item, std::string_view id, const std::optional<std::string>& source) {
    // An item without HTML is left out, and its html stays unset.
    if (!source) return;
    items.push_back(item);
    ids.push_back(id);
    sources.push_back(*source);
  }

  // Relies on the sanitiser answering in the order of `sources`. Indices rather than pointers are
  // kept because the item vector grows while bodies are being added.
  [[nodiscard]] std::expected<void, CoreError> apply(Engine& engine, std::vector<ThreadItem>& to) const {
    OV_TRY(sanitised, sanitise_message_bodies(engine, ids, sources));
    std::vector<SanitizedHtml>& clean = *sanitised;
    for (std::size_t i = 0; i < items.size(); ++i) {
      ThreadItem& item = to[items[i]];
      item.blocked_images = clean[i].blocked_images;
      // Restoring the image sources is what shows remote images. The blocked count is set either
      // way, so it is known even when the images are shown.
      item.html = item.images_allowed ? restore_image_sources(clean[i].html) : std::move(clean[i].html);
    }
    return {};
  }
};

// Pieces are trimmed and empty ones dropped: "a, ,b," gives "a" and "b", and an empty string gives
// an empty list.
std::vector<std::string> split_list(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t comma = s.find(',', start);
    if (comma == std::string_view::npos) comma = s.size();
    const std::string_view piece = mail_base::utf8::trim(s.substr(start, comma - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = comma + 1;
  }
  return out;
}

// Prefers an address of the row's account that the message was sent to, alias or not, then falls
// back to that account's option without an alias. A message to an alias is thus answered from the
// alias; with neither match there is no suggestion.
std::optional<FromOption> reply_from(const std::vector<FromOption>& options, const MessageRowView& row) {
  std::set<std::string> recipients;
  for (const std::string& r : split_list(row.to)) recipients.insert(mail_base::utf8::ascii_lowercase(r));
  for (const FromOption& o : options)
    if (o.account_id == row.account_id && recipients.contains(mail_base::utf8::ascii_lowercase(o.address)))
      return o;
  for (const FromOption& o : options)
    if (o.account_id == row.account_id && !o.alias_id) return o;
  return std::nullopt;
}

// The media type of a picture's content type, lower-cased, when it is one
// made only of token characters: it goes inside an attribute value, so
// nothing the service sent may close the quote.
std::optional<std::string> picture_media_type(std::string_view content_type) {
  // Parameters after the semicolon are cut, so "Image/PNG; name=x" becomes "image/png". Without a
  // semicolon the whole text is taken.
  const std::string media =
      mail_base::utf8::ascii_lowercase(mail_base::utf8::trim(content_type.substr(0, content_type.find(';'))));
  // "image/" alone is six characters, so a longer text is needed for there to be a subtype.
  if (!media.starts_with("image/") || media.size() <= 6) return std::nullopt;
  for (char c : media) {
    const bool token = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '+' ||
                       c == '-' || c == '_';
    if (!token) return std::nullopt;
  }
  return media;
}

// Puts `data_url` in place of `address` only where it is an img tag's whole
// src value: a link or any other attribute keeps its ov-part address, so no
// data: page can be opened from a message.
std::string embed_in_picture_sources(std::string_view html, std::string_view address,
                                     std::string_view data_url) {
  // The leading space keeps attributes such as data-src from matching, and the closing quote keeps
  // an address from matching a longer one: part 1 does not match part 12.
  const std::string needle = " src=\"" + std::string(address) + "\"";
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tag = html.find("<img", at);
    if (tag == std::string_view::npos) break;
    const std::size_t end = html.find('>', tag);
    if (end == std::string_view::npos) break;
    std::string_view inside = html.substr(tag, end - tag);
    // Text before the tag is copied as it is; replacements are made only in the stretch from
    // "<img" up to the next ">".
    out.append(html.substr(at, tag - at));
    std::size_t from = 0;
    for (std::size_t hit; (hit = inside.find(needle, from)) != std::string_view::npos;) {
      out.append(inside.substr(from, hit - from));
      out.append(" src=\"").append(data_url).push_back('"');
      from = hit + needle.size();
    }
    out.append(inside.substr(from));
    // Resumes at the ">" itself, which has not been copied yet and goes out with the next stretch.
    at = end;
  }
  out.append(html.substr(at));
  return out;
}

// A part that cannot be fetched, or whose type is not an accepted picture type, keeps its ov-part
// address, and the remaining parts are still tried.
void embed_parts_of(Engine& engine, std::string_view account_id, ThreadItem& item) {
  if (!item.html) return;
  std::set<std::pair<std::string, std::string>> done;
  for (const auto& [message, part] : part_addresses_in_html(*item.html)) {
    // One pass replaces all matching sources of a part, so a picture used twice is fetched and
    // encoded once.
    if (!done.insert({message, part}).second) continue;
    auto content = fetch_part_bytes(engine, account_id, message, part);
    if (!content) continue;
    const auto media = picture_media_type(content->content_type);
    if (!media) continue;
    const std::string address = "ov-part://" + message + "/" + part;
    const std::string data_url =
        "data:" + *media + ";base64," + mail_base::encoding::base64_encode(content->bytes);
    item.html = embed_in_picture_sources(*item.html, address, data_url);
  }
}

// Days are taken in the device's time zone: 23:50 and 00:10 the next morning are different days
// although twenty minutes apart. The year is compared because the day of the year repeats.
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

// Gives the ids, newest first, of the messages to show with the opened one when the whole thread
// comes from one sender and has no outbound message. A single reply or second sender makes it a
// conversation and gives nullopt. The result includes the opened message and may hold nothing
// else.
std::optional<std::vector<std::string>> same_day_group(const std::vector<ThreadMessage>& messages,
                                                       std::string_view opened_id) {
  if (messages.size() < 2) return std::nullopt;
  const std::string first_from = mail_base::utf8::ascii_lowercase(messages.front().from);
  for (const ThreadMessage& m : messages) {
    if (m.direction == "outbound") return std::nullopt;
    if (mail_base::utf8::ascii_lowercase(m.from) != first_from) return std::nullopt;
  }
  const auto opened =
      std::find_if(messages.begin(), messages.end(), [&](const auto& m) { return m.id == opened_id; });
  if (opened == messages.end()) return std::nullopt;
  std::vector<const ThreadMessage*> group;
  for (const ThreadMessage& m : messages) {
    if (!same_local_day(m.occurred_at.unix_seconds, opened->occurred_at.unix_seconds)) continue;
    // When the opened message's folder is known, members must be in that same folder, and one with
    // an unknown folder is left out. When it is unknown, folders are not compared.
    if (opened->folder && (!m.folder || *m.folder != *opened->folder)) continue;
    group.push_back(&m);
  }
  std::stable_sort(group.begin(), group.end(),
                   [](const auto* a, const auto* b) { return a->occurred_at > b->occurred_at; });
  std::vector<std::string> ids;
  for (const ThreadMessage* m : group) ids.push_back(m->id);
  return ids;
}

// A conversation is returned whole, oldest first, to be read downwards; a same-sender group is cut
// to its day, newest first. Without a thread the list is empty, and open_message builds its item
// from the detail alone.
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

// Settles the detail first, from cache or service, then marks messages read, builds the items,
// sanitises their bodies together and embeds pictures last. The local row must exist, as it
// supplies the account, folder and unread state that the later steps use.
std::expected<ThreadDetail, CoreError> open_message(Engine& engine, std::string_view message_id,
                                                    bool embed_parts) {
  OV_TRY(first_row, load_message_row(engine.store(), message_id));
  if (!*first_row)
    return std::unexpected(core_error_text(codes::kNotFound, "This message is no longer on this device."));
  MessageRowView row = std::move(**first_row);

  OV_TRY(cached, load_cached_detail(engine, message_id));
  // In the trash a cached copy is used whatever its age; elsewhere it has to be fresh.
  const bool from_device =
      cached->detail && (now_ms() - cached->fetched_at < kFreshForMs || row.folder == "trash");
  mail_base::log::info(
      "mail_core::reading", "opening message",
      {{"message_id", std::string(message_id)}, {"folder", row.folder}, {"from_device", from_device}});

  MessageDetail detail;
  if (from_device) {
    detail = std::move(*cached->detail);
  } else {
    // Created before the request and handed to store_message_detail after it, so it spans the
    // whole fetch. Keep that order.
    ServiceRead read(engine.store());
    auto fetched = fetch_message(engine, row.account_id, message_id);
    // The service no longer has the message, so the local one is deleted and the list told of it,
    // even if a cached copy could have been shown. Other failures fall back to that copy.
    if (!fetched && fetched.error().code == codes::kNotFound) {
      OV_TRY(removed, delete_local_message(engine.store(), message_id));
      publish_event(engine, events::MessagesChanged{row.account_id});
      return std::unexpected(std::move(fetched.error()));
    }
    if (!fetched) {
      if (!cached->detail) return std::unexpected(std::move(fetched.error()));
      detail = std::move(*cached->detail);  // a stale copy beats nothing
    } else {
      OV_TRY(stored, store_message_detail(engine, row.account_id, *fetched, &read));
      detail = std::move(*fetched);
    }
  }

  const auto group = detail.thread ? same_day_group(detail.thread->messages, message_id) : std::nullopt;
  // Opening a same-sender group shows all its members, so their unread flags are cleared too. In a
  // conversation only the opened message is marked. Outgoing messages and members without a local
  // row are skipped.
  std::vector<std::string> to_mark;
  if (row.unread && !row.outgoing) to_mark.push_back(row.id);
  if (group) {
    for (const std::string& id : *group) {
      if (id == message_id) continue;
      OV_TRY(member, load_message_row(engine.store(), id));
      if (*member && (*member)->unread && !(*member)->outgoing) to_mark.push_back(id);
    }
  }
  // A failure to mark is dropped, because the message can still be shown.
  if (!to_mark.empty()) (void)mark_read(engine, to_mark);
  // Read again so that the answer carries the cleared unread flag. If the row has gone meanwhile,
  // the earlier one is kept.
  OV_TRY(again, load_message_row(engine.store(), message_id));
  if (*again) row = std::move(**again);

  OV_TRY(policy, read_image_policy(engine));

  ThreadDetail answer;
  PendingHtml pending;
  // A deque leaves existing elements in place when one is added at the end. In a vector, growth
  // could move them and break both the views in `pending` and the member_detail pointers.
  std::deque<MessageDetail> member_details;  // the sources of `pending` stay here
  const std::vector<ThreadMessage> shown = list_thread_messages(detail.thread, message_id);
  // Also taken when a group shrinks to the opened message alone. The detail then fills the item,
  // with the local row's status used if the detail has none.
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
    OV_TRY(allowed, images_allowed(engine, *policy, detail.row.from, detail.row.id));
    item.images_allowed = *allowed;
    // The size before the push is the index this item is about to get.
    pending.add(answer.items.size(), detail.row.id, detail.body_html);
    item.text = detail.body_text;
    OV_TRY(entries, build_message_attachments(engine, detail.row.id, &detail, !item.outgoing));
    item.attachments = std::move(*entries);
    if (detail.authentication) item.auth = sender_check_view(*detail.authentication);
    if (!item.outgoing) item.safety = describe_message_safety(detail.safety);
    item.body_expired = detail.body_expired_at.has_value();
    answer.items.push_back(std::move(item));
  } else {
    for (const ThreadMessage& m : shown) {
      const MessageDetail* member_detail = nullptr;
      // The opened message uses the detail settled above. Other members use whatever is cached, of
      // any age, and are not fetched; without a cached copy the thread's own fields have to do.
      if (m.id == detail.row.id) {
        member_detail = &detail;
      } else {
        OV_TRY(copy, load_cached_detail(engine, m.id));
        if (copy->detail) member_detail = &member_details.emplace_back(std::move(*copy->detail));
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
      OV_TRY(allowed, images_allowed(engine, *policy, m.from, m.id));
      item.images_allowed = *allowed;
      // The member's detail is preferred for the HTML, with the thread's copy as fallback.
      pending.add(answer.items.size(), m.id,
                  member_detail && member_detail->body_html ? member_detail->body_html : m.body_html);
      item.text = m.body_text;
      OV_TRY(entries, build_message_attachments(engine, m.id, member_detail, !item.outgoing));
      item.attachments = std::move(*entries);
      if (member_detail && member_detail->authentication)
        item.auth = sender_check_view(*member_detail->authentication);
      if (!item.outgoing)
        item.safety = describe_message_safety(member_detail && member_detail->safety ? member_detail->safety
                                                                                     : m.safety);
      // A thread entry is taken as expired when it carries neither text nor HTML; the single-item
      // path reads the detail's expiry time instead.
      item.body_expired = !m.body_text && !m.body_html;
      answer.items.push_back(std::move(item));
    }
  }
  // Needs the items complete and in their final order, since `pending` refers to them by index.
  OV_CHECK(pending.apply(engine, answer.items));
  // Has to follow apply, which is what sets item.html; before it there would be no HTML to search
  // for part addresses.
  if (embed_parts)
    for (ThreadItem& item : answer.items) embed_parts_of(engine, row.account_id, item);

  OV_TRY(options, list_from_options(engine.store()));
  answer.reply_from = reply_from(*options, row);
  answer.subject =
      detail.thread && detail.thread->messages.size() >= 2 ? detail.thread->subject : detail.row.subject;
  // One bounced outgoing item is enough to flag the whole answer, even when the opened row itself
  // did not bounce.
  answer.bounced = row.status == "bounced";
  for (const ThreadItem& item : answer.items)
    if (item.outgoing && item.status == "bounced") answer.bounced = true;
  // Moved last, because the embedding, the reply address and the bounce check above still read the
  // row.
  answer.row = std::move(row);
  return answer;
}

}  // namespace mail_core
