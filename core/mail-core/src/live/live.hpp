// Live events: one server-sent event stream (GET /mailbox/events) per active
// account while the live mode allows it. The supervisor (`run_live_supervisor`,
// loops.hpp) starts and stops the sessions so that exactly the wanted set
// runs and keeps the record of which accounts are live; each session marks
// its account live on "ready", syncs the inbox then and on new mail, and
// reconnects after every end with its delays. Sessions run on threads of
// their own and never hold a lock while they wait or read. Any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "mail_api/event_stream.hpp"
#include "mail_base/runtime.hpp"
#include "mail_core/engine.hpp"
#include "mail_core/live_mode.hpp"

namespace mail_core {

inline constexpr std::int64_t kLiveWatchdogMs = 75'000;
inline constexpr std::int64_t kLiveFailureCapMs = 300'000;
inline constexpr unsigned kLiveMaxFailures = 8;
inline constexpr std::int64_t kLiveUnsupportedDelayMs = 1'800'000;
// Events already arrived that one round of folder pages serves at most: a
// stream that never pauses still gets its pages read.
inline constexpr int kLiveCoalesceMaxEvents = 1'000;

// One decoded event of the stream.
struct LiveEvent {
  enum class Kind { ready, message_received, heartbeat, session_ended, other } kind = Kind::other;
  std::optional<std::uint64_t> heartbeat_ms;  // ready
  std::string id;                             // message_received
  std::string folder = "inbox";               // message_received
  std::string name;                           // other
};

LiveEvent decode_live_event(const mail_api::SseEvent& event);

// The watchdog after "ready": 3 × heartbeat, within [1 s, 300 s].
std::int64_t watchdog_from_heartbeat(std::uint64_t heartbeat_ms);

// How one connection ended.
enum class LiveEnd { clean, unsupported, failed };

// The delay before the next connection; updates the failure count. `jitter`
// is jitter_duration or a test's stand-in.
std::int64_t live_reconnect_delay_ms(LiveEnd end, unsigned& failures, std::int64_t base_ms,
                                     std::uint64_t (*jitter)(std::uint64_t));

// The handle of one running session: the supervisor cancels it, the session
// checks it at every suspension point and tells when its thread has ended.
struct LiveSession {
  std::string account_id;
  std::uint64_t generation = 0;
  mail_base::CancelToken cancel;
  std::atomic<bool> finished{false};

  // Cancels and interrupts a stream read in progress.
  void stop();
  // The stream being read, so `stop` can interrupt it.
  void attach(mail_api::EventStream* stream);

 private:
  std::mutex mutex_;
  mail_api::EventStream* stream_ = nullptr;
};

// Adds or removes the account's live mark; removing a mark that was set
// wakes the sync loop (after the lock is released).
void set_account_live(Engine& engine, std::string_view account_id, bool live);
// The same for a session: the mark is set only while `generation` is still
// the account's running session, so a stopped session never sets it again.
void set_session_live(Engine& engine, const LiveSession& session);

// The body of one session's thread; returns once `session` is stopped.
void run_live_session(const std::shared_ptr<Engine>& engine, const std::shared_ptr<LiveSession>& session);

// One evaluation of the supervisor: stops unwanted or ended sessions and
// starts the missing ones.
void evaluate_live_sessions(const std::shared_ptr<Engine>& engine);

// The supervisor's loop; returns only when `stop` is cancelled (tests), after
// stopping every session it runs.
void run_live_supervisor_until(const std::shared_ptr<Engine>& engine, const mail_base::CancelToken* stop);

}  // namespace mail_core
