// The engine's structured logger: one event is a level, a target (the module
// path, such as "mail_core::rpc"), a message and named fields. Every event is
// masked and written to logs/mail.log once diagnostics have started; before
// that, events are dropped. Callable from any thread; never fails.
//
//   log::info("mail_core::rpc", "call refused", {{"method", name}, {"ms", ms}});
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace mail_core::log {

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
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  Field(std::string_view n, T v)
      : name(n),
        value(std::is_signed_v<T> ? Value(static_cast<std::int64_t>(v)) : Value(static_cast<std::uint64_t>(v))) {}
};

// Whether an event of this level would be written (the level filter is applied
// before anything is formatted).
bool enabled(Level level);

void event(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields = {});

inline void trace(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) { event(Level::trace, t, m, f); }
inline void debug(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) { event(Level::debug, t, m, f); }
inline void info(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) { event(Level::info, t, m, f); }
inline void warn(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) { event(Level::warn, t, m, f); }
inline void error(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) { event(Level::error, t, m, f); }

}  // namespace mail_core::log
