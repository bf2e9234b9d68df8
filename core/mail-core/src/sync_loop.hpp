// The sync loop's passes and pauses. `run_sync_loop` (loops.hpp) repeats a
// pass over every active account and then pauses for `sync_pause_ms`, a pure
// function of what the window shows, the live streams, the service's back-off
// and earlier failures, so the rules are checked without waiting. A pass
// blocks its thread on the service; call it without a DbGuard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "mail_base/runtime.hpp"
#include "mail_core/engine.hpp"

namespace mail_core {

inline constexpr std::uint64_t kSyncPauseFocusedMs = 30'000;
inline constexpr std::uint64_t kSyncPauseIdleMs = 120'000;
inline constexpr std::uint64_t kSyncFailureFloorMs = 5'000;
inline constexpr unsigned kSyncMaxFailures = 5;

struct SyncPauseInput {
  bool focused = true;
  std::string_view folder = "inbox";
  bool all_live = false;        // every active account has its live stream up (and there is one)
  bool backoff_active = false;  // a rate-limited answer came less than ten minutes ago
  unsigned failures = 0;        // failed passes in a row, 0 to 5
};

// The pause after a pass; `jitter` is jitter_duration or a test's stand-in.
std::uint64_t sync_pause_ms(const SyncPauseInput& input,
                            const std::function<std::uint64_t(std::uint64_t)>& jitter);

// One pass; answers whether every account sync succeeded, and fills `all_live`.
bool run_sync_pass(Engine& engine, const ViewState& view, bool& all_live);

// The loop itself; returns only when `stop` is cancelled (tests), never otherwise.
void run_sync_loop_until(const std::shared_ptr<Engine>& engine, const mail_base::CancelToken* stop);

}  // namespace mail_core
