// File-safety explanations, the attachment entries of an opened message and
// its flagged links. The verdicts are the service's; this only chooses and
// words them as catalog keys for the web interface.
#include <arpa/inet.h>

#include <algorithm>
#include <array>

#include "mail_base/utf8.hpp"
#include "mail_core/reading.hpp"
#include "store/sql_steps.hpp"

using mail_records::AttachmentView;
using mail_records::CoreError;
using mail_records::FileSafety;
using mail_records::FileSafetyView;
using mail_records::FlaggedLink;
using mail_records::LinkCheckView;
using mail_records::LinkSafetyView;
using mail_records::MessageDetail;
using mail_records::MessageSafety;
using mail_records::PartLink;
using mail_records::PartSafety;
using mail_records::SafetyFinding;
using mail_records::ThreadAttachment;
using mail_records::UiMessage;
namespace codes = mail_records::codes;

namespace mail_core {

namespace {

constexpr std::array<std::string_view, 12> kRunnableKinds = {
    "windows_program", "installer",   "script",   "shortcut",  "disk_image",     "java_program",
    "mac_program",     "android_app", "web_page", "svg_image", "macro_document", "program"};

// Maps the service's kind onto the fixed list, because the result becomes part of a catalog key.
// An unknown or absent kind becomes "program", so no key is built from a word the list does not
// hold.
std::string runnable_kind(const std::optional<std::string>& text) {
  if (text)
    for (std::string_view k : kRunnableKinds)
      if (*text == k) return std::string(k);
  return "program";
}

// An empty string from the service counts the same as no value.
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

UiMessage message(std::string key) { return UiMessage{std::move(key), {}, {}}; }

std::string ascii_lower(std::string_view s) { return mail_base::utf8::ascii_lowercase(s); }

// Accepts dotted IPv4 and IPv6 text, the latter also in the brackets a URL puts around it: "[::1]"
// is tested as "::1". The copy into a string is needed because inet_pton wants a terminated text,
// and 16 bytes hold the larger of the two address forms.
bool is_ip_address(std::string_view host) {
  std::string text(host);
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  unsigned char buf[16];
  return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

// Chooses the link state shown for an attachment. Without a scan, only something that claims to be
// a PDF, by type or by name, is reported as unchecked. With a completed scan the first match wins:
// flagged, then links, then partial. A file read to the end without links or warnings gets no
// entry at all.
std::optional<LinkCheckView> link_check(const AttachmentEntryInput& part, const PartSafety* scan) {
  LinkCheckView view;
  if (!scan) {
    const std::string_view type = part.content_type;
    // Parameters are cut off and case is ignored, so "Application/PDF; name=x" still compares
    // equal to "application/pdf".
    const std::string media = ascii_lower(mail_base::utf8::trim(type.substr(0, type.find(';'))));
    if (media != "application/pdf" && !ascii_lower(part.filename).ends_with(".pdf")) return std::nullopt;
    view.state = "unchecked";
    view.reason = "none";
    return view;
  }
  if (!scan->examined) {
    view.state = "unchecked";
    view.reason = scan->reason.value_or("failed");
    return view;
  }
  // Hosts keep the scan's order and may repeat; a link without a host is listed by its href. Only
  // the first IP address host is remembered.
  for (const PartLink& link : scan->links) {
    const std::string& where = link.host ? *link.host : link.href;
    if (!where.empty()) view.hosts.push_back(where);
    if (!view.ip_host && link.host && is_ip_address(*link.host)) view.ip_host = *link.host;
  }
  if (scan->full_page_link || scan->picture_with_link || scan->raw_ip_link || !scan->active_content.empty()) {
    view.state = "flagged";
    view.flagged = true;
  } else if (scan->link_count > 0) {
    // Reached when no page was left unread or some were; found links matter more than an
    // incomplete read. With no links and 5 of 20 pages read, the state is "partial" instead.
    view.state = "links";
  } else if (scan->pages_read < scan->pages) {
    view.state = "partial";
  } else {
    return std::nullopt;
  }
  view.link_count = scan->link_count;
  view.pages = scan->pages;
  view.pages_read = scan->pages_read;
  view.full_page_link = scan->full_page_link;
  view.picture_with_link = scan->picture_with_link;
  view.active_content = scan->active_content;
  return view;
}

// UTF-16 code units of a UTF-8 text: characters outside the Basic
// Multilingual Plane count twice.
std::size_t utf16_length(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    const mail_base::utf8::Decoded d = mail_base::utf8::decode(text, i);
    n += d.cp > 0xFFFF ? 2 : 1;
    i += d.len;
  }
  return n;
}

}  // namespace

// Turns one file verdict into catalog keys: at most one finding is chosen, then label and
// sentences follow from it. Without a finding, the result is a bare note about what could not be
// looked into, or nothing. The note views leave flagged untouched, so the interface can tell them
// from warnings.
std::optional<FileSafetyView> describe_file_safety(const std::optional<FileSafety>& verdict, bool applies) {
  if (!applies || !verdict || verdict->kind != "file") return std::nullopt;
  const FileSafety& v = *verdict;
  const bool has_kind = present(v.runnable);
  const std::string kind = runnable_kind(v.runnable);
  const std::optional<std::string> ext =
      present(v.extension) ? std::optional<std::string>("." + *v.extension) : std::nullopt;

  std::optional<std::string> finding;
  // The order sets priority, from a type mismatch down to a locked archive. The archive branches
  // are reached only when the file itself has no runnable kind, since having one matches one of
  // the two branches before them. A file that was not examined can only be judged by its name and
  // kind.
  if (v.examined) {
    if (v.type_mismatch) {
      finding = "type_mismatch";
    } else if ((v.double_extension || v.name_trick) && has_kind) {
      finding = "double_extension";
    } else if (!v.double_extension && !v.name_trick && has_kind) {
      finding = "runnable";
    } else if (v.archive && present(v.archive->runnable)) {
      finding = "archive_runnable";
    } else if (v.archive && v.archive->encrypted) {
      finding = "archive_locked";
    }
  } else if (has_kind) {
    finding = v.double_extension || v.name_trick ? "double_extension" : "runnable";
  }

  FileSafetyView view;
  if (!finding) {
    if (v.examined && v.archive && !v.archive->listed) {
      view.note = message("fileSafety.note.archiveUnlisted");
      return view;
    }
    // Only these two reasons have a note in the catalog key scheme; any other reason yields no
    // view. Comparing an empty optional with text is false, so the dereference below has a value.
    if (!v.examined && (v.reason == "failed" || v.reason == "limit")) {
      view.note = message("fileSafety.note." + *v.reason);
      return view;
    }
    return std::nullopt;
  }

  view.flagged = true;
  view.finding = finding;
  // The kind is tested through has_kind because runnable_kind never returns an empty text: without
  // the test, an archive finding would be labelled "program".
  view.label = message(has_kind ? "fileSafety.label." + kind : "fileSafety.label.archive");
  const std::string what = "fileSafety.kind." + kind;
  // Three kinds have their own sentence on what opening them does; the rest share the default one.
  const std::string runs = kind == "macro_document" || kind == "svg_image" || kind == "web_page"
                               ? "fileSafety.runs." + kind
                               : "fileSafety.runs.default";
  if (*finding == "runnable") {
    // The wording with an extension needs the "ext" argument, so key and argument are chosen by
    // the same test.
    UiMessage s = message(ext ? "fileSafety.runnable.ext" : "fileSafety.runnable.plain");
    if (ext) s.args["ext"] = *ext;
    s.phrases = {{"what", what}, {"runs", runs}};
    view.sentences.push_back(std::move(s));
  } else if (*finding == "type_mismatch") {
    UiMessage s;
    if (kind == "macro_document") {
      s = message("fileSafety.mismatch.macro");
      s.args["ext"] = ext.value_or("");
    } else if (!ext) {
      s = message("fileSafety.mismatch.document");
      s.phrases["what"] = what;
    } else {
      s = message("fileSafety.mismatch.named");
      s.args["ext"] = *ext;
      s.phrases["what"] = what;
    }
    view.sentences.push_back(std::move(s));
    view.sentences.push_back(message(runs));
  } else if (*finding == "double_extension") {
    view.sentences.push_back(message(v.name_trick ? "fileSafety.double.hidden" : "fileSafety.double.looks"));
    UiMessage s = message("fileSafety.double.real");
    s.args["ext"] = ext.value_or("");
    s.phrases = {{"what", what}, {"runs", runs}};
    view.sentences.push_back(std::move(s));
  } else if (*finding == "archive_locked") {
    view.sentences.push_back(message("fileSafety.archive.locked"));
  } else {
    // The last case is archive_runnable, which is set only when the archive names a runnable
    // entry, so the dereference holds. It outranks archive_locked, which is why an encrypted
    // archive gets the extra sentence here.
    UiMessage s = message("fileSafety.archive.contains");
    s.args["entry"] = *v.archive->runnable;
    s.phrases["what"] = "fileSafety.kind." + runnable_kind(v.archive->runnable_kind);
    view.sentences.push_back(std::move(s));
    if (v.archive->encrypted) view.sentences.push_back(message("fileSafety.archive.alsoLocked"));
  }
  // Added when the finding rests on name and kind alone, without the content having been examined.
  if (!v.examined) view.sentences.push_back(message("fileSafety.notExamined"));
  return view;
}

// Combines the local part row with the service's verdicts, which may be absent. File and link
// findings are worked out only for incoming mail; for other messages the entry carries just the
// plain fields.
ThreadAttachment describe_attachment(const AttachmentEntryInput& part, const AttachmentView* verdicts,
                                     bool incoming) {
  ThreadAttachment entry;
  entry.id = part.part_id;
  entry.filename = part.filename;
  entry.content_type = part.content_type;
  entry.size_bytes = part.size_bytes;
  entry.cached = part.cached;
  const std::optional<FileSafety> none;
  entry.file = describe_file_safety(verdicts ? verdicts->file_safety : none, incoming);
  if (incoming) entry.safety = link_check(part, verdicts && verdicts->safety ? &*verdicts->safety : nullptr);
  // A mismatch says the content is not what the name or type claims, so a mere "links not checked"
  // remark, made because the file calls itself a PDF, is dropped. Real scan results stay.
  if (entry.file && entry.file->finding == "type_mismatch" && entry.safety &&
      entry.safety->state == "unchecked" && entry.safety->reason == "none")
    entry.safety.reset();
  return entry;
}

// The local part rows decide which attachments appear; the service's detail only adds verdicts to
// those whose ids match. With no detail, the entries are still built, just without verdicts.
std::expected<std::vector<ThreadAttachment>, CoreError> build_message_attachments(Engine& engine,
                                                                                  std::string_view message_id,
                                                                                  const MessageDetail* detail,
                                                                                  bool incoming) {
  std::vector<ThreadAttachment> out;
  DbGuard db(engine.store());
  OV_DB_PREPARE(
      stmt, db.db(),
      "SELECT part_id, filename, content_type, size_bytes, cached_path FROM parts WHERE message_id = ?1 "
      "ORDER BY filename");
  OV_DB_TRY(stmt.bind(1, message_id));
  for (;;) {
    OV_DB_STEP(more, stmt);
    if (!more) break;
    AttachmentEntryInput part;
    part.part_id = stmt.column_text(0);
    part.filename = stmt.column_text(1);
    part.content_type = stmt.column_text(2);
    part.size_bytes = stmt.column_int64(3);
    if (auto path = read_text(stmt, 4)) {
      std::error_code ec;
      // A stored path is not enough: the file must lie in the parts folder and still exist, as it
      // may have been removed while the row kept its path.
      part.cached =
          in_parts_folder(engine, *path) && std::filesystem::exists(std::filesystem::path(*path), ec);
    }
    const AttachmentView* verdicts = nullptr;
    if (detail) {
      const auto it = std::ranges::find_if(detail->attachments,
                                           [&](const AttachmentView& a) { return a.id == part.part_id; });
      if (it != detail->attachments.end()) verdicts = &*it;
    }
    out.push_back(describe_attachment(part, verdicts, incoming));
  }
  return out;
}

// Keeps the level even when no finding qualifies. A finding becomes a link only if it is a text
// mismatch with href, shown text and target all given.
std::optional<LinkSafetyView> describe_message_safety(const std::optional<MessageSafety>& verdict) {
  if (!verdict) return std::nullopt;
  LinkSafetyView view;
  view.level = verdict->level;
  for (const SafetyFinding& f : verdict->findings) {
    if (f.code != codes::kLinkTextMismatch || !f.href || !f.shown || !f.target) continue;
    const std::string href(mail_base::utf8::trim(*f.href));
    // Compared after trimming, and the first finding for an address wins, so a link repeated in
    // the message is listed once.
    if (std::ranges::any_of(view.links, [&](const FlaggedLink& l) { return l.href == href; })) continue;
    FlaggedLink link;
    link.href = href;
    // If no key can be formed from the address, the address itself serves as key.
    link.key = url_key(href).value_or(href);
    link.shown = *f.shown;
    link.target = *f.target;
    // Measured in UTF-16 units to match the cap. An href of exactly the cap's length counts as
    // capped, since it may have been cut there.
    link.capped = utf16_length(href) >= kLinkHrefCapUtf16;
    view.links.push_back(std::move(link));
  }
  if (!view.links.empty()) {
    // Findings the service counted but did not send: a total of 12 with 10 sent gives 2. The
    // subtraction is signed so that a total below the number sent becomes negative and is clamped
    // to 0 instead of wrapping round.
    const std::int64_t more =
        static_cast<std::int64_t>(verdict->total) - static_cast<std::int64_t>(verdict->findings.size());
    view.more_links = static_cast<std::uint32_t>(std::clamp<std::int64_t>(more, 0, kMoreLinksMax));
  }
  return view;
}

}  // namespace mail_core
