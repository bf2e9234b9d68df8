// The table preview of a Files-list file: opened through the files cache,
// then read whole and parsed. The call already runs on the pool's blocking
// lane (filesTable awaits), so the parse blocks that thread and no other.
#include <cstdio>

#include "files/files.hpp"
#include "mail_base/try.hpp"
#include "mail_files_table/files_table.hpp"

using mail_files_table::file_no_table_error;
using mail_files_table::file_table_too_large_error;
using mail_files_table::kTableMaxFileBytes;
using mail_files_table::read_table;
using mail_files_table::table_kind;
using mail_records::CoreError;
using mail_records::file_error;
using mail_records::FileTable;

namespace mail_core {

std::expected<FileTable, CoreError> read_file_table(Engine& engine, std::string_view account_id,
                                                    std::string_view part_id,
                                                    const std::optional<std::string>& filename) {
  OV_TRY(opened, open_workspace_file(engine, account_id, part_id, filename));
  if (!table_kind(opened->content_type, opened->filename)) return std::unexpected(file_no_table_error());
  if (opened->size_bytes > kTableMaxFileBytes) return std::unexpected(file_table_too_large_error());

  std::FILE* file = std::fopen(opened->path.c_str(), "rb");
  if (file == nullptr) return std::unexpected(file_error(std::error_code(errno, std::generic_category())));
  // One byte past the limit is enough to tell a file that grew since.
  std::string bytes(static_cast<std::size_t>(kTableMaxFileBytes) + 1, '\0');
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::unexpected(file_error("read failed"));
  bytes.resize(got);
  return read_table(bytes, opened->content_type, opened->filename);
}

}  // namespace mail_core
