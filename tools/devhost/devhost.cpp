/*
 * Serves the web interface to a browser over loopback HTTP and connects it to the mail engine. One
 * handler in front of all routes tests host, origin and, for engine paths, the session cookie,
 * which a visitor gets by opening the session path with the token. Calls go to the engine as JSON
 * and come back as "ok" or "err"; events flow over a long-lived stream; files and message parts go
 * out as raw bytes under sandbox headers. bind() must succeed before run(), which blocks until
 * stop() is called.
 */
#include "devhost.hpp"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>

#include "mail_base/encoding.hpp"
#include "mail_core/core_event_json.hpp"
#include "mail_core/engine.hpp"
#include "mail_core/reading.hpp"
#include "mail_core/rpc.hpp"
#include "mail_core/workspace_files.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/json_read.hpp"

namespace codes = mail_records::codes;

namespace devhost {
namespace {

constexpr std::string_view kCookie = "ov_devhost";

// 24 random bytes, written as 48 hex digits.
std::string random_token() {
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();  // no randomness: no safe token to hand out
  return mail_base::encoding::hex_encode(bytes, sizeof bytes);
}

// CRYPTO_memcmp takes the same time wherever the bytes differ, and needs equal lengths, hence the
// size test. Two empty texts match, so the token must not be empty; the constructor sees to that.
bool same_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// From "a=1; ov_devhost=xyz" this answers "xyz": the text is cut at each semicolon and leading
// spaces are dropped. A missing cookie and an empty one both give an empty text.
std::string cookie_value(const httplib::Request& req, std::string_view name) {
  const std::string header = req.get_header_value("Cookie");
  std::string_view rest = header;
  while (!rest.empty()) {
    std::size_t end = rest.find(';');
    std::string_view part = rest.substr(0, end);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    // The size test keeps the index in range, and the '=' test stops a longer name that begins the
    // same way, such as "ov_devhost2".
    if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=')
      return std::string(part.substr(name.size() + 1));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return {};
}

void answer_error(httplib::Response& res, int status, std::string_view code, std::string_view message) {
  nlohmann::json body = {
      {"err",
       {{"code", code}, {"message", message}, {"kind", "Refused"}, {"fields", nlohmann::json::array()}}}};
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// The comparison is case-sensitive. The type has to be right because pages are sent with
// "nosniff": browsers then refuse a script served under a type that is not JavaScript.
std::string content_type_of(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript";
  if (ext == ".css") return "text/css";
  if (ext == ".json") return "application/json";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".webp") return "image/webp";
  if (ext == ".png") return "image/png";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// Sets `body` to go out as it is. httplib compresses a body set with
// set_content for every client that accepts it, and takes brotli at its
// highest quality: half a second of one core for a 300 KB list page, where the
// loopback gains nothing from fewer bytes. A body given by a sized content
// provider is sent unchanged.
void set_uncompressed(httplib::Response& res, std::string body, const std::string& type) {
  if (body.empty()) {
    res.set_content(std::string(), type);  // nothing to compress
    return;
  }
  // Shared because the provider runs after the handler has returned and std::function needs a
  // copyable capture.
  auto bytes = std::make_shared<const std::string>(std::move(body));
  res.set_content_provider(bytes->size(), type,
                           [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             const std::size_t n = std::min(length, bytes->size() - offset);
                             return sink.write(bytes->data() + offset, n);
                           });
}

// {"ok": answer} sent as it is, in its three pieces: the answer (a page of five
// thousand rows is three megabytes) is not copied once more only to put six
// bytes before it.
void set_ok_answer(httplib::Response& res, std::string answer) {
  static constexpr std::string_view kHead = "{\"ok\":";
  static constexpr std::string_view kTail = "}";
  auto body = std::make_shared<const std::string>(std::move(answer));
  // An answer of 10 bytes makes 6 + 10 + 1 = 17: offsets 0 to 5 fall in the head, 6 to 15 in the
  // answer and 16 in the tail. The answer must already be JSON text, since it goes in unescaped.
  const std::size_t size = kHead.size() + body->size() + kTail.size();
  res.set_content_provider(size, "application/json",
                           [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             // The rest of the piece the offset is in; the server asks again for the next.
                             std::string_view piece = kHead;
                             std::size_t start = 0;
                             if (offset >= kHead.size() + body->size()) {
                               piece = kTail;
                               start = kHead.size() + body->size();
                             } else if (offset >= kHead.size()) {
                               piece = *body;
                               start = kHead.size();
                             }
                             // Offset 9 of that example is byte 3 of the answer. The write stops
                             // at the end of the piece even when more was asked for.
                             const std::size_t from = offset - start;
                             const std::size_t n = std::min(length, piece.size() - from);
                             return sink.write(piece.data() + from, n);
                           });
}

// Takes tabs and printable ASCII. A line break would end the header early, so it is refused; bytes
// above 126 fail whether char is signed or not.
bool header_value_ok(std::string_view value) {
  for (char c : value)
    if (c != '\t' && (c < 32 || c > 126)) return false;
  return !value.empty();
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// The port is what the request checks compare against; `stopping` is atomic because event streams
// read it on worker threads while stop() sets it.
struct DevHost::Impl {
  httplib::Server server;
  int port = 0;
  std::atomic<bool> stopping{false};
};

DevHost::DevHost(mail_core::Engine& engine, DevHostConfig config)
    : engine_(engine), config_(std::move(config)), impl_(std::make_unique<Impl>()) {
  if (config_.token.empty()) config_.token = random_token();
}

// The handlers use this object, so run() must have returned before it is destroyed. The token is
// wiped last, after the server was told to stop.
DevHost::~DevHost() {
  stop();
  OPENSSL_cleanse(config_.token.data(), config_.token.size());
}

// Goes out with HTML pages. Scripts get no 'unsafe-inline', so an inline script runs only if its
// hash is in script_hashes; with one hash H the directive reads "script-src 'self' H".
std::string DevHost::content_security_policy() const {
  std::string img = "'self' data: blob: ov-part: http://ov-part.localhost https://ov-part.localhost";
  if (!config_.template_assets_source.empty()) img += " " + config_.template_assets_source;
  img += " https: http:";
  std::string script = "'self'";
  for (const auto& hash : config_.script_hashes) script += " " + hash;
  const std::vector<std::pair<std::string, std::string>> directives = {
      {"connect-src", "'self' ipc: http://ipc.localhost http://127.0.0.1:* http://localhost:*"},
      {"default-src", "'self'"},
      {"font-src", "'self'"},
      {"frame-src", "'self' blob:"},
      {"img-src", img},
      {"media-src", "'self' blob:"},
      {"script-src", script},
      {"style-src", "'self' 'unsafe-inline'"},
      {"worker-src", "'self'"},
  };
  std::string out;
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name + " " + sources;
  }
  return out;
}

// Registers all handlers, then binds the port, and answers nothing if that fails. Routes are tried
// in the order they are added, so the catch-all ones come last.
std::optional<int> DevHost::bind() {
  auto& server = impl_->server;
  // Server-sent event streams hold a worker each; keep room for calls beside them.
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  server.set_keep_alive_timeout(30);
  // Small event frames leave at once instead of waiting to be joined with later data.
  server.set_tcp_nodelay(true);

  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Read at each request: with a configured port of 0 the number is not known until the bind.
    const std::string port = std::to_string(impl_->port);
    const std::string host = req.get_header_value("Host");
    // A page of another site whose name resolves to the loopback sends that name in Host, and is
    // turned away here.
    if (host != "127.0.0.1:" + port && host != "localhost:" + port) {
      answer_error(res, 421, "wrong_host", "This development host answers only 127.0.0.1 and localhost.");
      return httplib::Server::HandlerResponse::Handled;
    }
    const std::string origin = req.get_header_value("Origin");
    bool origin_ok = origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
    for (const auto& extra : config_.extra_origins) origin_ok = origin_ok || origin == extra;
    // Browsers leave Origin out of plain same-origin GETs, so a GET may lack it; a POST must carry
    // an accepted one.
    if ((!origin.empty() || req.method == "POST") && !origin_ok) {
      answer_error(res, 403, "wrong_origin", "Only the interface's own pages may use this development host.");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Catches requests without an Origin, such as another site's image or link pointing here.
    if (req.get_header_value("Sec-Fetch-Site") == "cross-site") {
      answer_error(res, 403, "wrong_origin", "Only the interface's own pages may use this development host.");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Static files and the session path stay open, since the cookie is not there before the
    // session path was visited.
    const bool engine_path = req.path == "/call" || req.path == "/events" || req.path.starts_with("/file/") ||
                             req.path.starts_with("/part/");
    if (engine_path && !same_secret(cookie_value(req, kCookie), config_.token)) {
      answer_error(res, 401, "no_session", "Open the address the development host printed at start.");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Get("/session", [this](const httplib::Request& req, httplib::Response& res) {
    if (!same_secret(req.get_param_value("token"), config_.token)) {
      answer_error(res, 403, "wrong_token", "That is not this development host's token.");
      return;
    }
    // The cookie takes the token's place, and the redirect takes the token out of the address bar.
    // HttpOnly hides it from scripts; SameSite=Strict keeps other sites' requests from carrying
    // it.
    res.set_header("Set-Cookie",
                   std::string(kCookie) + "=" + config_.token + "; Path=/; HttpOnly; SameSite=Strict");
    res.set_header("Cache-Control", "no-store");
    res.set_redirect("/");
  });

  server.Post("/call", [this](const httplib::Request& req, httplib::Response& res) {
    // The engine's own reader, with its nesting cap: a page's body nested a
    // hundred thousand deep must get an answer, not exhaust the stack.
    auto parsed = mail_records::parse_json(req.body);
    if (!parsed) {
      answer_error(res, 400, "bad_request",
                   "The body is not JSON the engine reads: " + parsed.error().text());
      return;
    }
    nlohmann::json body = std::move(*parsed);
    if (!body.is_object() || !body.contains("method") || !body["method"].is_string()) {
      answer_error(res, 400, "bad_request", "The body must be {\"method\": text, \"args\": object}.");
      return;
    }
    // Missing and null arguments both become an empty object.
    nlohmann::json args = body.value("args", nlohmann::json::object());
    if (args.is_null()) args = nlohmann::json::object();
    auto result = mail_core::rpc_call_text(engine_, body["method"].get<std::string>(), std::move(args));
    res.set_header("Cache-Control", "no-store");
    if (result) {
      // The same text as {"ok": answer} dumped whole: the object has one key.
      set_ok_answer(res, std::move(*result));
    } else {
      // An engine error keeps the default HTTP status; the page tells it by the "err" key. Invalid
      // UTF-8 in the text is replaced, where a plain dump would throw.
      set_uncompressed(res,
                       nlohmann::json{{"err", mail_records::write_error_json(result.error())}}.dump(
                           -1, ' ', false, nlohmann::json::error_handler_t::replace),
                       "application/json");
    }
  });

  server.Get("/events", [this](const httplib::Request&, httplib::Response& res) {
    // Subscribed before the stream starts, so events raised meanwhile are waiting for the first
    // read.
    auto receiver =
        std::make_shared<mail_base::Broadcast<mail_core::CoreEvent>::Receiver>(engine_.events.subscribe());
    res.set_header("Cache-Control", "no-store");
    auto greeted = std::make_shared<bool>(false);
    res.set_chunked_content_provider(
        "text/event-stream", [this, receiver, greeted](std::size_t, httplib::DataSink& sink) {
          // Each call writes one frame and returns; the server then calls again. The greeting is a
          // comment line, which event-stream clients ignore, and shows at once that the stream is
          // open.
          if (!*greeted) {
            *greeted = true;
            static constexpr std::string_view hello = ": connected\n\n";
            return sink.write(hello.data(), hello.size());
          }
          while (!impl_->stopping.load()) {
            // The five seconds also bound how long a quiet stream takes to notice stop().
            auto next = receiver->recv_for(std::chrono::milliseconds(5000));
            if (next) {
              // The empty line ends the frame, so the JSON text must hold no raw line breaks.
              const std::string frame = "data: " + mail_core::core_event_json(*next) + "\n\n";
              return sink.write(frame.data(), frame.size());
            }
            if (next.error().kind == mail_base::RecvError::Kind::closed) break;
            if (next.error().kind == mail_base::RecvError::Kind::timed_out) {
              // On a quiet stream this write is what finds out that the client has gone, and so
              // frees the worker.
              static constexpr std::string_view ping = ": ping\n\n";
              return sink.write(ping.data(), ping.size());
            }
            // lagged: go on with the oldest event still kept
          }
          sink.done();
          return true;
        });
  });

  // The bytes of Files entries and of message parts, as the desktop shell
  // hands them to the page. They share the page's origin here, so a response
  // opened as a page of its own is sandboxed and never sniffed: a part's HTML
  // cannot run as the interface.
  auto part_headers = [](httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Content-Security-Policy", "sandbox; default-src 'none'");
  };
  server.Get(R"(/file/([^/]+)/([^/]+))", [this, part_headers](const httplib::Request& req,
                                                              httplib::Response& res) {
    std::optional<std::string> filename;
    if (req.has_param("filename")) filename = req.get_param_value("filename");
    auto copy = mail_core::workspace_file_copy(engine_, req.matches[1].str(), req.matches[2].str(), filename);
    std::optional<std::string> bytes;
    if (copy) bytes = read_file(*copy);
    // Set before the outcome is looked at, so error answers carry these headers too.
    part_headers(res);
    if (!bytes) {
      const auto error =
          copy ? mail_records::core_error_text(codes::kIo, "The file could not be read.") : copy.error();
      // A file that was found but could not be read falls under 502 with the other failures.
      res.status = error.code == codes::kNotFound ? 404 : (error.code == codes::kBadArgument ? 400 : 502);
      res.set_content(mail_records::write_error_json(error).dump(), "application/json");
      return;
    }
    set_uncompressed(res, std::move(*bytes), "application/octet-stream");
  });
  server.Get(
      R"(/part/([^/]+)/([^/]+))", [this, part_headers](const httplib::Request& req, httplib::Response& res) {
        auto content = mail_core::fetch_shown_part(engine_, req.matches[1].str(), req.matches[2].str());
        part_headers(res);
        // Every failure looks the same from the page, as in the shell: a bare 404.
        if (!content) {
          res.status = 404;
          return;
        }
        // The part's own type is used if it can stand in a header; otherwise the bytes go out
        // untyped.
        set_uncompressed(
            res, std::move(content->bytes),
            header_value_ok(content->content_type) ? content->content_type : "application/octet-stream");
      });
  // Without this, a malformed file or part path would fall through to the web route and get the
  // index page as a success.
  server.Get(R"(/(file|part)/.*)", [part_headers](const httplib::Request&, httplib::Response& res) {
    part_headers(res);
    res.status = 404;
  });

  if (config_.web) {
    server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::error_code ec;
      const auto root = std::filesystem::canonical(*config_.web, ec);
      std::string path = req.path;
      if (path.size() > 1 && path.back() == '/') path.pop_back();
      if (path.empty() || path == "/") path = "/index.html";
      // "/inbox/" is tried as "/inbox", "/inbox.html", "/inbox/index.html" and at last
      // "/index.html", which lets the interface handle addresses that have no file.
      std::vector<std::string> tries = {path, path + ".html", path + "/index.html", "/index.html"};
      for (const auto& candidate : tries) {
        if (candidate.find("..") != std::string::npos) continue;
        // relative_path() drops the leading slash, which would otherwise replace the root. Links
        // are resolved first, so one that leads out of the root fails the prefix test; the added
        // "/" keeps a root "/web" from matching "/web-old".
        auto file =
            std::filesystem::weakly_canonical(root / std::filesystem::path(candidate).relative_path(), ec);
        if (ec || !file.string().starts_with(root.string() + "/") || !std::filesystem::is_regular_file(file))
          continue;
        auto bytes = read_file(file);
        if (!bytes) continue;
        if (file.extension() == ".html") {
          res.set_header("Content-Security-Policy", content_security_policy());
          res.set_header("Cache-Control", "no-store");
        } else if (candidate.starts_with("/assets/")) {
          res.set_header("Cache-Control", "max-age=31536000, immutable");  // content-hashed names
        } else {
          // Fonts and pictures keep their names across builds: kept for a day, so a
          // reload does not fetch them again beside the page's first calls.
          res.set_header("Cache-Control", "max-age=86400");
        }
        res.set_header("X-Content-Type-Options", "nosniff");
        set_uncompressed(res, std::move(*bytes), content_type_of(file));
        return;
      }
      // Reached when even the index page could not be served.
      res.status = 500;
      res.set_content("asset not found: " + path, "text/plain");
    });
  }

  int port = config_.port == 0 ? server.bind_to_any_port("127.0.0.1")
                               : (server.bind_to_port("127.0.0.1", config_.port) ? config_.port : -1);
  if (port <= 0) return std::nullopt;
  // Stored before run() accepts requests, because the Host and Origin tests need it.
  impl_->port = port;
  return port;
}

void DevHost::run() { impl_->server.listen_after_bind(); }

// The flag comes first: open event streams hold workers, and run() cannot return until they have
// ended. Calling it again does no harm, as the destructor does.
void DevHost::stop() {
  impl_->stopping = true;
  impl_->server.stop();
}

}  // namespace devhost
