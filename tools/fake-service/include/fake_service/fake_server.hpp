// An HTTP/1.1 stand-in for the Ornevo service on a loopback port, run inside a
// test process. A test scripts the answer to each method and path (status,
// headers, body, a delay, a hang, a dropped connection, raw bytes, an event
// stream), then reads back every request it received and how many TCP
// connections were accepted. All members are safe to call from any thread while
// the server runs; handlers run on the server's connection threads.
//
//   fake_service::FakeServer server;                 // 127.0.0.1, ephemeral port
//   server.on("GET", "/v1/mailbox/addresses", Reply::json(200, {{"address", "a@example.test"}}));
//   server.once("POST", "/v1/mailbox/send",
//               Reply::json(429, {{"error", {{"code", "rate_limited"}}}}).with_header("Retry-After", "2.5"));
//   ... point the client at server.api_base() ...
//   auto seen = server.requests();                   // method, path, query, headers, body
//   EXPECT_EQ(server.connection_count(), 1u);
//
// Matching: the method exactly ("*" matches any method) and the request path
// exactly as sent, percent-encoding included, without the query
// ("/v1/mailbox/messages/a%2Fb"). One-shot replies (`once`) are used up in the
// order queued before the standing reply (`on`) of the same route applies. A
// request nothing matches goes to the fallback (the mailbox world, when one is
// attached), else answers 404 with {"error":{"code":"not_found",...}}.
//
// Connections are kept alive (HTTP/1.1) until the client closes them, asks for
// "Connection: close", stays silent for the idle timeout, or the server stops;
// each runs on its own thread. Request bodies over 64 MiB are refused.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fake_service {

// Header lines in the order they were sent or are to be sent, names as written.
using Headers = std::vector<std::pair<std::string, std::string>>;

// First value of a header by name, ignoring the name's ASCII case.
std::optional<std::string> find_header(const Headers& headers, std::string_view name);

struct RecordedRequest {
  std::string method;
  std::string target;  // the request target exactly as sent: path, "?" and query
  std::string path;    // the target up to its "?", still percent-encoded
  std::string query;   // the raw text after "?"; empty when there was none
  bool has_query = false;
  Headers headers;
  std::string body;                 // the body bytes (a chunked body already joined)
  std::uint64_t connection_id = 0;  // 1 for the first accepted TCP connection, and so on

  std::optional<std::string> header(std::string_view name) const { return find_header(headers, name); }
  std::size_t header_count(std::string_view name) const;
  // The query read as application/x-www-form-urlencoded pairs ("+" is a space).
  std::vector<std::pair<std::string, std::string>> query_pairs() const;
  // The body parsed as JSON; a discarded value when it is not JSON.
  nlohmann::json json_body() const;
};

// What the server does with one request.
struct Reply {
  enum class Kind {
    respond,        // status line, headers, body
    hang,           // read the request, answer nothing until the client leaves or the server stops
    drop,           // close the connection without writing a byte
    truncate_body,  // headers promising `declared_length` bytes, then `body` only, then close
    raw,            // write `body` exactly as it stands (no status line added), then close
    event_stream,   // 200 text/event-stream, chunked, kept open; fed by push_event / push_raw
    chunked,        // status and headers, then each of `pieces` as its own chunk, `piece_gap` apart
  };

  Kind kind = Kind::respond;
  int status = 200;
  Headers headers;  // sent as given; Content-Length is added unless present (never on 1xx, 204, 304)
  std::string body;
  std::chrono::milliseconds delay{0};       // before anything is written
  std::chrono::milliseconds body_delay{0};  // between the header block and the body
  std::size_t declared_length = 0;          // truncate_body only
  std::string channel;                      // event_stream only: which pushes reach this stream
  bool close_after = false;                 // answer with "Connection: close" and close
  std::vector<std::string> pieces;          // chunked only
  std::chrono::milliseconds piece_gap{0};   // chunked only: the pause before each piece after the first

  static Reply json(int status, const nlohmann::json& body);
  // `content_type` empty: no Content-Type header at all.
  static Reply text(int status, std::string body, std::string content_type = "text/plain; charset=utf-8");
  // Status with an empty body (Content-Length: 0; nothing at all for 204).
  static Reply empty(int status);
  // The service's error body: {"error":{"code":code,"message":message}}.
  static Reply error(int status, std::string code, std::string message);
  static Reply hang();
  static Reply drop();
  static Reply truncated(int status, std::string body_prefix, std::size_t declared_length);
  static Reply raw(std::string bytes);
  // `first_bytes` are written as soon as the stream opens (e.g. an "event: ready" block).
  static Reply event_stream(std::string channel = {}, std::string first_bytes = {});
  // A body sent piece by piece in chunked transfer coding, as a streamed
  // answer arrives (lines of JSON, one per piece).
  static Reply chunked(int status, std::vector<std::string> pieces, std::string content_type,
                       std::chrono::milliseconds gap = std::chrono::milliseconds(0));

  Reply& with_header(std::string name, std::string value);
  Reply& with_delay(std::chrono::milliseconds d);
  Reply& with_body_delay(std::chrono::milliseconds d);
  Reply& closing();
};

using Handler = std::function<Reply(const RecordedRequest&)>;
// Answers a request no script matched; nullopt passes it on to the 404.
using Fallback = std::function<std::optional<Reply>(const RecordedRequest&)>;

struct ServerOptions {
  std::uint16_t port = 0;          // 0: an ephemeral port
  std::string host = "127.0.0.1";  // loopback only, whatever is asked of it
  // A connection that sends nothing for this long, between requests or in the
  // middle of one, is closed, so half-open heads do not keep threads alive.
  std::chrono::milliseconds idle_timeout{30'000};
  // Connections open at once; one more is closed as soon as it is accepted.
  std::size_t max_connections = 128;
};

class FakeServer {
 public:
  // Binds and starts serving at once; a failure to bind is fatal (it aborts
  // with a message), as a test cannot go on without its server.
  FakeServer();
  explicit FakeServer(ServerOptions options);
  ~FakeServer();  // stop()
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  std::uint16_t port() const;
  std::string base_url() const;  // "http://127.0.0.1:{port}"
  std::string api_base() const;  // base_url() + "/v1"

  // Standing reply of a route, replacing an earlier one.
  void on(std::string method, std::string path, Reply reply);
  // Standing handler of a route: computes each reply from the request.
  void on(std::string method, std::string path, Handler handler);
  // One-shot reply, queued behind earlier one-shots of the same route.
  void once(std::string method, std::string path, Reply reply);
  void clear_scripts();
  void set_fallback(Fallback fallback);

  // Every request so far, in arrival order (a request is logged once its body
  // has been read, before its reply is chosen, so a hung request is logged).
  std::vector<RecordedRequest> requests() const;
  std::optional<RecordedRequest> last_request() const;
  std::size_t request_count() const;
  // Waits until at least `n` requests have been logged; false on timeout.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;
  void clear_requests();

  // TCP connections accepted since the start.
  std::uint64_t connection_count() const;

  // Event streams. A channel selects streams: pushes with a channel reach only
  // streams opened with that channel; pushes without one reach every stream.
  std::size_t open_streams() const;
  bool wait_for_streams(std::size_t n, std::chrono::milliseconds timeout) const;
  // Writes one event block: "event: {event}\n", one "data: " line per line of
  // `data`, then an empty line. An empty `event` leaves the "event:" line out.
  void push_event(std::string_view event, std::string_view data, std::optional<std::string> channel = {});
  // Writes bytes as they stand (comments, partial blocks, CR LF line ends).
  void push_raw(std::string_view bytes, std::optional<std::string> channel = {});
  // Ends the streams cleanly (the last chunk), keeping nothing open.
  void end_streams(std::optional<std::string> channel = {});
  // Closes the streams' connections without the last chunk (a broken body).
  // Bytes pushed before and not yet written are lost.
  void drop_streams(std::optional<std::string> channel = {});

  // Stops accepting, ends every connection (hangs and streams included) and
  // joins the threads. Idempotent.
  void stop();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// The framing of one event block as push_event writes it.
std::string event_block(std::string_view event, std::string_view data);

}  // namespace fake_service
