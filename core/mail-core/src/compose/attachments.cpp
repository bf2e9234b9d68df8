// Attaching files to drafts: the limits every way of attaching obeys, the
// local copies under "outgoing", and taking an entry out again. Only files
// the user chose are read: the web view names paths, and a page it shows
// must not be able to make the engine upload an arbitrary file.
#include <fmt/format.h>

#include <fstream>
#include <mutex>
#include <unordered_map>

#include "compose/compose_state.hpp"
#include "mail_api/compose_endpoints.hpp"
#include "mail_base/private_files.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/draft_attachments.hpp"
#include "mail_core/drafts.hpp"
#include "mail_core/sending.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_core/store/settings.hpp"
#include "mail_records/json_read.hpp"

using mail_records::core_error;
using mail_records::CoreError;
using mail_records::Draft;
using mail_records::DraftAttachment;
using mail_records::file_error;
using mail_records::read_record_text;
using mail_records::RecordSpec;

namespace codes = mail_records::codes;

namespace mail_records {

// Reads the stored "attachment_limits" setting. A record that fails to read makes
// load_attachment_limits use the built-in values for all three limits, never a mix.
template <>
struct RecordSpec<mail_core::AttachmentLimits> {
  using R = mail_core::AttachmentLimits;
  static constexpr std::string_view name = "AttachmentLimits";
  static constexpr auto members = std::make_tuple(field::required("maxBytes", &R::max_bytes),
                                                  field::required("maxMessageBytes", &R::max_message_bytes),
                                                  field::required("maxCount", &R::max_count));
};

}  // namespace mail_records

namespace mail_core {

namespace {

// Rounds up, so that a file just over a limit does not show the limit's own number: 26'214'401
// bytes reads "26 MiB" against a limit of 25 MiB. Dividing first keeps very large sizes from
// overflowing.
std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1'048'576;
  return fmt::format("{} MiB", bytes / kMiB + (bytes % kMiB != 0 ? 1 : 0));
}

// Extension (lower case) → the first MIME type /etc/mime.types gives for it.
const std::unordered_map<std::string, std::string>& mime_table() {
  // Filled once, on first use, so later edits of the file go unseen until a restart. If the file
  // cannot be read the table stays empty and content_type_for answers its general type for every
  // name.
  static const std::unordered_map<std::string, std::string> table = [] {
    std::unordered_map<std::string, std::string> out;
    std::ifstream in("/etc/mime.types");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      std::string type, ext;
      if (!(words >> type)) continue;
      while (words >> ext) out.emplace(ext, type);  // the first type stays
    }
    return out;
  }();
  return table;
}

std::string content_type_for(std::string_view name) {
  const auto dot = name.rfind('.');
  // No dot, or nothing after the last one, as in "notes.".
  if (dot == std::string_view::npos || dot + 1 >= name.size()) return "application/octet-stream";
  // Only the part after the last dot counts: "a.tar.GZ" is looked up as "gz".
  const std::string ext = mail_base::utf8::ascii_lowercase(name.substr(dot + 1));
  // A separator here means that the dot belongs to a directory part: "a.d/file" would give the
  // extension "d/file".
  if (ext.find_first_of("/\\") != std::string::npos) return "application/octet-stream";
  auto it = mime_table().find(ext);
  return it == mime_table().end() ? "application/octet-stream" : it->second;
}

// Builds a single path component: "a/b.txt" at position 2 becomes "2-a_b.txt". Without the
// replacement a name could lead to another directory, and the number keeps files of the same name
// apart.
std::string local_copy_name(std::size_t position, std::string_view name) {
  std::string safe(name);
  for (auto& c : safe)
    if (c == '/' || c == '\\') c = '_';
  return fmt::format("{}-{}", position, safe);
}

// Resolves links and relative parts and fails if the file does not exist. grant_attach_path stores
// paths in the same form, so the lookup in check_granted can compare plain strings.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> canonical_path(
    const std::filesystem::path& path) {
  std::error_code ec;
  auto out = std::filesystem::canonical(path, ec);
  if (ec) return std::unexpected(file_error(ec));
  return out;
}

// Compares whole components, so "/data/mailbox" is not within "/data/mail" as a text prefix test
// would say. A directory is within itself. Both paths are expected in canonical form.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& dir) {
  auto p = path.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++p)
    if (p == path.end() || *p != *d) return false;
  return true;
}

// Whether the user chose this file a short while ago; never the engine's own data.
[[nodiscard]] std::expected<void, CoreError> check_granted(Engine& engine,
                                                           const std::filesystem::path& canonical) {
  std::error_code ec;
  const auto data_dir = std::filesystem::canonical(engine.data_dir, ec);
  bool granted = false;
  {
    auto grants = engine.compose_state().attach_grants.lock();
    auto it = grants->find(canonical.string());
    // Using a grant does not spend it: the same file can be attached again until the time runs
    // out, the last millisecond included.
    granted = it != grants->end() && it->second >= engine.clock.wall_ms();
  }
  if (!granted || (!ec && is_within(canonical, data_dir)))
    return std::unexpected(
        validation_error_from_fields({"Choose the file with the file picker to attach it."}));
  return {};
}

}  // namespace

// Guards the deletion in remove_attachment: true only for paths below the data directory, not for
// the directory itself. If a path cannot be resolved the answer is false, and the file is left
// alone.
bool is_engine_file(const Engine& engine, const std::string& local_path) {
  std::error_code ec;
  const auto data_dir = std::filesystem::canonical(engine.data_dir, ec);
  if (ec) return false;
  // The weak form also resolves a path whose file is already gone.
  const auto file = std::filesystem::weakly_canonical(local_path, ec);
  return !ec && is_within(file, data_dir) && file != data_dir;
}

// Records that the user chose this file, for kAttachGrantMs from now. Choosing it again starts the
// time anew.
void grant_attach_path(Engine& engine, const std::filesystem::path& path) {
  std::error_code ec;
  auto canonical = std::filesystem::canonical(path, ec);
  if (ec) return;  // nothing there to attach
  auto grants = engine.compose_state().attach_grants.lock();
  const std::int64_t now = engine.clock.wall_ms();
  // Drops expired grants on each new one, so the map does not grow for the life of the engine. The
  // strict comparison matches check_granted, where a grant ending right now still holds.
  std::erase_if(*grants, [&](const auto& g) { return g.second < now; });
  (*grants)[canonical.string()] = now + kAttachGrantMs;
}

// Fails only when the store cannot be read; a missing or unreadable setting gives the defaults.
std::expected<AttachmentLimits, CoreError> load_attachment_limits(Engine& engine) {
  std::optional<std::string> text;
  {
    DbGuard guard(engine.store());
    OV_TRY(stored, get_setting(guard, "attachment_limits"));
    text = std::move(*stored);
  }
  if (!text) return AttachmentLimits{};
  auto limits = read_record_text<AttachmentLimits>(*text);
  return limits ? *limits : AttachmentLimits{};
}

CoreError attachment_too_large_error(std::string_view name, std::uint64_t size, std::uint64_t max) {
  return core_error(codes::kAttachmentTooLarge, fmt::format("{} is {} \u2014 each file can be up to {}.",
                                                            name, size_text(size), size_text(max)));
}

// Checks one new file against the limits; entries are the files already on the draft, without the
// new one. The order decides which message the user sees when several limits are broken: single
// size, total, then count.
std::expected<void, CoreError> check_attachment_limits(Engine& engine,
                                                       const std::vector<DraftAttachment>& entries,
                                                       std::string_view name, std::uint64_t size) {
  OV_TRY(limits, load_attachment_limits(engine));
  if (size > limits->max_bytes)
    return std::unexpected(attachment_too_large_error(name, size, limits->max_bytes));
  // Starts with the new file: 15 MiB attached plus 12 MiB new is 27 MiB and fails a limit of 25
  // MiB, though each file alone would pass.
  std::uint64_t total = size;
  for (const auto& e : entries) total += e.size_bytes;
  if (total > limits->max_message_bytes)
    return std::unexpected(
        core_error(codes::kAttachmentsTooLarge,
                   fmt::format("Together these files are {} \u2014 a message can carry up to {}.",
                               size_text(total), size_text(limits->max_message_bytes))));
  // With a limit of 10, a draft that already has 10 files refuses the next one.
  if (entries.size() >= limits->max_count)
    return std::unexpected(core_error(codes::kTooManyAttachments,
                                      fmt::format("A message can carry up to {} files.", limits->max_count)));
  return {};
}

// Attaches a file by path, provided the user chose it. The checks and the reading use the
// canonical path, so a link is judged by the file it leads to.
std::expected<Draft, CoreError> attach_path(Engine& engine, std::string_view draft_id,
                                            const std::filesystem::path& path) {
  OV_TRY(canonical, canonical_path(path));
  OV_CHECK(check_granted(engine, *canonical));
  std::error_code ec;
  const auto length = std::filesystem::file_size(*canonical, ec);
  if (ec) return std::unexpected(file_error(ec));
  // The name comes from the path as given, so a file chosen through a link keeps the link's name.
  // A path that ends in a separator has no file name, hence the fallback.
  std::string name = mail_base::utf8::make_valid(path.filename().string());
  if (name.empty()) name = "file";
  OV_TRY(limits, load_attachment_limits(engine));
  // Refuses by size before the whole file is read into memory. attach_bytes checks again with the
  // number of bytes really read, as the file may have changed since.
  if (length > limits->max_bytes)
    return std::unexpected(attachment_too_large_error(name, length, limits->max_bytes));
  std::ifstream in(*canonical, std::ios::binary);
  if (!in) return std::unexpected(file_error("the file could not be opened"));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(file_error("the file could not be read"));
  return attach_bytes(engine, draft_id, name, bytes);
}

// Writes the bytes to a local copy, records it on the draft and starts the attaching. All limits
// are checked before anything is written.
std::expected<Draft, CoreError> attach_bytes(Engine& engine, std::string_view draft_id, std::string_view name,
                                             std::string_view bytes) {
  OV_TRY(draft, load_draft(engine.store(), draft_id));
  OV_CHECK(check_attachment_limits(engine, draft->attachments, name, bytes.size()));
  const auto dir = draft_outgoing_dir(engine, draft->account_id, draft->id);
  std::error_code ec = mail_base::create_private_directories(dir);
  if (ec) return std::unexpected(file_error(ec));
  // A name already taken (an entry removed before) gets a number of its own.
  std::size_t position = draft->attachments.size();
  std::filesystem::path file = dir / local_copy_name(position, name);
  // Two files give "0-a.txt" and "1-b.txt"; with the first removed, a new "b.txt" finds "1-b.txt"
  // taken and becomes "2-b.txt". position stays 1: it is the index in the draft's list, not the
  // number in the file name.
  for (std::size_t n = position + 1; std::filesystem::exists(file, ec); ++n)
    file = dir / local_copy_name(n, name);
  {
    // Created first and only then opened for writing, so the stream truncates a file that already
    // has its private permissions instead of making one with the default ones.
    if (auto made = mail_base::create_private_file(file))
      return std::unexpected(file_error("the local copy could not be written"));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return std::unexpected(file_error("the local copy could not be written"));
  }
  DraftAttachment entry;
  entry.filename = std::string(name);
  entry.content_type = content_type_for(name);
  entry.size_bytes = bytes.size();
  entry.local_path = file.string();
  entry.state = "uploading";
  draft->attachments.push_back(std::move(entry));
  // Saved before the next call, which refers to the entry by its position in the stored draft.
  OV_TRY(saved, save_draft(engine, std::move(*draft), true));
  OV_CHECK(attach_local_file_to_draft(engine, draft_id, file, position));
  // Loaded afresh, because the local draft was moved into save_draft and the attaching may have
  // changed the stored entry.
  return load_draft(engine.store(), draft_id);
}

// Takes an entry off the draft, at the service and on disk. An index past the end is no error: the
// draft is saved and returned with its list unchanged.
std::expected<Draft, CoreError> remove_attachment(Engine& engine, std::string_view draft_id,
                                                  std::uint64_t index) {
  OV_TRY(draft, load_draft(engine.store(), draft_id));
  if (index < draft->attachments.size()) {
    // A copy, since erasing on the next line would leave a reference pointing at another entry or
    // past the end.
    const DraftAttachment entry = draft->attachments[index];
    draft->attachments.erase(draft->attachments.begin() + static_cast<std::ptrdiff_t>(index));
    if (entry.id) {
      // Whether the service forgets its copy does not change the removal.
      (void)authorized_call(engine, draft->account_id, [&](const std::string& token) {
        return mail_api::delete_attachment(engine.api, token, *entry.id);
      });
    }
    // Deletes only files in the engine's own directory; a local_path that leads elsewhere is left
    // on disk.
    if (entry.local_path && is_engine_file(engine, *entry.local_path)) {
      std::error_code ec;
      std::filesystem::remove(*entry.local_path, ec);
    }
  }
  return save_draft(engine, std::move(*draft), true);
}

}  // namespace mail_core
