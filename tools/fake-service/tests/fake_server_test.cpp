/*
 * Runs a FakeServer on loopback and drives it with httplib clients, or with raw sockets where a
 * request must stay unfinished. A test scripts replies by method and path, sends requests, then
 * compares what the client got with the server's own request log and its connection and stream
 * counts. Client and server run on different threads, so the tests on streams and hangs wait for a
 * count or for received text before they act.
 */
#include "fake_service/fake_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>
#include <vector>

namespace fake_service {
namespace {

using namespace std::chrono_literals;

// The five-second read timeout turns a reply that never comes into a failed result instead of a
// stuck test. Keep-alive stays at httplib's default, off, so each request opens its own connection
// unless the test changes that.
httplib::Client client_for(const FakeServer& server) {
  httplib::Client cli("127.0.0.1", server.port());
  cli.set_read_timeout(5, 0);
  return cli;
}

TEST(FakeServer, ScriptedReplyAndRequestLog) {
  FakeServer server;
  server.on("POST", "/v1/mailbox/send",
            Reply::json(201, {{"id", "m1"}})
                .with_header("idempotency-replayed", "true")
                .with_header("Retry-After", "2.5"));
  auto cli = client_for(server);
  auto res = cli.Post("/v1/mailbox/send?x=1&y=b", {{"Idempotency-Key", "k-1"}, {"Authorization", "Bearer t"}},
                      R"({"to":"a@example.test"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 201);
  EXPECT_EQ(res->body, R"({"id":"m1"})");
  EXPECT_EQ(res->get_header_value("idempotency-replayed"), "true");
  EXPECT_EQ(res->get_header_value("Retry-After"), "2.5");
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  const auto& r = seen[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/v1/mailbox/send");
  EXPECT_EQ(r.query, "x=1&y=b");
  // The target is kept as sent; path and query are its parts on either side of the question mark.
  EXPECT_EQ(r.target, "/v1/mailbox/send?x=1&y=b");
  // Sent as Idempotency-Key and looked up in lower case: header names match whatever their case.
  EXPECT_EQ(r.header("idempotency-key"), "k-1");
  EXPECT_EQ(r.header_count("Authorization"), 1u);
  EXPECT_EQ(r.body, R"({"to":"a@example.test"})");
  EXPECT_EQ(r.json_body()["to"], "a@example.test");
  EXPECT_EQ(r.connection_id, 1u);
}

TEST(FakeServer, RouteSelection) {
  FakeServer server;
  server.on("GET", "/v1/a", Reply::text(200, "standing"));
  // One-time replies go out before the standing one, even though it was registered first, and in
  // the order they were added: "first", then the 500, then "standing" from there on.
  server.once("GET", "/v1/a", Reply::text(200, "first"));
  server.once("GET", "/v1/a", Reply::error(500, "boom", "second"));
  server.on("*", "/v1/any", Reply::text(200, "any"));
  server.on("GET", "/v1/echo", [](const RecordedRequest& r) { return Reply::text(200, r.query); });
  server.on("GET", "/v1/x%2Fy", Reply::text(200, "encoded"));
  auto cli = client_for(server);

  struct Case {
    std::string method, target;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"GET", "/v1/a", 200, "first"},
      {"GET", "/v1/a", 500, R"({"error":{"code":"boom","message":"second"}})"},
      {"GET", "/v1/a", 200, "standing"},
      {"GET", "/v1/a?q=1", 200, "standing"},
      {"PURGE", "/v1/any", 200, "any"},
      {"GET", "/v1/echo?k=v", 200, "k=v"},
      {"GET", "/v1/x%2Fy", 200, "encoded"},
      {"POST", "/v1/a", 404, R"({"error":{"code":"not_found","message":"No script for POST /v1/a"}})"},
  };
  // The rows depend on their order, because the first two use up the one-time replies for /v1/a.
  for (const auto& c : cases) {
    httplib::Request req;
    // The request is built by hand because PURGE has no helper method in httplib.
    req.method = c.method;
    req.path = c.target;
    auto res = cli.send(req);
    ASSERT_TRUE(res) << c.method << " " << c.target;
    EXPECT_EQ(res->status, c.status) << c.target;
    EXPECT_EQ(res->body, c.body) << c.target;
  }
  // The log keeps arrival order, so index 4 is the fifth row of the table.
  EXPECT_EQ(server.requests()[4].method, "PURGE");

  // The fallback answers only when no script matches. Clearing the scripts removes the standing
  // reply for /v1/a but leaves the fallback, so that path then answers "world" too.
  server.set_fallback([](const RecordedRequest&) { return std::optional<Reply>(Reply::text(200, "world")); });
  EXPECT_EQ(cli.Get("/v1/unknown")->body, "world");
  server.clear_scripts();
  EXPECT_EQ(cli.Get("/v1/a")->body, "world");
}

TEST(FakeServer, KeepsConnectionsAliveAndCountsThem) {
  FakeServer server;
  server.on("GET", "/v1/ping", Reply::json(200, {{"ok", true}}));
  server.on("GET", "/v1/empty", Reply::empty(204));
  {
    auto cli = client_for(server);
    cli.set_keep_alive(true);
    // Replies with and without a body alternate on one connection. If a 204 were framed wrongly,
    // the client would misread the reply after it.
    for (int i = 0; i < 20; ++i) {
      auto res = cli.Get(i % 2 ? "/v1/ping" : "/v1/empty");
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, i % 2 ? 200 : 204);
    }
  }
  EXPECT_EQ(server.connection_count(), 1u);
  auto cli = client_for(server);  // without keep-alive: one connection per request
  ASSERT_TRUE(cli.Get("/v1/ping"));
  ASSERT_TRUE(cli.Get("/v1/ping"));
  // One kept-alive connection for the first twenty requests, plus one for each of the two after
  // it.
  EXPECT_EQ(server.connection_count(), 3u);
  EXPECT_EQ(server.last_request()->connection_id, 3u);
}

TEST(FakeServer, ChunkedRequestBodyIsJoined) {
  FakeServer server;
  server.on("POST", "/v1/up", Reply::empty(200));
  auto cli = client_for(server);
  // No length is passed, so httplib has to send the body in chunks.
  auto res = cli.Post(
      "/v1/up",
      [](size_t offset, httplib::DataSink& sink) {
        // The offset is the number of bytes written so far: 0 sends six bytes, 6 sends five more,
        // and 11 ends the body.
        if (offset == 0) {
          sink.write("hello ", 6);
        } else if (offset == 6) {
          sink.write("world", 5);
        } else {
          sink.done();
        }
        return true;
      },
      "application/octet-stream");
  ASSERT_TRUE(res);
  EXPECT_EQ(server.last_request()->body, "hello world");
  EXPECT_EQ(server.last_request()->header("Transfer-Encoding"), "chunked");
}

// A connection that sent `bytes` and then nothing.
int half_open(std::uint16_t port, const std::string& bytes) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function must return
  // the descriptor. The caller closes it.
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // MSG_NOSIGNAL makes a send on a closed connection return an error instead of ending the test
  // program with SIGPIPE.
  EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  return fd;
}

// Whether the server closed the connection within the wait.
bool closed_within(int fd, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  // Zero means that nothing arrived and nothing was closed within the wait, so the connection
  // counts as open.
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char buf[512];
  // Reads past any reply bytes still queued, since the end of the connection shows only after
  // them. A result of 0 is an orderly close, EAGAIN means drained but still open, and any other
  // error, such as a reset, counts as closed.
  while (true) {
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) return errno != EAGAIN;
  }
}

TEST(FakeServer, SilentAndSurplusConnectionsAreClosed) {
  ServerOptions options;
  options.idle_timeout = 200ms;
  options.max_connections = 4;
  FakeServer server(options);
  // Half-open heads and a body that never comes are dropped after the idle time.
  std::vector<int> fds;
  // The first head lacks its closing blank line; the second promises ten body bytes and sends two.
  fds.push_back(half_open(server.port(), "GET /v1/x HTTP/1.1\r\nHost: x\r\n"));
  fds.push_back(half_open(server.port(), "POST /v1/x HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nab"));
  for (int fd : fds) EXPECT_TRUE(closed_within(fd, 3s));
  for (int fd : fds) ::close(fd);
  fds.clear();
  // Beyond the connection cap a new connection is closed at once.
  options.idle_timeout = 30s;
  // With 30 seconds of idle time, none of the four silent connections is dropped during the
  // checks, so the cap is what closes the fifth.
  FakeServer busy(options);
  for (int i = 0; i < 4; ++i) fds.push_back(half_open(busy.port(), "GET"));
  // connect() can succeed before the server has accepted the connection. The pause lets it take in
  // the first four before the fifth arrives.
  std::this_thread::sleep_for(100ms);
  int extra = half_open(busy.port(), "GET");
  EXPECT_TRUE(closed_within(extra, 3s));
  // The newcomer is closed, and a connection already held is not given up for it.
  EXPECT_FALSE(closed_within(fds[0], 100ms));
  ::close(extra);
  for (int fd : fds) ::close(fd);
  // A body over the cap is refused before it is read.
  int fd = half_open(server.port(), "POST /v1/x HTTP/1.1\r\nHost: x\r\nContent-Length: 68157440\r\n\r\n");
  // The declared length is 65 * 1'048'576 = 68'157'440 bytes and no body follows, so the 400 must
  // come from the head alone. Zero filling, and reading one byte less than the size, keep the
  // buffer terminated.
  char buf[256] = {};
  pollfd p{fd, POLLIN, 0};
  ASSERT_GT(::poll(&p, 1, 3000), 0);
  ASSERT_GT(::recv(fd, buf, sizeof buf - 1, 0), 0);
  EXPECT_TRUE(std::string(buf).starts_with("HTTP/1.1 400")) << buf;
  ::close(fd);
}

TEST(FakeServer, FailureModes) {
  FakeServer server;
  server.on("GET", "/v1/drop", Reply::drop());
  server.on("GET", "/v1/cut", Reply::truncated(200, R"({"a":)", 100));
  server.on("GET", "/v1/garbage", Reply::raw("HTP/9 what\r\n\r\n"));
  server.on("GET", "/v1/malformed", Reply::text(200, "{not json", "application/json"));
  auto cli = client_for(server);
  // An httplib result is false when no complete, valid response arrived. These three fail at that
  // level, while the malformed JSON below is a good HTTP response that would fail only in a JSON
  // parser.
  EXPECT_FALSE(cli.Get("/v1/drop"));
  EXPECT_FALSE(cli.Get("/v1/cut"));
  EXPECT_FALSE(cli.Get("/v1/garbage"));
  auto res = cli.Get("/v1/malformed");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "{not json");
  // Requests are logged whatever becomes of their reply, the dropped one included.
  EXPECT_EQ(server.request_count(), 4u);
}

TEST(FakeServer, DelayHangAndStop) {
  FakeServer server;
  server.on("GET", "/v1/slow", Reply::text(200, "late").with_delay(150ms));
  server.on("GET", "/v1/hang", Reply::hang());
  auto cli = client_for(server);
  auto t0 = std::chrono::steady_clock::now();
  auto res = cli.Get("/v1/slow");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "late");
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 150ms);

  auto hung = client_for(server);
  // Replaces the five seconds of client_for with 200 ms; the check below leaves 10 ms of slack.
  hung.set_read_timeout(0, 200'000);
  t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(hung.Get("/v1/hang"));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 190ms);

  // A hang still in progress does not keep stop() waiting.
  auto pending = std::async(std::launch::async, [&] {
    auto c = client_for(server);
    return static_cast<bool>(c.Get("/v1/hang"));
  });
  // Counts the slow request, the first hang and this one. Without the wait, stop() could run
  // before the pending request had reached the server.
  ASSERT_TRUE(server.wait_for_requests(3, 2s));
  t0 = std::chrono::steady_clock::now();
  server.stop();
  // get() returns once the client call has ended. Left alone, that call would last its five-second
  // read timeout, so finishing within one second shows that stop() cut it off.
  EXPECT_FALSE(pending.get());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

// Reads an event stream on its own thread, collecting the body as it comes.
struct StreamReader {
  // Guards received, content_type and status, which the reader thread writes. A test may read them
  // without the lock only after done.get() has returned.
  std::mutex m;
  std::string received;
  std::string content_type;
  int status = 0;
  // Declared last and so destroyed first: the destructor of a future from std::async waits for its
  // task, which keeps the members above alive while the thread still uses them.
  std::future<bool> done;

  StreamReader(const FakeServer& server, std::string path) {
    // The port is copied, so the thread never touches the server object, but it does hold this, so
    // the reader must stay where it was built.
    done = std::async(std::launch::async, [this, port = server.port(), path] {
      httplib::Client cli("127.0.0.1", port);
      cli.set_read_timeout(5, 0);
      auto res = cli.Get(
          path, httplib::Headers{{"Accept", "text/event-stream"}},
          [this](const httplib::Response& r) {
            std::lock_guard l(m);
            status = r.status;
            content_type = r.get_header_value("Content-Type");
            return true;
          },
          [this](const char* data, size_t n) {
            std::lock_guard l(m);
            received.append(data, n);
            return true;
          });
      return static_cast<bool>(res);
    });
  }
  bool wait_for(const std::string& text) {
    // Up to 200 tries 10 ms apart, about two seconds. The lock is released before each sleep so
    // that the reader thread can append.
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard l(m);
        if (received.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

TEST(FakeServer, EventStreamsByChannel) {
  FakeServer server;
  server.on("GET", "/v1/a/events", Reply::event_stream("a", ": hello\n\n"));
  server.on("GET", "/v1/b/events", Reply::event_stream("b"));
  StreamReader a(server, "/v1/a/events");
  StreamReader b(server, "/v1/b/events");
  // Both streams are open before the first push, so the expected text does not depend on which
  // client connected first.
  ASSERT_TRUE(server.wait_for_streams(2, 2s));
  server.push_event("message.received", R"({"id":"m1"})", "a");
  // With no channel named, the event reaches both streams. An empty event name leaves out the
  // "event:" line, and each line of the data gets a "data:" line of its own.
  server.push_event("", "line1\nline2");
  // Raw text goes out unchanged, so its carriage returns appear in what b received.
  server.push_raw("event: heartbeat\r\n\r\n", "b");
  ASSERT_TRUE(a.wait_for("line2"));
  ASSERT_TRUE(b.wait_for("heartbeat"));
  // Ends the bodies properly, so both client calls succeed; drop_streams() in the next test makes
  // the call fail.
  server.end_streams();
  EXPECT_TRUE(a.done.get());
  EXPECT_TRUE(b.done.get());
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.content_type, "text/event-stream");
  EXPECT_EQ(a.received,
            ": hello\n\nevent: message.received\ndata: {\"id\":\"m1\"}\n\ndata: line1\ndata: line2\n\n");
  EXPECT_EQ(b.received, "data: line1\ndata: line2\n\nevent: heartbeat\r\n\r\n");
  // The server thread counts a stream closed just after its client saw the
  // end, so a loaded machine may show it open for a moment.
  const auto until = std::chrono::steady_clock::now() + 2s;
  while (server.open_streams() != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(server.open_streams(), 0u);
}

TEST(FakeServer, DroppedStreamBreaksTheBody) {
  FakeServer server;
  server.on("GET", "/v1/events", Reply::event_stream({}, ": open\n\n"));
  StreamReader reader(server, "/v1/events");
  // Dropped as soon as its first bytes are seen, as a test does on a "ready":
  // the stream is already one of those a drop reaches.
  ASSERT_TRUE(reader.wait_for(": open"));
  server.drop_streams();
  EXPECT_FALSE(reader.done.get());  // the body ended without its last chunk
  EXPECT_EQ(server.open_streams(), 0u);
}

TEST(FakeServer, StreamEndsWhenClientLeaves) {
  FakeServer server;
  server.on("GET", "/v1/events", Reply::event_stream());
  {
    httplib::Client cli("127.0.0.1", server.port());
    cli.set_read_timeout(0, 200'000);
    EXPECT_FALSE(cli.Get("/v1/events"));  // gives up waiting for the body
  }
  // The server notices the departure in its own time, so the count is polled for up to about one
  // second.
  for (int i = 0; i < 100 && server.open_streams() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server.open_streams(), 0u);
}

}  // namespace
}  // namespace fake_service
