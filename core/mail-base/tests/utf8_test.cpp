// The one UTF-8 toolkit of the code base: validation, repair, trimming and
// ASCII lower case agree with each other on every input.
#include "mail_base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace mail_base;

TEST(Utf8, RepairReplacesEachBrokenSequenceOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},  // truncated three-byte sequence
      {"\xE2\x82"
       "A",
       "\xEF\xBF\xBD"
       "A"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: never a valid prefix
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8::make_valid(in), out);
}

TEST(Utf8, ValidationAgreesWithRepair) {
  const std::string cases[] = {"",
                               "plain",
                               "\xC3\xA9",
                               "\xF0\x9F\x98\x80",
                               "a\xFF",
                               "\xE2\x82",
                               "\xED\xA0\x80",
                               "\xC0\xAF",
                               "\xF4\x90\x80\x80",
                               "\xEF\xBF\xBF",
                               std::string("nul\0inside", 10)};
  for (const auto& in : cases) {
    EXPECT_EQ(utf8::is_valid(in), utf8::make_valid(in) == in) << in;
    EXPECT_TRUE(utf8::is_valid(utf8::make_valid(in))) << in;
  }
  EXPECT_EQ(utf8::ascii_lowercase("MiXeD \xC3\x89"), "mixed \xC3\x89");
  EXPECT_TRUE(utf8::ascii_iequals("Content-LENGTH", "content-length"));
  EXPECT_FALSE(utf8::ascii_iequals("\xC3\x89", "\xC3\xA9"));  // only A to Z fold
  EXPECT_FALSE(utf8::ascii_iequals("chunked", "chunked "));
  EXPECT_EQ(utf8::trim("\u00a0 x y\u3000\n"), "x y");
}
