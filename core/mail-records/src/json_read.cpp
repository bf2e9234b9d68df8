// The declared-record codecs: error texts, value descriptions and the scalar
// codecs over JSON values and the text cursor (json_cursor.cpp).
#include "mail_records/json_read.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "json_read_internal.hpp"
#include "mail_base/utf8.hpp"

namespace mail_records {

using json_detail::debug_quoted;

namespace {

// The shortest text that reads back as `v`, in the style "1.0", "0.001",
// "1e20", "1.5e-7".
std::string float_text(double v) {
  // NaN is the one value that differs from itself, which is what v != v tests. Non-finite values
  // leave here because their text has no exponent for the code below to split at.
  if (!std::isfinite(v)) return v != v ? "NaN" : (v < 0 ? "-inf" : "inf");
  char buf[64];
  // Without a precision argument to_chars picks the fewest digits that read back as the same
  // double. That is at most 17 digits with a sign, a point and an exponent, so 64 bytes always
  // suffice and res.ec needs no check.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string sign;
  if (!sci.empty() && sci[0] == '-') {
    sign = "-";
    sci.remove_prefix(1);
  }
  const std::size_t e_at = sci.find('e');
  // Only the digits are kept, since the point is placed anew below: "1.5e-07" gives digits "15",
  // exp10 -7 and kk -6.
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits.push_back(c);
  }
  // atoi takes the sign and the leading zeros that to_chars writes, as in "+20" or "-07".
  const int exp10 = std::atoi(std::string(sci.substr(e_at + 1)).c_str());
  const int length = static_cast<int>(digits.size());
  const int kk = exp10 + 1;  // the value is 0.digits x 10^kk
  std::string out = sign;
  // Whole numbers up to 16 digits are padded with zeros and keep a ".0": 1500 arrives as digits
  // "15" with kk 4 and becomes "1500.0". Zero has digits "0" and kk 1, so it becomes "0.0". 1e15
  // is still written out, while 1e16 has kk 17 and falls through to the exponent forms.
  if (kk >= length && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(kk - length), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    // Here kk is below length, so at least one digit follows the point: digits "125" with kk 2
    // give "12.5".
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // Small fractions get -kk zeros after the point: 0.001 has digits "1" and kk -2, giving
    // "0.001". The smallest power of ten written this way is 0.00001; 1e-6 has kk -5 and takes an
    // exponent.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else if (length == 1) {
    out += digits;
    out += fmt::format("e{}", kk - 1);
  } else {
    // With several digits the point goes after the first, so the exponent is kk - 1 again: "15"
    // with kk -6 gives "1.5e-7".
    out += digits.substr(0, 1);
    out += '.';
    out += digits.substr(1);
    out += fmt::format("e{}", kk - 1);
  }
  return out;
}

}  // namespace

namespace json_detail {

// The text in double quotes with quotes, backslashes and control characters
// escaped ("\n", "\0", "\u{1b}").
std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = p[i];
    switch (c) {
      case '"':
        out += "\\\"";
        // Each continue goes on to the next byte of the for loop; only the default case breaks out
        // of the switch and reaches the tests below.
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\u{{{:x}}}", c);
    } else if (c == 0xC2 && i + 1 < s.size() && p[i + 1] >= 0x80 && p[i + 1] <= 0x9F) {
      out += fmt::format("\\u{{{:x}}}", p[i + 1]);  // C1 control characters
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out += '"';
  return out;
}

}  // namespace json_detail

std::string ReadError::text() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::string invalid_type_text(std::string_view unexpected, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected, expected);
}

std::string invalid_value_text(std::string_view unexpected, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", unexpected, expected);
}

std::string invalid_length_text(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

namespace json_detail {

std::string missing_field_text(std::string_view key) { return fmt::format("missing field `{}`", key); }
std::string duplicate_field_text(std::string_view key) { return fmt::format("duplicate field `{}`", key); }
std::string struct_name_text(std::string_view name) { return fmt::format("struct {}", name); }
std::string struct_array_text(std::string_view name, std::size_t members) {
  return fmt::format("struct {} with {} element{}", name, members, members == 1 ? "" : "s");
}

}  // namespace json_detail

std::string describe_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", float_text(value.get<double>()));
    case nlohmann::json::value_t::string:
      return "string " + debug_quoted(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
      return "sequence";
    // Objects land here, and so would binary or discarded values, which have no wording of their
    // own.
    default:
      return "map";
  }
}

std::optional<std::string> json_as_owned_string(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

namespace json_text {

std::string describe_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::u64:
      return fmt::format("integer `{}`", n.u);
    case Number::Kind::i64:
      return fmt::format("integer `{}`", n.i);
    case Number::Kind::f64:
      break;
  }
  return fmt::format("floating point `{}`", float_text(n.f));
}

}  // namespace json_text

// ---- scalar codecs ----

bool Codec<std::string>::read(const nlohmann::json& v, std::string& out, std::string& error) {
  if (!v.is_string()) {
    error = invalid_type_text(describe_value(v), "a string");
    return false;
  }
  out = v.get_ref<const std::string&>();
  return true;
}

bool Codec<bool>::read(const nlohmann::json& v, bool& out, std::string& error) {
  if (!v.is_boolean()) {
    error = invalid_type_text(describe_value(v), "a boolean");
    return false;
  }
  out = v.get<bool>();
  return true;
}

// Sets the kind and just the one member that goes with it. After this call i64 always means a
// negative number, which integer_from_number relies on for its range checks. Returns false for
// anything that is not a number, with out untouched.
bool number_from_value(const nlohmann::json& v, json_text::Number& out) {
  switch (v.type()) {
    case nlohmann::json::value_t::number_unsigned:
      out.kind = json_text::Number::Kind::u64;
      out.u = v.get<std::uint64_t>();
      return true;
    case nlohmann::json::value_t::number_integer: {
      // Values built in code may hold non-negative numbers as signed.
      const auto i = v.get<std::int64_t>();
      // A json made from the int 5 is stored as signed; turning it into u64 sends it to the
      // comparison with max and lets unsigned targets accept it.
      if (i >= 0) {
        out.kind = json_text::Number::Kind::u64;
        out.u = static_cast<std::uint64_t>(i);
      } else {
        out.kind = json_text::Number::Kind::i64;
        out.i = i;
      }
      return true;
    }
    case nlohmann::json::value_t::number_float:
      out.kind = json_text::Number::Kind::f64;
      out.f = v.get<double>();
      return true;
    default:
      return false;
  }
}

bool integer_from_number(const json_text::Number& n, bool is_signed, std::int64_t min, std::uint64_t max,
                         std::string_view name, std::uint64_t& bits, std::string& error) {
  using Kind = json_text::Number::Kind;
  // Any floating point number is refused by type, even a whole one such as 3.0, so nothing is
  // silently rounded.
  if (n.kind == Kind::f64) {
    error = invalid_type_text(json_text::describe_number(n), name);
    return false;
  }
  if (n.kind == Kind::u64) {
    // An unsigned number can only be too large, so max is the sole bound. With max 127, 200 is
    // reported as an invalid value rather than an invalid type.
    if (n.u > max) {
      error = invalid_value_text(json_text::describe_number(n), name);
      return false;
    }
    bits = n.u;
    return true;
  }
  // This branch checks only the lower bound, which is enough because i64 carries negative numbers.
  // An unsigned target refuses them whatever min says.
  if (!is_signed || n.i < min) {
    error = invalid_value_text(json_text::describe_number(n), name);
    return false;
  }
  // bits receives the 64-bit two's complement pattern: -5 is stored as 0xFFFFFFFFFFFFFFFB and has
  // to be converted back to a signed type to be read as -5.
  bits = static_cast<std::uint64_t>(n.i);
  return true;
}

bool Codec<double>::read(const nlohmann::json& v, double& out, std::string& error) {
  json_text::Number n;
  if (!number_from_value(v, n)) {
    error = invalid_type_text(describe_value(v), "f64");
    return false;
  }
  // Integers are accepted as well, but a double holds them exactly only up to 2^53:
  // 9007199254740993 becomes 9007199254740992.
  out = n.kind == json_text::Number::Kind::f64   ? n.f
        : n.kind == json_text::Number::Kind::u64 ? static_cast<double>(n.u)
                                                 : static_cast<double>(n.i);
  return true;
}

bool Codec<double>::read(json_text::Cursor& c, double& out) {
  json_text::Number n;
  if (!c.read_number(n, "f64")) return false;
  out = n.kind == json_text::Number::Kind::f64   ? n.f
        : n.kind == json_text::Number::Kind::u64 ? static_cast<double>(n.u)
                                                 : static_cast<double>(n.i);
  return true;
}

bool Codec<DateTime>::read(const nlohmann::json& v, DateTime& out, std::string& error) {
  if (!v.is_string()) {
    error = invalid_type_text(describe_value(v), expected);
    return false;
  }
  auto parsed = parse_rfc3339(v.get_ref<const std::string&>());
  if (!parsed) {
    // The parser's own message is passed on instead of an invalid type text, because the value did
    // have the right type. out keeps its former content on both failures.
    error = std::move(parsed.error());
    return false;
  }
  out = *parsed;
  return true;
}

bool Codec<DateTime>::read(json_text::Cursor& c, DateTime& out) {
  std::string text;
  if (!c.read_string(text, expected)) return false;
  auto parsed = parse_rfc3339(text);
  if (!parsed) {
    // The string has already been read when its content turns out not to be a date, so this error
    // is raised here on the cursor and not by read_string.
    c.custom_error(std::move(parsed.error()));
    c.fix_position();
    return false;
  }
  out = *parsed;
  return true;
}

namespace {

// The library's compact form, written without its per-character escaping
// (the bulk of a stored message is its bodies): the same bytes, member for
// member. What the fast path does not cover (texts that are not valid UTF-8
// and get their bytes replaced, floating point numbers, binary values) is
// written by the library itself.
template <typename J>
void dump_value(const J& v, std::string& out) {
  using T = typename J::value_t;
  // Appends to out and calls itself for nested values, so the stack depth follows the nesting of
  // the value. Members are written in the container's own iteration order, which is sorted for
  // json and insertion order for ordered_json.
  switch (v.type()) {
    case T::null:
      out += "null";
      return;
    case T::boolean:
      out += v.template get<bool>() ? "true" : "false";
      return;
    case T::number_integer:
    case T::number_unsigned: {
      // The longest 64-bit integers take 20 characters, sign included, and to_chars adds no
      // terminator, hence the append by pointer range.
      char buf[24];
      const auto res = v.type() == T::number_integer
                           ? std::to_chars(buf, buf + sizeof buf, v.template get<std::int64_t>())
                           : std::to_chars(buf, buf + sizeof buf, v.template get<std::uint64_t>());
      out.append(buf, res.ptr);
      return;
    }
    case T::string: {
      const std::string& text = v.template get_ref<const typename J::string_t&>();
      // The replace handler matters: the library's default one throws on invalid UTF-8, while this
      // one writes a replacement character.
      if (!mail_base::utf8::is_valid(text)) {
        out += v.dump(-1, ' ', false, J::error_handler_t::replace);
        return;
      }
      dump_text(text, out);
      return;
    }
    case T::array: {
      out += '[';
      bool first = true;
      for (const auto& element : v) {
        if (!first) out += ',';
        first = false;
        dump_value(element, out);
      }
      out += ']';
      return;
    }
    case T::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        if (mail_base::utf8::is_valid(it.key())) {
          dump_text(it.key(), out);
        } else {
          // The key is wrapped in a JSON string value so that the library quotes and escapes it
          // and replaces its bad bytes just as it does for string values.
          out += J(it.key()).dump(-1, ' ', false, J::error_handler_t::replace);
        }
        out += ':';
        dump_value(it.value(), out);
      }
      out += '}';
      return;
    }
    default:
      out += v.dump(-1, ' ', false, J::error_handler_t::replace);
      return;
  }
}

}  // namespace

// Writes the text as a quoted JSON string by copying plain runs whole and stopping only at bytes
// that need an escape. It does not check the encoding; dump_value does that before calling.
void dump_text(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  std::size_t i = 0;
  // run is the start of the text not yet copied; everything from run up to i is plain. For a"b the
  // quote at index 1 flushes "a", run becomes 2, and the final append adds "b".
  std::size_t run = 0;
  // The word step needs 8 readable bytes, hence its bound. When it finds something to stop at, or
  // fewer than 8 bytes remain, the loop moves on byte by byte.
  while (i < text.size()) {
    while (i + 8 <= text.size() && json_detail::plain_string_word(text.data() + i)) i += 8;
    // The word step can land exactly on the end, where text[i] would be out of range.
    if (i >= text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c != '"' && c != '\\' && c >= 0x20) {
      ++i;
      continue;
    }
    out.append(text.substr(run, i - run));
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
        break;
    }
    run = ++i;
  }
  // When the text ends in an escaped byte, run equals its size and substr gives an empty view.
  out.append(text.substr(run));
  out += '"';
}

std::string dump_json(const nlohmann::json& value) {
  std::string out;
  dump_value(value, out);
  return out;
}

std::string dump_json(const nlohmann::ordered_json& value) {
  std::string out;
  dump_value(value, out);
  return out;
}

}  // namespace mail_records
