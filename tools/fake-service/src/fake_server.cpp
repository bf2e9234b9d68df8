/*
 * Serves HTTP on loopback with one accepting thread and one thread per connection. A connection
 * thread reads a request, logs it, picks a reply from the scripts or the fallback, and then acts
 * out that reply's kind: a normal answer, a delay, a cut body, silence or a live stream. Calls
 * from a test reach those threads through shared state, with separate mutexes for scripts, log,
 * connections and streams. Pushed events wait in a queue per stream until its connection thread
 * sends them. Stopping wakes every wait and joins every thread.
 */
#include "fake_service/fake_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "http_wire.hpp"
#include "mail_base/utf8.hpp"

namespace fake_service {

namespace {

// Ends the whole process. start() calls it when the socket, bind, listen or pipe fails, so a
// server whose constructor has returned is listening.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "fake_service: %s\n", what.c_str());
  std::abort();
}

// One open event stream, shared by its connection thread and whoever pushes to it. The mutex
// guards the queue and both flags; the channel is set before the stream is listed and does not
// change afterwards. An ended stream still sends its queue, a dropped one discards it.
struct Stream {
  std::string channel;
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::string> out;
  bool ended = false;
  bool dropped = false;
};

// Replies in "once" are used up in order before the standing one gets a turn.
struct Route {
  std::deque<Reply> once;
  std::optional<std::variant<Reply, Handler>> standing;
};

// The fd becomes -1 under conn_mutex when its thread closes it. The flag is shared so that the
// thread can set it without touching this list entry.
struct Connection {
  std::thread thread;
  int fd = -1;
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

// Names compare without regard to ASCII case, and the first of several equal headers wins.
std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
  for (const auto& [n, v] : headers)
    if (mail_base::utf8::ascii_iequals(n, name)) return v;
  return std::nullopt;
}

std::size_t RecordedRequest::header_count(std::string_view name) const {
  return static_cast<std::size_t>(std::count_if(headers.begin(), headers.end(), [&](const auto& h) {
    return mail_base::utf8::ascii_iequals(h.first, name);
  }));
}

// Keeps order and duplicates: "a=1&b&c=x=y" gives (a, 1), (b, empty) and (c, "x=y"). Splitting
// comes before decoding, so an escaped '&' or '=' stays within its name or value.
std::vector<std::pair<std::string, std::string>> RecordedRequest::query_pairs() const {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!has_query || query.empty()) return pairs;
  std::string_view rest = query;
  while (true) {
    auto amp = rest.find('&');
    auto pair = rest.substr(0, amp);
    auto eq = pair.find('=');
    if (eq == std::string_view::npos) {
      pairs.emplace_back(wire::form_decode(pair), std::string());
    } else {
      pairs.emplace_back(wire::form_decode(pair.substr(0, eq)), wire::form_decode(pair.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return pairs;
}

// A body that is not JSON gives a discarded value instead of an exception; callers can test it
// with is_discarded().
nlohmann::json RecordedRequest::json_body() const {
  return nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
}

Reply Reply::json(int status, const nlohmann::json& body) {
  Reply r;
  r.status = status;
  r.headers.emplace_back("Content-Type", "application/json");
  // Invalid UTF-8 is written as the replacement character; the default handler would throw here.
  r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

Reply Reply::text(int status, std::string body, std::string content_type) {
  Reply r;
  r.status = status;
  if (!content_type.empty()) r.headers.emplace_back("Content-Type", std::move(content_type));
  r.body = std::move(body);
  return r;
}

Reply Reply::empty(int status) {
  Reply r;
  r.status = status;
  return r;
}

Reply Reply::error(int status, std::string code, std::string message) {
  return json(status, {{"error", {{"code", std::move(code)}, {"message", std::move(message)}}}});
}

Reply Reply::hang() {
  Reply r;
  r.kind = Kind::hang;
  return r;
}

Reply Reply::drop() {
  Reply r;
  r.kind = Kind::drop;
  return r;
}

// The head announces declared_length, then only the prefix is sent and the connection closes. The
// client sees a cut body only if declared_length is larger than the prefix.
Reply Reply::truncated(int status, std::string body_prefix, std::size_t declared_length) {
  Reply r;
  r.kind = Kind::truncate_body;
  r.status = status;
  r.body = std::move(body_prefix);
  r.declared_length = declared_length;
  return r;
}

Reply Reply::raw(std::string bytes) {
  Reply r;
  r.kind = Kind::raw;
  r.body = std::move(bytes);
  return r;
}

// The first bytes go out before anything pushed and are sent as given, so they must already be
// formatted, for example by event_block().
Reply Reply::event_stream(std::string channel, std::string first_bytes) {
  Reply r;
  r.kind = Kind::event_stream;
  r.channel = std::move(channel);
  r.body = std::move(first_bytes);
  return r;
}

Reply Reply::chunked(int status, std::vector<std::string> pieces, std::string content_type,
                     std::chrono::milliseconds gap) {
  Reply r;
  r.kind = Kind::chunked;
  r.status = status;
  if (!content_type.empty()) r.headers.emplace_back("Content-Type", std::move(content_type));
  r.pieces = std::move(pieces);
  r.piece_gap = gap;
  return r;
}

Reply& Reply::with_header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

Reply& Reply::with_delay(std::chrono::milliseconds d) {
  delay = d;
  return *this;
}

Reply& Reply::with_body_delay(std::chrono::milliseconds d) {
  body_delay = d;
  return *this;
}

Reply& Reply::closing() {
  close_after = true;
  return *this;
}

// Each line of the data needs its own "data:" field, since a bare line break would end the field.
// Event "a" with data "x\ny" becomes "event: a\ndata: x\ndata: y\n\n"; the blank line completes
// the event. Empty data still gives one empty "data:" line.
std::string event_block(std::string_view event, std::string_view data) {
  std::string block;
  if (!event.empty()) block += fmt::format("event: {}\n", event);
  std::string_view rest = data;
  while (true) {
    auto lf = rest.find('\n');
    block += fmt::format("data: {}\n", rest.substr(0, lf));
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  block += "\n";
  return block;
}

struct FakeServer::Impl {
  ServerOptions options;
  int listen_fd = -1;
  int wake_pipe[2] = {-1, -1};
  std::uint16_t port = 0;
  std::thread acceptor;
  std::atomic<bool> stopping{false};

  mutable std::mutex stop_mutex;
  std::condition_variable stop_cv;

  mutable std::mutex scripts_mutex;
  std::map<std::pair<std::string, std::string>, Route> routes;
  Fallback fallback;

  mutable std::mutex log_mutex;
  mutable std::condition_variable log_cv;
  std::vector<RecordedRequest> log;

  std::atomic<std::uint64_t> connections{0};

  std::mutex conn_mutex;
  std::list<Connection> conns;

  mutable std::mutex streams_mutex;
  mutable std::condition_variable streams_cv;
  std::vector<std::shared_ptr<Stream>> streams;

  void start();
  void accept_loop();
  void serve(int fd, std::uint64_t id);
  void stop();

  // Sleeps for `d` unless the server stops first; false when it stopped.
  bool pause(std::chrono::milliseconds d) {
    // Without a delay this returns at once, but still reports a stopped server.
    if (d.count() <= 0) return !stopping;
    std::unique_lock lock(stop_mutex);
    return !stop_cv.wait_for(lock, d, [&] { return stopping.load(); });
  }

  Reply choose(const RecordedRequest& request);
  bool run_stream(int fd, const Reply& reply);
  // Sends what is pushed to the stream until it ends, is dropped or its peer
  // goes; true when the connection may carry on.
  bool pump_stream(int fd, Stream& stream);
};

namespace {

// A send may take only part of the data, so this loops until all is gone. MSG_NOSIGNAL turns a
// closed peer into an error result; without it, SIGPIPE would by default end the process.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// True once the peer has closed its side (or the socket was shut down).
bool peer_gone(int fd) {
  pollfd p{fd, POLLIN, 0};
  int r = ::poll(&p, 1, 0);
  if (r <= 0) return false;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
  char c;
  // Peeking leaves the byte in the socket, so a next request sent early is still there for serve()
  // to read. Zero bytes means that the peer closed.
  ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// The size is in hexadecimal: 26 bytes start with "1a". Empty data would produce "0\r\n\r\n", the
// end marker of the whole body, so callers skip empty pieces.
std::string chunk(std::string_view data) { return fmt::format("{:x}\r\n{}\r\n", data.size(), data); }

}  // namespace

void FakeServer::Impl::start() {
  listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd < 0) die("socket() failed");
  int one = 1;
  ::setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(options.port);
  // Only loopback: whatever host is given, nothing beyond this machine is served.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    die(fmt::format("cannot bind 127.0.0.1:{}", options.port));
  if (::listen(listen_fd, 128) != 0) die("listen() failed");
  // With port 0 the system picks a free one, so the real number is read back from the socket.
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  // The acceptor polls without a timeout; a byte written to this pipe is what lets stop() wake it.
  // The thread starts last because it reads both descriptors without a lock.
  if (::pipe2(wake_pipe, O_CLOEXEC) != 0) die("pipe() failed");
  acceptor = std::thread([this] { accept_loop(); });
}

void FakeServer::Impl::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int r = ::poll(fds, 2, -1);
    if (stopping) return;
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Sends small writes at once, so streamed pieces are not held back to be merged with later
    // ones.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Counted before the connection limit is checked, so connection_count() includes connections
    // that were turned away.
    std::uint64_t id = ++connections;
    std::lock_guard lock(conn_mutex);
    // Reap finished connections so a long run keeps no dead threads.
    for (auto it = conns.begin(); it != conns.end();) {
      // Joining under conn_mutex cannot deadlock: the flag is set after serve() has returned, and
      // serve() takes that mutex for the last time before returning.
      if (it->done->load()) {
        it->thread.join();
        it = conns.erase(it);
      } else {
        ++it;
      }
    }
    if (stopping) {
      ::close(fd);
      return;
    }
    // Finished connections were removed just above, so only live ones count towards the limit. One
    // too many is closed without an answer.
    if (conns.size() >= options.max_connections) {
      ::close(fd);
      continue;
    }
    auto& c = conns.emplace_back();
    // Set before the thread starts, because serve() looks its entry up by this number when it
    // closes.
    c.fd = fd;
    auto done = c.done;
    c.thread = std::thread([this, fd, id, done] {
      serve(fd, id);
      done->store(true);
    });
  }
}

// Matches the path exactly and tries the request's own method before "*". Within each, a queued
// reply comes before the standing one, so a standing "GET" script wins over a queued "*" one.
// After the scripts come the fallback and finally a 404.
Reply FakeServer::Impl::choose(const RecordedRequest& request) {
  std::optional<std::variant<Reply, Handler>> pick;
  Fallback fb;
  {
    std::lock_guard lock(scripts_mutex);
    for (const auto& method : {request.method, std::string("*")}) {
      auto it = routes.find({method, request.path});
      if (it == routes.end()) continue;
      if (!it->second.once.empty()) {
        pick = std::move(it->second.once.front());
        it->second.once.pop_front();
        break;
      }
      if (it->second.standing) {
        pick = *it->second.standing;
        break;
      }
    }
    // Script and fallback are copied under the lock and called after it is released, so a handler
    // may itself add scripts. Handlers can run on several connection threads at once and must
    // guard their own state.
    fb = fallback;
  }
  if (pick) {
    if (auto* reply = std::get_if<Reply>(&*pick)) return *reply;
    return std::get<Handler>(*pick)(request);
  }
  if (fb) {
    if (auto reply = fb(request)) return *reply;
  }
  return Reply::error(404, "not_found", fmt::format("No script for {} {}", request.method, request.path));
}

bool FakeServer::Impl::run_stream(int fd, const Reply& reply) {
  auto stream = std::make_shared<Stream>();
  stream->channel = reply.channel;
  Headers headers = reply.headers;
  if (!find_header(headers, "Content-Type")) headers.emplace_back("Content-Type", "text/event-stream");
  headers.emplace_back("Cache-Control", "no-cache");
  headers.emplace_back("Transfer-Encoding", "chunked");
  // The stream is listed before its first bytes go out: a test that reacts to
  // them (a "ready", say) by pushing to or dropping the streams must find it.
  {
    std::lock_guard lock(streams_mutex);
    streams.push_back(stream);
  }
  streams_cv.notify_all();
  bool keep = false;
  if (send_all(fd, wire::response_head(reply.status, headers, 0, false, false)) &&
      (reply.body.empty() || send_all(fd, chunk(reply.body))))
    keep = pump_stream(fd, *stream);
  {
    std::lock_guard lock(streams_mutex);
    // A pusher may have picked this stream just before; its shared pointer keeps the object alive
    // until the push is done.
    std::erase(streams, stream);
  }
  streams_cv.notify_all();
  return keep;
}

bool FakeServer::Impl::pump_stream(int fd, Stream& stream) {
  bool keep = false;
  for (;;) {
    std::deque<std::string> out;
    bool ended = false;
    {
      std::unique_lock lock(stream.mutex);
      // A push, end or drop wakes this at once. The 25 ms limit is there so that a client that
      // left is noticed on a quiet stream too.
      stream.cv.wait_for(lock, std::chrono::milliseconds(25), [&] {
        return !stream.out.empty() || stream.ended || stream.dropped || stopping.load();
      });
      // Taking the whole queue lets the sending happen without the lock, so a slow client does not
      // hold up whoever pushes. The ended flag is read under the same lock, so everything pushed
      // before the end is sent first.
      out.swap(stream.out);
      ended = stream.ended;
      if (stream.dropped) break;  // no last chunk: the client sees a broken body
    }
    bool ok = true;
    for (const auto& piece : out)
      if (!piece.empty() && !send_all(fd, chunk(piece))) ok = false;
    if (!ok || stopping) break;
    if (ended) {
      // The zero-size chunk finishes the body properly, which is what allows the connection to
      // carry another request.
      keep = send_all(fd, "0\r\n\r\n");
      break;
    }
    if (peer_gone(fd)) break;
  }
  return keep;
}

void FakeServer::Impl::serve(int fd, std::uint64_t id) {
  // Holds bytes read but not yet used. What follows one request stays here as the start of the
  // next, so clients may send requests back to back.
  std::string buffer;
  char chunk_buf[16384];
  // Reads more bytes into the buffer; false when the connection ended.
  auto fill = [&]() -> bool {
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      // The timeout covers each wait for bytes, also in the middle of a request. When it runs out
      // the connection closes without an answer.
      const int ready = ::poll(&p, 1, static_cast<int>(options.idle_timeout.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || stopping) return false;
      ssize_t n = ::recv(fd, chunk_buf, sizeof chunk_buf, 0);
      if (n > 0) {
        buffer.append(chunk_buf, static_cast<std::size_t>(n));
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
  };
  // Callers close the connection afterwards, since after a malformed request it is unknown where
  // the next one starts. Such requests do not reach the log.
  auto bad_request = [&](const std::string& why) {
    auto reply = Reply::error(400, "bad_request", why);
    send_all(fd, wire::response_head(400, reply.headers, reply.body.size(), true, true) + reply.body);
  };

  while (!stopping) {
    RecordedRequest request;
    wire::ParseResult head;
    for (;;) {
      head = wire::parse_head(buffer, request);
      if (head.status != wire::ParseStatus::incomplete) break;
      if (!fill()) goto done;
    }
    if (head.status == wire::ParseStatus::bad) {
      bad_request(head.error);
      goto done;
    }
    buffer.erase(0, head.consumed);
    request.connection_id = id;

    auto framing = wire::body_framing(request.headers);
    if (!framing) {
      bad_request("unusable body framing");
      goto done;
    }
    // A client that sends this header may hold its body back until it gets the go-ahead. It goes
    // out before a reply is chosen, so even a scripted refusal comes after the body was read.
    if (auto expect = find_header(request.headers, "Expect");
        expect && mail_base::utf8::ascii_iequals(*expect, "100-continue")) {
      if (!send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n")) goto done;
    }
    if (framing->chunked) {
      for (;;) {
        auto r = wire::parse_chunked(buffer, request.body);
        if (r.status == wire::ParseStatus::bad) {
          bad_request(r.error);
          goto done;
        }
        if (r.status == wire::ParseStatus::complete) {
          buffer.erase(0, r.consumed);
          break;
        }
        if (!fill()) goto done;
      }
    } else {
      while (buffer.size() < framing->length)
        if (!fill()) goto done;
      request.body = buffer.substr(0, framing->length);
      buffer.erase(0, framing->length);
    }

    bool client_close = wire::wants_close(request);
    {
      std::lock_guard lock(log_mutex);
      // Logged once the body is complete but before a reply is chosen or delayed, so
      // wait_for_requests() also wakes for requests that are then left hanging or dropped.
      log.push_back(request);
    }
    log_cv.notify_all();

    Reply reply = choose(request);
    // The reply is already chosen here, so a handler's answer shows the state from before the
    // delay. The delay applies to every kind of reply.
    if (!pause(reply.delay)) goto done;
    bool closing = client_close || reply.close_after;
    bool head_only = request.method == "HEAD";

    switch (reply.kind) {
      case Reply::Kind::drop:
        goto done;
      case Reply::Kind::raw:
        send_all(fd, reply.body);
        goto done;
      // Holds the connection open without sending anything, checking about every 20 ms whether the
      // client has left.
      case Reply::Kind::hang:
        while (!stopping && !peer_gone(fd)) pause(std::chrono::milliseconds(20));
        goto done;
      case Reply::Kind::truncate_body: {
        if (!send_all(fd,
                      wire::response_head(reply.status, reply.headers, reply.declared_length, true, true)))
          goto done;
        if (!pause(reply.body_delay)) goto done;
        send_all(fd, reply.body);
        goto done;
      }
      // A stream that ended cleanly leaves the connection usable, and the loop goes on to the next
      // request unless either side asked to close.
      case Reply::Kind::event_stream:
        if (!run_stream(fd, reply) || closing) goto done;
        continue;
      case Reply::Kind::chunked: {
        Headers headers = reply.headers;
        headers.emplace_back("Transfer-Encoding", "chunked");
        if (!send_all(fd, wire::response_head(reply.status, headers, 0, false, closing))) goto done;
        bool first = true;
        // The gap falls between pieces only: three pieces with a gap of 50 ms take two pauses. An
        // empty piece sends nothing but still takes its pause.
        for (const auto& piece : reply.pieces) {
          if (!first && !pause(reply.piece_gap)) goto done;
          first = false;
          if (!piece.empty() && !send_all(fd, chunk(piece))) goto done;
        }
        if (!send_all(fd, "0\r\n\r\n") || closing) goto done;
        break;
      }
      case Reply::Kind::respond: {
        bool body = wire::status_has_body(reply.status);
        if (!send_all(fd, wire::response_head(reply.status, reply.headers, reply.body.size(), true, closing)))
          goto done;
        // A HEAD request gets the head built from the full body's size, but no body.
        if (body && !head_only && !reply.body.empty()) {
          if (!pause(reply.body_delay)) goto done;
          if (!send_all(fd, reply.body)) goto done;
        }
        if (closing) goto done;
        break;
      }
    }
  }
done:
  ::shutdown(fd, SHUT_RDWR);
  {
    // The fd is closed under the lock so stop() never shuts down a reused number.
    std::lock_guard lock(conn_mutex);
    for (auto& c : conns)
      if (c.fd == fd) c.fd = -1;
    ::close(fd);
  }
}

// The order matters: the acceptor is joined first, so no connection can be added once the list is
// taken over. A handler must not call this, because it would wait for its own thread.
void FakeServer::Impl::stop() {
  // Only the first call does the work, so the destructor may follow an explicit stop.
  if (stopping.exchange(true)) return;
  { std::lock_guard lock(stop_mutex); }
  // Taking the mutex just before closes a gap: a pause() has either seen the flag or is already
  // waiting, so the notification is not missed.
  stop_cv.notify_all();
  if (wake_pipe[1] >= 0) {
    char c = 1;
    [[maybe_unused]] auto n = ::write(wake_pipe[1], &c, 1);
  }
  if (acceptor.joinable()) acceptor.join();
  {
    std::lock_guard lock(streams_mutex);
    for (auto& s : streams) s->cv.notify_all();
  }
  std::list<Connection> all;
  {
    std::lock_guard lock(conn_mutex);
    // Shutting a socket down wakes a thread blocked on it, while closing it stays the job of that
    // thread.
    for (auto& c : conns)
      if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
    all.swap(conns);
  }
  // Joined without conn_mutex, which each thread still needs to close its socket.
  for (auto& c : all) c.thread.join();
  if (listen_fd >= 0) ::close(listen_fd);
  for (int& p : wake_pipe)
    if (p >= 0) ::close(p), p = -1;
  listen_fd = -1;
}

FakeServer::FakeServer() : FakeServer(ServerOptions{}) {}

FakeServer::FakeServer(ServerOptions options) : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
  impl_->start();
}

FakeServer::~FakeServer() { stop(); }

void FakeServer::stop() { impl_->stop(); }

std::uint16_t FakeServer::port() const { return impl_->port; }
std::string FakeServer::base_url() const { return fmt::format("http://127.0.0.1:{}", impl_->port); }
std::string FakeServer::api_base() const { return base_url() + "/v1"; }

// Replaces the standing reply or handler for this method and path; replies queued with once() stay
// in place.
void FakeServer::on(std::string method, std::string path, Reply reply) {
  std::lock_guard lock(impl_->scripts_mutex);
  impl_->routes[{std::move(method), std::move(path)}].standing = std::move(reply);
}

void FakeServer::on(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(impl_->scripts_mutex);
  impl_->routes[{std::move(method), std::move(path)}].standing = std::move(handler);
}

void FakeServer::once(std::string method, std::string path, Reply reply) {
  std::lock_guard lock(impl_->scripts_mutex);
  impl_->routes[{std::move(method), std::move(path)}].once.push_back(std::move(reply));
}

// Removes queued and standing scripts but keeps the fallback.
void FakeServer::clear_scripts() {
  std::lock_guard lock(impl_->scripts_mutex);
  impl_->routes.clear();
}

void FakeServer::set_fallback(Fallback fallback) {
  std::lock_guard lock(impl_->scripts_mutex);
  impl_->fallback = std::move(fallback);
}

std::vector<RecordedRequest> FakeServer::requests() const {
  std::lock_guard lock(impl_->log_mutex);
  return impl_->log;
}

std::optional<RecordedRequest> FakeServer::last_request() const {
  std::lock_guard lock(impl_->log_mutex);
  if (impl_->log.empty()) return std::nullopt;
  return impl_->log.back();
}

std::size_t FakeServer::request_count() const {
  std::lock_guard lock(impl_->log_mutex);
  return impl_->log.size();
}

// Counts requests since the last clear_requests(), and is true as soon as there are at least n.
bool FakeServer::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->log_mutex);
  return impl_->log_cv.wait_for(lock, timeout, [&] { return impl_->log.size() >= n; });
}

void FakeServer::clear_requests() {
  std::lock_guard lock(impl_->log_mutex);
  impl_->log.clear();
}

std::uint64_t FakeServer::connection_count() const { return impl_->connections.load(); }

std::size_t FakeServer::open_streams() const {
  std::lock_guard lock(impl_->streams_mutex);
  return impl_->streams.size();
}

bool FakeServer::wait_for_streams(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->streams_mutex);
  return impl_->streams_cv.wait_for(lock, timeout, [&] { return impl_->streams.size() >= n; });
}

namespace {

template <typename F>
void for_streams(FakeServer::Impl& impl, const std::optional<std::string>& channel, F f) {
  std::vector<std::shared_ptr<Stream>> targets;
  {
    std::lock_guard lock(impl.streams_mutex);
    for (auto& s : impl.streams)
      if (!channel || s->channel == *channel) targets.push_back(s);
  }
  for (auto& s : targets) {
    {
      std::lock_guard lock(s->mutex);
      f(*s);
    }
    s->cv.notify_all();
  }
}

}  // namespace

void FakeServer::push_event(std::string_view event, std::string_view data,
                            std::optional<std::string> channel) {
  push_raw(event_block(event, data), std::move(channel));
}

void FakeServer::push_raw(std::string_view bytes, std::optional<std::string> channel) {
  std::string copy(bytes);
  for_streams(*impl_, channel, [&](Stream& s) { s.out.push_back(copy); });
}

void FakeServer::end_streams(std::optional<std::string> channel) {
  for_streams(*impl_, channel, [](Stream& s) { s.ended = true; });
}

void FakeServer::drop_streams(std::optional<std::string> channel) {
  for_streams(*impl_, channel, [](Stream& s) { s.dropped = true; });
}

}  // namespace fake_service
