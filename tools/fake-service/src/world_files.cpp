// The world's Files list and file downloads: files seeded per mailbox through
// the "files" control (each with a download behaviour: normal, slow,
// truncated or chunked), followed by the attachments of the mailbox's
// messages. Every function here except files_control expects the caller to
// hold State::mutex.
#include <fmt/format.h>

#include <cctype>
#include <chrono>

#include "world_state.hpp"

namespace fake_service::detail {
namespace {

// Builds one file listing per mailbox from two sources and serves the bytes behind each row.
// files_control stores seeded rows together with their bytes and download mode. files_route then
// either merges, filters and pages rows from list_rows, or looks up one id and hands the bytes to
// download_reply. Attachment ids are derived by files_id_for both when listing and when looking
// up, so no id table is kept. The flags, seeded lists and download counter shared by these steps
// live in State::files.
constexpr std::chrono::milliseconds kSlowBodyDelay{400};

// The usual Content-Disposition: a plain ASCII filename, and the RFC 5987
// UTF-8 form when the name has anything else.
std::string disposition_for(std::string_view filename) {
  // Bytes are read as unsigned because std::isalnum is undefined for negative values. A space also
  // clears plain, so "my file.pdf" keeps its quoted form and gains my%20file.pdf as the encoded
  // one.
  std::string encoded;
  bool plain = true;
  for (unsigned char c : filename) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      encoded += static_cast<char>(c);
    } else {
      encoded += fmt::format("%{:02X}", c);
      plain = false;
    }
  }
  std::string ascii;
  // Quotes, backslashes, control bytes and non-ASCII bytes each become one underscore, so the name
  // cannot end the quoted string or the header line early. A two-byte UTF-8 letter therefore shows
  // as two underscores.
  for (unsigned char c : filename)
    ascii += (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') ? static_cast<char>(c) : '_';
  auto disposition = fmt::format("attachment; filename=\"{}\"", ascii);
  if (!plain) disposition += "; filename*=UTF-8''" + encoded;
  return disposition;
}

// Turns stored bytes into a reply according to the download mode; a mode other than truncated,
// chunked or slow is served as normal.
Reply download_reply(const std::string& bytes, const std::string& content_type, const std::string& download,
                     const std::optional<std::string>& disposition) {
  Reply reply;
  if (download == "truncated") {
    // Headers promise every byte; half arrive before the connection ends.
    reply = Reply::truncated(200, bytes.substr(0, bytes.size() / 2), bytes.size());
    reply.with_header("Content-Type", content_type);
  } else if (download == "chunked") {
    // This reply is written out as raw HTTP and returned before the shared header step at the end,
    // so Content-Disposition has to be added here by hand.
    std::string raw =
        "HTTP/1.1 200 OK\r\nContent-Type: " + content_type + "\r\nTransfer-Encoding: chunked\r\n";
    if (disposition) raw += "Content-Disposition: " + *disposition + "\r\n";
    raw += "Connection: close\r\n\r\n";
    // Each chunk is its size in hex, then the data. 100000 bytes go out as 10000 (65536 bytes) and
    // 86a0 (34464 bytes). Empty content skips the loop, leaving just the zero-size chunk that ends
    // the body.
    for (std::size_t i = 0; i < bytes.size(); i += 65536) {
      const auto piece = bytes.substr(i, 65536);
      raw += fmt::format("{:x}\r\n", piece.size()) + piece + "\r\n";
    }
    raw += "0\r\n\r\n";
    return Reply::raw(std::move(raw));
  } else {
    reply = Reply::text(200, bytes, content_type);
    if (download == "slow") reply.with_body_delay(kSlowBodyDelay);
  }
  if (disposition) reply.with_header("Content-Disposition", *disposition);
  return reply;
}

std::vector<json> list_rows(const World::State& st, const Mailbox& mb) {
  std::vector<json> rows;
  if (auto seeded = st.files.seeded.find(mb.id); seeded != st.files.seeded.end()) {
    for (const auto& f : seeded->second) rows.push_back(f.row);
  }
  for (const auto* msg : sorted(mb)) {
    auto folder = msg->folder();
    // A scheduled message counts as sent even while it sits in drafts, so its attachments are
    // listed with the recipient as counterpart. Other drafts are left out, as is everything in
    // trash and spam.
    const bool scheduled = msg->fields.value("status", std::string()) == "scheduled";
    if ((folder == "drafts" && !scheduled) || folder == "trash" || folder == "spam") continue;
    bool sent = folder == "sent" || scheduled;
    for (const auto& a : msg->attachments) {
      // For sent mail the counterpart is the first address in "to", or an empty string when there
      // is none. Its name is null, since fromName would be the sender's own.
      auto counterpart_address =
          sent ? split_addresses(msg->fields.value("to", std::string())) : std::vector<std::string>{};
      json counterpart = {
          {"address", sent ? (counterpart_address.empty() ? std::string() : counterpart_address[0])
                           : msg->fields.value("from", std::string())}};
      auto name = msg->fields.value("fromName", std::string());
      counterpart["name"] = !sent && !name.empty() ? json(name) : json(nullptr);
      json row = {{"id", files_id_for(a.id)},
                  {"filename", a.filename},
                  {"contentType", a.content_type},
                  {"sizeBytes", a.bytes.size()},
                  {"kind", file_kind(a.content_type, a.filename)},
                  {"direction", sent ? "sent" : "received"},
                  {"counterpart", counterpart},
                  {"occurredAt", rfc3339_millis(msg->received_ms)},
                  {"message",
                   {{"id", msg->id()},
                    {"subject", msg->fields["subject"]},
                    {"folder", folder},
                    {"mailboxId", mb.id}}}};
      if (a.verdicts.contains("fileSafety")) row["fileSafety"] = a.verdicts["fileSafety"];
      rows.push_back(row);
    }
  }
  return rows;
}

}  // namespace

// Derives a stable id in UUID layout from an attachment's part id. It cannot be turned back into
// the part id, so the content lookup hashes each attachment again and compares. Both hashes are
// padded to 16 digits because the 8-4-4-4-12 split relies on exactly 32.
std::string files_id_for(std::string_view part_id) {
  // Two FNV-1a passes with different offsets give the 128 bits.
  auto fnv = [&](std::uint64_t h) {
    for (unsigned char c : part_id) h = (h ^ c) * 0x100000001b3ULL;
    return h;
  };
  const std::uint64_t hi = fnv(0xcbf29ce484222325ULL);
  const std::uint64_t lo = fnv(0x84222325cbf29ce4ULL);
  const std::string hex = fmt::format("{:016x}{:016x}", hi, lo);
  return fmt::format("{}-{}-{}-{}-{}", hex.substr(0, 8), hex.substr(8, 4), hex.substr(12, 4),
                     hex.substr(16, 4), hex.substr(20));
}

std::optional<Reply> files_route(World::State& st, Mailbox& mb, const RecordedRequest& r,
                                 const std::vector<std::string>& seg) {
  const bool list = seg.size() == 2 && seg[0] == "mailbox" && seg[1] == "files";
  const bool content = seg.size() == 4 && seg[0] == "mailbox" && seg[1] == "files" && seg[3] == "content";
  if (!list && !content) return std::nullopt;
  if (r.method != "GET") return std::nullopt;
  if (st.files.unavailable) return route_missing(r);

  if (list) {
    bool bad = false;
    auto limit = read_limit(r, 50, bad);
    if (bad) return validation_reply({"limit must be a whole number from 1"});
    auto kind = query_value(r, "kind");
    // Only ASCII letters are folded, here and in the filename, so other letters must match in
    // case. A search of nothing but whitespace filters nothing.
    auto q = mail_base::utf8::ascii_lowercase(trim_ws(query_value(r, "q").value_or("")));
    std::size_t offset = 0;
    if (auto cursor = query_value(r, "cursor"); cursor && !cursor->empty()) {
      auto o = read_offset_cursor(*cursor);
      if (!o) return error_reply(400, "invalid_cursor", "That page cursor is not valid.");
      offset = *o;
    }
    std::vector<json> rows;
    for (auto& row : list_rows(st, mb)) {
      if (kind && !kind->empty() && *kind != "all" && row.value("kind", std::string()) != *kind) continue;
      if (!q.empty() &&
          mail_base::utf8::ascii_lowercase(row.value("filename", std::string())).find(q) == std::string::npos)
        continue;
      rows.push_back(std::move(row));
    }
    json data = json::array();
    // The offset counts rows left after filtering, so a cursor fits only the same kind and q. With
    // 120 matches and a limit of 50, the cursors are o50, o100 and then null. An offset past the
    // end gives an empty last page.
    for (std::size_t i = offset; i < rows.size() && data.size() < *limit; ++i) data.push_back(rows[i]);
    bool more = offset + data.size() < rows.size();
    json page = {{"hasMore", more}};
    page["cursor"] = more ? json(fmt::format("o{}", offset + data.size())) : json(nullptr);
    return Reply::json(200, {{"data", data}, {"page", page}, {"attachable", st.files.attachable}});
  }

  const std::string& id = seg[2];
  // Seeded files are searched first and win if an attachment has the same id. The counter rises
  // only once a file is found.
  if (auto seeded = st.files.seeded.find(mb.id); seeded != st.files.seeded.end()) {
    for (const auto& f : seeded->second) {
      if (f.row.value("id", std::string()) != id) continue;
      ++st.files.downloads;
      const auto type = f.row.value("contentType", std::string("application/octet-stream"));
      return download_reply(
          f.bytes, type, f.download,
          f.disposition ? f.disposition : std::optional(disposition_for(f.row.value("filename", ""))));
    }
  }
  // This scan covers messages in every folder, so an attachment that the list leaves out can still
  // be fetched by its id.
  for (const auto& msg : mb.messages)
    for (const auto& a : msg.attachments)
      if (files_id_for(a.id) == id) {
        ++st.files.downloads;
        return download_reply(a.bytes, a.content_type, "normal", disposition_for(a.filename));
      }
  return error_reply(404, "not_found", "That file does not exist.");
}

std::optional<Reply> files_control(World::State& st, const std::string& name, const json& body) {
  if (name != "files") return std::nullopt;
  std::lock_guard lock(st.mutex);
  // Both flags change only when the body names them, and before the file list is checked, so they
  // stay changed even if the list is then rejected.
  if (body.contains("attachable")) st.files.attachable = body.value("attachable", true);
  if (body.contains("unavailable")) st.files.unavailable = body.value("unavailable", false);
  if (!body.contains("files")) return Reply::json(200, json::object());
  auto address = body.value("mailbox", std::string());
  Mailbox* mb = st.by_address(address);
  if (!mb) return validation_reply({"mailbox must name a mailbox of this world"});
  if (!body["files"].is_array()) return validation_reply({"files must be a list"});
  // The new list is built aside and stored only after every entry passes, so a bad entry leaves
  // the mailbox's previous files in place.
  std::vector<ListedFile> files;
  for (const auto& in : body["files"]) {
    if (!in.is_object() || !in.contains("id") || !in.contains("filename"))
      return validation_reply({"every file needs an id and a filename"});
    ListedFile f;
    if (auto b64 = in.find("contentBase64"); b64 != in.end() && b64->is_string()) {
      auto bytes = base64_decode(b64->get<std::string>());
      if (!bytes) return validation_reply({"contentBase64 is not base64"});
      f.bytes = std::move(*bytes);
    } else {
      f.bytes = in.value("content", std::string());
    }
    // "repeat": the content that many times over (large files without a large control body).
    if (const auto times = in.value("repeat", std::uint64_t{1}); times > 1) {
      std::string once = std::move(f.bytes);
      f.bytes.reserve(once.size() * times);
      for (std::uint64_t i = 0; i < times; ++i) f.bytes += once;
    }
    f.download = in.value("download", std::string("normal"));
    if (auto d = in.find("disposition"); d != in.end() && d->is_string())
      f.disposition = d->get<std::string>();
    const auto filename = in.value("filename", std::string());
    const auto type = in.value("contentType", std::string("application/octet-stream"));
    // The row is what the list shows, while downloads send f.bytes. A given sizeBytes therefore
    // changes only the listed size; the default is the length after repeating.
    f.row = {
        {"id", in["id"]},
        {"filename", filename},
        {"contentType", type},
        {"sizeBytes", in.value("sizeBytes", f.bytes.size())},
        {"kind", in.value("kind", file_kind(type, filename))},
        {"direction", in.value("direction", std::string("received"))},
        {"counterpart", in.value("counterpart", json{{"address", "sender@example.net"}, {"name", nullptr}})},
        {"occurredAt", in.value("occurredAt", rfc3339_millis(st.now()))},
        {"message",
         in.value("message",
                  json{{"id", "m-" + in.value("id", std::string())}, {"subject", ""}, {"folder", "inbox"}})}};
    if (in.contains("fileSafety")) f.row["fileSafety"] = in["fileSafety"];
    files.push_back(std::move(f));
  }
  // Replaces the mailbox's seeded files rather than adding to them, so an empty list clears them.
  st.files.seeded[mb->id] = std::move(files);
  return Reply::json(200, json::object());
}

// The download count is a single total across all mailboxes.
json files_state(const World::State& st) {
  return {{"downloads", st.files.downloads}, {"attachable", st.files.attachable}};
}

}  // namespace fake_service::detail
