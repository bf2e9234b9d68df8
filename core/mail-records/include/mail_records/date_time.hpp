// The date-time member type of the records: an instant in UTC read from an
// RFC 3339 text (never from a number), to the nanosecond. Pure; any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace mail_records {

struct DateTime {
  std::int64_t unix_seconds = 0;  // seconds since 1970-01-01T00:00:00Z
  // Nanoseconds within the second; 1e9 and above only for a leap second
  // (a text with second 60), which keeps its second at 59.
  std::uint32_t nanos = 0;

  // Unix milliseconds, the part below the millisecond dropped.
  std::int64_t unix_ms() const { return unix_seconds * 1000 + static_cast<std::int64_t>(nanos / 1'000'000); }

  static DateTime from_unix_ms(std::int64_t ms);

  auto operator<=>(const DateTime&) const = default;
};

// Reads "2024-03-01T10:00:00.5+02:00" and its relatives: separator "T", "t"
// or a space; offset "Z", "z", "UTC" in any case, or a signed hours-minutes
// offset; white space after the offset. The error is one of the parser's
// texts ("premature end of input", "input contains invalid characters",
// "input is out of range", "trailing input", ...).
[[nodiscard]] std::expected<DateTime, std::string> parse_rfc3339(std::string_view text);

// "2024-03-01T08:00:00Z", with 3, 6 or 9 fraction digits when the value has a
// part below the second; `parse_rfc3339` reads it back to the same value.
std::string format_rfc3339(const DateTime& value);

}  // namespace mail_records
