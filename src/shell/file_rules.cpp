/*
 * Applies the rules for files that come with mail: what may be opened, how a file is marked, and
 * how a copy is saved. Both save functions put the bytes at the destination first and then share
 * finish_saved, which sets the mode and tries the marks. The remaining functions mostly work on
 * text, taking part addresses apart, picking a script hash and naming a chooser filter. No state
 * is kept between calls.
 */
#include "file_rules.hpp"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "mail_base/encoding.hpp"
#include "mail_base/utf8.hpp"
#include "mail_base/whole_file.hpp"

namespace codes = mail_records::codes;

namespace shell {

namespace fs = std::filesystem;
using mail_records::core_error_text;
using mail_records::CoreError;
using mail_records::file_error;

namespace {

// Entries must be lower case, since only the input is folded. The size must match the entries: a
// larger one would leave empty strings at the end, and a name such as "notes." would then pass.
constexpr std::array<std::string_view, kOpenAllowListSize> kOpenAllowList = {
    "pdf",  "txt",  "md",  "rtf",  "csv",  "tsv",   "log",     "json", "doc",  "docx", "xls", "xlsx",
    "ppt",  "pptx", "odt", "ods",  "odp",  "pages", "numbers", "key",  "epub", "png",  "jpg", "jpeg",
    "gif",  "webp", "bmp", "tif",  "tiff", "heic",  "heif",    "avif", "mp3",  "m4a",  "wav", "aac",
    "flac", "ogg",  "oga", "opus", "mp4",  "m4v",   "mov",     "webm", "mkv",  "avi"};

}  // namespace

bool extension_may_open(std::string_view extension) {
  const std::string lower = mail_base::utf8::ascii_lowercase(extension);
  for (std::string_view e : kOpenAllowList)
    if (e == lower) return true;
  return false;
}

std::expected<void, CoreError> check_open_allowed(const fs::path& path) {
  const std::string name = mail_base::utf8::make_valid(path.filename().string());
  const std::size_t dot = name.rfind('.');
  // Only the last extension counts: "report.PDF" passes, "a.pdf.exe" is judged as "exe", and
  // ".pdf" is refused because its dot is at index 0.
  if (dot != std::string::npos && dot != 0 && extension_may_open(std::string_view(name).substr(dot + 1)))
    return {};
  return std::unexpected(
      core_error_text(codes::kFileOpenRefused,
                      "This kind of file isn't opened from Ornevo Mail. Save it, or show it in its folder."));
}

bool mark_downloaded(const fs::path& path, std::string_view origin_url, std::string_view referrer_url) {
  // Flags of 0 create or replace the attribute. If the first call fails, the second is not tried.
  return setxattr(path.c_str(), "user.xdg.origin.url", origin_url.data(), origin_url.size(), 0) == 0 &&
         setxattr(path.c_str(), "user.xdg.referrer.url", referrer_url.data(), referrer_url.size(), 0) == 0;
}

bool clear_executable_bits(const fs::path& path) {
  std::error_code ec;
  // The remove option leaves the read and write bits as they were, and nofollow keeps a symlink's
  // target untouched.
  fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::remove | fs::perm_options::nofollow, ec);
  return !ec;
}

std::string proposed_file_name(const fs::path& path) {
  const std::string name = mail_base::utf8::make_valid(path.filename().string());
  // A path ending in a slash has an empty last component, so it also gets the fallback.
  if (name.empty() || name == "." || name == "..") return "file";
  return name;
}

std::optional<std::string> decode_base64_strict(std::string_view text) {
  auto bytes = mail_base::encoding::base64_decode(text);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

namespace {

std::expected<void, CoreError> finish_saved(const fs::path& dest, std::string_view origin_url,
                                            std::string_view referrer_url) {
  // Gives both kinds of save the same mode, since copy_file carries over the source's permissions
  // while a newly created stream file depends on the umask.
  if (chmod(dest.c_str(), 0644) != 0)
    return std::unexpected(file_error(std::error_code(errno, std::generic_category())));
  (void)mark_downloaded(dest, origin_url, referrer_url);  // the saved file stays even unmarked
  return {};
}

}  // namespace

std::expected<void, CoreError> save_copy(const fs::path& from, const fs::path& dest,
                                         std::string_view origin_url, std::string_view referrer_url) {
  std::error_code ec;
  fs::copy_file(from, dest, fs::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected(file_error(ec));
  return finish_saved(dest, origin_url, referrer_url);
}

std::expected<void, CoreError> save_bytes_to(std::string_view bytes, const fs::path& dest,
                                             std::string_view origin_url, std::string_view referrer_url) {
  {
    std::ofstream out(dest, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check must come after it to catch a late failure such as
    // a full disk. A failed open also ends up there.
    out.close();
    if (!out) return std::unexpected(file_error("the file could not be written"));
  }
  return finish_saved(dest, origin_url, referrer_url);
}

std::expected<std::string, CoreError> read_whole_file(const fs::path& path) {
  auto bytes = mail_base::read_whole_file(path);
  if (!bytes) return std::unexpected(file_error(bytes.error()));
  return std::move(*bytes);
}

std::string part_request_path(std::string_view uri) {
  for (std::string_view prefix :
       {"ov-part://localhost/", "ov-part://", "http://ov-part.localhost/", "https://ov-part.localhost/"})
    while (uri.starts_with(prefix)) uri.remove_prefix(prefix.size());
  return std::string(uri);
}

std::pair<std::string, std::string> split_part_ids(std::string_view path) {
  std::string ids[2];
  int found = 0;
  std::size_t start = 0;
  // For "m1//p2/x" the pieces are "m1", an empty one that is skipped, and "p2"; the rest is
  // ignored. The last piece sets start to size + 1, which ends the loop. Ids not found stay empty.
  while (found < 2 && start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) ids[found++] = std::string(path.substr(start, end - start));
    start = end + 1;
  }
  return {std::move(ids[0]), std::move(ids[1])};
}

std::optional<std::string> frame_script_hash_from(std::string_view csp_hashes_json) {
  // With exceptions off, malformed text yields a discarded value, which fails the object check
  // below.
  const auto value = nlohmann::json::parse(csp_hashes_json, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find("script-src");
  if (it == value.end() || !it->is_array() || it->empty() || !(*it)[0].is_string()) return std::nullopt;
  std::string hash = (*it)[0].get<std::string>();
  // Only a hash source may join the policy.
  if (hash.size() < 10 || !hash.starts_with("'sha256-") || !hash.ends_with("'")) return std::nullopt;
  // Skips the 8 characters of the prefix and drops the closing quote, hence size - 9; the minimum
  // of 10 leaves at least one character to check. A space or semicolon here could otherwise bring
  // further sources or directives into the policy.
  for (char c : std::string_view(hash).substr(8, hash.size() - 9))
    if (mail_base::encoding::base64_value(c) < 0 && c != '=') return std::nullopt;
  return hash;
}

std::string chooser_filter_name(const std::vector<std::string>& mime_types) {
  // Each kind once, in the order the field names them.
  std::vector<std::string> kinds;
  const auto add = [&](std::string kind) {
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(std::move(kind));
  };
  for (const auto& t : mime_types) {
    if (t == "text/csv")
      add("CSV");
    else if (t == "text/vcard" || t == "text/x-vcard")
      add("vCard");
    else if (t.starts_with("image/"))
      add("image");
    else if (t == "application/pdf")
      add("PDF");
    else if (!t.empty() && t != "*/*")
      add("other");
  }
  if (kinds.empty()) return {};
  if (kinds.size() == 1 && kinds[0] == "image") return "Images";
  // "other" has no wording of its own, so it forces the general name, as do three or more kinds.
  // PDF and image types together give "PDF or image files".
  if (std::find(kinds.begin(), kinds.end(), "other") != kinds.end() || kinds.size() > 2)
    return "Supported files";
  std::string name = kinds[0];
  if (kinds.size() == 2) name += " or " + (kinds[1] == "image" ? std::string("image") : kinds[1]);
  return name + " files";
}

}  // namespace shell
