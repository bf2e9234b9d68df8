/*
 * Turns stored crash records into envelopes and posts them to the service named by the DSN.
 * send_crash_reports checks the address and the sharing switch, takes the process-wide lock, lists
 * the records and marks one as sent after a 2xx answer. build_crash_envelope makes each body:
 * frames_of reads the backtrace with the three line patterns, the event's texts are masked singly,
 * and the joined text is masked once more. Patterns and lock are created on first use and kept
 * until the process ends.
 */
#include "crash_reports.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "mail_api/client.hpp"
#include "mail_base/diagnostics.hpp"
#include "mail_base/log.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/pattern.hpp"
#include "mail_base/runtime.hpp"
#include "mail_base/utf8.hpp"

using mail_base::crash_sharing;
using mail_base::CrashRecord;
using mail_base::list_crash_records;
using mail_base::real_clock;
using mail_base::scrub;
using mail_base::write_crash_record;

namespace mail_core {

namespace {

constexpr std::string_view kTarget = "mail_core::diagnostics";
constexpr std::chrono::milliseconds kSendLimit{20'000};

// ---- DSN ----------------------------------------------------------------------

struct UrlHandle {
  // Null when curl cannot allocate; parse_dsn tests it before use. The destructor frees the
  // handle, so this struct must not be copied.
  CURLU* url = curl_url();
  ~UrlHandle() {
    if (url) curl_url_cleanup(url);
  }
  // Curl allocates the text it hands out, so it is copied and freed here. A part the URL lacks,
  // such as a port that was not written, comes back as nullopt.
  std::optional<std::string> part(CURLUPart which) const {
    char* out = nullptr;
    if (curl_url_get(url, which, &out, 0) != CURLUE_OK || !out) return std::nullopt;
    std::string text(out);
    curl_free(out);
    return text;
  }
};

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return std::nullopt;
}

// ---- Frames -------------------------------------------------------------------

struct Pattern {
  pcre2_code* code = nullptr;
  explicit Pattern(const char* source) : code(mail_base::compile_pattern(source)) {}
};

// Never destroyed: a report may be built while the process exits.
const Pattern& frame_line() {
  static const auto* p = new Pattern(R"(^\s*\d+:\s+(.+)$)");
  return *p;
}
const Pattern& location_line() {
  static const auto* p = new Pattern(R"(^\s+at\s+(.+?):(\d+)(?::(\d+))?\s*$)");
  return *p;
}
const Pattern& script_line() {
  static const auto* p = new Pattern(R"(^\s*(?:at\s+)?(?:(.*?)\s*\(|(.*?)@)?([^\s()]+?):(\d+):(\d+)\)?\s*$)");
  return *p;
}

// The groups of one match; a group that took no part is nullopt.
using Groups = std::vector<std::optional<std::string_view>>;

// The views returned point into `line`, so its text must outlive them. No match, a matching error
// and a pattern without compiled code all give nullopt.
std::optional<Groups> match(const Pattern& pattern, std::string_view line) {
  if (!pattern.code) return std::nullopt;
  std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> md(
      pcre2_match_data_create_from_pattern(pattern.code, nullptr), pcre2_match_data_free);
  if (!md) return std::nullopt;
  const int rc = pcre2_match(pattern.code, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0, 0,
                             md.get(), nullptr);
  if (rc < 0) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
  // Counts the pattern's groups, not those that matched, so callers can index any group the
  // pattern has without a bounds check.
  const std::uint32_t count = pcre2_get_ovector_count(md.get());
  Groups groups(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (ov[2 * i] == PCRE2_UNSET) continue;
    groups[i] = line.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]);
  }
  return groups;
}

// The whole text must be a number that fits: "12" gives 12, while "12x", an absent group or an
// overflow gives 0.
std::uint64_t number_or_zero(std::optional<std::string_view> text) {
  std::uint64_t value = 0;
  if (!text) return 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  return ec == std::errc() && end == text->data() + text->size() ? value : 0;
}

// A final line feed adds no empty line: "a\nb\n" gives two lines. The views share the lifetime of
// `text`.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// One numbered frame line anywhere makes the whole text a native backtrace; otherwise each line is
// tried as a script frame. That is settled before the second pass because the two forms are parsed
// differently.
nlohmann::json frames_of(std::string_view backtrace) {
  const auto lines = lines_of(backtrace);
  bool native = false;
  for (auto line : lines)
    if (match(frame_line(), line)) {
      native = true;
      break;
    }
  nlohmann::json frames = nlohmann::json::array();
  for (auto line : lines) {
    if (native) {
      if (auto at = match(location_line(), line)) {
        // A location belongs to the frame line above it, the last one pushed; without one there is
        // nothing to complete.
        if (!frames.empty()) {
          frames.back()["filename"] = std::string(*(*at)[1]);
          frames.back()["lineno"] = number_or_zero((*at)[2]);
        }
      } else if (auto frame = match(frame_line(), line)) {
        const std::string function(mail_base::utf8::trim(*(*frame)[1]));
        frames.push_back({{"function", function},
                          {"in_app", function.starts_with("mail_") || function.starts_with("ornevo")}});
      }
      continue;
    }
    auto frame = match(script_line(), line);
    if (!frame) continue;
    std::string function = "?";
    // Group 1 can match as empty, as in "(app.js:1:2)"; the name then stays "?".
    if ((*frame)[1] && !(*frame)[1]->empty()) {
      function = std::string(*(*frame)[1]);
    } else if ((*frame)[2] && !(*frame)[2]->empty()) {
      function = std::string(*(*frame)[2]);
    }
    frames.push_back({{"function", function},
                      {"filename", std::string(*(*frame)[3])},
                      {"lineno", number_or_zero((*frame)[4])},
                      {"colno", number_or_zero((*frame)[5])},
                      {"in_app", true}});
  }
  // The text lists the innermost call first and the event wants the outermost first. Reversing has
  // to wait until here, since location lines attach to the last frame pushed.
  std::reverse(frames.begin(), frames.end());
  return frames;
}

// Every text of the event masked on its own, before JSON escapes could hide a
// registered value from the scrub of the whole text (a quote or a control
// character in it is written escaped).
void scrub_texts(nlohmann::json& value) {
  if (value.is_string()) {
    value = scrub(value.get_ref<const std::string&>());
  } else if (value.is_structured()) {
    for (auto& item : value) scrub_texts(item);
  }
}

nlohmann::json optional_text(const std::optional<std::string>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// RFC 3339 with the offset written "+00:00" and milliseconds only when there are any.
std::string sent_at_text(std::int64_t ms) {
  std::string text = mail_base::log::utc_time_text(ms);  // "YYYY-MM-DDTHH:MM:SS.mmmZ"
  text.pop_back();
  // "10:00:00.000Z" ends as "10:00:00+00:00", and "10:00:00.250Z" as "10:00:00.250+00:00".
  if (text.ends_with(".000")) text.resize(text.size() - 4);
  return text + "+00:00";
}

// Two runs at once (the engine open and a reported error) would both find the
// same unsent record: runs take turns for the whole of their sending.
std::mutex& send_lock() {
  static auto* m = new std::mutex;
  return *m;
}

}  // namespace

std::optional<std::string> configured_dsn() {
  const char* value = std::getenv("OV_DIAGNOSTICS_DSN");
  if (!value || !mail_base::utf8::is_valid(value)) return std::nullopt;
  const std::string_view trimmed = mail_base::utf8::trim(value);
  if (trimmed.empty()) return std::nullopt;
  // Trimming only decides whether the value is blank; it is returned untrimmed, and parse_dsn
  // trims it again.
  return std::string(value);
}

// send_crash_reports builds the same address in two pieces, base and path, so a change here must
// be made there too.
std::string ParsedDsn::endpoint() const {
  return fmt::format("{}://{}{}{}/api/{}/envelope/", scheme, host, port ? fmt::format(":{}", *port) : "",
                     path_prefix, project);
}

std::optional<ParsedDsn> parse_dsn(std::string_view dsn) {
  const std::string text(mail_base::utf8::trim(dsn));
  UrlHandle url;
  // The flag lets curl accept schemes it cannot speak; the choice of scheme is left to
  // ApiClient::create.
  if (!url.url || curl_url_set(url.url, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  ParsedDsn out;
  auto scheme = url.part(CURLUPART_SCHEME);
  auto user = url.part(CURLUPART_USER);
  auto host = url.part(CURLUPART_HOST);
  auto path = url.part(CURLUPART_PATH);
  if (!scheme || !user || user->empty() || !host || host->empty() || !path) return std::nullopt;
  // "/a/42" splits into prefix "/a" and project "42", and "/42" into an empty prefix and "42"; "/"
  // and "/42/" are refused for lack of a project.
  const auto slash = path->rfind('/');
  if (slash == std::string::npos || slash + 1 == path->size()) return std::nullopt;
  out.scheme = mail_base::utf8::ascii_lowercase(*scheme);
  out.public_key = *user;
  out.host = *host;
  out.path_prefix = path->substr(0, slash);
  out.project = path->substr(slash + 1);
  if (auto port = url.part(CURLUPART_PORT)) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
    if (ec != std::errc() || end != port->data() + port->size() || value == 0 || value > 65535)
      return std::nullopt;
    // For https, 443 is dropped and 8443 kept. A scheme without a known default compares as
    // different, so its port is always kept.
    if (default_port(out.scheme) != value) out.port = static_cast<std::uint16_t>(value);
  }
  return out;
}

std::string crash_frames_json(std::string_view backtrace) { return frames_of(backtrace).dump(); }

std::string build_crash_envelope(const CrashRecord& r, std::int64_t sent_at_ms) {
  const bool panic = r.kind == "panic";
  // nlohmann::json keeps object keys in a std::map: every level is written in
  // ascending byte order of its keys, as the envelope format asks.
  nlohmann::json header = {{"event_id", r.id}, {"sent_at", sent_at_text(sent_at_ms)}};
  // The record's time is in milliseconds and becomes seconds with a fraction, 1500 giving 1.5.
  // "values" is built with array() so that its single element stays inside a JSON array.
  nlohmann::json event = {
      {"contexts",
       {{"app", {{"app_version", r.app_version}}}, {"device", {{"arch", r.arch}}}, {"os", {{"name", r.os}}}}},
      {"event_id", r.id},
      {"exception",
       {{"values", nlohmann::json::array({{{"stacktrace", {{"frames", frames_of(r.backtrace)}}},
                                           {"type", panic ? "panic" : "UiError"},
                                           {"value", r.message}}})}}},
      {"extra",
       {{"backtrace", r.backtrace},
        {"location", optional_text(r.location)},
        {"thread", optional_text(r.thread)}}},
      {"level", panic ? "fatal" : "error"},
      {"logger", "ornevo-mail"},
      {"platform", panic ? "native" : "javascript"},
      {"release", "ornevo-mail@" + r.app_version},
      {"tags",
       {{"arch", r.arch},
        {"engine", r.engine_version},
        {"kind", r.kind},
        {"os", r.os},
        {"source", optional_text(r.source)}}},
      {"timestamp", static_cast<double>(r.at) / 1000.0},
  };
  scrub_texts(event);
  // Line feeds inside strings are escaped by dump, so each part fills exactly one line.
  auto compact = [](const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  };
  // The header has not been through scrub_texts; this pass over the joined text covers it.
  return scrub(compact(header) + compact({{"type", "event"}}) + compact(event));
}

void send_crash_reports(const std::filesystem::path& logs_dir) {
  auto dsn_text = configured_dsn();
  if (!dsn_text) return;
  if (!crash_sharing.load()) return;
  auto dsn = parse_dsn(*dsn_text);
  if (!dsn) {
    mail_base::log::warn(kTarget, "crash service address is not a valid DSN; nothing sent");
    return;
  }
  // Taken before the records are listed: a run that waited here then reads what the earlier one
  // marked as sent.
  std::lock_guard lock(send_lock());
  // The service's own client rules hold here too: https, or http to this computer only.
  auto api = mail_api::ApiClient::create(
      fmt::format("{}://{}{}", dsn->scheme, dsn->host, dsn->port ? fmt::format(":{}", *dsn->port) : ""));
  if (!api) return;
  const std::string path = fmt::format("{}/api/{}/envelope/", dsn->path_prefix, dsn->project);

  for (auto& listed : list_crash_records(logs_dir)) {
    CrashRecord& record = listed.second;
    if (!record.consent || record.sent) continue;
    mail_api::Request request = mail_api::build_unauthorized_request(*api, "POST", path);
    request = mail_api::add_header(std::move(request), "content-type", "application/x-sentry-envelope");
    request = mail_api::add_header(
        std::move(request), "x-sentry-auth",
        fmt::format("Sentry sentry_version=7, sentry_client=ornevo-mail/{}, sentry_key={}",
                    record.app_version, dsn->public_key));
    request.body = build_crash_envelope(record, real_clock().wall_ms());
    request = mail_api::with_time_limit(std::move(request), kSendLimit);
    auto answer = mail_api::exchange(*api, request);
    if (!answer) {
      mail_base::log::warn(kTarget, "crash service unreachable; reports kept for next launch");
      return;
    }
    if (answer->status < 200 || answer->status > 299) {
      mail_base::log::warn(kTarget, "crash service refused a report", {{"status", answer->status}});
      return;
    }
    // Marked after the answer, so a process that dies while sending leaves the record unsent and
    // it goes out again rather than being lost.
    record.sent = true;
    (void)write_crash_record(record, logs_dir);  // a failure only means it is sent again next time
    mail_base::log::info(kTarget, "crash report sent", {{"crash", std::string_view(record.id).substr(0, 8)}});
  }
}

}  // namespace mail_core
