// ASCII classes and trimming read bytes, never the locale.
#include "mail_base/ascii.hpp"

#include <gtest/gtest.h>

#include <string_view>

using namespace mail_base::ascii;

TEST(Ascii, ClassesAndHexValues) {
  struct Case {
    char c;
    bool alpha, digit, hex;
    int value;
  };
  // '/' and ':' sit just outside the digits and '@' just before 'A', so a bound that is off by one
  // fails here. 'g' is the first letter that is no hex digit, and '\xC3' is a negative value where
  // char is signed.
  const Case cases[] = {
      {'a', true, false, true, 10},      {'F', true, false, true, 15},    {'g', true, false, false, -1},
      {'Z', true, false, false, -1},     {'0', false, true, true, 0},     {'9', false, true, true, 9},
      {'/', false, false, false, -1},    {':', false, false, false, -1},  {'@', false, false, false, -1},
      {'\xC3', false, false, false, -1}, {'\0', false, false, false, -1},
  };
  for (const Case& c : cases) {
    // The cast prints the byte's number on failure, since '\0' and '\xC3' have no readable form.
    EXPECT_EQ(is_alpha(c.c), c.alpha) << int(c.c);
    EXPECT_EQ(is_digit(c.c), c.digit) << int(c.c);
    EXPECT_EQ(is_alnum(c.c), c.alpha || c.digit) << int(c.c);
    EXPECT_EQ(is_hex(c.c), c.hex) << int(c.c);
    EXPECT_EQ(hex_value(c.c), c.value) << int(c.c);
  }
}

TEST(Ascii, TrimTakesOnlyTheNamedBytes) {
  struct Case {
    std::string_view in, chars, start, end, both;
  };
  // The second argument is the whole set of bytes to remove: with " \t" the trailing "\r\n" stays,
  // while kSpace takes it.
  const Case cases[] = {
      {" \ta b\r\n", kSpace, "a b\r\n", " \ta b", "a b"},
      {" \ta b\r\n", " \t", "a b\r\n", " \ta b\r\n", "a b\r\n"},
      {"\v\f", kSpace, "", "", ""},
      {"", kSpace, "", "", ""},
      {"\xC2\xA0x\xC2\xA0", kSpace, "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0",
       "\xC2\xA0x\xC2\xA0"},  // no-break space is not ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_start(c.in, c.chars), c.start);
    EXPECT_EQ(trim_end(c.in, c.chars), c.end);
    EXPECT_EQ(trim(c.in, c.chars), c.both);
  }
}
