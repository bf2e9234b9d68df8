/*
 * Writes an opened mail thread as JSON and boils a message's authentication results down to one
 * sender verdict. The detail writer emits the thread's row and then its items; each item pulls in
 * the writers for attachments, the sender check and link safety, so the output nests the way the
 * records do. Deciding is kept apart from writing: sender_check_view fills a SenderCheckView from
 * the raw results, and the JSON writer copies that view without judging it again. Nothing is
 * shared between calls, so the functions can be used in any order.
 */
#include "mail_records/records/thread_detail.hpp"

#include "mail_base/utf8.hpp"

namespace mail_records {

namespace {

// An absent string becomes JSON null and the key stays in the answer. A present but empty string
// is still written as "", so the two remain distinguishable.
nlohmann::json or_null(const std::optional<std::string>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json();
}

// Starts from an explicit array because a default nlohmann::json is null: without it an empty list
// would come out as null instead of [].
nlohmann::json texts(const std::vector<std::string>& list) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& t : list) out.push_back(t);
  return out;
}

// An absent result does not count as a failure. The whole word has to match apart from ASCII case,
// so "FAIL" counts while "softfail" does not.
bool is_fail(const std::optional<std::string>& result) {
  return result && mail_base::utf8::ascii_iequals(*result, "fail");
}

}  // namespace

nlohmann::json write_link_check_view_json(const LinkCheckView& v) {
  nlohmann::json out = nlohmann::json::object();
  out["state"] = v.state;
  out["flagged"] = v.flagged;
  out["reason"] = or_null(v.reason);
  out["linkCount"] = v.link_count;
  out["hosts"] = texts(v.hosts);
  out["ipHost"] = or_null(v.ip_host);
  out["fullPageLink"] = v.full_page_link;
  out["pictureWithLink"] = v.picture_with_link;
  out["activeContent"] = texts(v.active_content);
  out["pages"] = v.pages;
  out["pagesRead"] = v.pages_read;
  return out;
}

nlohmann::json write_thread_attachment_json(const ThreadAttachment& a) {
  nlohmann::json out = nlohmann::json::object();
  out["id"] = a.id;
  out["filename"] = a.filename;
  out["contentType"] = a.content_type;
  out["sizeBytes"] = a.size_bytes;
  out["cached"] = a.cached;
  // Null means there is no link check for this attachment, which differs from a check that is
  // present with flagged set to false.
  out["safety"] = a.safety ? write_link_check_view_json(*a.safety) : nlohmann::json(nullptr);
  out["file"] = a.file ? write_file_safety_view_json(*a.file) : nlohmann::json(nullptr);
  return out;
}

nlohmann::json write_sender_check_view_json(const SenderCheckView& v) {
  nlohmann::json out = nlohmann::json::object();
  out["summary"] = v.summary;
  out["ok"] = v.ok;
  out["failChip"] = or_null(v.fail_chip);
  out["note"] = v.note;
  return out;
}

nlohmann::json write_link_safety_view_json(const LinkSafetyView& v) {
  nlohmann::json out = nlohmann::json::object();
  out["level"] = v.level;
  nlohmann::json links = nlohmann::json::array();
  for (const auto& l : v.links) {
    nlohmann::json link = nlohmann::json::object();
    link["href"] = l.href;
    link["key"] = l.key;
    link["shown"] = l.shown;
    link["target"] = l.target;
    link["capped"] = l.capped;
    links.push_back(std::move(link));
  }
  out["links"] = std::move(links);
  out["moreLinks"] = v.more_links;
  return out;
}

// Absent optional members are written as null with their key kept, apart from `safety`, whose key
// is left out.
nlohmann::json write_thread_item_json(const ThreadItem& item) {
  nlohmann::json out = nlohmann::json::object();
  out["id"] = item.id;
  out["outgoing"] = item.outgoing;
  out["from"] = item.from;
  out["fromName"] = item.from_name;
  out["to"] = item.to;
  out["cc"] = texts(item.cc);
  out["subject"] = item.subject;
  out["occurredAt"] = item.occurred_at;
  out["status"] = or_null(item.status);
  out["avatarColor"] = or_null(item.avatar_color);
  out["html"] = or_null(item.html);
  out["text"] = or_null(item.text);
  out["blockedImages"] = item.blocked_images;
  out["imagesAllowed"] = item.images_allowed;
  nlohmann::json attachments = nlohmann::json::array();
  for (const auto& a : item.attachments) attachments.push_back(write_thread_attachment_json(a));
  out["attachments"] = std::move(attachments);
  out["auth"] = item.auth ? write_sender_check_view_json(*item.auth) : nlohmann::json();
  // Unlike `auth` above, this key is missing altogether when there is no value, so consumers have
  // to test for its presence and not just for null.
  if (item.safety) out["safety"] = write_link_safety_view_json(*item.safety);
  out["bodyExpired"] = item.body_expired;
  out["loaded"] = item.loaded;
  return out;
}

nlohmann::json write_thread_detail_json(const ThreadDetail& detail) {
  nlohmann::json out = nlohmann::json::object();
  out["row"] = write_message_row_json(detail.row);
  out["subject"] = detail.subject;
  nlohmann::json items = nlohmann::json::array();
  for (const auto& item : detail.items) items.push_back(write_thread_item_json(item));
  out["items"] = std::move(items);
  out["replyFrom"] = detail.reply_from ? write_from_option_json(*detail.reply_from) : nlohmann::json();
  out["bounced"] = detail.bounced;
  return out;
}

// The first failure in the order DMARC, SPF, DKIM, spam decides the chip: spf "fail" together with
// dmarc "Fail" gives "DMARC fail". With no failure, including when all four results are absent,
// the answer is nullopt. sender_check_view compares these texts literally, so a changed wording
// has to be changed there too.
std::optional<std::string> auth_fail_chip_text(const std::optional<std::string>& spf,
                                               const std::optional<std::string>& dkim,
                                               const std::optional<std::string>& dmarc,
                                               const std::optional<std::string>& spam) {
  if (is_fail(dmarc)) return "DMARC fail";
  if (is_fail(spf)) return "SPF fail";
  if (is_fail(dkim)) return "DKIM fail";
  if (is_fail(spam)) return "Spam";
  return std::nullopt;
}

SenderCheckView sender_check_view(const Authentication& auth) {
  SenderCheckView v;
  v.summary = auth.summary;
  v.fail_chip = auth_fail_chip_text(auth.spf, auth.dkim, auth.dmarc, auth.spam);
  if (!v.fail_chip) {
    // The absence of a failure is not enough for ok: the summary must be exactly "passed", case
    // included. This is the one branch that assigns ok; the failure branches leave it as the
    // record starts out.
    v.ok = auth.summary == "passed";
    v.note = v.ok ? "SPF, DKIM and DMARC passed" : "Not every sender check could confirm this message";
  } else if (*v.fail_chip == "DMARC fail") {
    v.note = "The sender's domain did not authorise this message (DMARC failed)";
  } else if (*v.fail_chip == "SPF fail") {
    v.note = "The server that sent this is not allowed to send for the domain (SPF failed)";
  } else if (*v.fail_chip == "DKIM fail") {
    v.note = "The message's signature did not verify (DKIM failed)";
  } else {
    // Reached by the "Spam" chip, being the one left over. A new chip text without its own branch
    // above would also get this note.
    v.note = "Marked as spam by the receiving check";
  }
  return v;
}

}  // namespace mail_records
