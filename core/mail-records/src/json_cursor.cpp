// The text cursor: the strict JSON reader that reads a text straight into
// declared records (and into a JSON value for parse_json), with its
// positions and error texts. The record codecs built on it are in
// json_read.cpp.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "json_read_internal.hpp"
#include "mail_base/ascii.hpp"
#include "mail_base/utf8.hpp"
#include "mail_records/json_read.hpp"

namespace mail_records {

using json_detail::debug_quoted;

namespace {

using mail_base::ascii::hex_value;

// Arrays and objects nest at most this deep in a text read.
constexpr int kMaxDepth = 128;

// Takes an int so that the negative end-of-text result of the peeking methods can be passed in and
// is simply not a digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

void push_utf8(std::string& out, std::uint32_t cp) { mail_base::utf8::append(out, cp); }

// Past the plain run of string text that starts at pos.
std::size_t plain_run_end(std::string_view text, std::size_t pos) {
  // Takes eight bytes at a time while the word test passes, otherwise one byte, then tries the
  // word again. The word test must refuse a word holding a quote, a backslash or a byte below
  // 0x20, or the string's end would be overrun.
  for (;;) {
    while (pos + 8 <= text.size() && json_detail::plain_string_word(text.data() + pos)) pos += 8;
    if (pos >= text.size()) return pos;
    // The unsigned cast keeps bytes from 0x80 up, which belong to UTF-8 sequences, from comparing
    // as negative and below 0x20.
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c == '"' || c == '\\' || c < 0x20) return pos;
    ++pos;
  }
}

// Keeps the three number types apart in the JSON value. `api_error_from_response` relies on this
// when it accepts a retry time only if it is unsigned.
nlohmann::json number_json(const json_text::Number& n) {
  switch (n.kind) {
    case json_text::Number::Kind::u64:
      return nlohmann::json(n.u);
    case json_text::Number::Kind::i64:
      return nlohmann::json(n.i);
    case json_text::Number::Kind::f64:
      break;
  }
  return nlohmann::json(n.f);
}

}  // namespace

namespace json_text {

void Cursor::set_error(std::string message, std::size_t index) {
  error_.message = std::move(message);
  // Line and column of `index`: the column counts the bytes since the last
  // line feed before it.
  std::size_t line = 1, start = 0;
  const std::string_view before = text_.substr(0, index);
  for (std::size_t at = before.find('\n'); at != std::string_view::npos; at = before.find('\n', at + 1)) {
    ++line;
    start = at + 1;
  }
  error_.line = line;
  error_.column = index - start;
}

// For errors found after the offending byte was consumed: `pos_` is already past it, so the column
// points at it.
bool Cursor::error(std::string_view message) {
  set_error(std::string(message), pos_);
  return false;
}

// For errors found while the offending byte is still unread, hence the extra one, held at the end
// of the text. In "[1 2]" the 2 is at index 3 and is reported as column 4.
bool Cursor::peek_error(std::string_view message) {
  set_error(std::string(message), std::min(text_.size(), pos_ + 1));
  return false;
}

bool Cursor::custom_error(std::string message) {
  error_ = ReadError{std::move(message)};
  return false;
}

void Cursor::fix_position() {
  if (error_.line == 0) set_error(std::move(error_.message), pos_);
}

// Skips white space and returns the next byte without consuming it, or -1 at the end. The cast
// keeps a byte of 0xFF distinct from -1.
int Cursor::peek_ws() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++pos_;
  }
  return -1;
}

bool Cursor::end() {
  if (peek_ws() >= 0) return peek_error("trailing characters");
  return true;
}

// The caller has already consumed the first letter, so `rest` is "ull", "rue" or "alse".
bool Cursor::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (pos_ >= text_.size()) return error("EOF while parsing a value");
    if (text_[pos_++] != expected) return error("expected ident");
  }
  return true;
}

// Returns true both for a null and for some other value; only `was_null` tells them apart. For
// another value just the white space before it has been consumed.
bool Cursor::read_null_if_next(bool& was_null) {
  was_null = false;
  if (peek_ws() != 'n') return true;
  eat();
  if (!parse_ident("ull")) return false;
  was_null = true;
  return true;
}

// After an optional '-' has been eaten. Integers stay integers while they fit
// (negative ones from -1 down to the signed 64-bit minimum); everything else
// becomes floating point.
bool Cursor::parse_number(bool positive, Number& out) {
  // Includes the eaten minus sign, so that the floating point conversion at the end sees the whole
  // literal.
  const std::size_t start = pos_ - (positive ? 0 : 1);
  if (pos_ >= text_.size()) return error("EOF while parsing a value");
  const char first = text_[pos_++];
  bool nonzero = false;
  bool integer_fits = true;
  std::uint64_t significand = 0;
  if (first == '0') {
    // A leading zero may not be followed by a digit, so "01" is refused.
    if (is_digit(peek())) return peek_error("invalid number");
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    nonzero = true;
    while (is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      // Tests for overflow before it happens. 18446744073709551615 still fits; with a last digit
      // of 6 the limit drops to 1844674407370955160, the digits so far exceed it, and the number
      // becomes floating point.
      if (integer_fits && significand > (UINT64_MAX - digit) / 10) integer_fits = false;
      if (integer_fits) significand = significand * 10 + digit;
      ++pos_;
    }
  } else {
    return error("invalid number");
  }
  bool is_float = !integer_fits;
  if (peek() == '.') {
    ++pos_;
    if (!is_digit(peek())) return peek_error(peek() < 0 ? "EOF while parsing a value" : "invalid number");
    while (is_digit(peek())) {
      if (text_[pos_] != '0') nonzero = true;
      ++pos_;
    }
    is_float = true;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++pos_;
    bool positive_exp = true;
    if (peek() == '+' || peek() == '-') {
      positive_exp = text_[pos_] == '+';
      ++pos_;
    }
    if (pos_ >= text_.size()) return error("EOF while parsing a value");
    const char e0 = text_[pos_++];
    if (!is_digit(e0)) return error("invalid number");
    std::int64_t exp = e0 - '0';
    while (is_digit(peek())) {
      ++pos_;
      // The limit is tested after each digit, so `exp` cannot overflow its 64 bits however long
      // the exponent is.
      exp = exp * 10 + (text_[pos_ - 1] - '0');
      // An exponent beyond any double: an error upwards, zero downwards.
      if (exp > INT32_MAX) {
        // "1e9999999999" is an error, while "0e9999999999" and "1e-9999999999" both give zero.
        // This is what `nonzero` is tracked for.
        if (nonzero && positive_exp) return error("number out of range");
        while (is_digit(peek())) ++pos_;
        out.kind = Number::Kind::f64;
        out.f = positive ? 0.0 : -0.0;
        return true;
      }
    }
    is_float = true;
  }
  if (!is_float) {
    if (positive) {
      out.kind = Number::Kind::u64;
      out.u = significand;
      return true;
    }
    // The bound admits 2^63 itself, whose negation is the signed minimum. Negating in unsigned
    // arithmetic avoids signed overflow; for 5 the cast gives -5.
    if (significand != 0 && significand <= (std::uint64_t{1} << 63)) {
      out.kind = Number::Kind::i64;
      out.i = static_cast<std::int64_t>(0 - significand);
      return true;
    }
    // "-0" and integers below the signed minimum are floating point.
  }
  // `strtod` needs a terminated string, which a view into the text does not provide.
  const std::string literal(text_.substr(start, pos_ - start));
  const double f = std::strtod(literal.c_str(), nullptr);
  if (std::isinf(f)) return error("number out of range");
  out.kind = Number::Kind::f64;
  out.f = f;
  return true;
}

// `expected` is used only in the error text when the next value is not a number.
bool Cursor::read_number(Number& out, std::string_view expected) {
  const int p = peek_ws();
  if (p < 0) return peek_error("EOF while parsing a value");
  if (p == '-') {
    eat();
    return parse_number(false, out);
  }
  if (is_digit(p)) return parse_number(true, out);
  return invalid_type(expected);
}

bool Cursor::decode_hex(std::uint16_t& out) {
  // Too few bytes left counts as an unfinished string, and the position moves to the end of the
  // text for the report.
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return error("EOF while parsing a string");
  }
  int v = 0;
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    const int h = hex_value(text_[pos_ + static_cast<std::size_t>(k)]);
    if (h < 0) ok = false;
    v = v * 16 + (h < 0 ? 0 : h);
  }
  // All four digits are consumed before a bad one is reported, so the position is past the whole
  // group. `out` is written only on success.
  pos_ += 4;
  if (!ok) return error("invalid escape");
  out = static_cast<std::uint16_t>(v);
  return true;
}

bool Cursor::parse_unicode_escape() {
  std::uint16_t n;
  if (!decode_hex(n)) return false;
  // A low surrogate cannot come first. A high one must be followed at once by a second escape
  // holding a low one.
  if (n >= 0xDC00 && n <= 0xDFFF) return error("lone leading surrogate in hex escape");
  if (n < 0xD800 || n > 0xDBFF) {
    push_utf8(scratch_, n);
    return true;
  }
  for (char expected : {'\\', 'u'}) {
    if (pos_ >= text_.size()) return error("EOF while parsing a string");
    if (text_[pos_++] != expected) return error("unexpected end of hex escape");
  }
  std::uint16_t n2;
  if (!decode_hex(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return error("lone leading surrogate in hex escape");
  // Each half gives ten bits. For D83D and DE00 that is 0x3D << 10 = 0xF400, plus 0x200, plus
  // 0x10000, which makes 0x1F600.
  push_utf8(scratch_, ((static_cast<std::uint32_t>(n - 0xD800) << 10) | (n2 - 0xDC00u)) + 0x10000u);
  return true;
}

// The backslash is already consumed. The decoded character is appended to `scratch_`, where
// `parse_str` is assembling the string.
bool Cursor::parse_escape() {
  if (pos_ >= text_.size()) return error("EOF while parsing a string");
  const char c = text_[pos_++];
  switch (c) {
    case '"':
      scratch_.push_back('"');
      return true;
    case '\\':
      scratch_.push_back('\\');
      return true;
    case '/':
      scratch_.push_back('/');
      return true;
    case 'b':
      scratch_.push_back('\b');
      return true;
    case 'f':
      scratch_.push_back('\f');
      return true;
    case 'n':
      scratch_.push_back('\n');
      return true;
    case 'r':
      scratch_.push_back('\r');
      return true;
    case 't':
      scratch_.push_back('\t');
      return true;
    case 'u':
      return parse_unicode_escape();
    default:
      return error("invalid escape");
  }
}

// After the opening quote. `out` views the text itself when the string has no
// escapes, else the scratch space.
bool Cursor::parse_str(std::string_view& out) {
  std::size_t start = pos_;
  bool copied = false;
  // The scratch space is shared by all strings of this cursor, so a view returned earlier may
  // change here. Copy the result before reading another string.
  scratch_.clear();
  for (;;) {
    pos_ = plain_run_end(text_, pos_);
    if (pos_ >= text_.size()) return error("EOF while parsing a string");
    const char c = text_[pos_];
    if (c == '"') {
      if (copied) {
        scratch_.append(text_.substr(start, pos_ - start));
        out = scratch_;
      } else {
        out = text_.substr(start, pos_ - start);
      }
      ++pos_;
      // Checked once over the finished string; the escapes add whole characters, so invalid bytes
      // can only come from the text itself.
      if (!mail_base::utf8::is_valid(out)) return error("invalid unicode code point");
      return true;
    }
    if (c == '\\') {
      // Saves the plain run before the escape, then `start` moves past the escape. For a\nb the
      // scratch space receives "a", the line feed, and at the closing quote "b".
      scratch_.append(text_.substr(start, pos_ - start));
      copied = true;
      ++pos_;
      if (!parse_escape()) return false;
      start = pos_;
      continue;
    }
    ++pos_;
    return error("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

bool Cursor::read_string(std::string& out, std::string_view expected) {
  const int p = peek_ws();
  if (p < 0) return peek_error("EOF while parsing a value");
  if (p != '"') return invalid_type(expected);
  eat();
  std::string_view s;
  if (!parse_str(s)) return false;
  out.assign(s);
  return true;
}

bool Cursor::read_bool(bool& out) {
  const int p = peek_ws();
  if (p < 0) return peek_error("EOF while parsing a value");
  if (p == 't') {
    eat();
    // Set before the rest of the word is checked, so `out` means nothing when the call returns
    // false.
    out = true;
    return parse_ident("rue");
  }
  if (p == 'f') {
    eat();
    out = false;
    return parse_ident("alse");
  }
  return invalid_type("a boolean");
}

// Returns false in all cases. A scalar is read in full so that the message can name it, and if it
// is itself malformed that syntax error is reported instead. Arrays and objects are named without
// being entered. White space must already be skipped, as `peek` is used here.
bool Cursor::invalid_type(std::string_view expected) {
  const int p = peek();
  std::string unexpected;
  switch (p) {
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      unexpected = "null";
      break;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      unexpected = "boolean `true`";
      break;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      unexpected = "boolean `false`";
      break;
    case '"': {
      eat();
      std::string_view s;
      if (!parse_str(s)) return false;
      unexpected = "string " + debug_quoted(s);
      break;
    }
    case '[':
      unexpected = "sequence";
      break;
    case '{':
      unexpected = "map";
      break;
    default: {
      if (p != '-' && !is_digit(p)) return peek_error("expected value");
      if (p == '-') eat();
      Number n;
      if (!parse_number(p != '-', n)) return false;
      unexpected = describe_number(n);
      break;
    }
  }
  custom_error(invalid_type_text(unexpected, expected));
  // Gives the error its position at once: after a scalar, or at the unread bracket of an array or
  // object.
  fix_position();
  return false;
}

bool Cursor::enter() {
  // On failure the depth is unchanged and the bracket unread, so callers must not call `leave`.
  // Level 128 is accepted and level 129 refused.
  if (depth_ + 1 > kMaxDepth) return peek_error("recursion limit exceeded");
  ++depth_;
  eat();
  return true;
}

Cursor::Next Cursor::next_element(bool& first) {
  int p = peek_ws();
  if (p < 0) return peek_error("EOF while parsing a list"), Next::fail;
  // The closing bracket stays unread, because `end_seq` consumes it.
  if (p == ']') return Next::end;
  // No comma is due before the first element. For "[,1]" this returns an item, and the value
  // reader then reports the comma.
  if (first) {
    first = false;
    return Next::item;
  }
  if (p != ',') return peek_error("expected `,` or `]`"), Next::fail;
  eat();
  p = peek_ws();
  // Looks past the comma so that "[1,]" is named a trailing comma rather than a missing value.
  if (p == ']') return peek_error("trailing comma"), Next::fail;
  if (p < 0) return peek_error("EOF while parsing a value"), Next::fail;
  return Next::item;
}

Cursor::Next Cursor::next_key(bool& first, std::string_view& key) {
  int p = peek_ws();
  if (p < 0) return peek_error("EOF while parsing an object"), Next::fail;
  if (p == '}') return Next::end;
  if (first) {
    first = false;
    if (p != '"') return peek_error("key must be a string"), Next::fail;
  } else if (p == ',') {
    eat();
    p = peek_ws();
    if (p == '}') return peek_error("trailing comma"), Next::fail;
    if (p < 0) return peek_error("EOF while parsing a value"), Next::fail;
    if (p != '"') return peek_error("key must be a string"), Next::fail;
  } else {
    return peek_error("expected `,` or `}`"), Next::fail;
  }
  eat();
  // The key can be a view into the scratch space, so it must be copied or used up before the
  // member's value is read.
  return parse_str(key) ? Next::item : Next::fail;
}

bool Cursor::object_colon() {
  const int p = peek_ws();
  if (p == ':') {
    eat();
    return true;
  }
  if (p < 0) return peek_error("EOF while parsing an object");
  return peek_error("expected `:`");
}

// Closes an array whether or not its elements were read well. After a failure without a position
// it consumes the bracket if that comes next, so a later `fix_position` points behind the array; a
// positioned error is left alone. After success, leftover elements are refused as trailing
// characters.
bool Cursor::end_seq(bool ok) {
  const int p = peek_ws();
  if (!ok) {
    if (p == ']' && !error_positioned()) eat();
    return false;
  }
  if (p == ']') {
    eat();
    return true;
  }
  if (p == ',') {
    eat();
    return peek_error(peek_ws() == ']' ? "trailing comma" : "trailing characters");
  }
  if (p < 0) return peek_error("EOF while parsing a list");
  return peek_error("trailing characters");
}

// Works as `end_seq` does, but reports any comma still waiting as a trailing comma.
bool Cursor::end_map(bool ok) {
  const int p = peek_ws();
  if (!ok) {
    if (p == '}' && !error_positioned()) eat();
    return false;
  }
  if (p == '}') {
    eat();
    return true;
  }
  if (p == ',') return peek_error("trailing comma");
  if (p < 0) return peek_error("EOF while parsing an object");
  return peek_error("trailing characters");
}

bool Cursor::read_value(nlohmann::json& out) {
  const int p = peek_ws();
  if (p < 0) return peek_error("EOF while parsing a value");
  switch (p) {
    case 'n':
      eat();
      out = nullptr;
      return parse_ident("ull");
    case 't':
      eat();
      out = true;
      return parse_ident("rue");
    case 'f':
      eat();
      out = false;
      return parse_ident("alse");
    case '"': {
      eat();
      std::string_view s;
      if (!parse_str(s)) return false;
      out = std::string(s);
      return true;
    }
    case '[': {
      // `enter` bounds the recursion of nested arrays and objects.
      if (!enter()) return false;
      out = nlohmann::json::array();
      bool first = true;
      bool ok = true;
      for (;;) {
        auto next = next_element(first);
        if (next == Next::fail) {
          ok = false;
          break;
        }
        if (next == Next::end) break;
        nlohmann::json element;
        if (!read_value(element)) {
          ok = false;
          break;
        }
        out.push_back(std::move(element));
      }
      // Runs for good and failed elements alike, so that the depth count stays balanced.
      leave();
      return end_seq(ok);
    }
    case '{': {
      if (!enter()) return false;
      out = nlohmann::json::object();
      bool first = true;
      bool ok = true;
      for (;;) {
        std::string_view key_view;
        auto next = next_key(first, key_view);
        if (next == Next::fail) {
          ok = false;
          break;
        }
        if (next == Next::end) break;
        // Copied before the value is read, since a string in that value would reuse the scratch
        // space behind `key_view`.
        std::string key(key_view);
        nlohmann::json member;
        if (!object_colon() || !read_value(member)) {
          ok = false;
          break;
        }
        // A repeated key overwrites the earlier member, so the last one in the text wins.
        out[std::move(key)] = std::move(member);
      }
      leave();
      return end_map(ok);
    }
    default: {
      if (p != '-' && !is_digit(p)) return peek_error("expected value");
      if (p == '-') eat();
      Number n;
      if (!parse_number(p != '-', n)) return false;
      out = number_json(n);
      return true;
    }
  }
}

// Skipping checks syntax only: no UTF-8 or surrogate checks inside strings
// and no range checks on numbers.
bool Cursor::ignore_str() {
  for (;;) {
    pos_ = plain_run_end(text_, pos_);
    if (pos_ >= text_.size()) return error("EOF while parsing a string");
    const char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c != '\\') return error("control character (\\u0000-\\u001F) found while parsing a string");
    ++pos_;
    if (pos_ >= text_.size()) return error("EOF while parsing a string");
    switch (text_[pos_++]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        break;
      case 'u': {
        std::uint16_t ignored;
        // Four hex digits must be present, but their value is dropped, so an unpaired surrogate
        // passes here.
        if (!decode_hex(ignored)) return false;
        break;
      }
      default:
        return error("invalid escape");
    }
  }
}

// Starts after an optional minus sign and follows the same grammar as `parse_number` without
// computing anything. "1e999" passes here, though `parse_number` refuses it as out of range.
bool Cursor::ignore_number() {
  const int first = peek();
  if (first >= 0) ++pos_;
  if (first == '0') {
    if (is_digit(peek())) return peek_error("invalid number");
  } else if (first >= '1' && first <= '9') {
    while (is_digit(peek())) ++pos_;
  } else {
    return error("invalid number");
  }
  if (peek() == '.') {
    ++pos_;
    if (!is_digit(peek())) return peek_error("invalid number");
    while (is_digit(peek())) ++pos_;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    const int e0 = peek();
    if (e0 >= 0) ++pos_;
    if (!is_digit(e0)) return error("invalid number");
    while (is_digit(peek())) ++pos_;
  }
  return true;
}

// Takes "[1,{}]" as follows: the bracket is pushed, 1 is read, the comma is eaten, the brace is
// pushed and popped at once, and the last bracket empties the stack, which ends the call.
bool Cursor::skip_value() {
  // An explicit stack of open brackets, so deep undeclared values cost no
  // recursion; the nesting limit still applies.
  std::string frames;
  for (;;) {
    int p = peek_ws();
    if (p < 0) return peek_error("EOF while parsing a value");
    bool opened = false;
    switch (p) {
      case 'n':
        eat();
        if (!parse_ident("ull")) return false;
        break;
      case 't':
        eat();
        if (!parse_ident("rue")) return false;
        break;
      case 'f':
        eat();
        if (!parse_ident("alse")) return false;
        break;
      case '"':
        eat();
        if (!ignore_str()) return false;
        break;
      case '[':
      case '{':
        // Levels already entered by the record readers and levels on this stack count together
        // against the one limit.
        if (depth_ + static_cast<int>(frames.size()) + 1 > kMaxDepth)
          return peek_error("recursion limit exceeded");
        frames.push_back(static_cast<char>(p));
        eat();
        opened = true;
        break;
      default:
        if (p == '-') {
          eat();
        } else if (!is_digit(p)) {
          return peek_error("expected value");
        }
        if (!ignore_number()) return false;
        break;
    }
    // After a value (or an opening bracket): close what ends here, then find
    // the start of the next value.
    bool accept_comma = !opened;
    for (;;) {
      // With no bracket open the value is complete; a plain scalar leaves here at once.
      if (frames.empty()) return true;
      const char frame = frames.back();
      p = peek_ws();
      if (p < 0) return peek_error(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      if ((frame == '[' && p == ']') || (frame == '{' && p == '}')) {
        eat();
        frames.pop_back();
        // A closed array or object is itself a finished value, so its parent now expects a comma
        // or its own closing bracket.
        accept_comma = true;
        continue;
      }
      // Right after an opening bracket no comma is due, so the next value or key follows directly.
      if (accept_comma) {
        if (p != ',') return peek_error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
        eat();
      }
      break;
    }
    // Inside an object a key and a colon must be consumed before the outer loop can read the
    // value.
    if (frames.back() == '{') {
      p = peek_ws();
      if (p < 0) return peek_error("EOF while parsing an object");
      if (p != '"') return peek_error("key must be a string");
      eat();
      if (!ignore_str()) return false;
      p = peek_ws();
      if (p < 0) return peek_error("EOF while parsing an object");
      if (p != ':') return peek_error("expected `:`");
      eat();
    }
  }
}

}  // namespace json_text

ReadResult<nlohmann::json> parse_json(std::string_view text) {
  json_text::Cursor c(text);
  nlohmann::json out;
  // `end` allows only white space after the value, so "1 2" fails although its first value reads
  // well. An empty text fails in `read_value`.
  if (!c.read_value(out) || !c.end()) return std::unexpected(c.take_error());
  return out;
}

}  // namespace mail_records
