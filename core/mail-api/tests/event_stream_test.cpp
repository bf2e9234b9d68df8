/*
 * Checks the reading of server-sent events at two levels. The parser tests feed byte chunks
 * straight into an SseParser and compare the events it appends to a vector. The LiveStream tests
 * open a stream over HTTP to a FakeServer and read it through next(), which takes a deadline and
 * answers event, timeout, interrupted or end, or an error. There the reply has to be registered
 * before the stream is opened, and further events are pushed while it is open.
 */
#include "mail_api/event_stream.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "fake_service/fake_server.hpp"

namespace mail_api {
namespace {

using fake_service::FakeServer;
using fake_service::Reply;
using mail_records::ErrorKind;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// One parser takes the chunks in order, so a line or event may begin in one chunk and finish in a
// later one.
std::vector<SseEvent> parse(std::initializer_list<std::string_view> chunks) {
  SseParser parser;
  std::vector<SseEvent> out;
  for (auto chunk : chunks) EXPECT_TRUE(parser.feed(chunk, out));
  return out;
}

TEST(SseParser, Framing) {
  auto events = parse({"event: ready\ndata: {\"heartbeatMs\":", "15000}\n\n", ": comment\n",
                       "data:a\r\ndata:  b\nid: 7\nretry: 3\n\n", "event:x\n\n", "\n\n", "data: tail"});
  // Three, not five: the extra blank lines make no event, and "data: tail" has no blank line after
  // it, so it stays pending.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "ready");
  EXPECT_EQ(events[0].data, "{\"heartbeatMs\":15000}");
  // Without an event field the name falls back to "message". Of the two spaces in "data:  b" only
  // the first is dropped, and the two data lines are joined by a line feed: "a\n b".
  EXPECT_EQ(events[1].name, "message");
  EXPECT_EQ(events[1].data, "a\n b");
  EXPECT_EQ(events[2].name, "x");
  EXPECT_EQ(events[2].data, "");
}

// The text has places where a cut hurts most: between CR and LF, between the two line ends that
// close an event, and inside the two-byte C3 A9.
TEST(SseParser, EverySplitOfTheBytesGivesTheSameEvents) {
  const std::string text =
      "event: ready\r\ndata: {\"heartbeatMs\":1}\r\n\r\n: c\ndata:a\ndata:  b\n\nevent: caf\xC3\xA9\n\ndata: "
      "x\ry\n\n";
  auto same = [](const std::vector<SseEvent>& a, const std::vector<SseEvent>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].name != b[i].name || a[i].data != b[i].data) return false;
    return true;
  };
  const auto whole = parse({text});
  ASSERT_EQ(whole.size(), 4u);
  EXPECT_EQ(whole[3].data, "x\ry");  // a carriage return inside a line stays
  // Both ends are included, so an empty chunk before or after the text must be accepted and change
  // nothing.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    std::string_view t(text);
    EXPECT_TRUE(same(parse({t.substr(0, cut), t.substr(cut)}), whole)) << "cut at " << cut;
  }
  SseParser bytewise;
  std::vector<SseEvent> out;
  // The view points at the loop variable, so the events come out right only if the parser keeps
  // its own copy of unfinished bytes.
  for (char c : text) ASSERT_TRUE(bytewise.feed(std::string_view(&c, 1), out));
  EXPECT_TRUE(same(out, whole));
}

// E9 opens a three-byte UTF-8 sequence, but a line feed follows. The broken byte becomes one
// U+FFFD (EF BF BD), and the line feed must still end the line.
TEST(SseParser, InvalidUtf8IsReplacedAndFieldWithoutColonHasEmptyValue) {
  auto events = parse({"data\nevent: caf\xE9\n\n"});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "caf\xEF\xBF\xBD");
  EXPECT_EQ(events[0].data, "");
}

TEST(SseParser, OverlongLineOrEventEndsTheStream) {
  SseParser line;
  std::vector<SseEvent> out;
  std::string chunk(64 * 1024, 'x');
  bool failed = false;
  // Up to 40 chunks of 64 KiB make 2.5 MiB without a line end; feed has to fail somewhere on the
  // way instead of buffering on.
  for (int i = 0; i < 40 && !failed; ++i) failed = !line.feed(chunk, out).has_value();
  EXPECT_TRUE(failed);

  SseParser event;
  std::string data_line = "data: " + std::string(1000, 'y') + "\n";
  failed = false;
  // Each line is only 1007 bytes and complete, so here it is the size of the whole event that must
  // hit a limit, within about 2 MB. No blank line is fed, hence no event in `out`.
  for (int i = 0; i < 2000 && !failed; ++i) failed = !event.feed(data_line, out).has_value();
  EXPECT_TRUE(failed);
  EXPECT_TRUE(out.empty());
}

class LiveStream : public ::testing::Test {
 protected:
  // Declared before `api` because members are built in this order and the client needs the
  // server's address; on teardown the client goes first.
  FakeServer server;
  ApiClient api = ApiClient::create(server.api_base()).value();
};

TEST_F(LiveStream, OpensAndDeliversEventsAsTheyArrive) {
  server.on("GET", "/v1/mailbox/events", Reply::event_stream("", "event: ready\ndata: {}\n\n"));
  auto stream = open_event_stream(api, "tok");
  ASSERT_TRUE(stream) << stream.error().message;
  auto seen = server.last_request().value();
  EXPECT_EQ(seen.header("Accept"), "text/event-stream");
  EXPECT_EQ(seen.header("Authorization"), "Bearer tok");
  EXPECT_EQ(seen.header_count("Idempotency-Key"), 0u);

  SseEvent event;
  // The deadline is a point in time, not a duration. Five seconds is only the upper bound; an
  // event that has arrived ends the wait at once.
  ASSERT_EQ(stream->next(event, steady_clock::now() + milliseconds(5000)).value(), EventStream::Next::event);
  EXPECT_EQ(event.name, "ready");

  // Nothing more yet: the deadline passes.
  EXPECT_EQ(stream->next(event, steady_clock::now() + milliseconds(50)).value(), EventStream::Next::timeout);

  // The timeout above must leave the stream usable, so the next event arrives on the same
  // connection.
  server.push_event("message.received", R"({"id":"m1","folder":"inbox"})");
  ASSERT_EQ(stream->next(event, steady_clock::now() + milliseconds(5000)).value(), EventStream::Next::event);
  EXPECT_EQ(event.name, "message.received");
  EXPECT_EQ(event.data, R"({"id":"m1","folder":"inbox"})");

  // The pause gives the main thread time to be waiting inside next() before interrupt() comes from
  // this one. An interrupt without effect would show as a timeout after five seconds.
  std::thread waker([&] {
    std::this_thread::sleep_for(milliseconds(50));
    stream->interrupt();
  });
  // EXPECT, not ASSERT: an early return here would destroy a joinable std::thread, which
  // terminates the process.
  EXPECT_EQ(stream->next(event, steady_clock::now() + milliseconds(5000)).value(),
            EventStream::Next::interrupted);
  waker.join();

  server.end_streams();
  // The interrupt counted for one call only; this one reports the closed connection as end, not as
  // an error.
  EXPECT_EQ(stream->next(event, steady_clock::now() + milliseconds(5000)).value(), EventStream::Next::end);
}

TEST_F(LiveStream, OpenOutcomes) {
  struct Case {
    Reply reply;
    std::string code;
    ErrorKind kind;
  } cases[] = {
      // First, on a fresh connection: libcurl sends a request again once when a
      // reused connection turns out to be closed.
      {Reply::drop(), "network", ErrorKind::Network},
      {Reply::empty(404), "events_unsupported", ErrorKind::Refused},
      {Reply::json(200, {{"a", 1}}), "events_unsupported", ErrorKind::Refused},
      {Reply::text(200, "x", "text/event-streamed"), "events_unsupported", ErrorKind::Refused},
      {Reply::error(401, "", ""), "unauthorized", ErrorKind::Auth},
      {Reply::empty(429).with_header("Retry-After", "3"), "rate_limited", ErrorKind::RateLimited},
  };
  // A 200 is not enough to open: JSON, or a type that merely starts with "text/event-stream",
  // gives the same code as a 404.
  for (auto& c : cases) {
    server.once("GET", "/v1/mailbox/events", c.reply);
    auto stream = open_event_stream(api, "tok");
    ASSERT_FALSE(stream) << c.code;
    EXPECT_EQ(stream.error().code, c.code);
    EXPECT_EQ(stream.error().kind, c.kind);
    if (c.code == "events_unsupported") {
      EXPECT_EQ(stream.error().message, "This Ornevo does not offer live updates.");
    }
    // The header counts seconds and the error milliseconds: 3 becomes 3000.
    if (c.code == "rate_limited") {
      EXPECT_EQ(stream.error().retry_after_ms, 3000u);
    }
  }
  // Media types compare without regard to case, parameters aside.
  for (const char* type :
       {"text/event-stream; charset=utf-8", "Text/Event-Stream", " TEXT/EVENT-STREAM ;x=1"}) {
    // The body is empty, so opening succeeds on the status and media type alone. Spaces around the
    // type must not matter either.
    server.once("GET", "/v1/mailbox/events", Reply::text(200, "", type));
    EXPECT_TRUE(open_event_stream(api, "tok")) << type;
  }
}

TEST_F(LiveStream, OverlongLineIsANetworkError) {
  server.on("GET", "/v1/mailbox/events", Reply::event_stream());
  auto started = steady_clock::now();
  auto stream = open_event_stream(api, "tok");
  ASSERT_TRUE(stream);
  // The open returns with the headers, not after a poll interval.
  EXPECT_LT(steady_clock::now() - started, milliseconds(500));
  // Wait until the server holds the stream, so that the raw bytes pushed next have a receiver.
  ASSERT_TRUE(server.wait_for_streams(1, milliseconds(5000)));
  std::string chunk(256 * 1024, 'z');
  // Five chunks of 256 KiB form a single line of 1.25 MiB with no line end.
  for (int i = 0; i < 5; ++i) server.push_raw(chunk);
  SseEvent event;
  auto next = stream->next(event, steady_clock::now() + milliseconds(5000));
  // Stops at the first error or timeout. `next` is tested before it is dereferenced, and the count
  // keeps a stream that goes on answering from looping forever.
  for (int i = 0; i < 20 && next && *next != EventStream::Next::timeout; ++i) {
    next = stream->next(event, steady_clock::now() + milliseconds(5000));
  }
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().code, "network");
}

}  // namespace
}  // namespace mail_api
