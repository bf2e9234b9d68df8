// The Files list of an address and the on-disk files cache: one page of the
// list as the service answers it, opening a listed file through the cache
// (data_dir/files-cache/<account>/<file id>/{meta.json,payload/<name>}), and
// the records both use. Every function that reaches the service or the disk
// blocks: call it without a DbGuard, on a blocking lane. Any thread; opens of
// the same file serialise on that entry's lock.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/json_read.hpp"
#include "mail_records/records/file_answers.hpp"
#include "mail_records/records/safety.hpp"

namespace mail_core {

struct FileRow {
  std::string id;
  std::string filename;
  std::string content_type;
  std::uint64_t size_bytes = 0;
  std::string kind;
  std::string direction;  // "received" or "sent"
  mail_records::FileCounterpart counterpart;
  mail_records::DateTime occurred_at;
  mail_records::FileMessageRef message;
  std::optional<mail_records::FileSafety> file_safety;
  bool operator==(const FileRow&) const = default;
};

// Where the next page begins (the list's own page record: the message list's
// header clashes with compose's attachment limits).
struct FilesPageInfo {
  std::optional<std::string> cursor;
  bool has_more = false;
  bool operator==(const FilesPageInfo&) const = default;
};

struct FilesPage {
  std::vector<FileRow> data;
  FilesPageInfo page;
  bool attachable = false;
  bool operator==(const FilesPage&) const = default;
};

}  // namespace mail_core

namespace mail_records {

template <>
struct RecordSpec<mail_records::FileCounterpart> {
  using R = mail_records::FileCounterpart;
  static constexpr std::string_view name = "FileCounterpart";
  static constexpr auto members =
      std::make_tuple(field::required("address", &R::address), field::optional("name", &R::name));
};

template <>
struct RecordSpec<mail_records::FileMessageRef> {
  using R = mail_records::FileMessageRef;
  static constexpr std::string_view name = "FileMessage";
  static constexpr auto members =
      std::make_tuple(field::required("id", &R::id), field::defaulted("subject", &R::subject),
                      field::defaulted("folder", &R::folder), field::optional("mailboxId", &R::mailbox_id));
};

template <>
struct RecordSpec<mail_core::FileRow> {
  using R = mail_core::FileRow;
  static constexpr std::string_view name = "FileRow";
  static constexpr auto members = std::make_tuple(
      field::required("id", &R::id), field::required("filename", &R::filename),
      field::required("contentType", &R::content_type), field::required("sizeBytes", &R::size_bytes),
      field::required("kind", &R::kind), field::required("direction", &R::direction),
      field::required("counterpart", &R::counterpart), field::required("occurredAt", &R::occurred_at),
      field::required("message", &R::message), field::lenient("fileSafety", &R::file_safety));
};

template <>
struct RecordSpec<mail_core::FilesPageInfo> {
  using R = mail_core::FilesPageInfo;
  static constexpr std::string_view name = "PageInfo";
  static constexpr auto members =
      std::make_tuple(field::optional("cursor", &R::cursor), field::required("hasMore", &R::has_more));
};

template <>
struct RecordSpec<mail_core::FilesPage> {
  using R = mail_core::FilesPage;
  static constexpr std::string_view name = "FilesPage";
  static constexpr auto members =
      std::make_tuple(field::required("data", &R::data), field::required("page", &R::page),
                      field::defaulted("attachable", &R::attachable));
};

}  // namespace mail_records

namespace mail_core {

// ---- the list ----

struct FilesListQuery {
  std::optional<std::string> kind;
  std::optional<std::string> q;
  std::optional<std::string> cursor;
  std::optional<std::uint32_t> limit;
};

// One page of the address's Files list, after the kind, search, cursor and
// limit checks; "files_unavailable" when the server has no Files list.
std::expected<FilesPage, mail_records::CoreError> list_files(Engine& engine, std::string_view account_id,
                                                             const FilesListQuery& query);

// Whether a service error says the path is not served at all ("Cannot GET …").
bool route_missing(const mail_records::CoreError& error);

// The page as the call surface answers it, each received row with a verdict
// also carrying its file-safety explanation (`file`).
nlohmann::json write_files_page_json(const FilesPage& page);

// ---- the cache ----

inline constexpr std::uint64_t kMaxOpenBytes = 67'108'864;
inline constexpr std::int64_t kCacheFreshMs = 86'400'000;
inline constexpr std::int64_t kDownloadProtectSeconds = 300;

struct CacheMeta {
  std::string filename;
  std::string content_type;
  std::uint64_t size_bytes = 0;
  std::int64_t last_used_ms = 0;
  std::int64_t fetched_ms = 0;
  bool operator==(const CacheMeta&) const = default;
};

}  // namespace mail_core

namespace mail_records {

template <>
struct RecordSpec<mail_core::CacheMeta> {
  using R = mail_core::CacheMeta;
  static constexpr std::string_view name = "CacheMeta";
  static constexpr auto members = std::make_tuple(
      field::required("filename", &R::filename), field::required("contentType", &R::content_type),
      field::required("sizeBytes", &R::size_bytes), field::required("lastUsedMs", &R::last_used_ms),
      field::defaulted("fetchedMs", &R::fetched_ms));
};

}  // namespace mail_records

namespace mail_core {

struct CacheEntry {
  std::filesystem::path payload;
  CacheMeta meta;
};

// The file brought into the cache (or found there fresh) and where it lies.
std::expected<mail_records::OpenedFile, mail_records::CoreError> open_workspace_file(
    Engine& engine, std::string_view account_id, std::string_view part_id,
    const std::optional<std::string>& filename);

// A valid entry: meta.json reads, and its payload exists with that size.
std::optional<CacheEntry> read_cache_entry(const std::filesystem::path& entry);
// Replaces meta.json through a temporary file and a rename.
std::expected<void, mail_records::CoreError> write_cache_meta(const std::filesystem::path& entry,
                                                              const CacheMeta& meta);
// The name a payload is stored under: one safe path segment.
std::string cache_file_name(std::string_view filename);

// Whether an open is working on the entry right now (its row of the
// in-flight table exists); the eviction leaves such entries alone.
bool files_cache_entry_busy(const std::filesystem::path& entry);

// ---- the table preview ----

// Opens the file through the files cache and reads it with `read_table`
// (mail_files_table); blocks, so it runs on a blocking lane.
[[nodiscard]] std::expected<mail_records::FileTable, mail_records::CoreError> read_file_table(
    Engine& engine, std::string_view account_id, std::string_view part_id,
    const std::optional<std::string>& filename);

}  // namespace mail_core
