// The Files entry's local copy as the desktop commands take it.
#include <fmt/format.h>

#include "files/files.hpp"
#include "mail_api/wire.hpp"
#include "mail_base/try.hpp"
#include "mail_core/workspace_files.hpp"

using mail_records::CoreError;

namespace mail_core {

// The path points into the files cache, so a later eviction can remove the file; use it soon
// rather than keeping it.
std::expected<std::filesystem::path, CoreError> workspace_file_copy(
    Engine& engine, std::string_view account_id, std::string_view file_id,
    const std::optional<std::string>& filename) {
  OV_TRY(opened, open_workspace_file(engine, account_id, file_id, filename));
  return std::filesystem::path(opened->path);
}

std::string workspace_file_origin(std::string_view api_base, std::string_view file_id) {
  // Only file_id is encoded; api_base goes in as given, so a trailing slash there would be
  // doubled.
  return fmt::format("{}/mailbox/files/{}/content", api_base, mail_api::encode_path_segment(file_id));
}

}  // namespace mail_core
