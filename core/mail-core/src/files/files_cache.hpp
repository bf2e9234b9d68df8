// Eviction of the cache of opened Files-list files under data_dir/files-cache
// (one folder per account, one entry folder per file). Run by the engine open
// with nothing spared and by every download of the files module. Safe from
// any thread; takes no lock itself, and every file-system error is skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace mail_core {

// The budget the least recently used entries are removed down to.
inline constexpr std::uint64_t kFilesCacheBudgetBytes = 268'435'456;

// Removes ".part" files and invalid entries older than an hour, entries
// fetched a day ago or more, then the least recently used entries while the
// cache holds more than 256 MiB. `keep`, entries used within `window_s`
// seconds of `now_ms`, and entries for which `busy` answers true (another
// open is working on them) are left alone.
void evict_files_cache(const std::filesystem::path& cache_dir,
                       const std::optional<std::filesystem::path>& keep, std::int64_t window_s,
                       std::int64_t now_ms, bool (*busy)(const std::filesystem::path& entry) = nullptr);

}  // namespace mail_core
