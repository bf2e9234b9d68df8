// Does nothing until the files module lands with the cache's eviction rules.
#include "mail_core/files_cache.hpp"

namespace mail_core {

void evict_files_cache(const std::filesystem::path&, const std::optional<std::filesystem::path>&) {}

}  // namespace mail_core
