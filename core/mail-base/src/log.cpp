#include "mail_base/log.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>

#include "log_internal.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/private_files.hpp"
#include "mail_base/runtime.hpp"
#include "mail_base/utf8.hpp"
#include "masking_internal.hpp"

namespace mail_base {

namespace log_detail {

bool& diagnostics_guard() {
  thread_local bool guard = false;
  return guard;
}

}  // namespace log_detail

namespace log {

namespace {

// -1 until a layer is installed; then the least severe level written.
std::atomic<int> g_level{-1};
std::atomic<LogWriter*> g_writer{nullptr};
// The installed writer's owner, held from a global so the leak checker sees
// the layer's deliberate process-long life as reachable.
std::atomic<std::shared_ptr<LogWriter>*> g_writer_owner{nullptr};

std::string_view level_word(Level level) {
  switch (level) {
    case Level::trace:
      return "TRACE";
    case Level::debug:
      return "DEBUG";
    case Level::info:
      return "INFO ";
    case Level::warn:
      return "WARN ";
    case Level::error:
      return "ERROR";
  }
  return "INFO ";
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

enum class Treatment { address_search, masked, plain };

struct Classified {
  Treatment treatment;
  RedactKind kind = RedactKind::token;
};

Classified classify(std::string_view raw_name) {
  const std::string name = utf8::ascii_lowercase(raw_name);
  auto in = [&](std::initializer_list<std::string_view> names) {
    for (auto n : names)
      if (name == n) return true;
    return false;
  };
  using T = Treatment;
  if (in({"to", "cc", "bcc", "from", "email", "sender", "address", "reply_to", "recipient", "recipients"}))
    return {T::address_search};
  if (in({"token", "bearer", "authorization"})) return {T::masked, RedactKind::token};
  if (in({"pw", "password"})) return {T::masked, RedactKind::password};
  if (in({"key", "idem_key", "idempotency_key"})) return {T::masked, RedactKind::key};
  if (in({"subject"})) return {T::masked, RedactKind::subject};
  if (in({"snippet", "preview"})) return {T::masked, RedactKind::snippet};
  if (in({"body", "html", "text", "content", "body_text", "body_html"})) return {T::masked, RedactKind::body};
  if (in({"name", "filename", "from_name", "file_name", "display_name"}))
    return {T::masked, RedactKind::name};
  if (in({"q", "query", "search"})) return {T::masked, RedactKind::query};
  if (ends_with(name, "_address") || ends_with(name, "_email")) return {T::address_search};
  if (ends_with(name, "_token")) return {T::masked, RedactKind::token};
  if (name.find("password") != std::string::npos) return {T::masked, RedactKind::password};
  if (ends_with(name, "_subject")) return {T::masked, RedactKind::subject};
  return {T::plain};
}

std::string empty_placeholder(RedactKind kind) { return fmt::format("<{}:empty>", redact_word(kind)); }

// Characters that could repaint a terminal or reorder the text around them
// when a log is shown: C0 and C1 controls, line separators and the
// bidirectional embeddings, overrides and isolates.
bool must_escape(const utf8::Decoded& d) {
  const char32_t c = d.cp;
  return !d.valid || c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool needs_quotes(std::string_view v) {
  if (v.empty()) return true;
  for (std::size_t i = 0; i < v.size();) {
    const auto d = utf8::decode(v, i);
    if (d.cp == '"' || (d.valid && utf8::is_white_space(d.cp)) || must_escape(d)) return true;
    i += d.len;
  }
  return false;
}

// The message with the same characters escaped; its line breaks stay, as the
// line's writer turns them into marks.
std::string escaped_message(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size();) {
    const auto d = utf8::decode(v, i);
    if (d.valid && d.cp != '\r' && d.cp != '\n' && must_escape(d)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(d.cp));
    } else {
      out.append(v.substr(i, d.len));
    }
    i += d.len;
  }
  return out;
}

// Cuts the text, mark included, to at most `cap` bytes on a character
// boundary, so one huge value cannot outgrow the log's rotation.
constexpr std::string_view kCutMark = "\u2026[cut]";

// In place: g++ 12 takes the string moved through a by-value cap for one
// that overflows its inline buffer (-Warray-bounds).
void cap_in_place(std::string& text, std::size_t cap) {
  if (text.size() <= cap) return;
  std::size_t end = cap - kCutMark.size();
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  text += kCutMark;
}

std::string quoted_debug(std::string_view v) {
  std::string out = "\"";
  for (std::size_t i = 0; i < v.size();) {
    const auto d = utf8::decode(v, i);
    switch (d.cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (must_escape(d)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(d.cp));
        } else {
          out.append(v.substr(i, d.len));
        }
    }
    i += d.len;
  }
  out += '"';
  return out;
}

std::string float_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  std::string s = fmt::format("{}", v);
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

std::string render(const Value& value) {
  struct Visitor {
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(std::uint64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return float_text(v); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
  };
  return std::visit(Visitor{}, value);
}

std::string masked_value(std::string_view name, const Value& value) {
  std::string text = render(value);
  const Classified c = classify(name);
  // Shown values are cut before they are searched and scrubbed, far enough
  // beyond the field cap that a registered text straddling this cut falls in
  // the part the cap drops anyway.
  if (c.treatment != Treatment::masked && text.size() > kFieldPreCut) cap_in_place(text, kFieldPreCut);
  switch (c.treatment) {
    case Treatment::masked:
      return text.empty() ? empty_placeholder(c.kind) : placeholder_for(c.kind, text);
    case Treatment::address_search: {
      const auto found = masking_detail::find_email_addresses(text);
      if (found.empty()) {
        return text.empty() ? empty_placeholder(RedactKind::address)
                            : placeholder_for(RedactKind::address, text);
      }
      std::string out;
      for (auto [offset, len] : found) {
        if (!out.empty()) out += ',';
        out += placeholder_for(RedactKind::address, std::string_view(text).substr(offset, len));
      }
      return out;
    }
    case Treatment::plain:
      break;
  }
  // Only text values are shown in their quoted form; numbers and booleans never need it.
  return std::holds_alternative<std::string>(value) && needs_quotes(text) ? quoted_debug(text) : text;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

std::string utc_time_text(std::int64_t wall_ms) {
  const std::int64_t ms = wall_ms - floor_div(wall_ms, 1000) * 1000;
  const std::int64_t secs = floor_div(wall_ms, 1000);
  const std::int64_t days = floor_div(secs, 86400);
  const std::int64_t sod = secs - days * 86400;
  // Days to civil date (proleptic Gregorian).
  const std::int64_t z = days + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", y, m, d, sod / 3600, sod / 60 % 60,
                     sod % 60, ms);
}

std::string format_line(Level level, std::string_view target, std::string_view message,
                        std::initializer_list<Field> fields, std::int64_t wall_ms) {
  std::string line = utc_time_text(wall_ms);
  line += ' ';
  line += level_word(level);
  line += ' ';
  line += target;
  const std::size_t head = line.size();
  line += ": ";
  // Each part is scrubbed before it is cut, so a cut never leaves part of a
  // registered text in the clear; the whole line is scrubbed again for
  // patterns that span parts. Any failure to mask withholds the line's text.
  bool withheld = false;
  auto part = [&](std::string_view text) {
    auto masked = masking_detail::try_scrub(text);
    if (!masked) {
      withheld = true;
      return std::string();
    }
    cap_in_place(*masked, kFieldCap);
    return std::move(*masked);
  };
  line += part(escaped_message(message.size() > kFieldPreCut ? message.substr(0, kFieldPreCut) : message));
  for (const Field& f : fields) {
    if (withheld) break;
    line += ' ';
    line += f.name;
    line += '=';
    line += part(masked_value(f.name, f.value));
  }
  std::optional<std::string> whole;
  if (!withheld) whole = masking_detail::try_scrub(line);
  if (!whole) {
    line.resize(head);
    line += ": ";
    line += kScrubWithheld;
    whole = std::move(line);
  }
  const std::string& scrubbed = *whole;
  std::string out;
  out.reserve(scrubbed.size() + 8);
  for (char c : scrubbed) {
    if (c == '\r' || c == '\n') {
      out += " \u23ce ";
    } else {
      out += c;
    }
  }
  // Keep the file valid UTF-8: the support export drops a file that is not.
  if (!utf8::is_valid(out)) out = utf8::make_valid(out);
  cap_in_place(out, kLineCap);
  out += '\n';
  return out;
}

Level parse_log_level(const char* value) {
  if (!value) return Level::info;
  const std::string v = utf8::ascii_lowercase(value);
  if (v == "trace") return Level::trace;
  if (v == "debug") return Level::debug;
  if (v == "warn") return Level::warn;
  if (v == "error") return Level::error;
  return Level::info;
}

bool install_log_layer(std::shared_ptr<LogWriter> writer, Level level) {
  if (!writer) return false;
  // The layer keeps its writer for the life of the process: threads may log while it exits.
  auto* keep = new std::shared_ptr<LogWriter>(std::move(writer));
  LogWriter* expected = nullptr;
  if (!g_writer.compare_exchange_strong(expected, keep->get(), std::memory_order_acq_rel)) {
    delete keep;
    return false;
  }
  g_writer_owner.store(keep, std::memory_order_release);
  g_level.store(static_cast<int>(level), std::memory_order_release);
  return true;
}

bool enabled(Level level) {
  const int min = g_level.load(std::memory_order_acquire);
  return min >= 0 && static_cast<int>(level) >= min;
}

void event(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields) {
  if (!enabled(level)) return;
  bool& guard = log_detail::diagnostics_guard();
  if (guard) return;
  LogWriter* writer = g_writer.load(std::memory_order_acquire);
  if (!writer) return;
  guard = true;
  try {
    writer->write(format_line(level, target, message, fields, real_clock().wall_ms()));
  } catch (...) {
    // Logging never fails towards its caller; a line that cannot be made is lost.
  }
  guard = false;
}

}  // namespace log

// ---- LogWriter ------------------------------------------------------------------

namespace log {

LogWriter::LogWriter(std::filesystem::path logs_dir, std::uint64_t limit)
    : logs_dir_(std::move(logs_dir)), limit_(limit) {}

LogWriter::~LogWriter() {
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

std::filesystem::path LogWriter::rotated_log_path(int n) const {
  return n == 0 ? logs_dir_ / "mail.log" : logs_dir_ / fmt::format("mail.log.{}", n);
}

bool LogWriter::open_current() {
  const int fd = open_private_file(rotated_log_path(0).c_str(), O_WRONLY | O_APPEND);
  if (fd < 0) return false;
  fd_.store(fd, std::memory_order_release);
  return true;
}

void LogWriter::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (fd_.load(std::memory_order_relaxed) < 0) {
    (void)create_private_directory(logs_dir_);  // a failure shows as the open's
    if (!open_current()) return;
    struct stat st {};
    size_ =
        ::fstat(fd_.load(std::memory_order_relaxed), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }
  if (size_ + line.size() > limit_) {
    ::close(fd_.exchange(-1));
    std::error_code ec;
    std::filesystem::remove(rotated_log_path(2), ec);
    std::filesystem::rename(rotated_log_path(1), rotated_log_path(2), ec);
    std::filesystem::rename(rotated_log_path(0), rotated_log_path(1), ec);
    if (!open_current()) return;
    size_ = 0;
  }
  const int fd = fd_.load(std::memory_order_relaxed);
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  size_ += done;
}

std::string read_log_files(const LogWriter& writer) {
  std::lock_guard lock(writer.mutex_);
  std::string out;
  for (int n : {2, 1, 0}) {
    std::ifstream in(writer.rotated_log_path(n), std::ios::binary);
    if (!in) continue;
    std::ostringstream buf;
    buf << in.rdbuf();
    if (!in.good() && !in.eof()) continue;
    std::string text = std::move(buf).str();
    if (utf8::is_valid(text)) out += text;
  }
  return out;
}

}  // namespace log

}  // namespace mail_base
