// A stand-in for the crash service, for tests: mounted on a FakeServer, it
// takes the envelopes posted to "/api/{project}/envelope/", records them and
// answers 200, or the status it was told to refuse with. It shares no code
// with the engine's sender. Thread-safe.
//
//   fake_service::FakeServer server;
//   fake_service::CrashReceiver receiver(server);          // project "42"
//   setenv("OV_DIAGNOSTICS_DSN", receiver.dsn().c_str(), 1);
//   ... EXPECT_EQ(receiver.envelopes().size(), 1u);
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fake_service/fake_server.hpp"

namespace fake_service {

class CrashReceiver {
 public:
  explicit CrashReceiver(FakeServer& server, std::string project = "42", std::string public_key = "pubkey");

  // "http://{public_key}@127.0.0.1:{port}/{project}"
  std::string dsn() const;
  // Every envelope request accepted so far, in arrival order.
  std::vector<RecordedRequest> envelopes() const;
  // How many envelope requests arrived, refused ones included.
  std::size_t attempts() const;
  // Answers `status` from now on (0: accept again).
  void refuse_with(int status);
  // Waits this long before each answer (a slow service).
  void answer_after(std::chrono::milliseconds delay);

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::string base_;
  std::string project_;
  std::string key_;
};

}  // namespace fake_service
