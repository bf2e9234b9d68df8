// The world's mail endpoints: message pages and details, parts, the change
// feed, the event stream, flag and folder changes, sends (immediate and
// scheduled), drafts and attachment uploads.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "multipart.hpp"
#include "world_state.hpp"

namespace fake_service::detail {
namespace {

// The message fields a list row may show. row_json copies those that are present and not null, so
// a field missing here, such as bodyText, stays out of pages and change feeds and is added by
// detail_json alone.
const char* const row_keys[] = {"id",           "folder",      "from",        "fromName",      "to",
                                "cc",           "bcc",         "subject",     "snippet",       "label",
                                "avatarColor",  "unread",      "starred",     "receivedAt",    "mailboxId",
                                "threadId",     "status",      "scheduledAt", "scheduleError", "snoozedUntil",
                                "resurfacedAt", "threadCount", "threadHasMe"};

// Reads and type-checks in one step: a missing key and a value of another type both give nullopt,
// while an empty string counts as present. The validators below rely on that difference.
std::optional<std::string> text(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string snippet_of(std::string_view body) {
  // White space runs become one space; at most 140 bytes, never cutting a UTF-8 sequence.
  std::string out;
  for (char c : body) {
    bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    // With out still empty this drops leading white space; later it drops every space after the
    // first of a run.
    if (space && (out.empty() || out.back() == ' ')) continue;
    // Bytes of the form 10xxxxxx continue a character, so past the limit they are still taken and
    // the cut falls at the next character's first byte. A three-byte character that starts as the
    // 140th byte is finished, which gives 142 bytes.
    if (out.size() >= 140 && (static_cast<unsigned char>(c) & 0xC0) != 0x80) break;
    out += space ? ' ' : c;
  }
  // The cut can fall right after a space, and the text can end in one; both are trimmed here.
  return trim_ws(out);
}

std::string join(const json& list) {
  std::string out;
  for (const auto& v : list) {
    if (!v.is_string()) continue;
    auto s = trim_ws(v.get<std::string>());
    if (s.empty()) continue;
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

// The user's own mail in a conversation: what Sent holds, or what the mailbox's
// address sent.
bool is_outbound(const Mailbox& mailbox, const Message& m) {
  // The folder test comes first because a message sent under an alias has another from address.
  // The from text is lowered before comparing, the mailbox address is not, so a match needs that
  // address in lower case.
  return m.folder() == "sent" ||
         mail_base::utf8::ascii_lowercase(text(m.fields, "from").value_or("")) == mailbox.address;
}

}  // namespace

// Shared with the Files endpoints (world_files.cpp).
std::vector<std::string> split_addresses(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // After a trailing comma start equals the size; that last round finds no further comma, yields
  // an empty piece and leaves through the break.
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    auto piece =
        trim_ws(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    // "Name <a@b>" keeps only the address.
    auto lt = piece.find('<');
    auto gt = piece.rfind('>');
    if (lt != std::string::npos && gt != std::string::npos && gt > lt)
      piece = piece.substr(lt + 1, gt - lt - 1);
    if (!piece.empty()) out.push_back(mail_base::utf8::ascii_lowercase(piece));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// The first matching test wins, so their order is part of the result. The declared type is used
// without its parameters ("text/csv; charset=utf-8" becomes "text/csv"), and the extension helps
// when the type says little: application/octet-stream with "a.xlsx" is a spreadsheet.
std::string file_kind(std::string_view content_type, std::string_view filename) {
  auto ct = mail_base::utf8::ascii_lowercase(trim_ws(content_type.substr(0, content_type.find(';'))));
  auto dot = filename.rfind('.');
  auto ext = dot == std::string_view::npos ? std::string()
                                           : mail_base::utf8::ascii_lowercase(filename.substr(dot + 1));
  if (ct.starts_with("image/")) return "image";
  if (ct == "application/pdf" || ext == "pdf") return "pdf";
  if (ct.starts_with("video/")) return "video";
  if (ct.starts_with("audio/")) return "audio";
  // Has to stand before the "text/" test below, which would otherwise claim text/csv as plain
  // text.
  if (ct == "text/csv" || ct.find("spreadsheet") != std::string::npos || ct == "application/vnd.ms-excel" ||
      ext == "csv" || ext == "tsv" || ext == "xlsx" || ext == "xls" || ext == "ods")
    return "spreadsheet";
  if (ct.find("word") != std::string::npos || ct.find("opendocument.text") != std::string::npos ||
      ext == "doc" || ext == "docx" || ext == "odt" || ext == "rtf")
    return "document";
  if (ct.starts_with("text/") || ext == "txt" || ext == "md") return "text";
  return "other";
}

// The status alone decides. The folder cannot, since a waiting send lies in "drafts" next to the
// ordinary drafts.
bool is_scheduled(const Message& m) { return m.fields.value("status", std::string()) == "scheduled"; }

// Messages of a folder page, newest first; snoozed ones only under "snoozed".
// A scheduled send waits among the drafts, as the service keeps it, but is
// listed only under "scheduled".
bool in_folder(const Message& m, std::string_view folder, std::int64_t now) {
  // A snooze ends by the clock alone: once its time is no longer after now, the message is back in
  // its own folder although the snoozedUntil field is still there. A date that cannot be parsed
  // counts as 0, long past.
  bool snoozed = false;
  if (auto until = m.fields.find("snoozedUntil"); until != m.fields.end() && until->is_string())
    snoozed = parse_rfc3339(until->get<std::string>()).value_or(0) > now;
  if (folder == "snoozed") return snoozed;
  if (folder == "scheduled") return is_scheduled(m);
  // Like "all" below, an empty name lets everything through, snoozed and scheduled messages
  // included. folder_page puts "inbox" in place of a missing parameter, so the empty name comes
  // from a query that has "folder" with no value.
  if (folder.empty()) return true;
  // Every folder at once, as a search of the whole mailbox asks.
  if (folder == "all") return true;
  // A snoozed or scheduled message is hidden from its stored folder, which is why both cases are
  // answered by name further up.
  return !snoozed && !is_scheduled(m) && m.folder() == folder;
}

bool matches_search(const Message& m, std::string_view search) {
  // A plain substring search that ignores case for ASCII letters only. Words are not split: "ann
  // lee" must occur in one field exactly so, single space included. A blank search matches
  // everything.
  auto needle = mail_base::utf8::ascii_lowercase(trim_ws(search));
  if (needle.empty()) return true;
  for (const char* key : {"subject", "from", "fromName", "to", "snippet", "bodyText"}) {
    auto t = text(m.fields, key);
    if (t && mail_base::utf8::ascii_lowercase(*t).find(needle) != std::string::npos) return true;
  }
  return false;
}

// Reads the page cursor folder_page hands out: "o50" gives 50. The digits must fill the whole
// rest, so "o", "o-1", "o5x" and a number too large for size_t all give nullopt.
std::optional<std::size_t> read_offset_cursor(std::string_view cursor) {
  if (!cursor.starts_with("o")) return std::nullopt;
  std::size_t n = 0;
  auto s = cursor.substr(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return n;
}

// Sets bad but does not clear it, so the caller starts it at false and tests it before using the
// result, which is empty in that case. Zero, non-digits and overflow are bad; a large value is
// quietly lowered, so 500 becomes 200. The first "limit" in the query decides.
std::optional<std::uint32_t> read_limit(const RecordedRequest& r, std::uint32_t fallback, bool& bad) {
  for (const auto& [k, v] : r.query_pairs()) {
    if (k != "limit") continue;
    std::uint32_t n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || p != v.data() + v.size() || n == 0) {
      bad = true;
      return std::nullopt;
    }
    return std::min<std::uint32_t>(n, 200);
  }
  return fallback;
}

// The first pair with the key wins. A key with an empty value gives an empty string, not nullopt,
// and callers that treat both alike have to test for it.
std::optional<std::string> query_value(const RecordedRequest& r, std::string_view key) {
  for (const auto& [k, v] : r.query_pairs())
    if (k == key) return v;
  return std::nullopt;
}

// The pointers lead into mb.messages and are good only until that list changes. Equal times are
// ordered by id, so the order is the same on every request and an offset cursor keeps its meaning.
std::vector<const Message*> sorted(const Mailbox& mb) {
  std::vector<const Message*> out;
  for (const auto& m : mb.messages) out.push_back(&m);
  std::sort(out.begin(), out.end(), [](const Message* a, const Message* b) {
    if (a->received_ms != b->received_ms) return a->received_ms > b->received_ms;
    return a->id() < b->id();
  });
  return out;
}

namespace {

// Builds an attachment from its JSON description. Failure is reported by filling problem, and the
// returned blob is then incomplete; on success problem is left as it was, so the caller passes it
// in empty.
Blob read_blob(World::State& st, const json& a, std::string& problem) {
  Blob b;
  if (!a.is_object() || !text(a, "filename")) {
    problem = "an attachment needs a filename";
    return b;
  }
  // value_or takes a finished value, so new_id runs even when the entry brings its own id.
  b.id = text(a, "id").value_or(st.new_id("p-"));
  b.filename = a["filename"];
  b.content_type = text(a, "contentType").value_or("application/octet-stream");
  // contentBase64 carries binary data and wins over "content", whose text is taken byte for byte.
  // With neither the file is empty, which is no error.
  if (auto b64 = text(a, "contentBase64")) {
    auto bytes = base64_decode(*b64);
    if (!bytes) {
      problem = "contentBase64 is not base64";
      return b;
    }
    b.bytes = *bytes;
  } else {
    b.bytes = text(a, "content").value_or("");
  }
  // Verdicts are kept as they come, whatever their JSON type. attachment_view shows them
  // unchanged, and a given "fileSafety" keeps deliver_copies from examining the file itself.
  for (const char* k : {"safety", "fileSafety"})
    if (a.contains(k)) b.verdicts[k] = a[k];
  // For the three optional numbers here and below, a wrong type or a negative value is skipped
  // rather than refused, and the blob keeps its default.
  if (auto delay = a.find("delayMs"); delay != a.end() && delay->is_number_integer() && *delay >= 0)
    b.delay_ms = *delay;
  if (auto cut = a.find("truncateAfter"); cut != a.end() && cut->is_number_integer() && *cut >= 0)
    b.truncate_after = cut->get<std::size_t>();
  // A seed built in C++ holds signed numbers, one read from text unsigned ones.
  if (auto size = a.find("sizeBytes"); size != a.end() && size->is_number_integer() && *size >= 0)
    b.declared_size = size->get<std::size_t>();
  return b;
}

Reply not_found_message() { return error_reply(404, "not_found", "That message does not exist."); }

}  // namespace

namespace {

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The extension of a name (after its last dot, lower case), or none.
std::string extension_of(const std::string& name) {
  // "a.tar.gz" gives "gz". A name without a dot and a name that ends in one both give an empty
  // string, so callers need a single test for "no extension".
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot + 1 == name.size() ? std::string() : lower(name.substr(dot + 1));
}

}  // namespace

// Judges a file by its name first and by its first two bytes second. The keys "runnable",
// "typeMismatch" and "doubleExtension" are set only when they apply, so a plain "notes.txt" yields
// just kind, examined and extension.
json examine_file(const Blob& blob) {
  static const std::pair<const char*, const char*> kRunnable[] = {
      {"exe", "windows_program"}, {"com", "windows_program"}, {"scr", "windows_program"},
      {"msi", "installer"},       {"bat", "script"},          {"cmd", "script"},
      {"ps1", "script"},          {"vbs", "script"},          {"js", "script"},
      {"sh", "script"},           {"lnk", "shortcut"},        {"iso", "disk_image"},
      {"dmg", "disk_image"},      {"jar", "java_program"},    {"apk", "android_app"},
      {"html", "web_page"},       {"htm", "web_page"},        {"svg", "svg_image"},
      {"docm", "macro_document"}, {"xlsm", "macro_document"}, {"pptm", "macro_document"}};
  const std::string ext = extension_of(blob.filename);
  json verdict = {{"kind", "file"}, {"examined", true}};
  if (!ext.empty()) verdict["extension"] = ext;
  std::string runnable;
  for (const auto& [e, kind] : kRunnable)
    if (ext == e) runnable = kind;
  // A Windows program's own first bytes, whatever its name says.
  const bool program_bytes = blob.bytes.starts_with("MZ");
  // Reached only when the name gave nothing away: "invoice.pdf" starting with MZ becomes a
  // windows_program with a type mismatch, while "setup.exe" with the same bytes is what it says
  // and gets no mismatch.
  if (runnable.empty() && program_bytes) {
    runnable = "windows_program";
    verdict["typeMismatch"] = true;
  }
  if (!runnable.empty()) verdict["runnable"] = runnable;
  // "report.pdf.exe": a name that shows one type and is another.
  const std::string stem = blob.filename.substr(0, blob.filename.size() - (ext.empty() ? 0 : ext.size() + 1));
  // For "report.pdf.exe" the stem is "report.pdf" and its extension "pdf" has 3 characters, so the
  // flag is set. The limit of 4 keeps longer dotted parts out: in "setup.release.exe" the part
  // "release" has 7 and does not count.
  if (!runnable.empty() && !extension_of(stem).empty() && extension_of(stem).size() <= 4)
    verdict["doubleExtension"] = true;
  return verdict;
}

// The size given is the declared one when a seed set it, so it can differ on purpose from the
// number of bytes held. Verdicts are laid flat beside the other keys and would replace one of the
// same name.
json attachment_view(const Blob& blob) {
  json v = {{"id", blob.id},
            {"filename", blob.filename},
            {"contentType", blob.content_type},
            {"sizeBytes", blob.declared_size.value_or(blob.bytes.size())}};
  for (auto& [k, val] : blob.verdicts.items()) v[k] = val;
  return v;
}

// Turns a JSON message into a Message with the fields the rest of the code expects. The result is
// an error text, or nullopt on success; after an error out is only partly filled and must not be
// stored.
std::optional<std::string> read_message(World::State& st, const Mailbox& mailbox, const json& in,
                                        Message& out) {
  if (!in.is_object()) return "not an object";
  out = Message{};
  // Unknown keys are kept as fields. The two skipped ones live in members of their own,
  // received_ms and attachments, and a second copy among the fields could drift from them.
  for (const auto& [k, v] : in.items()) {
    if (k == "attachments" || k == "receivedAt") continue;
    out.fields[k] = v;
  }
  if (!text(in, "from")) return "from: missing";
  // The id has to be settled before threadId is filled in below, since that default is the id.
  if (!out.fields.contains("id")) out.fields["id"] = st.new_id("m-");
  if (!out.fields["id"].is_string() || out.fields["id"].get<std::string>().empty()) return "id: not a text";
  if (!out.fields.contains("folder")) out.fields["folder"] = "inbox";
  if (!out.fields["folder"].is_string()) return "folder: not a text";
  for (const char* k : {"unread", "starred"}) {
    if (!out.fields.contains(k)) out.fields[k] = false;
    if (!out.fields[k].is_boolean()) return fmt::format("{}: not a boolean", k);
  }
  // detail_json reads these keys with [] on a const object, which requires that they exist, so an
  // absent one becomes an empty text.
  for (const char* k : {"fromName", "to", "subject"})
    if (!out.fields.contains(k)) out.fields[k] = "";
  if (!out.fields.contains("snippet")) out.fields["snippet"] = snippet_of(text(in, "bodyText").value_or(""));
  // Without a threadId the message is a conversation of its own.
  if (!out.fields.contains("threadId")) out.fields["threadId"] = out.fields["id"];
  // Written after the copy loop, so the mailbox given by the caller wins over any mailboxId in the
  // input.
  out.fields["mailboxId"] = mailbox.id;
  // A whole number is taken as milliseconds as it stands and a string is parsed as a date; any
  // other value is refused. Without the key the message gets the world's next stamp.
  if (auto at = in.find("receivedAt"); at != in.end()) {
    if (at->is_number_integer()) {
      out.received_ms = at->get<std::int64_t>();
    } else if (auto ms = at->is_string() ? parse_rfc3339(at->get<std::string>()) : std::nullopt) {
      out.received_ms = *ms;
    } else {
      return "receivedAt: not an RFC 3339 date-time";
    }
  } else {
    out.received_ms = st.stamp();
  }
  // The first attachment with a problem refuses the whole message.
  for (const auto& a : in.value("attachments", json::array())) {
    std::string problem;
    auto blob = read_blob(st, a, problem);
    if (!problem.empty()) return "attachments: " + problem;
    out.attachments.push_back(std::move(blob));
  }
  return std::nullopt;
}

namespace {

// The JSON text of threadId serves as the map key, so the string "5" and the number 5 stay apart.
// Messages without a threadId all share the key "null".
std::string thread_key(const Message& m) { return m.fields.value("threadId", json()).dump(); }

}  // namespace

// Gathers the facts of all conversations in one pass, so that a page of rows need not scan the
// mailbox once per row. Messages of every folder count, trash and drafts too. The index describes
// the mailbox as it is now and has to be rebuilt after a change.
ThreadIndex thread_index(const Mailbox& mailbox) {
  ThreadIndex index;
  for (const auto& m : mailbox.messages) {
    ThreadFacts& facts = index[thread_key(m)];
    ++facts.count;
    facts.has_me = facts.has_me || is_outbound(mailbox, m);
  }
  return index;
}

// With an index the conversation is looked up; with a null pointer the mailbox is scanned for this
// one message, with the same result. The index must come from the same mailbox in its present
// state, or the counts are stale.
json row_json(const Mailbox& mailbox, const Message& message, const ThreadIndex* threads) {
  json row = json::object();
  for (const char* key : row_keys) {
    auto it = message.fields.find(key);
    if (it != message.fields.end() && !it->is_null()) row[key] = *it;
  }
  // Taken from received_ms, the value the lists are sorted by, so the date shown and the order of
  // rows agree.
  row["receivedAt"] = rfc3339_millis(message.received_ms);
  // The conversation's facts, worked out as the detail's thread below does, so
  // a page and a detail never disagree about the same conversation.
  if (!row.contains("threadCount") || !row.contains("threadHasMe")) {
    // Facts stored in the message's own fields take precedence, and each is filled in separately:
    // a seeded threadCount stays even when threadHasMe still has to be worked out.
    ThreadFacts facts;
    if (threads) {
      if (auto found = threads->find(thread_key(message)); found != threads->end()) facts = found->second;
    } else {
      const std::string key = thread_key(message);
      for (const auto& m : mailbox.messages) {
        if (thread_key(m) != key) continue;
        ++facts.count;
        facts.has_me = facts.has_me || is_outbound(mailbox, m);
      }
    }
    if (!row.contains("threadCount")) row["threadCount"] = facts.count;
    if (!row.contains("threadHasMe")) row["threadHasMe"] = facts.has_me;
  }
  return row;
}

// The row plus bodies, attachments and the whole conversation. The message must lie in the given
// mailbox, because the thread is collected from there. The keys read with [] below have to exist,
// which read_message, write_draft and send_message see to.
json detail_json(const Mailbox& mailbox, const Message& message) {
  json d = row_json(mailbox, message);
  // Unlike in a row, a field that is present but null is passed on as null.
  for (const char* key : {"bodyText", "bodyHtml", "bodyExpiredAt", "authentication", "safety"})
    if (auto it = message.fields.find(key); it != message.fields.end()) d[key] = *it;
  json attachments = json::array();
  for (const auto& a : message.attachments) attachments.push_back(attachment_view(a));
  d["attachments"] = attachments;
  std::vector<const Message*> thread;
  for (const auto& m : mailbox.messages)
    if (m.fields["threadId"] == message.fields["threadId"]) thread.push_back(&m);
  // Oldest first, the reading order of a conversation and the reverse of a folder page.
  std::sort(thread.begin(), thread.end(),
            [](const Message* a, const Message* b) { return a->received_ms < b->received_ms; });
  json messages = json::array();
  for (const auto* m : thread) {
    // In a thread entry cc is a list of bare lower-case addresses, while the row part of the same
    // reply holds cc as the stored text.
    json cc = json::array();
    for (auto& a : split_addresses(text(m->fields, "cc").value_or(""))) cc.push_back(a);
    const bool outbound = is_outbound(mailbox, *m);
    json tm = {{"id", m->id()},
               {"direction", outbound ? "outbound" : "inbound"},
               {"from", m->fields["from"]},
               {"fromName", m->fields["fromName"]},
               {"to", m->fields["to"]},
               {"cc", cc},
               {"subject", m->fields["subject"]},
               {"snippet", m->fields.value("snippet", std::string())},
               {"occurredAt", rfc3339_millis(m->received_ms)},
               {"folder", m->folder()},
               {"unread", m->fields["unread"]}};
    for (const char* key : {"bodyText", "bodyHtml", "status", "avatarColor"})
      if (auto it = m->fields.find(key); it != m->fields.end() && !it->is_null()) tm[key] = *it;
    messages.push_back(tm);
  }
  // The subject is that of the message asked for, not of the first in the thread. messageCount is
  // counted here, so a seeded threadCount in the row part does not affect it.
  d["thread"] = {{"id", message.fields["threadId"]},
                 {"subject", message.fields["subject"]},
                 {"messageCount", messages.size()},
                 {"messages", messages}};
  return d;
}

}  // namespace fake_service::detail

namespace fake_service {

using detail::Blob;
using detail::error_reply;
using detail::json;
using detail::Mailbox;
using detail::Message;
using detail::validation_reply;

// Puts a separate copy of a sent message into each addressed mailbox of this world. The sender's
// own message is left as it is; send_message and run_due_sends both call this once their message
// is marked as sent.
void World::State::deliver_copies(const Mailbox& sender, const Message& sent) {
  std::vector<std::string> recipients;
  for (const char* key : {"to", "cc", "bcc"})
    for (auto& a : detail::split_addresses(sent.fields.value(key, std::string()))) recipients.push_back(a);
  // unique removes neighbours only, hence the sort. Someone named in both to and cc gets one copy.
  std::sort(recipients.begin(), recipients.end());
  recipients.erase(std::unique(recipients.begin(), recipients.end()), recipients.end());
  std::string sender_id = sender.id;
  for (const auto& address : recipients) {
    Mailbox* to = by_address(address);
    // Addresses with no mailbox here are passed over without an error, and the sender gets no
    // inbox copy of mail addressed to itself.
    if (!to || to->id == sender_id) continue;
    Message copy;
    copy.fields = sent.fields;
    // Recipients must not learn who was in bcc, and the sending state means nothing in an inbox.
    copy.fields.erase("bcc");
    copy.fields.erase("status");
    copy.fields.erase("scheduledAt");
    copy.fields["id"] = new_id("m-");
    copy.fields["folder"] = "inbox";
    copy.fields["unread"] = true;
    copy.fields["starred"] = false;
    copy.fields["mailboxId"] = to->id;
    // Thread ids belong to one mailbox, so the sender's is replaced and the copy starts a
    // conversation under its own id.
    copy.fields["threadId"] = copy.fields["id"];
    copy.fields["authentication"] = {
        {"spf", "pass"}, {"dkim", "pass"}, {"dmarc", "pass"}, {"spam", "pass"}, {"summary", "passed"}};
    copy.attachments = sent.attachments;
    // The service examines every file that reaches an address, however it
    // was sent (uploaded, forwarded, from Files): each arrives with its verdict.
    for (auto& a : copy.attachments) {
      // The copied file needs an id of its own, since attachments are looked up by id. A verdict
      // already on the file travels with it; only a file without one is examined.
      a.id = new_id("p-");
      if (!a.verdicts.contains("fileSafety")) a.verdicts["fileSafety"] = detail::examine_file(a);
    }
    copy.received_ms = stamp();
    add_inbound(*to, std::move(copy));
  }
}

// Sends every scheduled message whose time has come. The time is read once, so all messages are
// measured against the same moment.
void World::State::run_due_sends() {
  auto t = now();
  for (auto& mb : mailboxes) {
    for (auto& m : mb.messages) {
      if (m.fields.value("status", std::string()) != "scheduled") continue;
      auto at = m.fields.contains("scheduledAt") && m.fields["scheduledAt"].is_string()
                    ? parse_rfc3339(m.fields["scheduledAt"].get<std::string>())
                    : std::nullopt;
      // Only a readable time that is still ahead keeps a message waiting. A missing or unreadable
      // scheduledAt counts as due.
      if (at && *at > t) continue;
      // The status changes before delivery, so a later run passes this message over. received_ms
      // moves to the time of sending, which places it among the newest in "sent".
      m.fields["status"] = "sent";
      m.fields["folder"] = "sent";
      m.fields.erase("scheduledAt");
      m.received_ms = stamp();
      record_change(mb, m.id(), "updated");
      // Delivery works from a copy rather than from the list element. The delivered messages carry
      // no status, so this loop does not take them for scheduled ones when it reaches their
      // mailbox.
      Message copy = m;
      deliver_copies(mb, copy);
    }
  }
}

namespace detail {

namespace {

// What every mail handler is given: the request, its path's segments and the
// signed-in mailbox.
struct MailCall {
  // All four are references, so a call must not outlive the request it was built for. The handlers
  // unpack it by position with auto& [st, mb, r, seg]; moving or adding a member means changing
  // every one of those lines.
  World::State& st;
  Mailbox& mb;
  const RecordedRequest& r;
  const std::vector<std::string>& seg;

  // The body when it is a JSON object.
  std::optional<json> body_object() const {
    auto b = r.json_body();
    if (!b.is_object()) return std::nullopt;
    return b;
  }
};

// ---- Sending -------------------------------------------------------------
// Attachments named by id, taken from this mailbox's uploads or from its Files.
std::optional<Reply> take_attachments(MailCall& call, const json& body, std::vector<Blob>& out,
                                      bool consume) {
  // Fills out with copies of the named files and returns a reply only when it refuses; out may
  // then be partly filled. Uploads are removed at the very end and only if consume is set, so
  // after a refusal the client can try again with the same ids.
  auto& [st, mb, r, seg] = call;
  json missing = json::array();
  std::vector<std::string> upload_ids;
  for (const auto& v : body.value("attachmentIds", json::array())) {
    auto id = v.is_string() ? v.get<std::string>() : std::string();
    // Fresh uploads are searched first, then the files on drafts. An upload's copy keeps its id,
    // so a saved draft can name the same attachment again the next time it is written.
    if (auto it = mb.uploads.find(id); it != mb.uploads.end()) {
      out.push_back(it->second);
      upload_ids.push_back(id);
    } else {
      // A draft's attachments stay attached to the draft itself.
      bool found = false;
      // found stops after the first match, so an id adds one file even if several drafts hold it.
      for (const auto& msg : mb.messages)
        for (const auto& a : msg.attachments)
          if (!found && a.id == id && msg.folder() == "drafts") out.push_back(a), found = true;
      if (!found) missing.push_back(id);
    }
  }
  // Missing attachment ids are collected and reported together, while a missing fileId below ends
  // the search at once.
  if (!missing.empty())
    return error_reply(422, "attachment_not_found", "An attachment is no longer available.",
                       {{"missing", missing}});
  // Files are named by files_id_for of the attachment's id. The original stays on its message, so
  // the copy gets a new id.
  for (const auto& v : body.value("fileIds", json::array())) {
    auto id = v.is_string() ? v.get<std::string>() : std::string();
    bool found = false;
    for (const auto& msg : mb.messages)
      for (const auto& a : msg.attachments)
        if (!found && files_id_for(a.id) == id) {
          Blob copy = a;
          copy.id = st.new_id("p-");
          out.push_back(copy);
          found = true;
        }
    // A file seeded into the Files list through the "files" control.
    if (auto seeded = st.files.seeded.find(mb.id); !found && seeded != st.files.seeded.end()) {
      // Seeded files belong to no message and are searched only when the mailbox's attachments
      // gave no match. The blob is put together from the row, with defaults for missing keys.
      for (const auto& f : seeded->second) {
        if (found || f.row.value("id", std::string()) != id) continue;
        Blob copy;
        copy.id = st.new_id("p-");
        copy.filename = f.row.value("filename", std::string());
        copy.content_type = f.row.value("contentType", std::string("application/octet-stream"));
        copy.bytes = f.bytes;
        out.push_back(std::move(copy));
        found = true;
      }
    }
    if (!found)
      return error_reply(422, "file_attachment_missing", "A file from Files is no longer available.",
                         {{"partId", id}});
  }
  // The real bytes are summed, not a declared size. Both limits apply to everything on the message
  // together, whichever list it came from.
  std::uint64_t total = 0;
  for (const auto& b : out) total += b.bytes.size();
  if (out.size() > st.options.max_attachment_count)
    return error_reply(413, "attachment_count_exceeded", "Too many attachments on one message.");
  if (total > st.options.max_message_bytes)
    return error_reply(413, "attachments_too_large", "The attachments are too large together.");
  if (consume)
    for (const auto& id : upload_ids) mb.uploads.erase(id);
  return std::nullopt;
}

// ---- Drafts ---------------------------------------------------------------
std::optional<Reply> write_draft(MailCall& call, Message& d, const json& body) {
  // Writes the whole draft, for creating and changing alike: the body must bring every field, and
  // what it leaves out of a list is gone. The draft needs its id beforehand, since threadId may be
  // taken from it. On a refusal d is untouched.
  auto& [st, mb, r, seg] = call;
  std::vector<std::string> problems;
  if (!text(body, "to")) problems.push_back("to must be a string");
  if (!text(body, "subject")) problems.push_back("subject must be a string");
  if (!text(body, "body")) problems.push_back("body must be a string");
  for (const char* k : {"cc", "bcc", "attachmentIds"})
    if (!body.contains(k) || !body[k].is_array()) problems.push_back(fmt::format("{} must be a list", k));
  if (!problems.empty()) return validation_reply(problems);
  std::vector<Blob> attachments;
  // Comes after validation because it uses up the uploads, and before the first write to d because
  // it can still refuse.
  if (auto refused = take_attachments(call, body, attachments, true)) return refused;
  d.fields["folder"] = "drafts";
  d.fields["status"] = "draft";
  d.fields["from"] = mb.address;
  d.fields["fromName"] = mb.display_name;
  d.fields["to"] = body["to"];
  d.fields["subject"] = body["subject"];
  d.fields["bodyText"] = body["body"];
  d.fields["snippet"] = snippet_of(body["body"].get<std::string>());
  d.fields["unread"] = false;
  d.fields["mailboxId"] = mb.id;
  auto cc = join(body["cc"]);
  auto bcc = join(body["bcc"]);
  // An emptied cc has to be erased, or the addresses of the previous version would stay. The same
  // holds for bcc.
  if (cc.empty())
    d.fields.erase("cc");
  else
    d.fields["cc"] = cc;
  if (bcc.empty())
    d.fields.erase("bcc");
  else
    d.fields["bcc"] = bcc;
  if (!d.fields.contains("starred")) d.fields["starred"] = false;
  if (!d.fields.contains("threadId")) d.fields["threadId"] = d.fields["id"];
  // Replaces the former list, so an attachment is taken off a draft by not naming its id.
  d.attachments = std::move(attachments);
  // The new stamp is also the draft's version: patch_draft compares baseVersion with it.
  d.received_ms = st.stamp();
  return std::nullopt;
}

// ---- Reading ---------------------------------------------------------
std::optional<Reply> folder_page(MailCall& call) {
  // Filters the sorted mailbox, cuts one page out of the matches and adds the counts for the whole
  // mailbox. The cursor holds just a position, so it makes sense only with the same folder, search
  // and label.
  auto& [st, mb, r, seg] = call;
  bool bad = false;
  auto limit = read_limit(r, 50, bad);
  if (bad) return validation_reply({"limit must be a whole number from 1"});
  auto folder = query_value(r, "folder").value_or("inbox");
  auto search = query_value(r, "search").value_or("");
  auto label = query_value(r, "label");
  std::size_t offset = 0;
  if (auto cursor = query_value(r, "cursor"); cursor && !cursor->empty()) {
    auto o = read_offset_cursor(*cursor);
    if (!o) return error_reply(400, "invalid_cursor", "That page cursor is not valid.");
    offset = *o;
  }
  // All matches are collected, not just the page, because "total" and "unread" describe the full
  // result.
  std::vector<const Message*> matching;
  std::uint64_t unread = 0;
  for (const auto* msg : sorted(mb)) {
    if (!in_folder(*msg, folder, st.now())) continue;
    if (!search.empty() && !matches_search(*msg, search)) continue;
    if (label && msg->fields.value("label", std::string()) != *label) continue;
    matching.push_back(msg);
    if (msg->fields.value("unread", false)) ++unread;
  }
  json items = json::array();
  const ThreadIndex threads = thread_index(mb);
  // With 120 matches, offset 50 and limit 50 this takes positions 50 to 99; next is 100, more is
  // true and the cursor "o100". The following page takes 100 to 119 and ends with a null cursor.
  // An offset past the end gives an empty page.
  for (std::size_t i = offset; i < matching.size() && items.size() < *limit; ++i)
    items.push_back(row_json(mb, *matching[i], &threads));
  std::size_t next = offset + items.size();
  bool more = next < matching.size();
  // These counts ignore the search, label and folder asked for. Inbox and spam count unread
  // messages; drafts counts all of them except scheduled sends. The inbox test goes through
  // in_folder so that snoozed messages do not count.
  std::uint64_t inbox_unread = 0, drafts = 0, spam_unread = 0;
  for (const auto& msg : mb.messages) {
    if (msg.folder() == "inbox" && msg.fields.value("unread", false) && in_folder(msg, "inbox", st.now()))
      ++inbox_unread;
    if (msg.folder() == "drafts" && !is_scheduled(msg)) ++drafts;
    if (msg.folder() == "spam" && msg.fields.value("unread", false)) ++spam_unread;
  }
  json page = {{"hasMore", more}};
  page["cursor"] = more ? json(fmt::format("o{}", next)) : json(nullptr);
  return Reply::json(200, {{"items", items},
                           {"total", matching.size()},
                           {"unread", unread},
                           {"counts", {{"inbox", inbox_unread}, {"drafts", drafts}, {"spam", spam_unread}}},
                           {"labels", mb.labels},
                           {"page", page},
                           {"attachmentLimits",
                            {{"maxBytes", st.options.max_attachment_bytes},
                             {"maxMessageBytes", st.options.max_message_bytes},
                             {"maxCount", st.options.max_attachment_count}}}});
}

std::optional<Reply> get_message(MailCall& call) {
  auto& [st, mb, r, seg] = call;
  // seg[2] is the id in the path; path_matches has checked the number of segments. Opening a
  // message leaves its unread flag alone, which changes through patch_message or bulk_change.
  auto* msg = mb.find(seg[2]);
  if (!msg) return not_found_message();
  return Reply::json(200, detail_json(mb, *msg));
}

// ---- Change feed and events -------------------------------------------
std::optional<Reply> change_feed(MailCall& call) {
  // A client first asks without a cursor, gets the current head and no changes, and from then on
  // sends back the last cursor it received. Cursors are "s" and a sequence number, "s0" being the
  // start of the feed.
  auto& [st, mb, r, seg] = call;
  bool bad = false;
  auto limit = read_limit(r, 100, bad);
  if (bad) return validation_reply({"limit must be a whole number from 1"});
  auto cursor = query_value(r, "cursor");
  auto head = fmt::format("s{}", mb.feed_seq);
  // Works once: the flag is cleared as it is used. It is tested before the cursor is read, so the
  // reset is given even for a cursor that would be refused.
  if (mb.feed_reset_next) {
    mb.feed_reset_next = false;
    return Reply::json(200,
                       {{"changes", json::array()}, {"cursor", head}, {"hasMore", false}, {"reset", true}});
  }
  if (!cursor || cursor->empty())
    return Reply::json(200,
                       {{"changes", json::array()}, {"cursor", head}, {"hasMore", false}, {"reset", false}});
  std::uint64_t from = 0;
  // substr(1) would throw on an empty string; the return above rules that out. The "s" itself is
  // checked below together with the digits. A number beyond feed_seq was never reached by this
  // feed and is refused.
  auto digits = std::string_view(*cursor).substr(1);
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), from);
  if (!cursor->starts_with("s") || digits.empty() || ec != std::errc() ||
      p != digits.data() + digits.size() || from > mb.feed_seq)
    return error_reply(400, "invalid_cursor", "That change cursor is not valid.");
  json changes = json::array();
  std::uint64_t last = from;
  bool more = false;
  std::optional<ThreadIndex> threads;
  for (const auto& c : mb.feed) {
    if (c.seq <= from) continue;
    // more is set only when a further change really exists. After "s5" with limit 2 and changes 6,
    // 7 and 8, the reply holds 6 and 7, cursor "s7" and hasMore true; the next one holds 8 and
    // hasMore false.
    if (changes.size() >= *limit) {
      more = true;
      break;
    }
    // The feed keeps ids and kinds, and the message is looked up as it is now. Several changes to
    // one message therefore show the same row, and any change to a message since deleted carries
    // null.
    const Message* msg = mb.find(c.id);
    // Built at the first message that still exists and then reused, so a feed without any costs no
    // pass over the mailbox. It is set whenever msg is, which makes &*threads below valid.
    if (msg && !threads) threads = thread_index(mb);
    changes.push_back(
        {{"id", c.id}, {"kind", c.kind}, {"message", msg ? row_json(mb, *msg, &*threads) : json(nullptr)}});
    last = c.seq;
  }
  return Reply::json(
      200, {{"changes", changes}, {"cursor", fmt::format("s{}", last)}, {"hasMore", more}, {"reset", false}});
}

// Opens a stream tied to this mailbox's id, with a "ready" event as its first block. The doubled
// braces are fmt's escape for single ones, so an interval of 15000 gives {"heartbeatMs":15000}.
std::optional<Reply> event_stream(MailCall& call) {
  auto& [st, mb, r, seg] = call;
  return Reply::event_stream(
      mb.id, event_block("ready", fmt::format(R"({{"heartbeatMs":{}}})", st.options.heartbeat_ms)));
}

// ---- Changes -----------------------------------------------------------
std::optional<Reply> patch_message(MailCall& call) {
  auto& [st, mb, r, seg] = call;
  auto* msg = mb.find(seg[2]);
  if (!msg) return not_found_message();
  auto body = call.body_object();
  if (!body) return validation_reply({"the body must be a JSON object"});
  // Everything is checked before the first field is written, so a refused request leaves the
  // message unchanged. Keys not handled here are ignored.
  std::vector<std::string> problems;
  for (const char* k : {"unread", "starred"})
    if (body->contains(k) && !(*body)[k].is_boolean())
      problems.push_back(fmt::format("{} must be a boolean", k));
  if (body->contains("folder") &&
      (!(*body)["folder"].is_string() || (*body)["folder"].get<std::string>().empty()))
    problems.push_back("folder must be a folder name");
  if (body->contains("snoozeUntil")) {
    const auto& v = (*body)["snoozeUntil"];
    if (!v.is_null() && !(v.is_string() && parse_rfc3339(v.get<std::string>())))
      problems.push_back("snoozeUntil must be an ISO 8601 date-time or null");
  }
  if (!problems.empty()) return validation_reply(problems);
  for (const char* k : {"unread", "starred", "folder"})
    if (body->contains(k)) msg->fields[k] = (*body)[k];
  if (body->contains("snoozeUntil")) {
    const auto& v = (*body)["snoozeUntil"];
    if (v.is_null()) {
      // Null ends the snooze. resurfacedAt is set only if there was one to end, so sending null
      // for a message that was not snoozed does not mark it as resurfaced.
      if (msg->fields.contains("snoozedUntil")) msg->fields["resurfacedAt"] = rfc3339_millis(st.now());
      msg->fields.erase("snoozedUntil");
    } else {
      // Parsed once more and written in the service's own format, so the stored text does not
      // depend on how the client spelled it. A time already past is accepted and hides nothing.
      msg->fields["snoozedUntil"] = rfc3339_millis(*parse_rfc3339(v.get<std::string>()));
    }
  }
  st.record_change(mb, msg->id(), "updated");
  return Reply::json(200, row_json(mb, *msg));
}

std::optional<Reply> delete_message(MailCall& call) {
  auto& [st, mb, r, seg] = call;
  auto* msg = mb.find(seg[2]);
  if (!msg) return not_found_message();
  // The id is copied because msg points into the list and is no longer usable after the erase. The
  // message is gone for good; moving it to the trash is a folder change instead.
  auto id = msg->id();
  std::erase_if(mb.messages, [&](const Message& x) { return x.id() == id; });
  st.record_change(mb, id, "deleted");
  return Reply::empty(204);
}

std::optional<Reply> bulk_change(MailCall& call) {
  auto& [st, mb, r, seg] = call;
  auto body = call.body_object();
  if (!body) return validation_reply({"the body must be a JSON object"});
  // "delete", "read" and "unread" are the known actions. Any other text is taken as the name of a
  // folder to move to, so "archive" moves the messages into "archive".
  auto action = text(*body, "action");
  if (!action || action->empty() || !body->contains("ids") || !(*body)["ids"].is_array())
    return validation_reply({"action must be a string and ids a list"});
  bool conversation = body->value("conversation", false);
  auto from_folder = text(*body, "fromFolder");
  json failed = json::array();
  std::uint32_t done = 0;
  for (const auto& idv : (*body)["ids"]) {
    auto id = idv.is_string() ? idv.get<std::string>() : std::string();
    auto* seed = mb.find(id);
    if (!seed) {
      // An unknown id is noted and the others are still handled, so the reply is 200 even when
      // some have failed.
      failed.push_back({{"id", id}, {"code", "not_found"}, {"message", "That message does not exist."}});
      continue;
    }
    // Ids are collected before anything changes, since deleting shifts the list and makes seed
    // unusable.
    std::vector<std::string> targets;
    if (conversation) {
      // The whole conversation of the named message, limited to fromFolder if one is given. The
      // named message gets no exception: if it lies in another folder, it is left out too.
      for (const auto& x : mb.messages)
        if (x.fields["threadId"] == seed->fields["threadId"] && (!from_folder || x.folder() == *from_folder))
          targets.push_back(x.id());
    } else {
      targets.push_back(id);
    }
    for (const auto& t : targets) {
      if (*action == "delete") {
        std::erase_if(mb.messages, [&](const Message& x) { return x.id() == t; });
        st.record_change(mb, t, "deleted");
      } else if (*action == "read" || *action == "unread") {
        mb.find(t)->fields["unread"] = *action == "unread";
        st.record_change(mb, t, "updated");
      } else {
        mb.find(t)->fields["folder"] = *action;
        st.record_change(mb, t, "updated");
      }
      // Counts messages, not ids: one id whose conversation has three messages adds 3.
      ++done;
    }
  }
  return Reply::json(200, {{"done", done}, {"failed", failed}});
}

std::optional<Reply> empty_trash(MailCall& call) {
  auto& [st, mb, r, seg] = call;
  // The ids are noted first, because the feed needs them after the messages are gone.
  std::vector<std::string> gone;
  for (const auto& x : mb.messages)
    if (x.folder() == "trash") gone.push_back(x.id());
  std::erase_if(mb.messages, [](const Message& x) { return x.folder() == "trash"; });
  for (const auto& id : gone) st.record_change(mb, id, "deleted");
  return Reply::json(200, {{"deleted", gone.size()}});
}

std::optional<Reply> cancel_schedule(MailCall& call) {
  auto& [st, mb, r, seg] = call;
  auto* msg = mb.find(seg[2]);
  if (!msg) return not_found_message();
  // Once run_due_sends has sent the message its status is "sent", so a late cancel gets this 409
  // and changes nothing.
  if (msg->fields.value("status", std::string()) != "scheduled")
    return error_reply(409, "not_scheduled", "That message is not scheduled.");
  // Undoes what scheduling set, which leaves an ordinary draft that patch_draft and delete_draft
  // accept again. The new stamp gives it a new version.
  msg->fields["folder"] = "drafts";
  msg->fields["status"] = "draft";
  msg->fields.erase("scheduledAt");
  msg->received_ms = st.stamp();
  st.record_change(mb, msg->id(), "updated");
  return Reply::json(200, detail_json(mb, *msg));
}

std::optional<Reply> send_message(MailCall& call) {
  // Checks the request, gathers the attachments, builds the message, removes the draft it came
  // from, stores it and, unless it is scheduled, delivers copies. Nothing is changed before the
  // checks are through.
  auto& [st, mb, r, seg] = call;
  auto body = call.body_object();
  if (!body) return validation_reply({"the body must be a JSON object"});
  std::vector<std::string> problems;
  auto to = text(*body, "to");
  if (!to || trim_ws(*to).find('@') == std::string::npos) problems.push_back("to must be an email address");
  if (!text(*body, "subject")) problems.push_back("subject must be a string");
  if (!text(*body, "body")) problems.push_back("body must be a string");
  for (const char* k : {"cc", "bcc"})
    if (body->contains(k) && !(*body)[k].is_array()) problems.push_back(fmt::format("{} must be a list", k));
  std::optional<std::int64_t> send_at;
  if (body->contains("sendAt")) {
    send_at =
        (*body)["sendAt"].is_string() ? parse_rfc3339((*body)["sendAt"].get<std::string>()) : std::nullopt;
    if (!send_at) problems.push_back("sendAt must be an ISO 8601 date-time");
  }
  if (!problems.empty()) return validation_reply(problems);
  // 366 days are 31,622,400,000 milliseconds, too many for a 32-bit int, hence the LL.
  if (send_at && *send_at > st.now() + 366LL * 86400 * 1000)
    return error_reply(400, "send_at_invalid", "A send time may lie at most a year ahead.");
  std::vector<Blob> attachments;
  // The files of a draft are found by searching the stored drafts, so this has to run before the
  // draft named by draftId is removed below.
  if (auto refused = take_attachments(call, *body, attachments, true)) return refused;

  Message sent;
  sent.fields = {{"id", st.new_id("m-")},
                 {"folder", "sent"},
                 {"from", mb.address},
                 {"fromName", mb.display_name},
                 {"to", trim_ws(*to)},
                 {"subject", (*body)["subject"]},
                 {"bodyText", (*body)["body"]},
                 {"snippet", snippet_of((*body)["body"].get<std::string>())},
                 {"unread", false},
                 {"starred", false},
                 {"mailboxId", mb.id},
                 {"status", "sent"}};
  // Only an alias of this mailbox can replace the sender address; an unknown alias id leaves the
  // mailbox's own.
  if (auto alias = text(*body, "fromAliasId"))
    for (const auto& a : mb.aliases)
      if (a["id"] == *alias) sent.fields["from"] = a["address"];
  if (auto cc = join(body->value("cc", json::array())); !cc.empty()) sent.fields["cc"] = cc;
  if (auto bcc = join(body->value("bcc", json::array())); !bcc.empty()) sent.fields["bcc"] = bcc;
  if (auto html = text(*body, "html")) sent.fields["bodyHtml"] = *html;
  // A new conversation by default. A reply joins that of the message it answers, if that message
  // is still in the mailbox.
  sent.fields["threadId"] = sent.fields["id"];
  if (auto reply_to = text(*body, "replyToId"))
    if (const auto* orig = mb.find(*reply_to)) sent.fields["threadId"] = orig->fields["threadId"];
  // A sendAt that is not in the future is sent at once. Otherwise the message waits in "drafts"
  // with status "scheduled" until run_due_sends picks it up.
  if (send_at && *send_at > st.now()) {
    sent.fields["folder"] = "drafts";
    sent.fields["status"] = "scheduled";
    sent.fields["scheduledAt"] = rfc3339_millis(*send_at);
  }
  sent.attachments = std::move(attachments);
  sent.received_ms = st.stamp();
  if (auto draft = text(*body, "draftId")) {
    // The draft has become this message. A scheduled send is spared even if its id is given, as it
    // is no longer an ordinary draft.
    std::erase_if(mb.messages, [&](const Message& x) {
      return x.id() == *draft && x.folder() == "drafts" && !is_scheduled(x);
    });
    st.record_change(mb, *draft, "deleted");
  }
  auto id = sent.id();
  // Adding to the list may move its elements, so the stored message is looked up again by id below
  // instead of through an earlier pointer.
  mb.messages.push_back(sent);
  // Keeps the request as the client sent it, including keys that do not end up in the message,
  // such as draftId.
  mb.sent_log.push_back(*body);
  st.record_change(mb, id, "created");
  if (sent.fields["status"] == "sent") st.deliver_copies(*st.by_id(mb.id), sent);
  auto* stored = st.by_id(mb.id)->find(id);
  return Reply::json(200, {{"message", row_json(*st.by_id(mb.id), *stored)}, {"emailId", "e-" + id}});
}

std::optional<Reply> create_draft(MailCall& call) {
  auto& [st, mb, r, seg] = call;
  auto body = call.body_object();
  if (!body) return validation_reply({"the body must be a JSON object"});
  Message d;
  // Set before write_draft, which uses the id as the draft's threadId.
  d.fields["id"] = st.new_id("d-");
  if (auto refused = write_draft(call, d, *body)) return refused;
  // Taken before the move, after which d no longer holds it.
  auto id = d.id();
  mb.messages.push_back(std::move(d));
  st.record_change(mb, id, "created");
  return Reply::json(200, detail_json(mb, *mb.find(id)));
}

std::optional<Reply> patch_draft(MailCall& call) {
  auto& [st, mb, r, seg] = call;
  auto* d = mb.find(seg[2]);
  if (!d || d->folder() != "drafts" || is_scheduled(*d))
    return error_reply(404, "draft_not_found", "That draft no longer exists.");
  auto body = call.body_object();
  if (!body) return validation_reply({"the body must be a JSON object"});
  // baseVersion is the receivedAt the client last saw, compared as text, so it must come back
  // exactly as given. If the draft has been written since, the 409 carries the current state.
  // Without baseVersion the write goes through regardless.
  if (auto base = text(*body, "baseVersion"); base && *base != rfc3339_millis(d->received_ms))
    return error_reply(409, "draft_conflict", "This draft was changed on another device.",
                       {{"current", detail_json(mb, *d)}});
  // Working on a copy keeps the stored draft whole until write_draft has accepted the change, and
  // keeps its attachments in the mailbox, where take_attachments looks for them.
  Message updated = *d;
  if (auto refused = write_draft(call, updated, *body)) return refused;
  *d = std::move(updated);
  st.record_change(mb, d->id(), "updated");
  return Reply::json(200, detail_json(mb, *d));
}

std::optional<Reply> delete_draft(MailCall& call) {
  auto& [st, mb, r, seg] = call;
  auto* d = mb.find(seg[2]);
  // A scheduled send is refused here although it lies in "drafts"; it first has to go through
  // cancel_schedule.
  if (!d || d->folder() != "drafts" || is_scheduled(*d))
    return error_reply(404, "draft_not_found", "That draft no longer exists.");
  auto id = d->id();
  std::erase_if(mb.messages, [&](const Message& x) { return x.id() == id; });
  st.record_change(mb, id, "deleted");
  return Reply::empty(204);
}

// ---- Attachments -------------------------------------------------------------
std::optional<Reply> upload_attachment(MailCall& call) {
  // Takes one file from a multipart form and keeps it under a new id until a send or a draft names
  // that id.
  auto& [st, mb, r, seg] = call;
  auto boundary = multipart::boundary_of(r.header("Content-Type").value_or(""));
  auto parts = boundary ? multipart::parse(r.body, *boundary) : std::nullopt;
  if (!parts) return validation_reply({"the body must be a multipart/form-data form"});
  const multipart::Part* file = nullptr;
  // The part must be called "file" and have a filename. The loop runs to the end, so the last such
  // part is taken.
  for (const auto& p : *parts)
    if (p.name == "file" && p.filename) file = &p;
  if (!file) return validation_reply({"file: a file part is required"});
  if (file->content.size() > st.options.max_attachment_bytes)
    return error_reply(413, "attachment_too_large", "That file is larger than one attachment may be.");
  // "attached" lists what the client already has on the message. Only the commas are counted:
  // "a,b" means 2, and with this file 3. The ids are not looked up; take_attachments applies the
  // limit again to the real files.
  std::size_t attached = 0;
  if (auto list = query_value(r, "attached"); list && !list->empty())
    attached = static_cast<std::size_t>(std::count(list->begin(), list->end(), ',')) + 1;
  if (attached + 1 > st.options.max_attachment_count)
    return error_reply(413, "attachment_count_exceeded", "Too many attachments on one message.");
  Blob b;
  b.id = st.new_id("at-");
  b.filename = *file->filename;
  b.content_type = file->content_type;
  b.bytes = file->content;
  // Waits in the mailbox, outside any message, until take_attachments consumes it or
  // delete_attachment drops it.
  mb.uploads[b.id] = b;
  return Reply::json(200, attachment_view(b));
}

std::optional<Reply> delete_attachment(MailCall& call) {
  auto& [st, mb, r, seg] = call;
  // Reaches only uploads still waiting. A file already on a draft is no longer among them and is
  // removed by patching the draft without its id.
  if (!mb.uploads.erase(seg[2]))
    return error_reply(404, "attachment_not_found", "That attachment does not exist.",
                       {{"missing", {seg[2]}}});
  return Reply::empty(204);
}

// The mail endpoints, by method and path ("*": any one segment).
struct MailRoute {
  // The views point at string literals in the table below, which live as long as the program.
  std::string_view method;
  std::vector<std::string_view> path;
  std::optional<Reply> (*handler)(MailCall&);
};

// The first entry that fits is used. No two entries overlap at present, but a later POST on
// {"mailbox", "messages", "*"} would have to stand after "bulk" or it would take its requests.
const MailRoute kMailRoutes[] = {
    {"GET", {"mailbox", "messages"}, folder_page},
    {"GET", {"mailbox", "messages", "*"}, get_message},
    {"GET", {"mailbox", "changes"}, change_feed},
    {"GET", {"mailbox", "events"}, event_stream},
    {"PATCH", {"mailbox", "messages", "*"}, patch_message},
    {"DELETE", {"mailbox", "messages", "*"}, delete_message},
    {"POST", {"mailbox", "messages", "bulk"}, bulk_change},
    {"POST", {"mailbox", "trash", "empty"}, empty_trash},
    {"DELETE", {"mailbox", "messages", "*", "schedule"}, cancel_schedule},
    {"POST", {"mailbox", "send"}, send_message},
    {"POST", {"mailbox", "drafts"}, create_draft},
    {"PATCH", {"mailbox", "drafts", "*"}, patch_draft},
    {"DELETE", {"mailbox", "drafts", "*"}, delete_draft},
    {"POST", {"mailbox", "attachments"}, upload_attachment},
    {"DELETE", {"mailbox", "attachments", "*"}, delete_attachment},
};

// The equal length checked first keeps seg[i] in range, and it is what lets the handlers read
// seg[2] without a test of their own.
bool path_matches(const MailRoute& route, const std::vector<std::string>& seg) {
  if (seg.size() != route.path.size()) return false;
  std::size_t i = 0;
  for (std::string_view want : route.path) {
    if (want != "*" && seg[i] != want) return false;
    ++i;
  }
  return true;
}

}  // namespace

// Finds the endpoint by method and path and runs it. nullopt means that no mail endpoint fits,
// which includes a known path with another method; the decision on such a request is left to the
// caller.
std::optional<Reply> mail_route(World::State& st, Mailbox& mb, const Session& session,
                                const RecordedRequest& r, const std::vector<std::string>& seg) {
  (void)session;
  MailCall call{st, mb, r, seg};
  for (const MailRoute& route : kMailRoutes) {
    if (route.method == r.method && path_matches(route, seg)) return route.handler(call);
  }
  return std::nullopt;
}

}  // namespace detail
}  // namespace fake_service
