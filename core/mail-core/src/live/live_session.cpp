// One account's live event session: open, read with the watchdog, handle the
// events, and reconnect after the delay that the way the stream ended asks for.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "live/live.hpp"
#include "live/live_state.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/store/settings.hpp"
#include "mail_core/sync/folder_sync.hpp"
#include "sync/sync_helpers.hpp"
namespace codes = mail_records::codes;

namespace mail_core {

LiveEvent decode_live_event(const mail_api::SseEvent& event) {
  LiveEvent out;
  const nlohmann::json data = nlohmann::json::parse(event.data, nullptr, false);
  const bool object = data.is_object();
  auto member = [&](const char* key) -> const nlohmann::json* {
    if (!object) return nullptr;
    auto it = data.find(key);
    return it == data.end() ? nullptr : &*it;
  };
  if (event.name == "ready") {
    out.kind = LiveEvent::Kind::ready;
    if (auto* hb = member("heartbeatMs"); hb && hb->is_number_unsigned())
      out.heartbeat_ms = hb->get<std::uint64_t>();
  } else if (event.name == "message.received" && member("id") && member("id")->is_string()) {
    out.kind = LiveEvent::Kind::message_received;
    out.id = member("id")->get<std::string>();
    if (auto* folder = member("folder"); folder && folder->is_string())
      out.folder = folder->get<std::string>();
  } else if (event.name == "heartbeat") {
    out.kind = LiveEvent::Kind::heartbeat;
  } else if (event.name == "session_ended") {
    out.kind = LiveEvent::Kind::session_ended;
  } else {
    out.name = event.name;
  }
  return out;
}

std::int64_t watchdog_from_heartbeat(std::uint64_t heartbeat_ms) {
  if (heartbeat_ms >= 100'000) return 300'000;  // 3 × beyond the cap, and no overflow
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(heartbeat_ms) * 3, 1'000, 300'000);
}

std::int64_t live_reconnect_delay_ms(LiveEnd end, unsigned& failures, std::int64_t base_ms,
                                     std::uint64_t (*jitter)(std::uint64_t)) {
  if (end == LiveEnd::unsupported) return kLiveUnsupportedDelayMs;
  std::uint64_t wait = static_cast<std::uint64_t>(std::max<std::int64_t>(base_ms, 0));
  if (end == LiveEnd::clean) {
    failures = 0;
  } else {
    failures = std::min(failures + 1, kLiveMaxFailures);
    const std::uint64_t cap = kLiveFailureCapMs;
    wait = wait > (cap >> (failures - 1)) ? cap : std::min(wait << (failures - 1), cap);
  }
  const std::uint64_t jittered = jitter(wait);
  return jittered == 0 ? 1 : static_cast<std::int64_t>(std::min<std::uint64_t>(jittered, INT64_MAX));
}

void LiveSession::stop() {
  cancel.cancel();
  std::lock_guard hold(mutex_);
  if (stream_ != nullptr) stream_->interrupt();
}

void LiveSession::attach(mail_api::EventStream* stream) {
  std::lock_guard hold(mutex_);
  stream_ = stream;
}

namespace {

// Clears the mark only while this session is still the account's own: a
// stopped session's mark was cleared by the supervisor, and a newer session
// may have set it since.
void clear_session_live(Engine& engine, const LiveSession& session) {
  bool was_live = false;
  {
    auto live = engine.live_state().live_control.lock();
    auto it = live->accounts.find(session.account_id);
    if (it == live->accounts.end() || it->second.generation != session.generation) return;
    was_live = live->up.erase(session.account_id) > 0;
  }
  if (was_live) engine.sync_wake.notify();
}

// The folder pages the events read so far ask for, each asked once however
// many events asked for it.
struct WantedPages {
  std::vector<std::string> folders;

  void add(std::string folder) {
    if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(std::move(folder));
  }
};

// Handles one event; false when it ends the stream.
bool handle_event(Engine& engine, LiveSession& session, const LiveEvent& event,
                  std::chrono::milliseconds& timeout, WantedPages& wanted) {
  switch (event.kind) {
    case LiveEvent::Kind::ready:
      if (event.heartbeat_ms)
        timeout = std::chrono::milliseconds(watchdog_from_heartbeat(*event.heartbeat_ms));
      set_session_live(engine, session);
      wanted.add("inbox");
      break;
    case LiveEvent::Kind::message_received:
      if (event.folder == "inbox") {
        wanted.add("inbox");
      } else {
        const ViewState view = engine.view.get();
        if (view.folder == event.folder && (!view.account || *view.account == session.account_id))
          wanted.add(event.folder);
      }
      break;
    case LiveEvent::Kind::session_ended:
      return false;
    case LiveEvent::Kind::heartbeat:
    case LiveEvent::Kind::other:
      break;
  }
  return true;
}

// Reads one open stream until it ends; how it ended.
LiveEnd read_stream(Engine& engine, LiveSession& session, mail_api::EventStream& stream) {
  using steady = std::chrono::steady_clock;
  std::chrono::milliseconds timeout(kLiveWatchdogMs);
  // The watchdog counts only time spent waiting for the body: it is re-armed
  // after every handled event, however long the handling took.
  auto deadline = steady::now() + timeout;
  for (;;) {
    if (session.cancel.cancelled()) return LiveEnd::clean;
    mail_api::SseEvent raw;
    auto next = stream.next(raw, deadline);
    if (!next) return LiveEnd::failed;
    switch (*next) {
      case mail_api::EventStream::Next::end:
      case mail_api::EventStream::Next::timeout:
      case mail_api::EventStream::Next::interrupted:
        return LiveEnd::clean;
      case mail_api::EventStream::Next::event:
        break;
    }
    WantedPages wanted;
    bool open = handle_event(engine, session, decode_live_event(raw), timeout, wanted);
    // The events that came while the last page was read are all here
    // already: one page of a folder serves every one of them, so a burst of
    // new mail costs a read or two rather than one per message. Only what has
    // arrived is taken; the stream is not waited on.
    std::optional<LiveEnd> ended;
    for (int taken = 0; open && !wanted.folders.empty() && taken < kLiveCoalesceMaxEvents; ++taken) {
      if (session.cancel.cancelled()) return LiveEnd::clean;
      auto more = stream.next(raw, steady::now());
      if (!more) {
        ended = LiveEnd::failed;
        break;
      }
      if (*more == mail_api::EventStream::Next::timeout) break;
      if (*more != mail_api::EventStream::Next::event) {
        ended = LiveEnd::clean;
        break;
      }
      open = handle_event(engine, session, decode_live_event(raw), timeout, wanted);
    }
    // The pages the events before an end asked for are still read.
    for (const auto& folder : wanted.folders) {
      if (session.cancel.cancelled()) return LiveEnd::clean;
      (void)sync_folder_page(engine, session.account_id, folder);
    }
    if (!open) return LiveEnd::failed;
    if (ended) return *ended;
    deadline = steady::now() + timeout;
  }
}

}  // namespace

void set_session_live(Engine& engine, const LiveSession& session) {
  auto live = engine.live_state().live_control.lock();
  auto it = live->accounts.find(session.account_id);
  if (it == live->accounts.end() || it->second.generation != session.generation) return;
  live->up.insert(session.account_id);
}

void run_live_session(const std::shared_ptr<Engine>& engine, const std::shared_ptr<LiveSession>& session) {
  Engine& e = *engine;
  unsigned failures = 0;
  while (!session->cancel.cancelled()) {
    if (auto wait = api_backoff_remaining(e); wait > 0)
      e.clock.sleep_for(std::chrono::milliseconds(wait), nullptr, &session->cancel);
    if (session->cancel.cancelled()) break;
    LiveEnd end = LiveEnd::failed;
    auto stream = authorized_call(e, session->account_id, [&](const std::string& token) {
      return mail_api::open_event_stream(e.api, token);
    });
    if (!stream) {
      end = stream.error().code == codes::kEventsUnsupported ? LiveEnd::unsupported : LiveEnd::failed;
    } else {
      session->attach(&*stream);
      end = read_stream(e, *session, *stream);
      session->attach(nullptr);
    }
    clear_session_live(e, *session);
    if (session->cancel.cancelled()) break;
    const std::int64_t base = e.live_state().live_control.lock()->session_ms;
    const std::int64_t delay = live_reconnect_delay_ms(end, failures, base, jitter_duration);
    e.clock.sleep_for(std::chrono::milliseconds(delay), nullptr, &session->cancel);
  }
  session->finished = true;
}

}  // namespace mail_core
