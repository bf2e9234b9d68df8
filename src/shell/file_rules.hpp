// The rules of the attachment and file commands and of the ov-part scheme
// that need no desktop: which files may be opened directly, the
// downloaded-from-the-internet mark, the proposed name of a save, the strict
// base64 of save_bytes, saving a copy, and splitting an ov-part address into
// its two ids. Pure or plain file work; any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mail_records/errors.hpp"

namespace shell {

// The lower-case extensions that may be opened with the default application.
inline constexpr std::size_t kOpenAllowListSize = 46;
bool extension_may_open(std::string_view extension);

// Nothing when the path's extension is on the open list, else the refusal
// "file_open_refused".
std::expected<void, mail_records::CoreError> check_open_allowed(const std::filesystem::path& path);

// The freedesktop mark of a downloaded file: the extended attributes
// user.xdg.origin.url and user.xdg.referrer.url. False when the file system
// refuses them; then the file must not be opened or shown.
bool mark_downloaded(const std::filesystem::path& path, std::string_view origin_url,
                     std::string_view referrer_url);

// Takes every executable bit off, so that nothing the mail brought can be run
// by a double click; false when the mode cannot be changed.
bool clear_executable_bits(const std::filesystem::path& path);

// The name a save dialog proposes: the path's last component, or "file".
std::string proposed_file_name(const std::filesystem::path& path);

// Standard base64 with canonical padding only; none for anything else.
std::optional<std::string> decode_base64_strict(std::string_view text);

// Copies (or, for `bytes`, writes) to `dest`, replacing a file there, with
// mode 0644 and then the mark; a failed mark keeps the saved file.
std::expected<void, mail_records::CoreError> save_copy(const std::filesystem::path& from,
                                                       const std::filesystem::path& dest,
                                                       std::string_view origin_url,
                                                       std::string_view referrer_url);
std::expected<void, mail_records::CoreError> save_bytes_to(std::string_view bytes,
                                                           const std::filesystem::path& dest,
                                                           std::string_view origin_url,
                                                           std::string_view referrer_url);

// The whole file, or the file error.
std::expected<std::string, mail_records::CoreError> read_whole_file(const std::filesystem::path& path);

// The name of the file filter a page's file chooser offers for the types its
// field accepts ("CSV or vCard files", "Images"); empty when it names none
// (the field takes any file).
std::string chooser_filter_name(const std::vector<std::string>& mime_types);

// The address after its ov-part prefixes ("ov-part://localhost/",
// "ov-part://", "http://ov-part.localhost/", "https://ov-part.localhost/",
// each trimmed as often as it repeats, in that order).
std::string part_request_path(std::string_view uri);
// The message id and the part id: the first two non-empty pieces between
// "/" characters, as they stand (no decoding; a query stays attached).
std::pair<std::string, std::string> split_part_ids(std::string_view path);

// The script-src hash of the message body frame from the web build's
// csp-hashes.json text, or none when it has none.
std::optional<std::string> frame_script_hash_from(std::string_view csp_hashes_json);

}  // namespace shell
