// The live event stream of one mailbox (GET /mailbox/events on the stream
// client) and its server-sent-event reader. The reader holds a bounded
// buffer: a line or an event's data beyond 1 MiB ends the stream with a
// network error instead of growing memory. An EventStream belongs to one
// thread; only `interrupt` may be called from another.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_api/client.hpp"

namespace mail_api {

// One dispatched event: its name ("message" when none was given) and its data
// lines joined with line feeds, as UTF-8 text.
struct SseEvent {
  std::string name;
  std::string data;
};

inline constexpr std::size_t kMaxEventBytes = 1 << 20;

// The line and event framing of text/event-stream, fed with raw chunks.
class SseParser {
 public:
  // Splits the chunk into lines and appends every event it completes.
  // Fails (and must not be fed again) when a line or an event grows beyond
  // kMaxEventBytes.
  [[nodiscard]] std::expected<void, std::string> feed(std::string_view chunk, std::vector<SseEvent>& out);

 private:
  void handle_line(std::string_view line, std::vector<SseEvent>& out);
  std::string buffer_;
  std::string name_;
  std::vector<std::string> data_;
  std::size_t data_bytes_ = 0;
};

class EventStream {
 public:
  enum class Next { event, end, timeout, interrupted };

  explicit EventStream(BodyStream body) : body_(std::move(body)) {}

  // The next event into `out`; `end` when the body ended (an unterminated
  // event is dropped), `timeout` when the deadline passed first. A broken
  // connection or an over-long line is the network error.
  [[nodiscard]] std::expected<Next, ApiError> next(
      SseEvent& out, std::optional<std::chrono::steady_clock::time_point> deadline = {});
  void interrupt() { body_.interrupt(); }

 private:
  BodyStream body_;
  SseParser parser_;
  std::vector<SseEvent> ready_;
  std::size_t next_ready_ = 0;
  bool failed_ = false;
};

// Opens the stream: a 2xx "text/event-stream" answer stays open. 404, or a
// 2xx of another content type, gives "events_unsupported" (kind Refused);
// any other status the mapped service error; no answer the network error.
[[nodiscard]] std::expected<EventStream, ApiError> open_event_stream(const ApiClient& api,
                                                                     std::string_view token);

}  // namespace mail_api
