// One page of the Files list: checks on the query, then GET /mailbox/files
// through the authorised-call pattern. Nothing is kept between calls.
#include <algorithm>
#include <array>

#include "files/files.hpp"
#include "mail_api/compose_endpoints.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/reading.hpp"
#include "mail_records/records/safety.hpp"

using mail_records::core_error;
using mail_records::CoreError;
using mail_records::put_file_counterpart_member;
using mail_records::put_file_message_member;
using mail_records::put_file_safety_member;
using mail_records::put_occurred_at_member;
using mail_records::read_record;
using mail_records::to_core_error;
using mail_records::unexpected_response_error;
using mail_records::write_file_safety_view_json;
namespace codes = mail_records::codes;

namespace mail_core {
namespace {

constexpr std::array<std::string_view, 9> kKinds = {"all",   "image", "pdf",  "document", "spreadsheet",
                                                    "video", "audio", "text", "other"};
constexpr std::size_t kMaxQueryChars = 200;
// Counted in bytes, unlike the search limit above, which counts decoded characters.
constexpr std::size_t kMaxCursorBytes = 200;
constexpr std::uint32_t kMaxLimit = 200;

// Steps over whole decoded characters, so the cut never splits one: for "héllo" and a count of 2
// it advances 1 byte, then 2, and keeps the 3 bytes of "hé".
std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < text.size() && n < count; ++n) i += mail_base::utf8::decode(text, i).len;
  return std::string(text.substr(0, i));
}

}  // namespace

// The not-found code alone would also match other not-found answers; the message prefix sets an
// unserved route apart.
bool route_missing(const CoreError& error) {
  return error.code == codes::kNotFound && error.message.starts_with("Cannot ");
}

std::expected<FilesPage, CoreError> list_files(Engine& engine, std::string_view account_id,
                                               const FilesListQuery& query) {
  mail_api::FilesQuery wire;
  if (query.kind) {
    if (std::ranges::find(kKinds, *query.kind) == kKinds.end()) {
      std::string kinds;
      for (auto k : kKinds) kinds += (kinds.empty() ? "" : ", ") + std::string(k);
      return std::unexpected(core_error(codes::kBadArgument, "kind: one of " + kinds));
    }
    wire.kind = *query.kind;
  }
  if (query.q) {
    // Trimming comes first, so outer spaces don't use up the 200 characters; a blank search leaves
    // wire.q untouched and is no error.
    std::string q = first_chars(mail_base::utf8::trim(*query.q), kMaxQueryChars);
    if (!q.empty()) wire.q = std::move(q);
  }
  if (query.cursor) {
    // Refused rather than cut, since a shortened cursor would no longer be the one handed out.
    if (query.cursor->size() > kMaxCursorBytes)
      return std::unexpected(core_error(codes::kBadArgument, "cursor: too long"));
    wire.cursor = *query.cursor;
  }
  // Out-of-range limits are pulled in, not refused: 0 becomes 1 and 500 becomes 200.
  if (query.limit) wire.limit = std::clamp<std::uint32_t>(*query.limit, 1, kMaxLimit);

  // The token arrives as an argument, so the request uses whichever one authorized_call supplies;
  // engine and wire are only borrowed.
  auto answer = authorized_call(engine, account_id, [&](const std::string& token) {
    return mail_api::get_files(engine.api, token, wire);
  });
  if (!answer) {
    // Tested before the general return below, so callers can tell a server without this list from
    // other failures, which pass through unchanged.
    if (route_missing(answer.error()))
      return std::unexpected(
          core_error(codes::kFilesUnavailable, "Files isn't available on this server yet."));
    return std::unexpected(std::move(answer.error()));
  }
  auto page = read_record<FilesPage>(*answer);
  // An answer that doesn't fit the record fails the whole page, not just one row.
  if (!page)
    return std::unexpected(to_core_error(unexpected_response_error(page.error().text(), answer->dump())));
  return std::move(*page);
}

nlohmann::json write_files_page_json(const FilesPage& page) {
  nlohmann::json data = nlohmann::json::array();
  for (const auto& row : page.data) {
    nlohmann::json o = nlohmann::json::object();
    o["id"] = row.id;
    o["filename"] = row.filename;
    o["contentType"] = row.content_type;
    o["sizeBytes"] = row.size_bytes;
    o["kind"] = row.kind;
    o["direction"] = row.direction;
    put_file_counterpart_member(o, row.counterpart);
    put_occurred_at_member(o, row.occurred_at);
    put_file_message_member(o, row.message);
    // Without a verdict the member is left out rather than written as null.
    if (row.file_safety) put_file_safety_member(o, row.file_safety);
    // Only files that came in are explained: a file the address sent is its own.
    if (auto view = describe_file_safety(row.file_safety, row.direction == "received"))
      o["file"] = write_file_safety_view_json(*view);
    data.push_back(std::move(o));
  }
  nlohmann::json out = nlohmann::json::object();
  out["data"] = std::move(data);
  // The cursor key is written even when there is no cursor, as null.
  out["page"] = {{"cursor", page.page.cursor ? nlohmann::json(*page.page.cursor) : nlohmann::json(nullptr)},
                 {"hasMore", page.page.has_more}};
  out["attachable"] = page.attachable;
  return out;
}

}  // namespace mail_core
