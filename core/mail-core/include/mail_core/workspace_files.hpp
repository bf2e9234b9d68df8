// The local copy of an entry of an address's Files list, for the desktop's
// save, open, reveal and bytes commands (the shell sees no more of the files
// cache than this).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

// The path of the entry's copy in the files cache, downloaded first when the
// cache holds no fresh copy. Blocks on the service: call it without a DbGuard.
[[nodiscard]] std::expected<std::filesystem::path, mail_records::CoreError> workspace_file_copy(
    Engine& engine, std::string_view account_id, std::string_view file_id,
    const std::optional<std::string>& filename);

// Where the service serves the entry's bytes: the address its download mark
// names.
std::string workspace_file_origin(std::string_view api_base, std::string_view file_id);

}  // namespace mail_core
