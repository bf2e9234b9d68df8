/*
 * Checks the rules for files that come from mail: which may be opened, how saved ones are marked
 * and named, and how part addresses, base64 text, chooser names and script hashes are read. The
 * file tests work on real files in a temporary directory and read modes and extended attributes
 * back from the system. That directory must therefore lie on a file system that accepts user
 * attributes. The other tests only compare return values.
 */
#include "file_rules.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>

#include "test_support/temp_dir.hpp"

namespace shell {
namespace {

namespace fs = std::filesystem;

// Sets the mode explicitly after writing, so the result does not depend on the umask of the test
// run.
fs::path put_file(const fs::path& dir, const std::string& name, const std::string& bytes = "x",
                  fs::perms mode = fs::perms(0644)) {
  std::ofstream(dir / name, std::ios::binary) << bytes;
  fs::permissions(dir / name, mode);
  return dir / name;
}

std::string xattr(const fs::path& path, const char* name) {
  char buf[512];
  const ssize_t n = getxattr(path.c_str(), name, buf, sizeof buf);
  // The system does not end the value with a zero byte, so the returned length has to be used.
  return n < 0 ? std::string("<none>") : std::string(buf, static_cast<std::size_t>(n));
}

TEST(OpenAllowList, ExtensionsInAnyCaseAndNothingElse) {
  for (const char* ok : {"report.PDF", "a.b.txt", "clip.webm", "song.opus", "deck.key", "x.heif"})
    EXPECT_TRUE(check_open_allowed(ok)) << ok;
  // Only the last extension counts, so archive.tar.gz is judged as gz. "photo." has an empty
  // extension, and ".pdf" is a hidden file's name without one.
  for (const char* no :
       {"setup.exe", "notes", "archive.tar.gz", "photo.", ".pdf", "page.html", "run.sh", "x.svg"}) {
    auto refused = check_open_allowed(no);
    ASSERT_FALSE(refused) << no;
    EXPECT_EQ(refused.error().code, "file_open_refused");
    EXPECT_EQ(refused.error().message,
              "This kind of file isn't opened from Ornevo Mail. Save it, or show it in its folder.");
  }
}

TEST(DownloadMark, XattrsOnFilesAndRefusedWhereTheyCannotBeSet) {
  test_support::TempDir s;
  const fs::path f = put_file(s.path(), "a.pdf", "x", fs::perms(0755));
  ASSERT_TRUE(mark_downloaded(f, "https://api.example/v1/mailbox/messages/m/parts/p", "ov-app://localhost"));
  EXPECT_EQ(xattr(f, "user.xdg.origin.url"), "https://api.example/v1/mailbox/messages/m/parts/p");
  EXPECT_EQ(xattr(f, "user.xdg.referrer.url"), "ov-app://localhost");
  ASSERT_TRUE(clear_executable_bits(f));
  // Only the three execute bits go: 0755 becomes 0644.
  EXPECT_EQ(fs::status(f).permissions() & fs::perms(0777), fs::perms(0644));

  // User attributes are refused on a pipe, as on file systems without them.
  const fs::path pipe = s.path() / "pipe.pdf";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  EXPECT_FALSE(mark_downloaded(pipe, "o", "r"));
  EXPECT_FALSE(mark_downloaded(s.path() / "missing.pdf", "o", "r"));
}

TEST(Saving, CopiesAndBytesAreMode0644AndMarked) {
  test_support::TempDir s;
  // The source is executable and the target already exists, so the copy must replace the old
  // contents and must not carry over the 0755 mode.
  const fs::path from = put_file(s.path(), "run.sh", "#!/bin/sh\n", fs::perms(0755));
  const fs::path dest = put_file(s.path(), "taken.sh", "old contents");
  ASSERT_TRUE(save_copy(from, dest, "origin", "referrer"));
  EXPECT_EQ(read_whole_file(dest).value(), "#!/bin/sh\n");
  // The wider mask 07777 also takes in the set-id and sticky bits, so none of those may be left on
  // the copy.
  EXPECT_EQ(fs::status(dest).permissions() & fs::perms(07777), fs::perms(0644));
  EXPECT_EQ(xattr(dest, "user.xdg.origin.url"), "origin");

  // Saving no bytes is a success that leaves an empty file, not an error.
  ASSERT_TRUE(save_bytes_to("", s.path() / "empty.bin", "o", "r"));
  EXPECT_EQ(fs::file_size(s.path() / "empty.bin"), 0u);
  auto failed = save_copy(s.path() / "nothing", s.path() / "out", "o", "r");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "file");
  EXPECT_EQ(read_whole_file(s.path() / "nothing").error().code, "file");
  // The names proposed for a save.
  EXPECT_EQ(proposed_file_name("/cache/a1/m1/9f8e7d6c-Photo _1_.png"), "9f8e7d6c-Photo _1_.png");
  // A path without a usable last part, such as the root or a trailing "..", falls back to "file".
  EXPECT_EQ(proposed_file_name("/"), "file");
  EXPECT_EQ(proposed_file_name("x/.."), "file");
}

TEST(StrictBase64, StandardAlphabetWithCanonicalPaddingOnly) {
  // Unused bits before the padding must be zero. "aGk=" ends in k, 36 or 100100, whose last two
  // bits are 0; l is 37, 100101, so "aGl=" is refused although a lax decoder would also read it as
  // "hi". In "aB==" the last four bits of B, 000001, are not zero either.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {{"", ""},
                                                                                 {"aGk=", "hi"},
                                                                                 {"aGkh", "hi!"},
                                                                                 {"aA==", "h"},
                                                                                 {"/+8=", "\xff\xef"},
                                                                                 {"aGk", std::nullopt},
                                                                                 {"aG-_", std::nullopt},
                                                                                 {"aGl=", std::nullopt},
                                                                                 {"aB==", std::nullopt},
                                                                                 {"a===", std::nullopt},
                                                                                 {"aGk=aGk=", std::nullopt},
                                                                                 {"aGk=\n", std::nullopt},
                                                                                 {"=aGk", std::nullopt}};
  for (const auto& [in, out] : cases) EXPECT_EQ(decode_base64_strict(in), out) << in;
}

TEST(PartAddresses, PrefixesTrimmedAndTwoIdsSplitAsTheyStand) {
  using Ids = std::pair<std::string, std::string>;
  // All the ways of writing the address must give the same two ids; in the last one the scheme
  // appears twice and is trimmed both times.
  for (const char* uri : {"ov-part://localhost/m1/p2", "ov-part://m1/p2", "http://ov-part.localhost/m1/p2",
                          "https://ov-part.localhost/m1/p2", "ov-part://ov-part://m1/p2"})
    EXPECT_EQ(split_part_ids(part_request_path(uri)), (Ids{"m1", "p2"})) << uri;
  // Empty pieces between slashes are skipped, and whatever follows the second id is ignored.
  EXPECT_EQ(split_part_ids(part_request_path("ov-part://m1//p2/extra")), (Ids{"m1", "p2"}));
  // A query is not cut off and, in the next case, %2F is not decoded, so an encoded slash cannot
  // split one id into two.
  EXPECT_EQ(split_part_ids(part_request_path("ov-part://m1/p2?x=1")), (Ids{"m1", "p2?x=1"}));
  EXPECT_EQ(split_part_ids(part_request_path("ov-part://m%2F1/p2")), (Ids{"m%2F1", "p2"}));
  EXPECT_EQ(split_part_ids(part_request_path("ov-part://m1")), (Ids{"m1", ""}));
  // Dots are returned as ids like any others; the split neither resolves nor rejects them.
  EXPECT_EQ(split_part_ids(part_request_path("ov-part://../../etc/passwd")), (Ids{"..", ".."}));
}

TEST(ChooserFilterName, NamesTheKindsAFieldAccepts) {
  using Types = std::vector<std::string>;
  EXPECT_EQ(chooser_filter_name(Types{"text/csv"}), "CSV files");
  // The two vCard types share one name, so it appears once.
  EXPECT_EQ(chooser_filter_name(Types{"text/csv", "text/vcard", "text/x-vcard"}), "CSV or vCard files");
  EXPECT_EQ(chooser_filter_name(Types{"image/png", "image/jpeg", "image/svg+xml"}), "Images");
  EXPECT_EQ(chooser_filter_name(Types{"application/pdf", "image/png"}), "PDF or image files");
  // One type without a name of its own makes the whole label general, even though CSV is known.
  EXPECT_EQ(chooser_filter_name(Types{"text/csv", "application/zip"}), "Supported files");
  // An empty list and the match-all type restrict nothing, so there is no name to show.
  EXPECT_EQ(chooser_filter_name(Types{}), "");
  EXPECT_EQ(chooser_filter_name(Types{"*/*"}), "");
}

TEST(FrameScriptHash, OnlyAHashSourceJoinsThePolicy) {
  EXPECT_EQ(frame_script_hash_from(R"({"script-src":["'sha256-AbC+/9=='"]})"), "'sha256-AbC+/9=='");
  EXPECT_EQ(frame_script_hash_from(R"({"script-src":[]})"), std::nullopt);
  EXPECT_EQ(frame_script_hash_from("not json"), std::nullopt);
  // One entry holds two sources. Joined to the policy as it stands it would also permit eval, so
  // the whole entry must be a single hash.
  EXPECT_EQ(frame_script_hash_from(R"({"script-src":["'sha256-x' 'unsafe-eval'"]})"), std::nullopt);
  EXPECT_EQ(frame_script_hash_from(R"({"script-src":["'unsafe-inline'"]})"), std::nullopt);
}

}  // namespace
}  // namespace shell
