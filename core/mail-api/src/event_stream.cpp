/*
 * Reads live mailbox events from a long-running HTTP answer. open_event_stream checks the status
 * and media type, then gives the body to an EventStream. Its next method pulls chunks, feeds them
 * to SseParser and hands out finished events one at a time. Both keep state between calls, so
 * partial lines and events survive chunk borders.
 */
#include "mail_api/event_stream.hpp"

#include "mail_base/utf8.hpp"
#include "text.hpp"

namespace codes = mail_records::codes;

namespace mail_api {

std::expected<void, std::string> SseParser::feed(std::string_view chunk, std::vector<SseEvent>& out) {
  buffer_.append(chunk);
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = buffer_.find('\n', start);
    if (lf == std::string::npos) break;
    std::string_view line(buffer_.data() + start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // This checks a complete line; the check after the loop covers an unfinished tail, which could
    // otherwise grow without bound while no line feed arrives.
    if (line.size() > kMaxEventBytes)
      return std::unexpected(std::string("an event stream line passed 1 MiB"));
    handle_line(line, out);
    if (data_bytes_ > kMaxEventBytes)
      return std::unexpected(std::string("an event stream event passed 1 MiB"));
    start = lf + 1;
  }
  buffer_.erase(0, start);
  if (buffer_.size() > kMaxEventBytes)
    return std::unexpected(std::string("an event stream line passed 1 MiB"));
  return {};
}

void SseParser::handle_line(std::string_view raw, std::vector<SseEvent>& out) {
  // Repair works on a whole line, not a chunk, so a multi-byte character split across two reads is
  // joined first and not replaced.
  std::string line = mail_base::utf8::make_valid(raw);
  if (line.empty()) {
    // A blank line closes the event. "data: a", "data: b" and a blank line give one event named
    // "message" with data "a", a newline and "b". Further blank lines find nothing pending and add
    // no event.
    if (!data_.empty() || !name_.empty()) {
      SseEvent event{name_.empty() ? std::string("message") : std::move(name_), {}};
      for (std::size_t i = 0; i < data_.size(); ++i) {
        if (i) event.data.push_back('\n');
        event.data += data_[i];
      }
      out.push_back(std::move(event));
      name_.clear();
      data_.clear();
      data_bytes_ = 0;
    }
    return;
  }
  if (line.front() == ':') return;
  std::string_view view = line;
  std::string_view field = view, value;
  if (auto colon = view.find(':'); colon != std::string_view::npos) {
    field = view.substr(0, colon);
    value = view.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
  }
  if (field == "data") {
    // The extra 1 stands for the joining newline, and makes empty data lines count towards the
    // limit too. Two lines "data: ab" add 3 each, so 6.
    data_bytes_ += value.size() + 1;
    data_.emplace_back(value);
  } else if (field == "event") {
    name_ = std::string(value);
  }
}

// Queued events go out before the body is read again. The deadline is a fixed point in time, so
// chunks that complete no event don't extend the wait. After a timeout or interruption the parser
// keeps its partial input and the next call continues; a read or parse error is final.
std::expected<EventStream::Next, ApiError> EventStream::next(
    SseEvent& out, std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    if (next_ready_ < ready_.size()) {
      out = std::move(ready_[next_ready_++]);
      if (next_ready_ == ready_.size()) {
        ready_.clear();
        next_ready_ = 0;
      }
      return Next::event;
    }
    if (failed_) return std::unexpected(mail_records::network_error("the event stream was closed"));
    std::string chunk;
    auto read = body_.read_some(chunk, deadline);
    if (!read) {
      failed_ = true;
      return std::unexpected(network_error_of(read.error()));
    }
    switch (*read) {
      case BodyStream::Read::end:
        return Next::end;
      case BodyStream::Read::timeout:
        return Next::timeout;
      case BodyStream::Read::interrupted:
        return Next::interrupted;
      case BodyStream::Read::data:
        break;
    }
    if (auto fed = parser_.feed(chunk, ready_); !fed) {
      failed_ = true;
      // Events finished earlier in the same bad chunk are dropped with it, so the error is the
      // last thing a caller gets.
      ready_.clear();
      next_ready_ = 0;
      return std::unexpected(mail_records::network_error(fed.error()));
    }
  }
}

std::expected<EventStream, ApiError> open_event_stream(const ApiClient& api, std::string_view token) {
  auto request = add_header(on_stream_client(build_authorized_request(api, "GET", "/mailbox/events", token)),
                            "Accept", "text/event-stream");
  auto open = open_request(api, request);
  if (!open) return std::unexpected(network_error_of(open.error()));
  // A 200 with text/html and a 404 both mean live updates are not offered, while a 401 or 500
  // keeps its own error through refused_answer_error.
  bool success = open->status >= 200 && open->status <= 299;
  auto content_type = open->visible_header("content-type");
  if (success && content_type && media_type_is(*content_type, "text/event-stream")) {
    return EventStream(std::move(open->body));
  }
  if (success || open->status == 404) {
    // The body is of no use here, and a wrong success may never end: drop it.
    ApiError error;
    error.kind = mail_records::ErrorKind::Refused;
    error.code = codes::kEventsUnsupported;
    error.message = "This Ornevo does not offer live updates.";
    return std::unexpected(std::move(error));
  }
  return std::unexpected(refused_answer_error(*open));
}

}  // namespace mail_api
