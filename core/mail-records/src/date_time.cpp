/*
 * Parses RFC 3339 style date texts into a `DateTime` (Unix seconds plus nanoseconds) and formats
 * such values back as UTC text. The parser works strictly from left to right: small helpers each
 * take their part off the front of one shared `string_view` and return an error text, or nothing
 * when they succeed. `parse_rfc3339` chains them, checks the calendar date and subtracts the
 * offset. A leap second is carried as nanoseconds of 1,000,000,000 or more on second 59, a
 * convention that parser and formatter must keep in step.
 */
#include "mail_records/date_time.hpp"

#include <fmt/format.h>

#include <chrono>
#include <limits>
#include <optional>

namespace mail_records {

namespace {

constexpr std::string_view kOutOfRange = "input is out of range";
constexpr std::string_view kInvalid = "input contains invalid characters";
constexpr std::string_view kTooShort = "premature end of input";
constexpr std::string_view kTooLong = "trailing input";

constexpr std::int64_t kMinYear = -262144;
constexpr std::int64_t kMaxYear = 262143;

using Fail = std::string_view;

// Length of the white-space character (Unicode White_Space) at the front of
// `s`, or 0.
std::size_t white_space_length(std::string_view s) {
  // The loop in `trim_start` ends on 0, so an empty text must give 0 here.
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
  if (b0 == 0xC2 && s.size() >= 2) {
    const auto b1 = static_cast<unsigned char>(s[1]);
    return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;
  }
  if (s.size() >= 3 && (b0 == 0xE1 || b0 == 0xE2 || b0 == 0xE3)) {
    const auto b1 = static_cast<unsigned char>(s[1]);
    const auto b2 = static_cast<unsigned char>(s[2]);
    // Joins the payload bits of a three-byte UTF-8 sequence. For example E2 80 89 gives 0x2000 |
    // 0x0000 | 0x0009 = 0x2009, which lies in the 0x2000 to 0x200A range and counts as white
    // space.
    const std::uint32_t cp = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    const bool ws = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
                    cp == 0x202F || cp == 0x205F || cp == 0x3000;
    return ws ? 3 : 0;
  }
  return 0;
}

std::string_view trim_start(std::string_view s) {
  while (std::size_t n = white_space_length(s)) s.remove_prefix(n);
  return s;
}

// Between `min` and `max` decimal digits.
std::optional<Fail> number(std::string_view& s, std::size_t min, std::size_t max, std::int64_t& out) {
  // `s` and `out` are changed only on success. Digits beyond `max` stay in `s` for the next step:
  // with a maximum of 4, "20245" gives 2024 and leaves "5".
  if (s.size() < min) return kTooShort;
  std::int64_t n = 0;
  std::size_t i = 0;
  for (; i < s.size() && i < max; ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') {
      if (i < min) return kInvalid;
      break;
    }
    // Tests before multiplying, because signed overflow would be undefined. This matters for
    // signed years, whose digit count has no limit.
    if (n > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) return kOutOfRange;
    n = n * 10 + (c - '0');
  }
  s.remove_prefix(i);
  out = n;
  return std::nullopt;
}

std::optional<Fail> literal(std::string_view& s, char c) {
  if (s.empty()) return kTooShort;
  if (s[0] != c) return kInvalid;
  s.remove_prefix(1);
  return std::nullopt;
}

// Takes one or two digits, so "2024-1-5T0:00:00Z" is accepted as well as the padded form.
std::optional<Fail> ranged(std::string_view& s, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  if (auto f = number(s, 1, 2, out)) return f;
  if (out < lo || out > hi) return kOutOfRange;
  return std::nullopt;
}

// "+hh:mm", "-hhmm", "Z"; the colon may be any run of colons and spaces.
std::optional<Fail> offset(std::string_view& s, std::int64_t& seconds) {
  if (!s.empty() && (s[0] == 'Z' || s[0] == 'z')) {
    s.remove_prefix(1);
    seconds = 0;
    return std::nullopt;
  }
  bool negative;
  if (s.empty()) return kTooShort;
  if (s[0] == '+') {
    negative = false;
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  } else if (s.substr(0, 3) == "\xE2\x88\x92") {  // U+2212 MINUS SIGN
    negative = true;
    s.remove_prefix(3);
  } else {
    return kInvalid;
  }
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (s.size() < 2) return kTooShort;
  if (!digit(s[0]) || !digit(s[1])) return kInvalid;
  // Up to 99 hours pass at this point; `parse_rfc3339` refuses offsets of a day or more at the
  // end.
  const int hours = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  while (!s.empty()) {
    if (s[0] == ':') {
      s.remove_prefix(1);
    } else if (std::size_t n = white_space_length(s)) {
      s.remove_prefix(n);
    } else {
      break;
    }
  }
  if (s.size() < 2) return kTooShort;
  // The second digit is checked first, so "+01:6x" is reported as invalid characters while
  // "+01:60" is out of range.
  if (!digit(s[1])) return kInvalid;
  if (s[0] >= '6' && s[0] <= '9') return kOutOfRange;
  if (s[0] < '0' || s[0] > '5') return kInvalid;
  const int minutes = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  seconds = (hours * 3600 + minutes * 60) * (negative ? -1 : 1);
  return std::nullopt;
}

[[nodiscard]] std::expected<DateTime, std::string> fail(Fail f) { return std::unexpected(std::string(f)); }

}  // namespace

// Division truncates toward zero, so a negative remainder is moved up into 0..999. For -1 ms the
// pair 0 and -1 becomes -1 second and 999,000,000 nanoseconds.
DateTime DateTime::from_unix_ms(std::int64_t ms) {
  std::int64_t secs = ms / 1000;
  std::int64_t rem = ms % 1000;
  if (rem < 0) {
    rem += 1000;
    secs -= 1;
  }
  return DateTime{secs, static_cast<std::uint32_t>(rem * 1'000'000)};
}

std::expected<DateTime, std::string> parse_rfc3339(std::string_view s) {
  std::int64_t year, month, day, hour, minute, second, nanos = 0;
  // The year takes up to four digits, or any number of them after a sign.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    const bool negative = s[0] == '-';
    s.remove_prefix(1);
    if (auto f = number(s, 1, std::numeric_limits<std::size_t>::max(), year)) return fail(*f);
    if (negative) year = -year;
  } else if (auto f = number(s, 1, 4, year)) {
    return fail(*f);
  }
  // Checked before the rest of the text is read, so a huge year is reported ahead of later syntax
  // errors.
  if (year < std::numeric_limits<std::int32_t>::min() || year > std::numeric_limits<std::int32_t>::max()) {
    return fail(kOutOfRange);
  }
  s = trim_start(s);
  if (auto f = literal(s, '-')) return fail(*f);
  if (auto f = ranged(s, 1, 12, month)) return fail(*f);
  s = trim_start(s);
  if (auto f = literal(s, '-')) return fail(*f);
  if (auto f = ranged(s, 1, 31, day)) return fail(*f);

  if (s.empty()) return fail(kTooShort);
  // Exactly one separator character is taken, and the hour must follow it directly since no white
  // space is skipped there.
  if (s[0] != 'T' && s[0] != 't' && s[0] != ' ') return fail(kInvalid);
  s.remove_prefix(1);

  if (auto f = ranged(s, 0, 23, hour)) return fail(*f);
  s = trim_start(s);
  if (auto f = literal(s, ':')) return fail(*f);
  if (auto f = ranged(s, 0, 59, minute)) return fail(*f);
  s = trim_start(s);
  if (auto f = literal(s, ':')) return fail(*f);
  // 60 is allowed for a leap second, with any hour and minute.
  if (auto f = ranged(s, 0, 60, second)) return fail(*f);
  if (!s.empty() && s[0] == '.') {
    s.remove_prefix(1);
    const std::size_t before = s.size();
    if (auto f = number(s, 1, 9, nanos)) return fail(*f);
    // Scales the fraction to nanoseconds by the number of digits read: ".5" reads 5 from one digit
    // and is multiplied by ten eight times, giving 500,000,000. Digits after the ninth are dropped
    // without rounding.
    for (std::size_t digits = before - s.size(); digits < 9; ++digits) nanos *= 10;
    while (!s.empty() && s[0] >= '0' && s[0] <= '9') s.remove_prefix(1);
  }
  s = trim_start(s);

  std::int64_t offset_seconds = 0;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  // "UTC" in any letter case stands for a zero offset; a lone "Z" is handled in `offset`.
  if (s.size() >= 3 && upper(s[0]) == 'U' && upper(s[1]) == 'T' && upper(s[2]) == 'C') {
    s.remove_prefix(3);
  } else if (auto f = offset(s, offset_seconds)) {
    return fail(*f);
  }
  if (!trim_start(s).empty()) return fail(kTooLong);
  if (offset_seconds <= -86400 || offset_seconds >= 86400) return fail(kOutOfRange);
  if (year < kMinYear || year > kMaxYear) return fail(kOutOfRange);

  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year(static_cast<int>(year)),
                           std::chrono::month(static_cast<unsigned>(month)),
                           std::chrono::day(static_cast<unsigned>(day))};
  // `ranged` lets any day up to 31 through, so dates such as February 30 are caught here.
  if (!ymd.ok()) return fail(kOutOfRange);
  std::uint32_t leap = 0;
  if (second == 60) {
    second = 59;
    leap = 1'000'000'000;
  }
  const std::int64_t days = sys_days(ymd).time_since_epoch().count();
  const std::int64_t local = days * 86400 + hour * 3600 + minute * 60 + second;
  // Local time minus offset gives UTC: 01:00:00+01:00 on 1970-01-01 is 3600 - 3600 = 0.
  return DateTime{local - offset_seconds, static_cast<std::uint32_t>(nanos) + leap};
}

std::string format_rfc3339(const DateTime& value) {
  using namespace std::chrono;
  std::int64_t days = value.unix_seconds / 86400;
  std::int64_t secs = value.unix_seconds % 86400;
  // Keeps the time of day in 0..86399 before 1970: -1 becomes day -1 and second 86399, printed as
  // 1969-12-31T23:59:59Z.
  if (secs < 0) {
    secs += 86400;
    days -= 1;
  }
  const year_month_day ymd{sys_days(std::chrono::days(days))};
  std::uint32_t nanos = value.nanos;
  std::int64_t second = secs % 60;
  // Undoes the leap second convention, so second 59 prints as 60 and the fraction loses the extra
  // 1,000,000,000.
  if (nanos >= 1'000'000'000) {
    nanos -= 1'000'000'000;
    second += 1;
  }
  const int y = static_cast<int>(ymd.year());
  // Years outside 0..9999 carry their sign, so the reader takes every digit.
  std::string out = y >= 0 && y <= 9999 ? fmt::format("{:04}", y) : fmt::format("{:+05}", y);
  out += fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()), secs / 3600, secs / 60 % 60, second);
  // Uses the shortest of 3, 6 or 9 digits that loses nothing: 500,000,000 prints as ".500" and
  // 1,500,000 as ".001500". A zero fraction is left out.
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0) {
      out += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1000 == 0) {
      out += fmt::format(".{:06}", nanos / 1000);
    } else {
      out += fmt::format(".{:09}", nanos);
    }
  }
  out += 'Z';
  return out;
}

}  // namespace mail_records
