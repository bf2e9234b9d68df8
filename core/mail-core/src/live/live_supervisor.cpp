// The live supervisor: exactly the wanted accounts hold a session.
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "live/live.hpp"
#include "live/live_state.hpp"
#include "loops.hpp"
#include "sync/sync_helpers.hpp"

using mail_base::CancelToken;
using mail_base::RecvError;
using mail_base::set_thread_name;

namespace mail_core {

// Setting a mark returns without a wake. Removing one wakes the sync loop only if the mark was
// there, so clearing the same account twice in a row notifies once.
void set_account_live(Engine& engine, std::string_view account_id, bool live) {
  bool was_live = false;
  {
    auto control = engine.live_state().live_control.lock();
    if (live) {
      control->up.insert(std::string(account_id));
      return;
    }
    was_live = control->up.erase(std::string(account_id)) > 0;
  }
  if (was_live) engine.sync_wake.notify();
}

// The lock is a temporary that ends with its statement, so it is free again before the supervisor
// is woken.
void set_live_mode(Engine& engine, LiveMode mode) {
  engine.live_state().live_control.lock()->mode = mode;
  engine.live_wake.notify();
}

// Works out the wanted accounts first, changes the map in one locked step, and starts threads and
// clears marks after unlocking, since set_account_live takes the same lock.
void evaluate_live_sessions(const std::shared_ptr<Engine>& engine) {
  const bool focused = engine->view.get().focused;
  const LiveMode mode = engine->live_state().live_control.lock()->mode;
  std::vector<std::string> wanted;
  // In focused mode an unfocused view leaves the list empty, which stops every session, just as
  // never does.
  if (mode != LiveMode::never && (mode != LiveMode::focused || focused)) {
    if (auto active = list_active_account_ids(*engine)) wanted = std::move(*active);
  }
  std::vector<std::string> stopped;
  std::vector<std::shared_ptr<LiveSession>> started;
  {
    auto control = engine->live_state().live_control.lock();
    for (auto it = control->accounts.begin(); it != control->accounts.end();) {
      const auto& session = it->second.session;
      const bool want = std::ranges::find(wanted, it->first) != wanted.end();
      // A wanted session that has finished falls through: it is erased here and replaced by the
      // loop below in the same pass.
      if (want && session && !session->finished) {
        ++it;
        continue;
      }
      if (session) session->stop();
      stopped.push_back(it->first);
      // With the entry gone, the generation check in set_session_live fails, so a late "ready"
      // from the old thread sets no mark.
      it = control->accounts.erase(it);
    }
    for (const auto& id : wanted) {
      if (control->accounts.contains(id)) continue;
      auto session = std::make_shared<LiveSession>();
      session->account_id = id;
      // Numbers are never reused: if generation 3 is replaced by 4, the old session's cleanup sees
      // the mismatch and leaves the newer mark alone.
      session->generation = control->next_generation++;
      control->accounts[id] = LiveAccountState{session, session->generation};
      started.push_back(std::move(session));
    }
  }
  // The thread is never joined; its own references keep engine and session alive until
  // run_live_session returns.
  for (auto& session : started) {
    std::thread([engine, session] {
      set_thread_name("ov-live");
      run_live_session(engine, session);
    }).detach();
  }
  for (const auto& id : stopped) set_account_live(*engine, id, false);
}

// Subscribes before the first evaluation, so an event published while that runs is still waiting
// afterwards.
void run_live_supervisor_until(const std::shared_ptr<Engine>& engine, const CancelToken* stop) {
  using namespace std::chrono;
  auto receiver = engine->events.subscribe();
  while (stop == nullptr || !stop->cancelled()) {
    evaluate_live_sessions(engine);
    // Until 5 s pass, the wake signal is given or an event arrives. A burst
    // of events is taken as one reason: the evaluation reads the current state.
    const auto until = steady_clock::now() + seconds(5);
    bool closed = false;
    while (steady_clock::now() < until && (stop == nullptr || !stop->cancelled())) {
      // The short wait bounds how late a wake signal or a cancelled stop is noticed: about 100 ms.
      auto got = receiver.recv_for(milliseconds(100));
      // Lagging means events were missed, which is reason enough to evaluate again.
      if (got || got.error().kind == RecvError::Kind::lagged) {
        for (;;) {
          auto more = receiver.try_recv();
          if (!more && more.error().kind != RecvError::Kind::lagged) break;
        }
        break;
      }
      if (got.error().kind == RecvError::Kind::closed) {
        closed = true;
        break;
      }
      if (engine->live_wake.wait_for(milliseconds(0))) break;
    }
    if (closed) break;
  }
  // Ids are collected under the lock and their marks cleared after it. Session threads may still
  // be winding down on return.
  std::vector<std::string> stopped;
  {
    auto control = engine->live_state().live_control.lock();
    for (auto& [id, state] : control->accounts) {
      if (state.session) state.session->stop();
      stopped.push_back(id);
    }
    control->accounts.clear();
  }
  for (const auto& id : stopped) set_account_live(*engine, id, false);
}

// Without a stop token, only a closed event channel ends the loop.
void run_live_supervisor(std::shared_ptr<Engine> engine) {
  set_thread_name("live loop");
  run_live_supervisor_until(engine, nullptr);
}

}  // namespace mail_core
