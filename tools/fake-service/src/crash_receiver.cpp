/*
 * Stands in for a crash collector on a FakeServer: it answers envelope POSTs for one project and
 * keeps the ones it accepts. The server's connection threads and the test's calls meet in one
 * State under its mutex, so a changed delay or refusal applies from the next request handled.
 */
#include "fake_service/crash_receiver.hpp"

#include <fmt/format.h>

#include <mutex>

namespace fake_service {

struct CrashReceiver::State {
  mutable std::mutex mutex;
  std::vector<RecordedRequest> accepted;
  std::size_t attempts = 0;
  // Zero accepts. Any other value is the error status; refused requests raise attempts but are not
  // kept.
  int refuse_status = 0;
  std::chrono::milliseconds delay{0};
};

CrashReceiver::CrashReceiver(FakeServer& server, std::string project, std::string public_key)
    : state_(std::make_shared<State>()),
      base_(server.base_url()),
      project_(std::move(project)),
      key_(std::move(public_key)) {
  // The handler shares ownership of the State, so it can still run after the receiver is gone.
  server.on("POST", fmt::format("/api/{}/envelope/", project_), [state = state_](const RecordedRequest& r) {
    std::lock_guard lock(state->mutex);
    ++state->attempts;
    Reply reply = Reply::json(200, {{"id", fmt::format("{}", state->attempts)}});
    if (state->refuse_status != 0) {
      reply = Reply::error(state->refuse_status, "refused", "Not now.");
    } else {
      state->accepted.push_back(r);
    }
    return reply.with_delay(state->delay);
  });
}

std::string CrashReceiver::dsn() const {
  // base_ is "http://127.0.0.1:{port}"
  return fmt::format("http://{}@{}/{}", key_, base_.substr(7), project_);
}

std::vector<RecordedRequest> CrashReceiver::envelopes() const {
  std::lock_guard lock(state_->mutex);
  return state_->accepted;
}

std::size_t CrashReceiver::attempts() const {
  std::lock_guard lock(state_->mutex);
  return state_->attempts;
}

void CrashReceiver::answer_after(std::chrono::milliseconds delay) {
  std::lock_guard lock(state_->mutex);
  state_->delay = delay;
}

void CrashReceiver::refuse_with(int status) {
  std::lock_guard lock(state_->mutex);
  state_->refuse_status = status;
}

}  // namespace fake_service
