/*
 * Checks the helpers that turn values into wire text and judge text that comes from outside: URL
 * parts, Retry-After, Content-Disposition, file names, timestamps, base addresses, service paths
 * and headers. The helpers are called directly with literal values, so the tests share no state
 * and need no order. Larger sets are tables of input and expected result, with the input printed
 * on a mismatch. Readers answer nullopt for what they cannot use, while check_api_base also gives
 * the reason as text.
 */
#include "mail_api/wire.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace mail_api {
namespace {

// The input is raw text, so a percent sign is itself escaped ("50%" gives "50%25"). A segment that
// is just "." or ".." would move within the path and is escaped whole; dots inside a name, as in
// "a..b", stay.
TEST(Wire, PathSegmentKeepsIdsAndEncodesEverythingThatCouldMove) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"m-1b2C", "m-1b2C"}, {"a/b?c#d", "a%2Fb%3Fc%23d"},
      {"50%", "50%25"},     {"a b", "a%20b"},
      {"é", "%C3%A9"},      {"..", "%2E%2E"},
      {".", "%2E"},         {"a..b", "a..b"},
      {"a\\b", "a%5Cb"},    {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_path_segment(c.in), c.out) << c.in;
}

// Form encoding differs from the path form above: a space becomes "+", not "%20", and "~" is
// escaped while "*", "-", "." and "_" stay.
TEST(Wire, QueryIsFormEncodedInOrderAndKeepsExistingQuery) {
  EXPECT_EQ(form_encode("quarterly report"), "quarterly+report");
  EXPECT_EQ(form_encode("a&b=c,d*-._~"), "a%26b%3Dc%2Cd*-._%7E");
  // An empty value still writes its key and "=".
  EXPECT_EQ(append_query("http://h/v1/x", {{"folder", "inbox"}, {"cursor", ""}}),
            "http://h/v1/x?folder=inbox&cursor=");
  EXPECT_EQ(append_query("http://h/v1/x?a=1", {{"b", "2"}}), "http://h/v1/x?a=1&b=2");
  // With no pairs the URL stays as it was, without a bare "?".
  EXPECT_EQ(append_query("http://h/v1/x", {}), "http://h/v1/x");
  // The query goes in before the fragment; placed after "#" it would be part of the fragment and
  // not reach the server.
  EXPECT_EQ(append_query("http://h/v1/x#f", {{"b", "2"}}), "http://h/v1/x?b=2#f");
}

// Seconds, possibly fractional, become whole milliseconds. 0.0019 s is 1.9 ms and is cut to 1, a
// negative delay counts as 0, and 1e300 stops at the largest value instead of overflowing. The
// whole text must be a decimal number, so "2 s" and "1e" are refused, not read as 2 and 1.
TEST(Wire, RetryAfterForms) {
  struct Case {
    std::string in;
    std::optional<std::uint64_t> out;
  } cases[] = {
      {"2.5", 2500},
      {"0", 0},
      {"-1", 0},
      {"30", 30000},
      {"1e3", 1000000},
      {"+2", 2000},
      {".5", 500},
      {"5.", 5000},
      {"0.0019", 1},
      {"1e300", std::numeric_limits<std::uint64_t>::max()},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"", std::nullopt},
      {"2 s", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"0x10", std::nullopt},
      {"1e", std::nullopt},
      {"2\xC3\xA9", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_retry_after(c.in), c.out) << c.in;
}

// A usable filename* wins over filename wherever it stands. It is passed over, leaving "y", when
// its charset is not UTF-8, when it carries a language tag, or when the decoded bytes are not
// UTF-8 (FF). Inside quotes a semicolon does not separate and a backslash keeps the next quote;
// text after the closing quote is ignored.
TEST(Wire, ContentDispositionFileName) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"attachment; filename=\"report.pdf\"", "report.pdf"},
      {"attachment; filename=report.pdf", "report.pdf"},
      {"filename=report.pdf", std::nullopt},  // the first piece is the disposition type
      {"attachment; filename*=UTF-8''%C3%A9t%C3%A9.txt", "\xC3\xA9t\xC3\xA9.txt"},
      {"attachment; filename=\"x\"; filename*=utf-8''%C3%A9.txt", "\xC3\xA9.txt"},
      {"attachment; filename*=iso-8859-1''%E9.txt; filename=y", "y"},
      {"attachment; filename*=UTF-8'en'a.txt; filename=y", "y"},
      {"attachment; filename*=UTF-8''%FF.txt; filename=y", "y"},
      {"attachment; filename=\"a;b\\\"c.txt\" trailing; size=3", "a;b\"c.txt"},
      {"attachment; FileName = \"up.txt\"", "up.txt"},
      {"attachment; filename=\"\"; filename=second", "second"},
      {"attachment", std::nullopt},
      {"attachment; filename=\"caf\xC3\xA9\"", std::nullopt},  // not visible ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(content_disposition_file_name(c.in), c.out) << c.in;
}

TEST(Wire, SafeFileNameIsOneSegment) {
  EXPECT_EQ(safe_file_name("report.pdf"), "report.pdf");
  // Each slash turns into one underscore and the dots stay, so the result can no longer climb out
  // of a folder.
  EXPECT_EQ(safe_file_name("../../etc/passwd"), ".._.._etc_passwd");
  EXPECT_EQ(safe_file_name("a\\b"), "a_b");
  EXPECT_EQ(safe_file_name("a\nb\x01"), "a_b_");
  EXPECT_EQ(safe_file_name("  x.txt "), "x.txt");
  // Names that are only dots or blanks have no usable form, so callers must be ready for nullopt.
  EXPECT_EQ(safe_file_name(".."), std::nullopt);
  EXPECT_EQ(safe_file_name("."), std::nullopt);
  EXPECT_EQ(safe_file_name("  "), std::nullopt);
}

TEST(Wire, DatetimeFromMillis) {
  EXPECT_EQ(datetime_from_millis(1'700'000'000'123), "2023-11-14T22:13:20.123Z");
  EXPECT_EQ(datetime_from_millis(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(datetime_from_millis(1'767'225'600'000), "2026-01-01T00:00:00.000Z");
  // Times before 1970 round down: -1 is the last millisecond of the day before, .999, not a
  // negative fraction.
  EXPECT_EQ(datetime_from_millis(-1), "1969-12-31T23:59:59.999Z");
  // 2000 is a leap year although it ends a century, because 400 divides it.
  EXPECT_EQ(datetime_from_millis(951'782'400'000), "2000-02-29T00:00:00.000Z");
  EXPECT_EQ(datetime_from_millis(std::nullopt), std::nullopt);
  // The extremes lie hundreds of millions of years away, beyond what the four-digit year form can
  // hold.
  EXPECT_EQ(datetime_from_millis(std::numeric_limits<std::int64_t>::max()), std::nullopt);
  EXPECT_EQ(datetime_from_millis(std::numeric_limits<std::int64_t>::min()), std::nullopt);
}

TEST(Wire, ApiBaseMustKeepCredentialsOnHttpsOrThisComputer) {
  struct Case {
    std::string in;
    std::optional<std::string> out;  // none: refused
  } cases[] = {
      {"https://api.ornevo.example/v1", "https://api.ornevo.example/v1"},
      {"https://api.ornevo.example/v1//", "https://api.ornevo.example/v1"},
      {"HTTPS://api.ornevo.example/v1/", "HTTPS://api.ornevo.example/v1"},
      {"http://127.0.0.1:8080/v1/", "http://127.0.0.1:8080/v1"},
      {"http://127.1.2.3/v1", "http://127.1.2.3/v1"},
      {"http://localhost:9/v1", "http://localhost:9/v1"},
      {"http://[::1]:9/v1", "http://[::1]:9/v1"},
      {"http://api.ornevo.example/v1", std::nullopt},
      {"http://127.0.0.1.evil.example/v1", std::nullopt},
      {"http://localhost.evil.example/v1", std::nullopt},
      {"http://127.0.0.1@evil.example/v1", std::nullopt},
      {"http://10.0.0.1/v1", std::nullopt},
      {"ftp://127.0.0.1/v1", std::nullopt},
      {"", std::nullopt},
      {"https://", std::nullopt},
      {"https://api.example/v1 x", std::nullopt},
      // Only strict dotted-decimal literals: the others reach a name server.
      {"http://127.0.0.099:9/v1", std::nullopt},
      {"http://127.0.0.08/v1", std::nullopt},
      {"http://127.1/v1", std::nullopt},
      {"http://0x7f.0.0.1/v1", std::nullopt},
      {"http://2130706433/v1", std::nullopt},
      {"http://127.0.0.256/v1", std::nullopt},
      {"http://[0:0::1]/v1", std::nullopt},
      {"http://127.255.255.254:65535/v1", "http://127.255.255.254:65535/v1"},
      {"https://api.example:443/v1", "https://api.example:443/v1"},
  };
  for (const auto& c : cases) {
    auto checked = check_api_base(c.in);
    if (c.out) {
      // The streamed text is evaluated only when the assertion fails, the one case in which
      // `checked` holds an error to read.
      ASSERT_TRUE(checked.has_value()) << c.in << ": " << checked.error();
      EXPECT_EQ(*checked, *c.out);
    } else {
      EXPECT_FALSE(checked.has_value()) << c.in;
    }
  }
}

// The reason matters as well as the refusal. An empty host is reported as such even under http,
// where the rule for this computer would refuse it too. Ports 0 and 65536 sit just outside the
// range, and a colon with nothing after it is refused, not taken as the default port.
TEST(Wire, ApiBaseRefusalNamesTheRule) {
  struct Case {
    std::string in;
    std::string why;
  } cases[] = {
      {"https:///v1", "the address names no host"},
      {"https://:443/v1", "the address names no host"},
      {"http://:9/v1", "the address names no host"},
      {"http://[]:9/v1", "the address names no host"},
      {"https://api.example:0/v1", "the port is not a number from 1 to 65535"},
      {"https://api.example:65536/v1", "the port is not a number from 1 to 65535"},
      {"https://api.example:/v1", "the port is not a number from 1 to 65535"},
      {"https://api.example:44x/v1", "the port is not a number from 1 to 65535"},
      {"http://localhost:-1/v1", "the port is not a number from 1 to 65535"},
      {"http://[::1]:99999/v1", "the port is not a number from 1 to 65535"},
      {"http://127.0.0.08/v1", "http:// is allowed only to this computer (localhost, [::1] or 127.x.y.z)"},
      {"ftp://127.0.0.1/v1", "only https:// addresses are allowed"},
  };
  for (const auto& c : cases) {
    auto checked = check_api_base(c.in);
    // ASSERT, since error() may not be called on a result that holds a value.
    ASSERT_FALSE(checked.has_value()) << c.in;
    EXPECT_EQ(checked.error(), c.why) << c.in;
  }
}

TEST(Wire, PassThroughPathMustBePlain) {
  // The rules cover the path only: "/../" after the "?" is plain data. Dots within a longer name
  // and an escaped comma are fine too.
  for (std::string ok :
       {"/contacts", "/contacts?page=2", "/companies/a%2Cb", "/a.b/c..d", "/x?next=/../y", "/"}) {
    EXPECT_TRUE(is_plain_service_path(ok)) << ok;
  }
  // Exactly one leading slash is required, because "//name" would be read as a host. Dot segments,
  // double slashes and backslashes are refused in escaped form as well, even escaped twice:
  // "%252e" decodes to "%2e" and then to ".".
  for (std::string bad : {"contacts", "//evil.example/x", "/a//b", "/a/../b", "/a/./b", "/a/..",
                          "/a/%2e%2E/b", "/a/%2E/b", "/a/%252e%252e/b", "/a\\b", "/a%5Cb", "/a%2F%2Fb",
                          "http://evil.example/x", "/a b", "/a\r\nX: y", "/a%00b", ""}) {
    EXPECT_FALSE(is_plain_service_path(bad)) << bad;
  }
}

// A name must not be empty or hold a space or colon, as the colon ends the name on the wire. A
// value may be empty and may contain a tab.
TEST(Wire, HeaderChecks) {
  EXPECT_TRUE(is_header_name("Idempotency-Key"));
  EXPECT_FALSE(is_header_name(""));
  EXPECT_FALSE(is_header_name("a b"));
  EXPECT_FALSE(is_header_name("a:b"));
  EXPECT_TRUE(is_header_value("Bearer abc\t=="));
  EXPECT_TRUE(is_header_value(""));
  // CR or LF would end the header line and let the rest pass as another header. The NUL case gives
  // its length, since otherwise the string would stop at "a", which is a valid value.
  for (std::string bad :
       {std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3), std::string("a\x7f")}) {
    EXPECT_FALSE(is_header_value(bad));
  }
}

}  // namespace
}  // namespace mail_api
