// The shared byte encodings: what each accepts, refuses and gives back.
#include "mail_base/encoding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace mail_base::encoding;
using Kind = Base64Fault::Kind;

TEST(Encoding, Base64RoundTripsInBothAlphabets) {
  // The lengths run from 0 to 6, so each remainder modulo three occurs and the encoder writes
  // zero, one or two padding characters. The last case passes its length because it begins with a
  // zero byte, where a plain C string would end.
  const std::string cases[] = {"",     "f",     "fo",     "foo",
                               "foob", "fooba", "foobar", std::string("\0\xFF\xFE\x3E\x3F", 5)};
  for (const std::string& bytes : cases) {
    const std::string standard = base64_encode(bytes);
    EXPECT_EQ(base64_decode(standard), bytes) << standard;
    const std::string url = base64url_encode(bytes);
    EXPECT_EQ(url.find_first_of("+/="), std::string::npos) << url;
    EXPECT_EQ(base64url_decode(url), bytes) << url;
  }
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  // The bits of FB FF split into 62, 63 and 60, the last filled up with two zero bits. That gives
  // "-", "_" and "8", so both symbols that differ between the alphabets appear.
  EXPECT_EQ(base64url_encode("\xFB\xFF"), "-_8");
}

TEST(Encoding, StrictBase64NamesItsFirstFault) {
  struct Case {
    std::string text;
    Kind kind;
    std::size_t offset;
    unsigned char byte;
    std::size_t symbols;
  };
  // A final "9" has the value 61, binary 111101, and its low two bits belong to no byte, so "Zm9="
  // is refused while "Zm8=" (60, binary 111100) is valid. With two padding characters the low four
  // bits must be zero, which "h" (33, binary 100001) breaks.
  const Case cases[] = {
      {"Zm9v!A==", Kind::symbol, 4, '!', 0},  {"Zm=v", Kind::symbol, 2, '=', 0},  // a symbol after padding
      {"Zm9vY", Kind::length, 0, 0, 5},        // one symbol over a whole group
      {"Zm9", Kind::padding, 0, 0, 0},         // padding left out
      {"Zm8==", Kind::padding, 0, 0, 0},       // one "=" too many
      {"Zm9=", Kind::last_symbol, 2, '9', 0},  // bits padding must leave zero
      {"Zh==", Kind::last_symbol, 1, 'h', 0}, {"Zm9v YmFy", Kind::symbol, 4, ' ', 0},  // no white space
      {"Zm9v-A==", Kind::symbol, 4, '-', 0},  // the URL alphabet is not this one
  };
  for (const Case& c : cases) {
    const auto got = base64_decode(c.text);
    // The fatal check stops here on a successful decode, since the lines below read the error.
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().kind, c.kind) << c.text;
    EXPECT_EQ(got.error().offset, c.offset) << c.text;
    EXPECT_EQ(got.error().byte, c.byte) << c.text;
    EXPECT_EQ(got.error().symbols, c.symbols) << c.text;
  }
}

TEST(Encoding, UrlSafeBase64RefusesTheStandardAlphabet) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Zm9vYg", "foob"},    {"Zm9vYg==", std::nullopt}, {"-_8", "\xFB\xFF"},
      {"+/8", std::nullopt}, {"Zm9vY", std::nullopt},    {"", ""},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(base64url_decode(text), bytes) << text;
}

TEST(Encoding, Base64ValueIsTheStandardAlphabet) {
  EXPECT_EQ(base64_value('A'), 0);
  EXPECT_EQ(base64_value('z'), 51);
  EXPECT_EQ(base64_value('9'), 61);
  EXPECT_EQ(base64_value('+'), 62);
  EXPECT_EQ(base64_value('/'), 63);
  for (char c : {'=', '-', '_', ' ', '\0', '\xC3'}) EXPECT_EQ(base64_value(c), -1) << int(c);
}

TEST(Encoding, PercentDecodingLeavesAStrayPercentAlone) {
  // In "%%41" the first percent has no two hex digits after it and is copied, then "%41" decodes
  // to "A".
  const std::pair<std::string, std::string> cases[] = {
      {"a%20b", "a b"},
      {"%41%6a", "Aj"},
      {"%", "%"},
      {"%4", "%4"},
      {"%4g", "%4g"},
      {"100%", "100%"},
      {"%%41", "%A"},
      {"%2541", "%41"},  // one round only
      {"%00", std::string(1, '\0')},
      {"%C3%A9", "\xC3\xA9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << in;
}

TEST(Encoding, HexIsTwoLowerCaseDigitsAByte) {
  EXPECT_EQ(hex_encode(""), "");
  EXPECT_EQ(hex_encode(std::string("\x00\x0f\xa5\xff", 4)), "000fa5ff");
  const unsigned char digest[] = {0xde, 0xad, 0xbe, 0xef};
  EXPECT_EQ(hex_encode(digest, sizeof digest), "deadbeef");
}
