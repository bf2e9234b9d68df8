/*
 * Performs one blocking GET through libcurl and hands the answer to two callbacks, first the head
 * and then the body piece by piece. on_header collects the reason and length while headers arrive,
 * on_body reports the head before the first piece, and a Transfer on the stack links them. Either
 * callback can end the transfer by returning false, which counts as success. An HTTP status such
 * as 404 is no error either and reaches the caller through the head.
 */
#include "http.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <charconv>

#include "mail_base/ascii.hpp"
#include "mail_base/http_status.hpp"
#include "mail_base/utf8.hpp"

namespace updater {
namespace {

// Lives for one request. The callbacks are held by pointer, which is enough because
// curl_easy_perform returns before they go out of scope.
struct Transfer {
  CURL* curl = nullptr;
  const std::function<bool(const HttpHead&)>* on_head = nullptr;
  const std::function<bool(std::string_view)>* on_chunk = nullptr;
  std::string status_reason;
  std::optional<std::uint64_t> length;
  bool head_seen = false;
  bool stopped = false;
};

// A header line's value: spaces and tabs before it, and the line's end too after it.
std::string_view trim(std::string_view s) {
  return mail_base::ascii::trim_end(mail_base::ascii::trim_start(s, " \t"), " \t\r\n");
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    // A new answer (after a redirect): forget the headers of the last one.
    t->length.reset();
    t->status_reason.clear();
    // In `HTTP/1.1 404 Not Found` the second space comes before the reason. A line without one
    // leaves it empty, and deliver_head fills in a phrase for the status.
    auto sp = line.find(' ');
    auto sp2 = sp == std::string_view::npos ? sp : line.find(' ', sp + 1);
    if (sp2 != std::string_view::npos) t->status_reason = std::string(trim(line.substr(sp2 + 1)));
    return size * n;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos &&
      mail_base::utf8::ascii_iequals(trim(line.substr(0, colon)), "content-length")) {
    auto value = trim(line.substr(colon + 1));
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    // The length counts if the whole value is a number that fits; an empty, overflowing or partly
    // numeric one such as `12a` is ignored.
    if (!value.empty() && ec == std::errc() && end == value.data() + value.size()) t->length = v;
  }
  return size * n;
}

// Runs at the first body byte, or at the end, so that the head is the final answer's and not a
// redirect's, whose body curl does not pass on. Later calls repeat the first verdict.
bool deliver_head(Transfer* t) {
  if (t->head_seen) return !t->stopped;
  t->head_seen = true;
  long code = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
  HttpHead head{static_cast<int>(code), t->status_reason, t->length};
  if (head.reason.empty()) head.reason = std::string(mail_base::http_reason_phrase(head.status));
  t->stopped = !(*t->on_head)(head);
  return !t->stopped;
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (!deliver_head(t)) return 0;  // ends the transfer; reported as the head's outcome
  if (!(*t->on_chunk)(std::string_view(data, size * n))) {
    // Ends the transfer at once (curl reads no further); the caller knows why.
    t->stopped = true;
    return 0;
  }
  return size * n;
}

}  // namespace

HttpGet curl_http_get() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return [](const std::string& url, const std::string& accept,
            const std::function<bool(const HttpHead&)>& on_head,
            const std::function<bool(std::string_view)>& on_chunk) -> std::expected<void, std::string> {
    if (!ready) return std::unexpected(std::string("the HTTP library could not start"));
    CURL* curl = curl_easy_init();
    if (!curl) return std::unexpected(std::string("the HTTP library could not start"));
    Transfer t;
    t.curl = curl;
    t.on_head = &on_head;
    t.on_chunk = &on_chunk;
    std::string accept_header = "Accept: " + accept;
    curl_slist* headers = curl_slist_append(nullptr, accept_header.c_str());
#ifdef OV_UPDATE_TEST_HOOKS
    const char* protocols = "https,http";
#else
    const char* protocols = "https";
#endif
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    // Redirects get the same limit, so an https address cannot lead to a protocol outside the
    // list.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "OrnevoMail-updater");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A stalled server must not hold the one check that may run at a time.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // Gives up after 60 seconds below 1 byte per second. There is no limit on the total time, so a
    // slow download that keeps moving can finish.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    CURLcode rc = curl_easy_perform(curl);
    std::expected<void, std::string> result;
    // A callback's refusal shows up in curl as a write error; `stopped` tells it from a real one.
    if (rc == CURLE_WRITE_ERROR && t.stopped) {
      result = {};
    } else if (rc != CURLE_OK) {
      result = std::unexpected(std::string(curl_easy_strerror(rc)));
    } else {
      (void)deliver_head(&t);  // an answer without a body (204)
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
  };
}

}  // namespace updater
