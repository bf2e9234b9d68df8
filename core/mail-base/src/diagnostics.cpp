/*
 * Starts diagnostics for the process and records how it ends when it fails. start_diagnostics
 * prepares the directories, the log salt, the log writer and the handlers. After that there are
 * two ways to a crash record: fault() and the terminate handler go through run_fault_hook, which
 * may lock and allocate, and then abort; a fatal signal goes through record_signal, which works
 * from the g_signal_ values and fixed buffers and writes the JSON by hand, after which the signal
 * is raised again. Both ways share diagnostics_guard, so a fault met while recording does not
 * start another record.
 */
#include "mail_base/diagnostics.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/rand.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>

#include "backtrace.hpp"
#include "log_internal.hpp"
#include "mail_base/crash_records.hpp"
#include "mail_base/encoding.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/private_files.hpp"
#include "mail_base/runtime.hpp"
#include "mail_base/utf8.hpp"
#include "masking_internal.hpp"

namespace mail_base {

// Copied into the consent field of each new record, on both the ordinary and the signal path;
// false until something sets it.
std::atomic<bool> crash_sharing{false};

std::string_view os_name() { return "linux"; }

std::string_view arch_name() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}

std::string_view platform_word(std::string_view os) {
  // Only these two names pass through; os_name()'s "linux", for instance, gives "other".
  if (os == "windows") return "windows";
  if (os == "android") return "android";
  return "other";
}

namespace {

constexpr std::string_view kTarget = "mail_core::diagnostics";

struct DiagnosticsState {
  // Guards the three fields below. A signal handler must not wait for a mutex, which is why what
  // it needs is repeated in the g_signal_ variables.
  std::mutex mutex;
  std::optional<std::string> app_version;
  std::optional<std::filesystem::path> logs_dir;
  std::shared_ptr<log::LogWriter> writer;
};

// Never destroyed: a fault may come while the process exits.
DiagnosticsState& state() {
  static auto* s = new DiagnosticsState;
  return *s;
}

// Set once the logs directory is known to exist. Later calls of start_diagnostics then stop early,
// and the signal handler records nothing while it is false.
std::atomic<bool> g_started{false};

// ---- What the fatal-signal handler reads ------------------------------------
// Prepared at start so that the handler only reads fixed memory.

char g_signal_logs_dir[4096];
// The handler copies the directory by this length and does not look for a terminator.
std::size_t g_signal_logs_dir_len = 0;
std::atomic<const char*> g_signal_app_version{"0.1.0"};
std::atomic<log::LogWriter*> g_signal_writer{nullptr};

// ---- Salt -------------------------------------------------------------------

std::optional<masking_detail::Salt> decode_salt(std::string_view text) {
  // Trimming lets a salt file that ends in a newline still be read; what remains must be exactly
  // 32 hex digits for the 16 bytes.
  text = utf8::trim(text);
  if (text.size() != 32) return std::nullopt;
  masking_detail::Salt salt{};
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < 16; ++i) {
    const int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The first digit is the high half: "a3" gives 10 << 4 | 3 = 163.
    salt[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return salt;
}

void fix_salt_from_file(const std::filesystem::path& logs_dir) {
  // A salt that is already fixed stays, and the file is neither read nor written. Otherwise the
  // stored salt is used again, so it stays the same from one start to the next; a missing or
  // malformed file gets a new one.
  if (masking_detail::log_salt_fixed()) return;
  const std::filesystem::path path = logs_dir / "diagnostics.salt";
  std::optional<masking_detail::Salt> salt;
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream buf;
      buf << in.rdbuf();
      salt = decode_salt(buf.str());
    }
  }
  if (!salt) {
    salt.emplace();
    if (getrandom(salt->data(), salt->size(), 0) != static_cast<ssize_t>(salt->size())) {
      RAND_bytes(salt->data(), static_cast<int>(salt->size()));
    }
    const std::string hex = encoding::hex_encode(salt->data(), salt->size());
    // A failed write is ignored: the next start makes a new salt.
    if (const int fd = open_private_file(path.c_str(), O_WRONLY | O_TRUNC); fd >= 0) {
      [[maybe_unused]] auto written = ::write(fd, hex.data(), hex.size());
      ::close(fd);
    }
  }
  masking_detail::fix_log_salt(*salt);
}

// ---- The fault hook ---------------------------------------------------------

std::timed_mutex& hook_mutex() {
  // Timed, so that a fault waits at most 2 seconds for another one and then goes on without the
  // lock.
  static auto* m = new std::timed_mutex;
  return *m;
}

void write_stderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Records the fault, writes the log line and prints the notice; returns.
void run_fault_hook(std::string_view message, const std::optional<std::string>& location) {
  // Already set means a fault came up while one was being recorded. Recording again could recurse
  // without end, so that fault goes straight to the notice.
  bool& guard = log_detail::diagnostics_guard();
  if (!guard) {
    guard = true;
    // Faults on two threads at once: the second waits for the first, which ends the process.
    std::unique_lock hook_lock(hook_mutex(), std::defer_lock);
    (void)hook_lock.try_lock_for(std::chrono::seconds(2));
    try {
      CrashRecord record =
          new_crash_record("panic", std::nullopt, message, backtrace_detail::capture_backtrace(2));
      if (location) record.location = scrub(*location);
      std::optional<std::filesystem::path> dir;
      std::shared_ptr<log::LogWriter> writer;
      {
        // Held just long enough to copy the two values, not during the file work. new_crash_record
        // takes this same mutex through current_app_version, so it has to be called outside this
        // block.
        std::lock_guard lock(state().mutex);
        dir = state().logs_dir;
        writer = state().writer;
      }
      if (dir) (void)write_crash_record(record, *dir);
      if (writer) {
        writer->write(fmt::format(
            "{} ERROR {}: panic recorded crash={} at={}\n", log::utc_time_text(real_clock().wall_ms()),
            kTarget, std::string_view(record.id).substr(0, 8), record.location.value_or("unknown")));
      }
    } catch (...) {
      // Out of memory or the like: the notice below still goes out.
    }
    guard = false;
  }
  try {
    write_stderr(fmt::format("Ornevo Mail stopped: {}\n", scrub(message)));
  } catch (...) {
    write_stderr("Ornevo Mail stopped: panic\n");
  }
}

[[noreturn]] void end_process() {
  // The abort must not run the fatal-signal handler a second time.
  ::signal(SIGABRT, SIG_DFL);
  std::abort();
}

void on_terminate() {
  std::string message = "panic";
  // Terminate can also run with no exception in flight, such as when a joinable std::thread is
  // destroyed; the message then stays "panic", as it does for thrown types not caught by name
  // below.
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (const std::string& s) {
      message = s;
    } catch (const char* s) {
      message = s ? s : "panic";
    } catch (...) {
    }
  }
  run_fault_hook(message, std::nullopt);
  end_process();
}

// ---- Fatal signals (async-signal-safe work only) ----------------------------

struct Buffer {
  // Memory the caller provides and keeps; nothing here allocates.
  char* data;
  std::size_t cap;
  std::size_t len = 0;
  void put(const char* s, std::size_t n) {
    // Text beyond the capacity is dropped without a sign, so len never passes cap. No terminator
    // is added: callers that need one leave a byte free.
    for (std::size_t i = 0; i < n && len < cap; ++i) data[len++] = s[i];
  }
  void put(std::string_view s) { put(s.data(), s.size()); }
  // Digits come out lowest first, so they are collected in tmp and copied backwards. min_digits
  // pads with zeros: 7 with 2 gives "07". The largest 64-bit value has 20 digits, which tmp holds.
  void put_u64(std::uint64_t v, int min_digits = 1) {
    char tmp[24];
    int n = 0;
    do {
      tmp[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0 || n < min_digits);
    while (n > 0) put(&tmp[--n], 1);
  }
  void put_hex(std::uint64_t v) {
    static constexpr char kHex[] = "0123456789abcdef";
    char tmp[16];
    int n = 0;
    do {
      tmp[n++] = kHex[v & 0xF];
      v >>= 4;
    } while (v > 0);
    put("0x", 2);
    while (n > 0) put(&tmp[--n], 1);
  }
  void put_json_text(std::string_view s) {
    put("\"", 1);
    for (char c : s) {
      if (c == '"' || c == '\\') {
        put("\\", 1);
        put(&c, 1);
      } else if (c == '\n') {
        put("\\n", 2);
      } else if (static_cast<unsigned char>(c) < 0x20) {
        put("\\u00", 4);
        static constexpr char kHex[] = "0123456789abcdef";
        put(&kHex[(c >> 4) & 0xF], 1);
        put(&kHex[c & 0xF], 1);
      } else {
        put(&c, 1);
      }
    }
    put("\"", 1);
  }
};

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

void put_utc_time(Buffer& b, std::int64_t ms) {
  // Days to civil date, as in the logger, without any library call.
  const std::int64_t secs = ms / 1000;
  const std::int64_t days = secs / 86400, sod = secs % 86400;
  // Days are counted from 1 March of year 0, which puts the leap day at the end of a year, in eras
  // of 400 years or 146097 days. For ms = 0: z = 719468, era = 4, doe = 135080, yoe = 369, doy =
  // 306 and mp = 10, which gives day 1, month 1 and year 369 + 1600 + 1 = 1970. The divisions
  // round towards zero, so ms must not be negative.
  const std::int64_t z = days + 719468, era = z / 146097, doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a year that began in March, so they belong to the next calendar
  // year.
  const std::int64_t y = yoe + era * 400 + (m <= 2);
  b.put_u64(static_cast<std::uint64_t>(y), 4), b.put("-"), b.put_u64(m, 2), b.put("-"), b.put_u64(d, 2);
  b.put("T"), b.put_u64(sod / 3600, 2), b.put(":"), b.put_u64(sod / 60 % 60, 2), b.put(":"),
      b.put_u64(sod % 60, 2);
  b.put("."), b.put_u64(ms % 1000, 3), b.put("Z");
}

void write_all(int fd, const char* data, std::size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    len -= static_cast<std::size_t>(n);
  }
}

// Taken by the first fatal signal and never given back, so record_signal runs at most once in a
// process; g_signal_recorded tells waiting threads that it has finished.
std::atomic<bool> g_signal_recording{false};
std::atomic<bool> g_signal_recorded{false};

void record_signal(int sig) {
  // Static because the handler may be running on the 64 KiB alternate stack. Sharing them is
  // possible because g_signal_recording lets a single caller in.
  static char json[kCrashBacktraceLimit + 8192];
  static char path[4096 + 64];
  static char tmp_path[4096 + 64];

  // Its own UUID and hex, in place: a signal handler may not allocate, so
  // new_uuid_v4 and hex_encode are out of reach here.
  unsigned char raw[16] = {};
  // Does not block when the kernel's random source is not ready yet; the monotonic clock's bytes
  // then stand in.
  if (getrandom(raw, sizeof raw, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof raw)) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    std::memcpy(raw, &t, sizeof t);
  }
  // Sets the version and variant bits of a version 4 UUID: a raw 0xFF becomes 0x4F here and 0xBF
  // in byte 8.
  raw[6] = static_cast<unsigned char>((raw[6] & 0x0F) | 0x40);
  raw[8] = static_cast<unsigned char>((raw[8] & 0x3F) | 0x80);
  char id[33];
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) id[2 * i] = kHex[raw[i] >> 4], id[2 * i + 1] = kHex[raw[i] & 0xF];
  id[32] = '\0';
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t at = static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;

  // The keys and value types must match what read_crash_record_json demands, or the record would
  // be skipped when listed.
  Buffer b{json, sizeof json};
  b.put("{\n  \"id\": \""), b.put(id, 32),
      b.put("\",\n  \"kind\": \"panic\",\n  \"source\": null,\n  \"at\": ");
  b.put_u64(static_cast<std::uint64_t>(at));
  b.put(",\n  \"appVersion\": ");
  const char* version = g_signal_app_version.load();
  b.put_json_text(version ? std::string_view(version) : std::string_view("0.1.0"));
  b.put(",\n  \"engineVersion\": \"0.1.0\",\n  \"os\": "), b.put_json_text(os_name());
  b.put(",\n  \"arch\": "), b.put_json_text(arch_name());
  b.put(",\n  \"thread\": ");
  const std::string_view name = current_thread_name();
  if (!name.empty()) {
    b.put_json_text(name);
  } else if (::syscall(SYS_gettid) == ::getpid()) {
    b.put("\"main\"");
  } else {
    b.put("null");
  }
  b.put(",\n  \"message\": \"fatal signal "), b.put(signal_name(sig), std::strlen(signal_name(sig)));
  b.put("\",\n  \"location\": null,\n  \"backtrace\": \"");
  void* frames[64];
  const int count = backtrace_detail::capture_frames(frames, 64);
  // b.len counts the whole JSON so far, not just the backtrace. Stopping 64 bytes short of the
  // limit, in a buffer 8192 bytes larger, leaves room for the closing fields.
  for (int i = 0; i < count && b.len + 64 < kCrashBacktraceLimit; ++i) {
    char line[64];
    Buffer l{line, sizeof line};
    l.put("   "), l.put_u64(static_cast<std::uint64_t>(i)), l.put(": ");
    // Addresses only: looking up symbols as capture_backtrace does would allocate.
    l.put_hex(reinterpret_cast<std::uintptr_t>(frames[i]));
    b.put(line, l.len), b.put("\\n");
  }
  b.put("\",\n  \"consent\": "), b.put(crash_sharing.load() ? "true" : "false");
  b.put(",\n  \"sent\": false\n}");

  // One byte stays free for the terminator. The directory has at most 4095 bytes, and the longer
  // of the two names adds at most 46, so both fit.
  Buffer p{path, sizeof path - 1};
  p.put(g_signal_logs_dir, g_signal_logs_dir_len), p.put("/crash-"),
      p.put_u64(static_cast<std::uint64_t>(at));
  p.put("-"), p.put(id, 8), p.put(".json");
  path[p.len] = '\0';
  Buffer t{tmp_path, sizeof tmp_path - 1};
  t.put(g_signal_logs_dir, g_signal_logs_dir_len), t.put("/.crash-"),
      t.put_u64(static_cast<std::uint64_t>(at));
  t.put("-"), t.put(id, 8), t.put(".json.tmp");
  tmp_path[t.len] = '\0';
  // The same hidden file and rename as in write_crash_record, but without its lock: the
  // interrupted thread might be holding it. The fresh id in the name keeps the files apart.
  const int fd = open_private_file(tmp_path, O_WRONLY | O_TRUNC);
  if (fd >= 0) {
    write_all(fd, json, b.len);
    ::close(fd);
    ::rename(tmp_path, path);
  }

  if (log::LogWriter* writer = g_signal_writer.load()) {
    const int log_fd = writer->raw_fd();
    if (log_fd >= 0) {
      char line[256];
      Buffer l{line, sizeof line};
      put_utc_time(l, at);
      l.put(" ERROR mail_core::diagnostics: panic recorded crash="), l.put(id, 8), l.put(" at=unknown\n");
      // One write on a file opened for appending: the line lands whole.
      write_all(log_fd, line, l.len);
    }
  }
}

void on_fatal_signal(int sig, siginfo_t*, void*) {
  bool& guard = log_detail::diagnostics_guard();
  // The exchange lets one thread through. If the guard is already set, the signal interrupted a
  // recording, so both branches are skipped and the notice follows at once. A thread that finds
  // the recording taken waits at most 200 times 10 ms, or 2 seconds.
  if (!guard && g_started.load() && !g_signal_recording.exchange(true)) {
    guard = true;
    record_signal(sig);
    g_signal_recorded.store(true);
  } else if (!guard) {
    // Another thread is recording its own fault; let it finish before the process ends.
    for (int i = 0; i < 200 && !g_signal_recorded.load(); ++i) {
      timespec ten_ms{0, 10'000'000};
      nanosleep(&ten_ms, nullptr);
    }
  }
  char notice[96];
  Buffer n{notice, sizeof notice};
  n.put("Ornevo Mail stopped: fatal signal "), n.put(signal_name(sig), std::strlen(signal_name(sig))),
      n.put("\n");
  // Afterwards the default action is restored and the signal raised again, so the process ends by
  // that signal and its parent sees the true cause.
  write_all(STDERR_FILENO, notice, n.len);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void install_fault_hook() {
  std::set_terminate(on_terminate);
  // Must come before the handlers are installed, since they capture frames.
  backtrace_detail::warm_up();
  // An alternate stack lets the handler run after a stack overflow on the main thread.
  static std::unique_ptr<char[]> alt_stack;
  if (!alt_stack) {
    constexpr std::size_t kSize = 64 * 1024;
    alt_stack = std::make_unique<char[]>(kSize);
    stack_t ss{};
    ss.ss_sp = alt_stack.get();
    ss.ss_size = kSize;
    sigaltstack(&ss, nullptr);
  }
  struct sigaction sa {};
  sa.sa_sigaction = on_fatal_signal;
  // SA_ONSTACK makes the handler use the alternate stack where the thread has one; SA_SIGINFO
  // matches the three-argument handler.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
}

void store_signal_version(std::string_view version) {
  // Leaked on purpose: the handler may read the old text at any moment.
  char* copy = new char[version.size() + 1];
  std::memcpy(copy, version.data(), version.size());
  // The handler measures the text as a C string, so it needs the terminator.
  copy[version.size()] = '\0';
  g_signal_app_version.store(copy);
}

}  // namespace

std::string current_app_version() {
  std::lock_guard lock(state().mutex);
  return state().app_version.value_or("0.1.0");
}

std::optional<std::filesystem::path> diagnostics_logs_dir() {
  std::lock_guard lock(state().mutex);
  return state().logs_dir;
}

std::shared_ptr<log::LogWriter> diagnostics_log_writer() {
  std::lock_guard lock(state().mutex);
  return state().writer;
}

std::expected<void, std::error_code> start_diagnostics(const std::filesystem::path& data_dir,
                                                       std::string_view app_version) {
  // Done before the g_started check, so a later call can still change the version; an empty one
  // leaves the current value.
  if (!app_version.empty()) {
    std::lock_guard lock(state().mutex);
    state().app_version = std::string(app_version);
    store_signal_version(app_version);
  }
  if (g_started.load()) return {};

  const std::filesystem::path logs_dir = data_dir / "logs";
  std::error_code ec = create_private_directory(data_dir);
  if (!ec) ec = create_private_directory(logs_dir);
  // g_started is still false on these returns, so a later call can try again.
  if (ec) return std::unexpected(ec);
  // A path that exists as something other than a directory sets no error code, hence the one
  // supplied below.
  if (!std::filesystem::is_directory(logs_dir, ec)) {
    return std::unexpected(ec ? ec : std::make_error_code(std::errc::not_a_directory));
  }
  g_started.store(true);

  // Comes before the log layer is installed, so the lines logged from here on find the salt
  // already fixed.
  fix_salt_from_file(logs_dir);
  auto writer = std::make_shared<log::LogWriter>(logs_dir);
  const log::Level level = log::parse_log_level(std::getenv("OV_LOG"));
  {
    std::lock_guard lock(state().mutex);
    state().writer = writer;
    state().logs_dir = logs_dir;
  }
  const std::string dir_text = logs_dir.string();
  // A longer path is cut to 4095 bytes. This and the writer pointer are set before
  // install_fault_hook, so the handler finds them filled in.
  g_signal_logs_dir_len = std::min(dir_text.size(), sizeof g_signal_logs_dir - 1);
  std::memcpy(g_signal_logs_dir, dir_text.data(), g_signal_logs_dir_len);
  g_signal_writer.store(writer.get());  // the state keeps the writer alive for the process

  log::install_log_layer(writer, level);
  install_fault_hook();
  prune_crash_reports(logs_dir);
  log::info(
      kTarget, "diagnostics started",
      {{"app", current_app_version()}, {"engine", kEngineVersion}, {"os", os_name()}, {"arch", arch_name()}});
  return {};
}

void fault(std::string_view message, std::source_location where) {
  // The place is given as file:line:column, and run_fault_hook scrubs it before it is stored.
  run_fault_hook(message, fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column()));
  end_process();
}

}  // namespace mail_base
