#include "mail_records/date_time.hpp"

#include <gtest/gtest.h>

namespace mail_records {
namespace {

// Offsets are applied and written back as Z: 00:30 at -0130 becomes 02:00. Fractions are kept to
// nine digits, so a tenth is cut off and not rounded, while .5 is printed as .500.
TEST(Rfc3339, AcceptedForms) {
  const std::pair<std::string, std::string> cases[] = {
      {"2024-03-01T10:00:00+02:00", "2024-03-01T08:00:00Z"},
      {"2024-03-01 10:00:00Z", "2024-03-01T10:00:00Z"},
      {"2024-03-01t10:00:00z", "2024-03-01T10:00:00Z"},
      {"2024-03-01T10:00:00utc", "2024-03-01T10:00:00Z"},
      {"2024-03-01T10:00:00 UTC  ", "2024-03-01T10:00:00Z"},
      {"2024-03-01T10:00:00.123456789Z", "2024-03-01T10:00:00.123456789Z"},
      {"2024-03-01T10:00:00.5Z", "2024-03-01T10:00:00.500Z"},
      {"2024-03-01T10:00:00.1234567891Z", "2024-03-01T10:00:00.123456789Z"},
      {"2024-03-01T00:30:00-0130", "2024-03-01T02:00:00Z"},
      {"2024-03-01T23:00:00-02:00", "2024-03-02T01:00:00Z"},
      {"1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999Z"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
  };
  for (const auto& [in, out] : cases) {
    auto r = parse_rfc3339(in);
    ASSERT_TRUE(r) << in << ": " << r.error();
    EXPECT_EQ(format_rfc3339(*r), out) << in;
    // The printed form must parse to the same instant, so formatting loses nothing that parsing
    // kept.
    auto back = parse_rfc3339(format_rfc3339(*r));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *r);
  }
  // Milliseconds round down, not to the nearest: .999999 gives 999.
  EXPECT_EQ(parse_rfc3339("1970-01-01T00:00:00.999999Z")->unix_ms(), 999);
  // One millisecond before the epoch is -1, so the fraction counts forward from the earlier
  // second.
  EXPECT_EQ(parse_rfc3339("1969-12-31T23:59:59.999Z")->unix_ms(), -1);
  EXPECT_EQ(DateTime::from_unix_ms(-1), *parse_rfc3339("1969-12-31T23:59:59.999Z"));
}

// Missing parts, wrong characters and impossible values have separate errors. A time without an
// offset ends too early, while 30 February is well formed but out of range. Hour 24 is refused
// too.
TEST(Rfc3339, RefusedForms) {
  const std::pair<std::string, std::string> cases[] = {
      {"2024-03-01", "premature end of input"},
      {"2024-03-01/10:00:00Z", "input contains invalid characters"},
      {"2024-03-01T10:00:00Z x", "trailing input"},
      {"2024-03-01T10:00:00", "premature end of input"},
      {"2024-03-01T10:00:00+02", "premature end of input"},
      {"2024-13-01T10:00:00Z", "input is out of range"},
      {"2024-02-30T10:00:00Z", "input is out of range"},
      {"2024-03-01T24:00:00Z", "input is out of range"},
      {"2024-03-01T10:00:00+01:60", "input is out of range"},
      {"2024-03-01T10:00:00+24:00", "input is out of range"},
      {"2024-03-01T10:00:00#", "input contains invalid characters"},
      {"", "premature end of input"},
      {"x", "input contains invalid characters"},
      {"2024-03-01T10:00:00.Z", "input contains invalid characters"},
  };
  for (const auto& [in, error] : cases) {
    auto r = parse_rfc3339(in);
    // error() may be read only when there is no value, so an unexpected success stops the test
    // here.
    ASSERT_FALSE(r) << in;
    EXPECT_EQ(r.error(), error) << in;
  }
}

}  // namespace
}  // namespace mail_records
