/*
 * Builds HTTP requests, runs them on libcurl and turns the answers into JSON or typed errors. The
 * builder functions pass a Request along by value; the first problem is stored in its failure
 * field, and the request is then refused unsent. open_request starts a transfer and returns once
 * the headers are in, leaving a BodyStream that drives the rest of the transfer as it is read.
 * send_request_json adds logging, status checks, a size limit and parsing. Transfers share
 * connections through one of two HttpClients, while each has its own easy and multi handle.
 */
#include "mail_api/client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "mail_base/diagnostics.hpp"
#include "mail_base/lock_rule.hpp"
#include "mail_base/log.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_records/json_read.hpp"

namespace codes = mail_records::codes;

namespace mail_api {
namespace {

constexpr std::string_view kTarget = "mail_api";
// Applies to both clients, and with_time_limit does not change it.
constexpr long kConnectTimeoutMs = 10'000;
constexpr long kMainTotalMs = 60'000;
constexpr long kKeepIdleSeconds = 30;
constexpr long kPoolSize = 32;
// While a reader is slow, at most this much of an open body waits in memory
// before the transfer is paused.
constexpr std::size_t kPauseAbove = 1 << 20;

// The URL's path only (no scheme, authority, query or fragment).
std::string url_path(std::string_view url) {
  auto scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  auto slash = rest.find_first_of("/?#");
  if (slash == std::string_view::npos || rest[slash] != '/') return "/";
  rest = rest.substr(slash);
  return std::string(rest.substr(0, rest.find_first_of("?#")));
}

std::string without(std::string text, std::string_view what) {
  // An empty search text would be found at every position, and the loop would never end.
  if (what.empty()) return text;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos)) {
    text.replace(pos, what.size(), "(the service)");
    // Steps over the 13 characters of "(the service)", so the replacement itself is not searched
    // again.
    pos += 13;
  }
  return text;
}

// Must run before any other libcurl call. call_once makes threads that arrive during the first
// call wait until it has finished.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      mail_base::fault("http client: libcurl could not start");
    }
  });
}

// One pooled HTTP client: a share object that holds its connections, DNS
// answers and TLS sessions for every transfer made on it.
struct HttpClient {
  CURLSH* share = nullptr;
  // One mutex for each kind of shared data, indexed by curl_lock_data, so a DNS lookup in one
  // thread does not hold up connection reuse in another.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  bool keepalive = false;
  // The limit for a whole transfer, body included; 0 means none to libcurl.
  long total_ms = 0;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<HttpClient*>(self)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<HttpClient*>(self)->locks[data].unlock();
  }

  // Returns the reason for a failure, or none on success. The share keeps the address of this
  // object for its lock callbacks, so the object must stay where it is from here on.
  std::optional<std::string> init(bool with_keepalive, long total) {
    keepalive = with_keepalive;
    total_ms = total;
    share = curl_share_init();
    if (!share) return "curl_share_init failed";
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &HttpClient::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &HttpClient::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    for (auto data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
      CURLSHcode rc = curl_share_setopt(share, CURLSHOPT_SHARE, data);
      if (rc != CURLSHE_OK) return std::string(curl_share_strerror(rc));
    }
    return std::nullopt;
  }
  // libcurl refuses to free a share that a transfer still uses, so the streams opened on this
  // client must be gone first. The cleanup takes locks through the callbacks, which works because
  // members are destroyed after this body.
  ~HttpClient() {
    if (share) curl_share_cleanup(share);
  }
};

std::string header_line(std::string_view name, std::string_view value) {
  // "Name;" is libcurl's way to send a header with an empty value ("Name:"
  // would remove it).
  if (value.empty()) return fmt::format("{};", name);
  return fmt::format("{}: {}", name, value);
}

// Checks the part before ";" as two HTTP tokens around a slash: "text/plain; charset=utf-8"
// passes, "text" and "a/b/c" do not. Parameters are checked for their characters, not their form.
bool is_mime_type(std::string_view type) {
  auto token = [](std::string_view s) { return is_header_name(s); };
  std::string_view main = type.substr(0, type.find(';'));
  while (!main.empty() && main.back() == ' ') main.remove_suffix(1);
  auto slash = main.find('/');
  if (slash == std::string_view::npos) return false;
  if (!token(main.substr(0, slash)) || !token(main.substr(slash + 1))) return false;
  // is_visible_ascii lets tabs through, so they are ruled out separately.
  return is_visible_ascii(type) && type.find('\t') == std::string_view::npos;
}

}  // namespace

struct ApiClient::Impl {
  std::string base;
  HttpClient main;
  HttpClient stream;
};

const std::string& ApiClient::base() const { return impl_->base; }

// A refused base is an ordinary error for the caller, found before libcurl is touched. Failing to
// set up libcurl itself is treated as a fault instead.
std::expected<ApiClient, ApiError> ApiClient::create(std::string_view base) {
  auto checked = check_api_base(base);
  if (!checked) {
    ApiError error;
    error.kind = mail_records::ErrorKind::Refused;
    error.code = codes::kApiBaseRefused;
    error.message = fmt::format(
        "The service address in OV_API_BASE cannot be used: {}. Use an https:// address, or http:// to this "
        "computer (localhost, 127.0.0.1 or [::1]).",
        checked.error());
    return std::unexpected(std::move(error));
  }
  global_init();
  auto impl = std::make_shared<Impl>();
  impl->base = std::move(*checked);
  // The main client gets 60 s in total and no TCP keepalive; the stream client gets keepalive and
  // no total limit, so a long-lived body is not cut off.
  for (auto [client, keepalive, total] :
       {std::tuple{&impl->main, false, kMainTotalMs}, std::tuple{&impl->stream, true, 0L}}) {
    if (auto failure = client->init(keepalive, total)) {
      mail_base::fault("http client: " + *failure);
    }
  }
  return ApiClient(std::move(impl));
}

// Ignores ASCII case and returns the first match. The pointer refers into headers, so adding a
// header may invalidate it.
const std::string* Request::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (mail_base::utf8::ascii_iequals(n, name)) return &v;
  }
  return nullptr;
}

// Appends the path to the base as it stands, so callers must already have encoded its segments. An
// address that does not parse is recorded in failure, not thrown, which lets the builder calls be
// chained without checks.
Request build_unauthorized_request(const ApiClient& api, std::string_view method, std::string_view path) {
  Request request;
  request.method = std::string(method);
  request.url = api.base() + std::string(path);
  CURLU* url = curl_url();
  if (!url || curl_url_set(url, CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK) {
    request.failure = "the address does not parse";
  }
  if (url) curl_url_cleanup(url);
  return request;
}

// The token goes through add_header, so one that holds a line break fails the request and cannot
// add header lines of its own.
Request build_authorized_request(const ApiClient& api, std::string_view method, std::string_view path,
                                 std::string_view token) {
  Request request = build_unauthorized_request(api, method, path);
  return add_header(std::move(request), "Authorization", fmt::format("Bearer {}", token));
}

// A request that has already failed passes through unchanged, which keeps the first reason. A name
// that is already present is added a second time, not replaced.
Request add_header(Request request, std::string_view name, std::string_view value) {
  if (request.failed()) return request;
  if (!is_header_name(name)) {
    request.failure = "a header name that HTTP does not allow";
  } else if (!is_header_value(value)) {
    // Never name the value: it may be a token.
    request.failure = fmt::format("a value of the header {} that HTTP does not allow", name);
  } else {
    request.headers.emplace_back(name, value);
  }
  return request;
}

namespace {
Request with_json_text(Request request, std::string text) {
  if (request.failed()) return request;
  request.body = std::move(text);
  // A Content-Type set earlier is kept, so a caller who wants another type must add it before the
  // body.
  if (!request.header("Content-Type")) request.headers.emplace_back("Content-Type", "application/json");
  return request;
}
}  // namespace

// Writes compact JSON. Invalid UTF-8 in a string becomes U+FFFD; the library's default handler
// would throw instead.
Request with_json_body(Request request, const nlohmann::json& value) {
  return with_json_text(std::move(request),
                        value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// For bodies whose key order matters: ordered_json writes keys in the order they were inserted,
// while plain json sorts them.
Request with_json_body(Request request, const nlohmann::ordered_json& value) {
  return with_json_text(std::move(request),
                        value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

Request encode_url_query(Request request, const QueryPairs& pairs) {
  if (request.failed()) return request;
  request.url = append_query(request.url, pairs);
  return request;
}

// Replaces the client's total time, so it can lengthen as well as shorten it; zero means no limit.
Request with_time_limit(Request request, std::chrono::milliseconds limit) {
  request.time_limit = limit;
  return request;
}

Request on_stream_client(Request request) {
  request.transport = Transport::stream;
  return request;
}

namespace {
// Compares names exactly, so ask in lower case, the form on_header stores. The first match
// decides: if its value is not visible ASCII the result is none, even when a later header of that
// name would pass.
std::optional<std::string> first_visible(const std::vector<std::pair<std::string, std::string>>& headers,
                                         std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (n == name) {
      if (!is_visible_ascii(v)) return std::nullopt;
      return v;
    }
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::string> Answer::visible_header(std::string_view name) const {
  return first_visible(headers, name);
}
std::optional<std::string> OpenAnswer::visible_header(std::string_view name) const {
  return first_visible(headers, name);
}
// Unlike Request::header this compares case exactly, so the name must be lower case. The value is
// returned without a character check.
const std::string* Answer::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n == name) return &v;
  }
  return nullptr;
}

// ---- Transfers ---------------------------------------------------------------

struct BodyStream::State {
  // Each transfer has a multi handle of its own, because waiting on it can be ended from another
  // thread by curl_multi_wakeup.
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* header_list = nullptr;
  curl_mime* mime = nullptr;
  std::string request_body;  // libcurl reads it from here; must outlive the transfer
  // Kept so that failure() can take the address out of libcurl's messages.
  std::string url;

  // Bytes received but not yet read. As on_body checks the size before it appends, this can pass
  // kPauseAbove by up to one chunk.
  std::string buffer;
  bool paused = false;
  bool unlimited = false;  // read_to_end: never pause
  std::size_t limit = std::numeric_limits<std::size_t>::max();
  bool over_limit = false;  // the body grew past `limit`; the transfer was ended

  bool in_headers = false;
  bool headers_done = false;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::steady_clock::time_point headers_at;

  bool done = false;
  // Has a meaning only once done is true. An HTTP error status still gives CURLE_OK here, because
  // the transfer itself worked.
  CURLcode result = CURLE_OK;
  char errbuf[CURL_ERROR_SIZE] = {};

  // The easy handle leaves the multi handle before either is freed. The header list and the mime
  // parts go after the easy handle, which refers to them until then.
  ~State() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (header_list) curl_slist_free_all(header_list);
    if (mime) curl_mime_free(mime);
  }

  // libcurl calls this once for each complete header line. Returning less than the full size would
  // end the transfer, so lines that are skipped are still reported as taken.
  static size_t on_header(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<State*>(self_ptr);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      // A new status line (after a 1xx, a fresh set of headers).
      self->headers.clear();
      self->in_headers = true;
      return size * count;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) {
      long status = 0;
      curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &status);
      // The blank line after an interim answer does not end the wait: with 103 and then 200, the
      // first blank line is passed over, the next status line clears the 103's headers, and the
      // second blank line counts.
      if (status >= 200 || status == 0) {
        self->headers_done = true;
        self->headers_at = std::chrono::steady_clock::now();
      }
      return size * count;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return size * count;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // Lower-case names let the lookups on answers compare exactly, whatever case the server used.
    self->headers.emplace_back(mail_base::utf8::ascii_lowercase(line.substr(0, colon)), std::string(value));
    return size * count;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<State*>(self_ptr);
    if (!self->headers_done) {
      // Some answers (HTTP/0.9-like or header-less) reach the body first.
      self->headers_done = true;
      self->headers_at = std::chrono::steady_clock::now();
    }
    // Nothing is lost by pausing: libcurl keeps the refused chunk and offers it again after
    // resume(). read_to_end turns this off, as nobody empties the buffer while it runs.
    if (!self->unlimited && self->buffer.size() >= kPauseAbove) {
      self->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    // Compares with the room left, so no sum can overflow when limit is the largest size. With a
    // limit of 100 and 90 bytes held, the room is 10 and a chunk of 16 ends the transfer.
    if (size * count > self->limit - std::min(self->limit, self->buffer.size())) {
      // Taking fewer bytes than offered makes libcurl end the transfer.
      self->over_limit = true;
      return 0;
    }
    self->buffer.append(data, size * count);
    return size * count;
  }

  // Runs the transfer a little: until it makes progress, `deadline` passes,
  // a second goes by or `interrupt` is called.
  enum class Step { progress, timeout, interrupted };
  Step step(std::optional<std::chrono::steady_clock::time_point> deadline) {
    bool had_headers = headers_done;
    std::size_t had_bytes = buffer.size();
    int running = 0;
    curl_multi_perform(multi, &running);
    collect();
    if (done || headers_done != had_headers || buffer.size() != had_bytes) return Step::progress;
    int timeout_ms = 1000;
    if (deadline) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      // Checked after the transfer has run once, so data that is already there wins over a passed
      // deadline. Less than a whole millisecond left counts as none; 2500 ms left waits 1000, and
      // 300 waits 300.
      if (left.count() <= 0) return Step::timeout;
      timeout_ms = static_cast<int>(std::min<long long>(left.count(), 1000));
    }
    bool woken = false;
    // curl_multi_poll returns early on socket activity or a wakeup.
    CURLMcode rc = curl_multi_poll(multi, nullptr, 0, timeout_ms, nullptr);
    // Ends the transfer with an error of its own; otherwise the callers' loops would spin on a
    // poll that keeps failing.
    if (rc != CURLM_OK) {
      done = true;
      result = CURLE_RECV_ERROR;
      return Step::progress;
    }
    // Reading the flag also clears it, so one interrupt() ends one wait. A call made between two
    // steps is not lost, because the pending wakeup makes the next poll return at once.
    if (interrupt_flag.exchange(false)) woken = true;
    curl_multi_perform(multi, &running);
    collect();
    if (woken) return Step::interrupted;
    // Also reached after a quiet second with nothing new, so callers must look at the state again
    // and loop.
    return Step::progress;
  }

  void collect() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
        done = true;
        result = msg->data.result;
      }
    }
  }

  void resume() {
    if (paused) {
      // Cleared before the call, because curl_easy_pause may deliver the held data at once, and
      // on_body may then set paused again.
      paused = false;
      curl_easy_pause(easy, CURLPAUSE_CONT);
    }
  }

  // Prefers the error buffer, which is more specific than the general text for the code.
  ExchangeError failure(ExchangeError::Stage stage) const {
    std::string text = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(result));
    if (result == CURLE_OPERATION_TIMEDOUT && !errbuf[0]) text = "the request timed out";
    return ExchangeError{stage, without(std::move(text), url)};
  }

  // Atomic because interrupt() sets it from another thread; the other fields belong to the thread
  // that reads the body.
  std::atomic<bool> interrupt_flag{false};
};

BodyStream::BodyStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The special members are defined here and not in the header because unique_ptr needs the complete
// State to destroy it.
BodyStream::BodyStream(BodyStream&&) noexcept = default;
BodyStream& BodyStream::operator=(BodyStream&&) noexcept = default;
BodyStream::~BodyStream() = default;

// Appends to `out` without clearing it. Buffered bytes are handed over before the end or an error
// is reported, so what arrived before a broken connection still reaches the caller.
std::expected<BodyStream::Read, ExchangeError> BodyStream::read_some(
    std::string& out, std::optional<std::chrono::steady_clock::time_point> deadline) {
  State& s = *state_;
  for (;;) {
    if (!s.buffer.empty()) {
      out += s.buffer;
      s.buffer.clear();
      // Comes after the buffer is cleared; with a full buffer on_body would pause again at once.
      // New bytes may land in the buffer during this call and wait for the next read.
      s.resume();
      return Read::data;
    }
    if (s.done) {
      if (s.result != CURLE_OK) return std::unexpected(s.failure(ExchangeError::Stage::body));
      return Read::end;
    }
    switch (s.step(deadline)) {
      case State::Step::progress:
        break;
      case State::Step::timeout:
        return Read::timeout;
      case State::Step::interrupted:
        // Data or the end that came together with the interruption is reported in its place.
        if (!s.buffer.empty() || s.done) continue;
        return Read::interrupted;
    }
  }
}

std::expected<std::string, ExchangeError> BodyStream::read_to_end(std::size_t limit) {
  State& s = *state_;
  s.unlimited = true;
  // Set before resume(), which can run on_body immediately.
  s.limit = limit;
  // Bytes that came in before this call were not measured against this limit. With a limit of 10
  // and 16 bytes held, on_body might never run again to notice.
  if (s.buffer.size() > limit) s.over_limit = true;
  if (!s.over_limit) s.resume();
  while (!s.done && !s.over_limit) {
    s.step(std::nullopt);
  }
  // Tested before the result, because ending the transfer from on_body leaves a write error there
  // that would hide the real reason.
  if (s.over_limit) {
    s.buffer.clear();
    s.buffer.shrink_to_fit();
    return std::unexpected(ExchangeError{ExchangeError::Stage::too_large,
                                         fmt::format("the answer is longer than {} bytes", limit)});
  }
  if (s.result != CURLE_OK) return std::unexpected(s.failure(ExchangeError::Stage::body));
  // Moves the bytes out, so the stream has nothing more to give.
  return std::move(s.buffer);
}

void BodyStream::interrupt() {
  if (state_ && state_->multi) {
    // The flag is set before the wakeup, so the woken thread finds it.
    state_->interrupt_flag = true;
    curl_multi_wakeup(state_->multi);
  }
}

// Returns at the first complete header block, whatever the status. `ms` receives the time up to
// that point, without the body, and is left untouched when the request was never sent.
std::expected<OpenAnswer, ExchangeError> open_request(const ApiClient& api, const Request& request,
                                                      std::int64_t* ms) {
  // A request may wait for minutes: never with the database lock held.
  mail_base::assert_db_lock_not_held("a service request");
  if (request.failed())
    return std::unexpected(ExchangeError{ExchangeError::Stage::not_built, *request.failure});
  if (request.multipart && !is_mime_type(request.multipart->content_type)) {
    return std::unexpected(
        ExchangeError{ExchangeError::Stage::not_built, "the content type is not a MIME type"});
  }
  const HttpClient& client = request.transport == Transport::main ? api.impl()->main : api.impl()->stream;
  // On the heap because libcurl holds pointers to it; moving the BodyStream later moves the owner,
  // not the State.
  auto state = std::make_unique<BodyStream::State>();
  BodyStream::State& s = *state;
  s.url = request.url;
  s.easy = curl_easy_init();
  s.multi = curl_multi_init();
  if (!s.easy || !s.multi)
    return std::unexpected(ExchangeError{ExchangeError::Stage::not_built, "out of memory"});
  // libcurl sizes the shared pool by the multi handle's limit (by default four
  // per transfer, and each of ours has one): without this, parallel requests
  // would close each other's idle connections.
  curl_multi_setopt(s.multi, CURLMOPT_MAXCONNECTS, kPoolSize);
  CURL* e = s.easy;
  curl_easy_setopt(e, CURLOPT_SHARE, client.share);
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent.data());
  // Without this libcurl may use signals for timeouts, which does not work in a program with
  // several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Redirects are never followed: a 3xx is an answer like any other, and no
  // token or password may travel on to the host a Location names.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  long total = request.time_limit ? static_cast<long>(request.time_limit->count()) : client.total_ms;
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, total);
  if (client.keepalive) {
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, kKeepIdleSeconds);
  }
  // Keeps a proxy's answer to CONNECT away from on_header, which would take it for the service's
  // answer.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s.errbuf);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &BodyStream::State::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &s);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &BodyStream::State::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &s);

  // Method and body.
  std::string upper = request.method;
  // The method is compared as written, so "get" goes to the last branch and is sent in that form.
  if (upper == "GET" && !request.body) {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (upper == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    // CURLOPT_CUSTOMREQUEST changes just the method word; the options below decide whether a body
    // is sent. A DELETE without a body therefore needs nothing more.
    if (upper != "POST" || request.body || request.multipart) {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, upper.c_str());
    }
    if (request.multipart) {
      s.mime = curl_mime_init(e);
      curl_mimepart* part = curl_mime_addpart(s.mime);
      curl_mime_name(part, request.multipart->field_name.c_str());
      curl_mime_filename(part, request.multipart->file_name.c_str());
      curl_mime_type(part, request.multipart->content_type.c_str());
      curl_mime_data(part, request.multipart->bytes.data(), request.multipart->bytes.size());
      curl_easy_setopt(e, CURLOPT_MIMEPOST, s.mime);
    } else if (request.body) {
      // CURLOPT_POSTFIELDS keeps a pointer and does not copy, so the body is copied into the
      // State. Its size is given explicitly, so zero bytes in it are sent too.
      s.request_body = *request.body;
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.request_body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, s.request_body.data());
    } else if (upper == "POST") {
      // A POST without a body needs an explicit empty one; otherwise libcurl would ask its read
      // callback for data.
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
    }
  }
  std::vector<std::string> lines;
  for (const auto& [name, value] : request.headers) lines.push_back(header_line(name, value));
  bool has_body = request.body.has_value() || (upper == "POST" && !request.multipart);
  if (has_body && !request.header("Content-Type") && !request.multipart) {
    // libcurl would add a form content type of its own.
    lines.emplace_back("Content-Type:");
  }
  // Removes the "Expect: 100-continue" that libcurl can add to larger bodies, which would hold the
  // body back while it waits for the server's go-ahead.
  lines.emplace_back("Expect:");
  for (const auto& line : lines) s.header_list = curl_slist_append(s.header_list, line.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, s.header_list);

  auto started = std::chrono::steady_clock::now();
  curl_multi_add_handle(s.multi, e);
  // Wait for the status line and the headers (or the end).
  while (!s.headers_done && !s.done) s.step(std::nullopt);
  auto elapsed = [&](std::chrono::steady_clock::time_point until) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(until - started).count();
  };
  // A transfer that broke after its headers is not caught here; it returns an OpenAnswer, and
  // reading the body reports the failure.
  if (!s.headers_done) {
    if (ms) *ms = elapsed(std::chrono::steady_clock::now());
    return std::unexpected(s.failure(ExchangeError::Stage::no_answer));
  }
  if (ms) *ms = elapsed(s.headers_at);
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  auto headers = s.headers;
  return OpenAnswer{static_cast<std::uint16_t>(status), std::move(headers), BodyStream(std::move(state))};
}

// Hands back any status as an Answer and reads the body without a size limit.
std::expected<Answer, ExchangeError> exchange(const ApiClient& api, const Request& request) {
  OV_TRY(open, open_request(api, request));
  OV_TRY(body, open->body.read_to_end());
  return Answer{open->status, std::move(open->headers), std::move(*body)};
}

ApiError network_error_of(const ExchangeError& error) { return mail_records::network_error(error.text); }

// Too long a body means the service did answer, so it becomes an unexpected response and not a
// network error.
ApiError error_body_failure(const ExchangeError& error) {
  if (error.stage == ExchangeError::Stage::too_large)
    return mail_records::unexpected_response_error(error.text, "");
  return network_error_of(error);
}

// For answers outside 2xx. If the error body cannot be read, that failure is returned in place of
// the one for the status.
ApiError refused_answer_error(OpenAnswer& open) {
  std::optional<std::uint64_t> retry_after;
  if (auto value = open.visible_header("retry-after")) retry_after = parse_retry_after(*value);
  auto body = open.body.read_to_end(kJsonAnswerLimit);
  if (!body) return error_body_failure(body.error());
  return mail_records::api_error_from_response(open.status, *body, retry_after);
}

// ---- The pipeline -------------------------------------------------------------

std::expected<JsonAnswer, ApiError> send_request_json(const ApiClient& api, Request request,
                                                      mail_records::BodySecrets secrets) {
  if (request.failed()) return std::unexpected(mail_records::network_error(*request.failure));
  std::string method = request.method;
  // The log gets the path alone, so search words and ids in the query stay out of it.
  std::string path = url_path(request.url);
  std::int64_t ms = 0;
  auto open = open_request(api, request, &ms);
  if (!open) {
    mail_base::log::debug(kTarget, "request failed: no answer",
                          {{"method", method}, {"path", path}, {"ms", ms}});
    return std::unexpected(network_error_of(open.error()));
  }
  mail_base::log::debug(kTarget, "request",
                        {{"method", method}, {"path", path}, {"status", open->status}, {"ms", ms}});
  const std::uint16_t status = open->status;
  // Redirects end up here too, since open_request does not follow them.
  if (status < 200 || status > 299) return std::unexpected(refused_answer_error(*open));
  bool replayed = false;
  for (const auto& [name, value] : open->headers) {
    if (name == "idempotency-replayed") {
      // The first header of this name decides, and its value must be exactly "true".
      replayed = value == "true";
      break;
    }
  }
  auto body = open->body.read_to_end(kJsonAnswerLimit);
  if (!body) return std::unexpected(error_body_failure(body.error()));
  JsonAnswer answer{nullptr, std::move(*body)};
  // The value stays null, which is no parse error; the code that reads the record decides what to
  // make of it.
  if (status == 204 || answer.body.empty()) return answer;
  auto parsed = mail_records::parse_json(answer.body);
  if (!parsed)
    return std::unexpected(
        mail_records::unexpected_response_error(parsed.error().text(), answer.body, secrets));
  answer.value = std::move(*parsed);
  // Marks the parsed value for the caller; answer.body keeps the text as received. An array or a
  // plain value has no place for the mark and is left alone.
  if (replayed && answer.value.is_object()) answer.value["__replayed"] = true;
  return answer;
}

// Checks just that the value is an object, not its fields. An array read as "CompanyDetail" gives
// "invalid type: array, expected struct CompanyDetail".
std::expected<nlohmann::json, std::string> read_json_object(const nlohmann::json& value,
                                                            std::string_view record) {
  if (!value.is_object())
    return std::unexpected(fmt::format("invalid type: {}, expected struct {}", value.type_name(), record));
  return value;
}

}  // namespace mail_api
