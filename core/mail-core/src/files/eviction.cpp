// Keeping the files cache small: abandoned and stale items first, then the
// least recently used entries down to the budget.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "files/files.hpp"
#include "files/files_cache.hpp"
#include "mail_records/ids.hpp"

using mail_records::now_ms;

namespace mail_core {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kAbandonedMs = 3'600'000;

// Last written more than an hour before `now_ms`; a time that cannot be read
// or lies in the future is never old.
bool older_than_an_hour(const fs::path& path, std::int64_t now_ms) {
  std::error_code ec;
  const auto written = fs::last_write_time(path, ec);
  if (ec) return false;
  const auto sys = std::chrono::file_clock::to_sys(written);
  const std::int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
  return now_ms - ms > kAbandonedMs;
}

// The items of a folder; an error ends the listing (nothing is thrown).
std::vector<fs::path> list_folder(const fs::path& folder, bool* failed = nullptr) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (failed != nullptr) *failed = true;
    return out;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    out.push_back(it->path());
  }
  return out;
}

struct Candidate {
  std::int64_t last_used_ms;
  std::uint64_t size;
  fs::path entry;
};

}  // namespace

void evict_files_cache(const fs::path& cache_dir, const std::optional<fs::path>& keep, std::int64_t window_s,
                       std::int64_t now_ms, bool (*busy)(const fs::path& entry)) {
  std::uint64_t total = 0;
  std::vector<Candidate> candidates;
  const auto add = [&](std::uint64_t n) { total = n > UINT64_MAX - total ? UINT64_MAX : total + n; };

  bool failed = false;
  const auto items = list_folder(cache_dir, &failed);
  if (failed) return;
  for (const auto& item : items) {
    if (item.filename() == ".tmp") {
      for (const auto& part : list_folder(item)) {
        if (older_than_an_hour(part, now_ms)) {
          std::error_code rm;
          fs::remove_all(part, rm);
        } else {
          std::error_code size_ec;
          const auto size = fs::file_size(part, size_ec);
          if (!size_ec) add(size);
        }
      }
      continue;
    }
    for (const auto& entry : list_folder(item)) {
      if (keep && entry == *keep) continue;
      const auto valid = read_cache_entry(entry);
      // An entry that another open holds may have just been validated by it.
      if (busy != nullptr && busy(entry)) {
        if (valid) add(valid->meta.size_bytes);
        continue;
      }
      if (!valid) {
        if (older_than_an_hour(entry, now_ms)) {
          std::error_code rm;
          fs::remove_all(entry, rm);
        }
        continue;
      }
      const std::int64_t since_use = now_ms - valid->meta.last_used_ms;
      if (since_use >= 0 && since_use < window_s * 1000) {
        add(valid->meta.size_bytes);
        continue;
      }
      // A fetch time in the future is no proof of a recent fetch.
      const std::int64_t age = now_ms - valid->meta.fetched_ms;
      if (age >= 0 && age < kCacheFreshMs) {
        candidates.push_back({valid->meta.last_used_ms, valid->meta.size_bytes, entry});
      } else {
        std::error_code rm;
        fs::remove_all(entry, rm);
      }
    }
  }
  if (keep) {
    if (auto kept = read_cache_entry(*keep)) add(kept->meta.size_bytes);
  }
  for (const auto& c : candidates) add(c.size);
  std::ranges::stable_sort(candidates, {}, &Candidate::last_used_ms);
  for (const auto& c : candidates) {
    if (total <= kFilesCacheBudgetBytes) break;
    std::error_code rm;
    fs::remove_all(c.entry, rm);
    total = c.size > total ? 0 : total - c.size;
  }
}

}  // namespace mail_core
