/*
 * Writes message rows, list pages and outbox items as JSON. A page can be built in two ways: as a
 * JSON value through write_message_page_json, or directly as text through write_message_page_text,
 * which skips the tree of values. TextOut appends the pieces for the direct form and takes care of
 * escaping and nulls. The two forms carry the same members, so a member added to one has to be
 * added to the other, at its sorted place in the text form.
 */
#include "mail_records/records/message_list.hpp"

#include <charconv>

#include "mail_base/utf8.hpp"
#include "mail_records/json_read.hpp"
#include "records/write_support.hpp"

namespace mail_records {

using nlohmann::json;
using write_support::array_of;
using write_support::or_null;

// The order of assignments does not show in the result, because the json object sorts its keys.
// write_row_text has to reproduce that sorted order by hand.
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

namespace {

// Appends the pieces of one answer; every key comes with its separators.
class TextOut {
 public:
  // Keeps a reference and not a copy, so the string must outlive this object.
  explicit TextOut(std::string& out) : out_(out) {}

  // Appends without quoting or escaping, so it is for fixed JSON pieces and not for values taken
  // from a message.
  void raw(std::string_view text) { out_.append(text); }
  // The callers add no quotes around a value, so both branches have to append a complete JSON
  // string. The check comes first because a default dump throws on invalid UTF-8.
  void text(std::string_view value) {
    if (mail_base::utf8::is_valid(value)) {
      dump_text(value, out_);
    } else {
      // The rare invalid text is replaced exactly as the library replaces it.
      out_.append(json(value).dump(-1, ' ', false, json::error_handler_t::replace));
    }
  }
  // A std::string converts equally well to a string_view and to an optional string, so without
  // this exact match the call would be ambiguous.
  void text(const std::string& value) { text(std::string_view(value)); }
  void text(const std::optional<std::string>& value) {
    if (value) {
      text(std::string_view(*value));
    } else {
      raw("null");
    }
  }
  void flag(bool value) { raw(value ? "true" : "false"); }
  template <typename N>
  void number(N value) {
    // The longest 64-bit integer takes 20 characters, sign included, so 24 are enough and the
    // error code is not examined. to_chars adds no terminator, so the end pointer sets the length.
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out_.append(buf, end);
  }
  // Overload resolution prefers this form for an optional because it is more specialised than the
  // plain template, which would hand the optional itself to to_chars.
  template <typename N>
  void number(const std::optional<N>& value) {
    if (value) {
      number(*value);
    } else {
      raw("null");
    }
  }

 private:
  std::string& out_;
};

// The members in the byte order of their keys, as the object writes them.
void write_row_text(const MessageRowView& r, TextOut& o) {
  // Each later piece brings its own leading comma, so only this first one opens the object. Byte
  // order puts capitals before small letters, which is why scheduleError comes before scheduledAt:
  // 'E' sorts before 'd'.
  o.raw("{\"accountAddress\":");
  o.text(r.account_address);
  o.raw(",\"accountId\":");
  o.text(r.account_id);
  o.raw(",\"authFailChip\":");
  o.text(r.auth_fail_chip);
  o.raw(",\"authSummary\":");
  o.text(r.auth_summary);
  o.raw(",\"avatarColor\":");
  o.text(r.avatar_color);
  o.raw(",\"folder\":");
  o.text(r.folder);
  o.raw(",\"from\":");
  o.text(r.from);
  o.raw(",\"fromName\":");
  o.text(r.from_name);
  o.raw(",\"hasAttachments\":");
  o.flag(r.has_attachments);
  o.raw(",\"id\":");
  o.text(r.id);
  o.raw(",\"label\":");
  o.text(r.label);
  o.raw(",\"labelColor\":");
  o.text(r.label_color);
  o.raw(",\"outgoing\":");
  o.flag(r.outgoing);
  o.raw(",\"pending\":");
  o.flag(r.pending);
  o.raw(",\"receivedAt\":");
  o.number(r.received_at);
  o.raw(",\"resurfacedAt\":");
  o.number(r.resurfaced_at);
  o.raw(",\"scheduleError\":");
  o.text(r.schedule_error);
  o.raw(",\"scheduledAt\":");
  o.number(r.scheduled_at);
  o.raw(",\"snippet\":");
  o.text(r.snippet);
  o.raw(",\"snoozedUntil\":");
  o.number(r.snoozed_until);
  o.raw(",\"source\":");
  o.text(r.source);
  o.raw(",\"starred\":");
  o.flag(r.starred);
  o.raw(",\"status\":");
  o.text(r.status);
  o.raw(",\"subject\":");
  o.text(r.subject);
  o.raw(",\"threadCount\":");
  o.number(r.thread_count);
  o.raw(",\"threadHasMe\":");
  o.flag(r.thread_has_me);
  o.raw(",\"threadId\":");
  o.text(r.thread_id);
  o.raw(",\"to\":");
  o.text(r.to);
  o.raw(",\"toName\":");
  o.text(r.to_name);
  o.raw(",\"unread\":");
  o.flag(r.unread);
  o.raw("}");
}

}  // namespace

// Produces compact text with the page's members in sorted order: counts, hasMore, labels, rows,
// total, unread. The nested count and label objects are sorted too, so count comes before folder
// and color before name.
std::string write_message_page_text(const MessagePage& page) {
  // A page of 50 rows reserves 256 + 50 * 640 = 32256 bytes. A longer page still works, as the
  // string grows when it must.
  std::string out;
  // A row is about 600 bytes of text; one allocation for most pages.
  out.reserve(256 + page.rows.size() * 640);
  TextOut o(out);
  o.raw("{\"counts\":[");
  for (std::size_t i = 0; i < page.counts.size(); ++i) {
    // Index 0 takes the piece without a comma, so there is no stray separator, and an empty list
    // comes out as [].
    o.raw(i ? ",{\"count\":" : "{\"count\":");
    o.number(page.counts[i].count);
    o.raw(",\"folder\":");
    o.text(page.counts[i].folder);
    o.raw("}");
  }
  o.raw("],\"hasMore\":");
  o.flag(page.has_more);
  o.raw(",\"labels\":[");
  for (std::size_t i = 0; i < page.labels.size(); ++i) {
    o.raw(i ? ",{\"color\":" : "{\"color\":");
    o.text(page.labels[i].color);
    o.raw(",\"name\":");
    o.text(page.labels[i].name);
    o.raw("}");
  }
  o.raw("],\"rows\":[");
  for (std::size_t i = 0; i < page.rows.size(); ++i) {
    // write_row_text starts with its opening brace, so the comma between rows has to be written
    // here.
    if (i) o.raw(",");
    write_row_text(page.rows[i], o);
  }
  o.raw("],\"total\":");
  o.number(page.total);
  o.raw(",\"unread\":");
  o.number(page.unread);
  o.raw("}");
  return out;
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
  // The fields go out as a list with no null case, unlike the error code and message beside them.
  o["errorFields"] = write_support::texts(item.error_fields);
  return o;
}

json write_outbox_items_json(const std::vector<OutboxItem>& items) {
  return array_of(items, write_outbox_item_json);
}

}  // namespace mail_records
