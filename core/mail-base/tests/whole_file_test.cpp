/*
 * Checks that a whole-file read gives back the exact bytes, or an error code that tells a missing
 * path from a directory.
 */
#include "mail_base/whole_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support/temp_dir.hpp"

using mail_base::read_whole_file;

TEST(WholeFile, ReadsEveryByteOrAnswersWhyNot) {
  test_support::TempDir dir;
  // The length 4 keeps the leading NUL, where a plain literal would end: 200,004 bytes in all.
  const std::string bytes = std::string(200'000, 'x') + std::string("\0end", 4);
  // The temporary stream closes, and so flushes, at the end of this statement, before the read
  // below.
  std::ofstream(dir.path() / "f", std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_EQ(read_whole_file(dir.path() / "f"), bytes);
  EXPECT_EQ(read_whole_file(dir.path() / "missing").error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(read_whole_file(dir.path()).error(), std::errc::is_a_directory);
}
