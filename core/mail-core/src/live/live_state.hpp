// The live module's state: which accounts' streams are up, the running
// session of each account, and the live mode. Held by the engine
// (`Engine::live_state`); the sync loop reads which accounts are live. Any
// thread, behind the control's lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "mail_core/guarded.hpp"
#include "mail_core/live_mode.hpp"

namespace mail_core {

struct LiveSession;  // one running live session (live.hpp)

// The live loop's per-account bookkeeping: the running session and the
// generation it was started with, so a session that was stopped can never
// mark its account live again.
struct LiveAccountState {
  std::shared_ptr<LiveSession> session;
  std::uint64_t generation = 0;
};

struct LiveControl {
  std::set<std::string> up;                          // accounts whose live stream is up
  std::map<std::string, LiveAccountState> accounts;  // per-account bookkeeping
  std::int64_t session_ms = 2000;                    // read by the live sessions
  LiveMode mode = LiveMode::focused;
  std::uint64_t next_generation = 1;
};

struct LiveState {
  Guarded<LiveControl> live_control;
};

}  // namespace mail_core
