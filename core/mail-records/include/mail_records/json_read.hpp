// The one reading framework of the records: a record declares its members
// once, and is then read from a JSON value (`read_record`) or straight from
// JSON text in one pass (`read_record_text`), with the same rules and error
// texts everywhere; `write_record` writes the declared members back. Readers
// are pure functions: callable from any thread.
//
// Declaring a record:
//
//   struct ScheduleError { std::string code; std::string message; };
//   template <> struct RecordSpec<ScheduleError> {
//     static constexpr std::string_view name = "ScheduleError";
//     static constexpr auto members = std::make_tuple(
//         field::required("code", &ScheduleError::code),
//         field::required("message", &ScheduleError::message));
//   };
//
//   ReadResult<ScheduleError> a = read_record<ScheduleError>(json_value);
//   ReadResult<ScheduleError> b = read_record_text<ScheduleError>(text);
//   b.error().text()  // "missing field `message` at line 1 column 14"
//
// Presence: `field::required` must be there; `field::optional` (a
// std::optional member) may be absent or null in an object but must hold its
// place in the array form; `field::defaulted` takes its empty value when
// absent (null is still refused unless the type is optional); `field::lenient`
// (a std::optional record) reads as none when absent, null or unreadable.
// Member types: std::string, bool, the fixed-width integers, double,
// DateTime, nlohmann::json, std::vector<T>, std::map<std::string, T>,
// std::optional<T> and declared records. Specialize `Codec<T>` for anything
// else (see MessageDetail for a record with flattened members).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "mail_records/date_time.hpp"

namespace mail_records {

// A reading error: the message and, for a read from text, where it stopped.
struct ReadError {
  std::string message;
  std::size_t line = 0;  // 0: no position (a read from a JSON value)
  std::size_t column = 0;

  // The message, followed by " at line {} column {}" when it has a position.
  std::string text() const;
  bool operator==(const ReadError&) const = default;
};

template <typename T>
using ReadResult = std::expected<T, ReadError>;

// One JSON text as a value: objects keep their keys sorted and a repeated key
// keeps its last value; non-negative integers are unsigned, negative ones
// signed, and numbers with a fraction or exponent (or too large) floating.
[[nodiscard]] ReadResult<nlohmann::json> parse_json(std::string_view text);

// A copy of the text when the value is a JSON string.
std::optional<std::string> json_as_owned_string(const nlohmann::json& value);

// Error texts shared by the codecs.
std::string describe_value(const nlohmann::json& value);  // "null", "integer `5`", "map", ...
std::string invalid_type_text(std::string_view unexpected, std::string_view expected);
std::string invalid_value_text(std::string_view unexpected, std::string_view expected);
std::string invalid_length_text(std::size_t length, std::string_view expected);

// ---------------------------------------------------------------------------
// The text cursor: a one-pass JSON reader with exact syntax errors and
// positions. Codecs drive it; ordinary callers use read_record_text.
namespace json_text {

// A number as read: unsigned, negative signed, or floating point.
struct Number {
  enum class Kind { u64, i64, f64 } kind = Kind::u64;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

std::string describe_number(const Number& n);

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // The next byte after white space (consumed), or -1 at the end.
  int peek_ws();
  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  void eat() { ++pos_; }

  // Fails the read with a syntax error at the current position (`error`) or
  // one byte further (`peek_error`). Always returns false.
  bool error(std::string_view message);
  bool peek_error(std::string_view message);
  // Fails the read with an error that gets its position from fix_position().
  bool custom_error(std::string message);
  // Gives a not yet positioned error the current position.
  void fix_position();
  bool error_positioned() const { return error_.line != 0; }
  ReadError take_error() { return std::move(error_); }

  // Reads one value of each kind; white space first. A value of another
  // kind fails with "invalid type: {}, expected {}" naming `expected`.
  bool read_string(std::string& out, std::string_view expected = "a string");
  bool read_bool(bool& out);
  bool read_number(Number& out, std::string_view expected);
  bool read_value(nlohmann::json& out);
  // Skips a well-formed value (an undeclared member's).
  bool skip_value();
  // Reads "null" when it comes next; false with no error otherwise.
  bool read_null_if_next(bool& was_null);

  // Consumes and describes the value at hand, then fails with the invalid
  // type error expecting `expected`.
  bool invalid_type(std::string_view expected);

  // Containers. enter() checks the nesting limit and eats the bracket.
  bool enter();
  void leave() { --depth_; }
  enum class Next { item, end, fail };
  Next next_element(bool& first);
  // `key` points into the text or the cursor's scratch space until the next
  // read.
  Next next_key(bool& first, std::string_view& key);
  bool object_colon();
  // After a successful walk, the closing bracket; after a failed one, what
  // the closing step consumes before the error gets its position.
  bool end_seq(bool ok);
  bool end_map(bool ok);
  // After the whole value: only white space may follow.
  bool end();

 private:
  bool parse_str(std::string_view& out);
  bool parse_escape();
  bool parse_unicode_escape();
  bool decode_hex(std::uint16_t& out);
  bool parse_ident(std::string_view rest);
  bool parse_number(bool positive, Number& out);
  bool ignore_str();
  bool ignore_number();
  void set_error(std::string message, std::size_t index);

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::string scratch_;
  ReadError error_;
};

}  // namespace json_text

// ---------------------------------------------------------------------------
// Codecs: how one member type reads from a JSON value (the error message
// goes to `error`) and from text (the error stays in the cursor), and how it
// is written.
template <typename T, typename Enable = void>
struct Codec;

template <typename T>
struct RecordSpec;  // specialized by every record

enum class Presence : std::uint8_t { required, optional, defaulted };

template <typename R, typename T>
struct Field {
  using record_type = R;
  using value_type = T;
  std::string_view key;
  T R::*member;
  Presence presence;
  bool lenient = false;
};

namespace field {
template <typename R, typename T>
constexpr Field<R, T> required(std::string_view key, T R::*member) {
  return {key, member, Presence::required, false};
}
template <typename R, typename T>
constexpr Field<R, std::optional<T>> optional(std::string_view key, std::optional<T> R::*member) {
  return {key, member, Presence::optional, false};
}
template <typename R, typename T>
constexpr Field<R, T> defaulted(std::string_view key, T R::*member) {
  return {key, member, Presence::defaulted, false};
}
template <typename R, typename T>
constexpr Field<R, std::optional<T>> lenient(std::string_view key, std::optional<T> R::*member) {
  return {key, member, Presence::defaulted, true};
}
}  // namespace field

template <typename T>
concept DeclaredRecord = requires {
  RecordSpec<T>::name;
  RecordSpec<T>::members;
};

// ---- scalar codecs (src/json_read.cpp) ----

template <>
struct Codec<std::string> {
  static bool read(const nlohmann::json& v, std::string& out, std::string& error);
  static bool read(json_text::Cursor& c, std::string& out) { return c.read_string(out); }
  template <typename J>
  static J write(const std::string& v) {
    return J(v);
  }
};

template <>
struct Codec<bool> {
  static bool read(const nlohmann::json& v, bool& out, std::string& error);
  static bool read(json_text::Cursor& c, bool& out) { return c.read_bool(out); }
  template <typename J>
  static J write(bool v) {
    return J(v);
  }
};

// Integers of any width: "u8", "u16", "u32", "u64", "i8" ... "i64".
template <typename T>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}

// Range check of a read number for an integer member; false with the message.
bool integer_from_number(const json_text::Number& n, bool is_signed, std::int64_t min, std::uint64_t max,
                         std::string_view name, std::uint64_t& bits, std::string& error);
bool number_from_value(const nlohmann::json& v, json_text::Number& out);

template <typename T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static bool convert(const json_text::Number& n, T& out, std::string& error) {
    std::uint64_t bits = 0;
    if (!integer_from_number(n, std::is_signed_v<T>, static_cast<std::int64_t>(std::numeric_limits<T>::min()),
                             static_cast<std::uint64_t>(std::numeric_limits<T>::max()), integer_name<T>(),
                             bits, error)) {
      return false;
    }
    out = static_cast<T>(bits);
    return true;
  }
  static bool read(const nlohmann::json& v, T& out, std::string& error) {
    json_text::Number n;
    if (!number_from_value(v, n)) {
      error = invalid_type_text(describe_value(v), integer_name<T>());
      return false;
    }
    return convert(n, out, error);
  }
  static bool read(json_text::Cursor& c, T& out) {
    json_text::Number n;
    if (!c.read_number(n, integer_name<T>())) return false;
    std::string error;
    if (convert(n, out, error)) return true;
    c.custom_error(std::move(error));
    c.fix_position();
    return false;
  }
  template <typename J>
  static J write(T v) {
    return J(v);
  }
};

template <>
struct Codec<double> {
  static bool read(const nlohmann::json& v, double& out, std::string& error);
  static bool read(json_text::Cursor& c, double& out);
  template <typename J>
  static J write(double v) {
    return J(v);
  }  // a value that is not finite is written as null
};

template <>
struct Codec<DateTime> {
  static constexpr std::string_view expected = "an RFC 3339 formatted date and time string";
  static bool read(const nlohmann::json& v, DateTime& out, std::string& error);
  static bool read(json_text::Cursor& c, DateTime& out);
  template <typename J>
  static J write(const DateTime& v) {
    return J(format_rfc3339(v));
  }
};

template <>
struct Codec<nlohmann::json> {
  static bool read(const nlohmann::json& v, nlohmann::json& out, std::string&) {
    out = v;
    return true;
  }
  static bool read(json_text::Cursor& c, nlohmann::json& out) { return c.read_value(out); }
  template <typename J>
  static J write(const nlohmann::json& v) {
    if constexpr (std::is_same_v<J, nlohmann::json>) {
      return v;
    } else {
      return J::parse(v.dump());
    }
  }
};

// ---- composite codecs ----

template <typename T>
struct Codec<std::optional<T>> {
  static bool read(const nlohmann::json& v, std::optional<T>& out, std::string& error) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    T value{};
    if (!Codec<T>::read(v, value, error)) return false;
    out = std::move(value);
    return true;
  }
  static bool read(json_text::Cursor& c, std::optional<T>& out) {
    bool was_null = false;
    if (!c.read_null_if_next(was_null)) return false;
    if (was_null) {
      out.reset();
      return true;
    }
    T value{};
    if (!Codec<T>::read(c, value)) return false;
    out = std::move(value);
    return true;
  }
  template <typename J>
  static J write(const std::optional<T>& v) {
    return v ? Codec<T>::template write<J>(*v) : J(nullptr);
  }
};

template <typename T>
struct Codec<std::vector<T>> {
  static bool read(const nlohmann::json& v, std::vector<T>& out, std::string& error) {
    if (!v.is_array()) {
      error = invalid_type_text(describe_value(v), "a sequence");
      return false;
    }
    out.clear();
    out.reserve(v.size());
    for (const auto& element : v) {
      T item{};
      if (!Codec<T>::read(element, item, error)) return false;
      out.push_back(std::move(item));
    }
    return true;
  }
  static bool read(json_text::Cursor& c, std::vector<T>& out) {
    const int p = c.peek_ws();
    if (p < 0) return c.peek_error("EOF while parsing a value");
    if (p != '[') return c.invalid_type("a sequence");
    if (!c.enter()) return false;
    out.clear();
    bool first = true;
    bool ok = true;
    for (;;) {
      auto next = c.next_element(first);
      if (next == json_text::Cursor::Next::fail) {
        ok = false;
        break;
      }
      if (next == json_text::Cursor::Next::end) break;
      T item{};
      if (!Codec<T>::read(c, item)) {
        ok = false;
        break;
      }
      out.push_back(std::move(item));
    }
    c.leave();
    return c.end_seq(ok);
  }
  template <typename J>
  static J write(const std::vector<T>& v) {
    J out = J::array();
    for (const auto& item : v) out.push_back(Codec<T>::template write<J>(item));
    return out;
  }
};

// A map of text keys, ordered by key; a key repeated in one text keeps its
// last value.
template <typename T>
struct Codec<std::map<std::string, T>> {
  static bool read(const nlohmann::json& v, std::map<std::string, T>& out, std::string& error) {
    if (!v.is_object()) {
      error = invalid_type_text(describe_value(v), "a map");
      return false;
    }
    out.clear();
    for (const auto& [key, member] : v.items()) {
      T item{};
      if (!Codec<T>::read(member, item, error)) return false;
      out.insert_or_assign(key, std::move(item));
    }
    return true;
  }
  static bool read(json_text::Cursor& c, std::map<std::string, T>& out) {
    const int p = c.peek_ws();
    if (p < 0) return c.peek_error("EOF while parsing a value");
    if (p != '{') return c.invalid_type("a map");
    if (!c.enter()) return false;
    out.clear();
    bool first = true;
    bool ok = true;
    for (;;) {
      std::string_view key_view;
      auto next = c.next_key(first, key_view);
      if (next == json_text::Cursor::Next::fail) {
        ok = false;
        break;
      }
      if (next == json_text::Cursor::Next::end) break;
      std::string key(key_view);
      T item{};
      if (!c.object_colon() || !Codec<T>::read(c, item)) {
        ok = false;
        break;
      }
      out.insert_or_assign(std::move(key), std::move(item));
    }
    c.leave();
    return c.end_map(ok);
  }
  template <typename J>
  static J write(const std::map<std::string, T>& v) {
    J out = J::object();
    for (const auto& [key, item] : v) out[key] = Codec<T>::template write<J>(item);
    return out;
  }
};

// ---- declared records ----

namespace json_detail {

template <typename T>
constexpr std::size_t member_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(RecordSpec<T>::members)>>;
}

template <typename T, std::size_t... I>
constexpr int find_member(std::string_view key, std::index_sequence<I...>) {
  int found = -1;
  ((std::get<I>(RecordSpec<T>::members).key == key ? (found = static_cast<int>(I), true) : false) || ...);
  return found;
}

template <typename T>
int find_member(std::string_view key) {
  return find_member<T>(key, std::make_index_sequence<member_count<T>()>{});
}

// Calls f(std::integral_constant<size_t, I>) for the member at runtime index i.
template <typename T, typename F, std::size_t... I>
bool with_member(std::size_t i, F&& f, std::index_sequence<I...>) {
  bool ok = false;
  ((i == I ? (ok = f(std::integral_constant<std::size_t, I>{}), true) : false) || ...);
  return ok;
}

template <typename T, typename F>
bool with_member(std::size_t i, F&& f) {
  return with_member<T>(i, std::forward<F>(f), std::make_index_sequence<member_count<T>()>{});
}

template <typename T, std::size_t I>
constexpr const auto& member_at() {
  return std::get<I>(RecordSpec<T>::members);
}

std::string missing_field_text(std::string_view key);
std::string duplicate_field_text(std::string_view key);
std::string struct_name_text(std::string_view name);
std::string struct_array_text(std::string_view name, std::size_t members);

// One member from a JSON value, by its type (leniently when declared so).
template <typename T, std::size_t I>
bool read_member(const nlohmann::json& v, T& out, std::string& error) {
  constexpr const auto& f = member_at<T, I>();
  using V = typename std::remove_cvref_t<decltype(f)>::value_type;
  if constexpr (f.lenient) {
    typename V::value_type record{};
    std::string ignored;
    if (Codec<typename V::value_type>::read(v, record, ignored)) {
      out.*f.member = std::move(record);
    } else {
      (out.*f.member).reset();
    }
    return true;
  } else {
    return Codec<V>::read(v, out.*f.member, error);
  }
}

// The same from text; a lenient member's text is parsed into a value first,
// so malformed JSON still fails the read.
template <typename T, std::size_t I>
bool read_member(json_text::Cursor& c, T& out) {
  constexpr const auto& f = member_at<T, I>();
  using V = typename std::remove_cvref_t<decltype(f)>::value_type;
  if constexpr (f.lenient) {
    nlohmann::json value;
    if (!c.read_value(value)) return false;
    std::string ignored;
    return read_member<T, I>(value, out, ignored);
  } else {
    return Codec<V>::read(c, out.*f.member);
  }
}

// The first required member not seen, in declaration order.
template <typename T, std::size_t... I>
const std::string_view* first_missing(std::uint64_t seen, std::index_sequence<I...>) {
  const std::string_view* missing = nullptr;
  ((!(seen & (std::uint64_t{1} << I)) && member_at<T, I>().presence == Presence::required
        ? (missing = &member_at<T, I>().key, true)
        : false) ||
   ...);
  return missing;
}

template <typename T>
constexpr bool member_defaulted(std::size_t i) {
  bool d = false;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((i == I ? (d = member_at<T, I>().presence == Presence::defaulted, true) : false) || ...);
  }
  (std::make_index_sequence<member_count<T>()>{});
  return d;
}

}  // namespace json_detail

template <DeclaredRecord T>
struct Codec<T> {
  static constexpr std::size_t N = json_detail::member_count<T>();
  static_assert(N <= 64, "a record declares at most 64 members");

  static std::string type_name() { return json_detail::struct_name_text(RecordSpec<T>::name); }

  static bool check_missing(std::uint64_t seen, std::string& error) {
    if (auto* key = json_detail::first_missing<T>(seen, std::make_index_sequence<N>{})) {
      error = json_detail::missing_field_text(*key);
      return false;
    }
    return true;
  }

  static bool read(const nlohmann::json& v, T& out, std::string& error) {
    if (v.is_object()) {
      std::uint64_t seen = 0;
      for (const auto& [key, member] : v.items()) {
        const int i = json_detail::find_member<T>(key);
        if (i < 0) continue;
        seen |= std::uint64_t{1} << i;
        auto one = [&](auto I) { return json_detail::read_member<T, I.value>(member, out, error); };
        if (!json_detail::with_member<T>(static_cast<std::size_t>(i), one)) return false;
      }
      return check_missing(seen, error);
    }
    if (v.is_array()) {
      const std::size_t size = v.size();
      for (std::size_t i = 0; i < N; ++i) {
        if (i < size) {
          auto one = [&](auto I) { return json_detail::read_member<T, I.value>(v[i], out, error); };
          if (!json_detail::with_member<T>(i, one)) return false;
        } else if (!json_detail::member_defaulted<T>(i)) {
          error = invalid_length_text(i, json_detail::struct_array_text(RecordSpec<T>::name, N));
          return false;
        }
      }
      if (size > N) {
        error = invalid_length_text(size, "fewer elements in array");
        return false;
      }
      return true;
    }
    error = invalid_type_text(describe_value(v), type_name());
    return false;
  }

  static bool read_object(json_text::Cursor& c, T& out) {
    std::uint64_t seen = 0;
    bool first = true;
    for (;;) {
      std::string_view key;
      auto next = c.next_key(first, key);
      if (next == json_text::Cursor::Next::fail) return false;
      if (next == json_text::Cursor::Next::end) break;
      const int i = json_detail::find_member<T>(key);
      if (i < 0) {
        if (!c.object_colon() || !c.skip_value()) return false;
        continue;
      }
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (seen & bit) return c.custom_error(json_detail::duplicate_field_text(key));
      seen |= bit;
      if (!c.object_colon()) return false;
      auto one = [&](auto I) { return json_detail::read_member<T, I.value>(c, out); };
      if (!json_detail::with_member<T>(static_cast<std::size_t>(i), one)) return false;
    }
    std::string error;
    if (!check_missing(seen, error)) return c.custom_error(std::move(error));
    return true;
  }

  static bool read_array(json_text::Cursor& c, T& out) {
    bool first = true;
    for (std::size_t i = 0; i < N; ++i) {
      auto next = c.next_element(first);
      if (next == json_text::Cursor::Next::fail) return false;
      if (next == json_text::Cursor::Next::end) {
        if (json_detail::member_defaulted<T>(i)) continue;
        return c.custom_error(invalid_length_text(i, json_detail::struct_array_text(RecordSpec<T>::name, N)));
      }
      auto one = [&](auto I) { return json_detail::read_member<T, I.value>(c, out); };
      if (!json_detail::with_member<T>(i, one)) return false;
    }
    return true;
  }

  static bool read(json_text::Cursor& c, T& out) {
    const int p = c.peek_ws();
    if (p < 0) return c.peek_error("EOF while parsing a value");
    bool ok;
    if (p == '{') {
      if (!c.enter()) return false;
      ok = read_object(c, out);
      c.leave();
      ok = c.end_map(ok);
    } else if (p == '[') {
      if (!c.enter()) return false;
      ok = read_array(c, out);
      c.leave();
      ok = c.end_seq(ok);
    } else {
      return c.invalid_type(type_name());
    }
    if (!ok) c.fix_position();
    return ok;
  }

  template <typename J>
  static J write(const T& v) {
    J out = J::object();
    std::apply(
        [&](const auto&... f) {
          ((out[std::string(f.key)] =
                Codec<typename std::remove_cvref_t<decltype(f)>::value_type>::template write<J>(v.*f.member)),
           ...);
        },
        RecordSpec<T>::members);
    return out;
  }
};

// ---------------------------------------------------------------------------
// Entry points.

// Reads any declared type from a JSON value (the value is left unchanged).
template <typename T>
[[nodiscard]] ReadResult<T> read_record(const nlohmann::json& value) {
  T out{};
  std::string error;
  if (!Codec<T>::read(value, out, error)) return std::unexpected(ReadError{std::move(error)});
  return out;
}

// Reads any declared type from JSON text in one pass; only white space may
// follow the value. Every error carries its line and column.
template <typename T>
[[nodiscard]] ReadResult<T> read_record_text(std::string_view text) {
  json_text::Cursor c(text);
  T out{};
  if (!Codec<T>::read(c, out) || !c.end()) return std::unexpected(c.take_error());
  return out;
}

// A lenient member read on its own: the record, or none when it does not read.
template <typename T>
std::optional<T> read_lenient(const nlohmann::json& value) {
  T out{};
  std::string ignored;
  if (!Codec<T>::read(value, out, ignored)) return std::nullopt;
  return out;
}

// The same while reading text: malformed JSON is still an error (left in the
// cursor); a value that does not read gives none.
template <typename T>
bool read_lenient_text(json_text::Cursor& c, std::optional<T>& out) {
  nlohmann::json value;
  if (!c.read_value(value)) return false;
  out = read_lenient<T>(value);
  return true;
}

// Members set aside while an enclosing record read its own (key, value), in
// the order met.
using SetAsideMembers = std::vector<std::pair<std::string, nlohmann::json>>;

// Reads a declared record from set-aside members by the object rules: only
// its own keys are looked at; a key met twice fails with the duplicate error.
template <DeclaredRecord T>
[[nodiscard]] ReadResult<T> read_flattened(const SetAsideMembers& members) {
  T out{};
  std::uint64_t seen = 0;
  std::string error;
  for (const auto& [key, value] : members) {
    const int i = json_detail::find_member<T>(key);
    if (i < 0) continue;
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (seen & bit) return std::unexpected(ReadError{json_detail::duplicate_field_text(key)});
    seen |= bit;
    auto one = [&](auto I) { return json_detail::read_member<T, I.value>(value, out, error); };
    if (!json_detail::with_member<T>(static_cast<std::size_t>(i), one))
      return std::unexpected(ReadError{error});
  }
  if (!Codec<T>::check_missing(seen, error)) return std::unexpected(ReadError{error});
  return out;
}

// Writes a declared type: every member, in declaration order (an absent
// optional as null). With nlohmann::json the object keeps its keys sorted;
// with nlohmann::ordered_json it keeps the declaration order.
template <typename T, typename J = nlohmann::json>
J write_record(const T& value) {
  return Codec<T>::template write<J>(value);
}

// A valid UTF-8 text as a JSON string, escaped as dump_json escapes it,
// appended to out.
void dump_text(std::string_view text, std::string& out);

// Compact JSON text; invalid UTF-8 is replaced, never thrown on.
std::string dump_json(const nlohmann::json& value);
std::string dump_json(const nlohmann::ordered_json& value);

}  // namespace mail_records
