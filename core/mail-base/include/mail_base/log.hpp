// The engine's structured logger: one event is a level, a target (the module
// path, such as "mail_core::rpc"), a message and named fields. Every event is
// masked and written to logs/mail.log once diagnostics have started; before
// that, events are dropped. Callable from any thread; never fails. An event
// raised while this thread already formats or writes a line is dropped.
//
//   log::info("mail_core::rpc", "call refused", {{"method", name}, {"ms", ms}});
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace mail_base::log {

enum class Level { trace = 0, debug = 1, info = 2, warn = 3, error = 4 };

using Value = std::variant<std::string, std::int64_t, std::uint64_t, double, bool>;

struct Field {
  std::string_view name;
  Value value;

  Field(std::string_view n, std::string_view v) : name(n), value(std::string(v)) {}
  Field(std::string_view n, const char* v) : name(n), value(std::string(v)) {}
  Field(std::string_view n, const std::string& v) : name(n), value(v) {}
  Field(std::string_view n, bool v) : name(n), value(v) {}
  Field(std::string_view n, double v) : name(n), value(v) {}
  template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Field(std::string_view n, T v)
      : name(n),
        value(std::is_signed_v<T> ? Value(static_cast<std::int64_t>(v))
                                  : Value(static_cast<std::uint64_t>(v))) {}
};

// Whether an event of this level would be written (the level filter is applied
// before anything is formatted).
bool enabled(Level level);

void event(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {});

inline void trace(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) {
  event(Level::trace, t, m, f);
}
inline void debug(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) {
  event(Level::debug, t, m, f);
}
inline void info(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) {
  event(Level::info, t, m, f);
}
inline void warn(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) {
  event(Level::warn, t, m, f);
}
inline void error(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) {
  event(Level::error, t, m, f);
}

// The level that the value of `OV_LOG` chooses: "trace", "debug", "warn" or
// "error" in any letter case; anything else, or no value (nullptr), is info.
Level parse_log_level(const char* value);

// Each log file is rotated before it would pass this many bytes.
inline constexpr std::uint64_t kLogFileLimit = 1'048'576;

// Appends whole lines to "mail.log" in a logs folder, rotating it into
// "mail.log.1" and "mail.log.2" before a line would take it past the limit.
// One mutex makes each line and each rotation a unit, so lines of different
// threads never interleave. Opens the file lazily; never fails towards its
// caller (a line that cannot be written is lost). Thread-safe.
class LogWriter {
 public:
  explicit LogWriter(std::filesystem::path logs_dir, std::uint64_t limit = kLogFileLimit);
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  void write(std::string_view line);
  // n = 0: "mail.log"; n > 0: "mail.log.{n}".
  std::filesystem::path rotated_log_path(int n) const;
  const std::filesystem::path& logs_dir() const { return logs_dir_; }
  // The open file's descriptor or -1; only for the fatal-signal handler,
  // which may not take the mutex.
  int raw_fd() const { return fd_.load(std::memory_order_acquire); }

 private:
  friend std::string read_log_files(const LogWriter& writer);
  bool open_current();

  const std::filesystem::path logs_dir_;
  const std::uint64_t limit_;
  mutable std::mutex mutex_;
  std::atomic<int> fd_{-1};
  std::uint64_t size_ = 0;
};

// The ".2", ".1" and current files, oldest first, concatenated; a missing,
// unreadable or invalid UTF-8 file contributes nothing.
std::string read_log_files(const LogWriter& writer);

// A field's shown value (and the message) is cut to kFieldCap bytes, a whole
// line to kLineCap, each ending in the mark "…[cut]", so that the log file's
// rotation always holds.
inline constexpr std::size_t kFieldCap = 4096;
inline constexpr std::size_t kLineCap = 16384;
inline constexpr std::size_t kFieldPreCut = 256 * 1024;

// One event as it is written: time, padded level, target, message and the
// fields masked by name, then scrubbed, controls and bidirectional overrides
// escaped, line breaks shown as " ⏎ ", and a final line feed. When masking
// fails the line keeps only its time, level and target and a withheld mark.

std::string format_line(Level level, std::string_view target, std::string_view message,
                        std::initializer_list<Field> fields, std::int64_t wall_ms);

// UTC time as "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string utc_time_text(std::int64_t wall_ms);

// Makes `writer` the process-wide receiver of events at `level` and above.
// The first installation stays for the life of the process; false when one
// was already installed.
bool install_log_layer(std::shared_ptr<LogWriter> writer, Level level);

}  // namespace mail_base::log
