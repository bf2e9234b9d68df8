// The cache of opened workspace files under data_dir/files-cache, one folder
// per account. Called by the engine open (with no entry spared) and by the
// files module; safe from any thread, failures are ignored.
#pragma once

#include <filesystem>
#include <optional>

namespace mail_core {

// Removes left-over temporary entries, entries unused for 24 hours, then the
// least recently used ones while the cache holds more than 256 MiB.
void evict_files_cache(const std::filesystem::path& cache_dir,
                       const std::optional<std::filesystem::path>& spare = std::nullopt);

}  // namespace mail_core
