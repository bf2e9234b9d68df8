// The sync loop: a pass over every active account, then a pause that follows
// the window, the live streams, the service's back-off and earlier failures.
#include "sync_loop.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "live/live_state.hpp"
#include "loops.hpp"
#include "mail_core/sync/account_sync.hpp"
#include "mail_core/sync/folder_sync.hpp"
#include "push/push.hpp"
#include "sync/sync_helpers.hpp"

using mail_base::CancelToken;
using mail_base::set_thread_name;

namespace mail_core {

// Leaving jitter aside, the failure floor overtakes the focused pause of 30 s at the third failure
// (5 s << 3 = 40 s), but the idle pause of 120 s only at the fifth (160 s).
std::uint64_t sync_pause_ms(const SyncPauseInput& in,
                            const std::function<std::uint64_t(std::uint64_t)>& jitter) {
  const bool idle = !in.focused || (in.folder == "inbox" && in.all_live);
  std::uint64_t pause = jitter(idle ? kSyncPauseIdleMs : kSyncPauseFocusedMs);
  // Doubling stops at the largest value instead of wrapping round to a short pause. The failure
  // floor is applied afterwards, so the back-off never doubles it.
  if (in.backoff_active) pause = pause > UINT64_MAX / 2 ? UINT64_MAX : pause * 2;
  const unsigned n = std::min(in.failures, kSyncMaxFailures);
  if (n > 0) pause = std::max(pause, jitter(kSyncFailureFloorMs << n));
  return pause;
}

bool run_sync_pass(Engine& engine, const ViewState& view, bool& all_live) {
  bool ok = true;
  all_live = false;
  std::vector<std::string> accounts;
  if (auto active = list_active_account_ids(engine)) accounts = std::move(*active);
  // all_of is true for an empty list, so without this check no accounts would count as all live.
  if (!accounts.empty()) {
    // The lock ends with this block, before the syncs below wait on the service.
    auto live = engine.live_state().live_control.lock();
    all_live = std::ranges::all_of(accounts, [&](const std::string& id) { return live->up.contains(id); });
  }
  for (const auto& id : accounts) {
    // One account's failure does not stop the others, and only this call decides the pass's
    // answer: the results of the push registration and the folder page are dropped.
    if (!sync_account(engine, id)) ok = false;
    (void)register_push_device(engine, id);
    if (!view.focused || view.folder == "inbox") continue;
    if (view.account && *view.account != id) continue;
    if (change_feed_active(engine, id) && has_sync_state(engine, id, view.folder)) continue;
    (void)sync_folder_page(engine, id, view.folder);
  }
  return ok;
}

void run_sync_loop_until(const std::shared_ptr<Engine>& engine, const CancelToken* stop) {
  unsigned failures = 0;
  while (stop == nullptr || !stop->cancelled()) {
    // One copy of the view serves both the pass and its pause; a change made meanwhile counts from
    // the next round.
    const ViewState view = engine->view.get();
    bool all_live = false;
    const bool ok = run_sync_pass(*engine, view, all_live);
    failures = ok ? 0 : std::min(failures + 1, kSyncMaxFailures);
    const bool backoff = engine->backoff.lock()->stamp > engine->clock.wall_ms();
    const std::uint64_t pause =
        sync_pause_ms({view.focused, view.folder, all_live, backoff, failures}, jitter_duration);
    // The cap keeps a pause of UINT64_MAX from turning into -1 ms in the signed cast.
    engine->clock.sleep_for(std::chrono::milliseconds(static_cast<std::int64_t>(
                                std::min<std::uint64_t>(pause, std::numeric_limits<std::int64_t>::max()))),
                            &engine->sync_wake, stop);
  }
}

void set_up_sync_thread() {
  // Lowered before it is named, so whoever finds the thread by its name sees
  // its class.
  (void)mail_base::lower_thread_to_background();
  set_thread_name("sync loop");
}

void run_sync_loop(std::shared_ptr<Engine> engine) {
  set_up_sync_thread();
  run_sync_loop_until(engine, nullptr);
}

}  // namespace mail_core
