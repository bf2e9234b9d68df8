/*
 * Runs a table of plain and odd names through the path cleaner, which also turns an empty name
 * into an underscore and cuts a long one at 80 characters.
 */
#include "mail_records/safe_path.hpp"

#include <gtest/gtest.h>

namespace mail_records {
namespace {

TEST(SafePathSegment, KeepsOnlyLettersDigitsAndHyphen) {
  // Dots and slashes are replaced one by one, so ../../ gives six underscores.
  const std::pair<std::string, std::string> cases[] = {
      {"", "_"},
      {"acc-123-XYZ", "acc-123-XYZ"},
      {".", "_"},
      {"..", "__"},
      {"../../etc/passwd", "______etc_passwd"},
      {"a\\b:c", "a_b_c"},
      {"caf\xC3\xA9", "caf_"},  // one character, one underscore
      {"x\xFF"
       "y",
       "x_y"},  // a stray byte
      {std::string("a\0b", 3), "a_b"},
      {std::string(100, 'k'), std::string(80, 'k')},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safe_path_segment(in), out) << in;
}

}  // namespace
}  // namespace mail_records
