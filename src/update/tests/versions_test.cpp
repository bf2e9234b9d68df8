/*
 * Checks the two parsers that decide whether a feed offers something newer: version strings and
 * release manifests. The version tests cover ordering, strict rejection and writing a parsed
 * version back unchanged. The manifest tests feed small JSON bodies to read_manifest with the
 * target list from targets_for, whose order sets which platform entry is preferred.
 */
#include <gtest/gtest.h>

#include "manifest.hpp"
#include "semver.hpp"

namespace updater {
namespace {

TEST(SemVer, OrdersBySemanticVersioningPrecedence) {
  // Each version ranks below the next one.
  const char* ordered[] = {
      "0.1.9",         "0.1.30",        "0.2.0-alpha",   "0.2.0-alpha.1", "0.2.0-alpha.beta",
      "0.2.0-beta",    "0.2.0-beta.2",  "0.2.0-beta.11", "0.2.0-rc.1",    "0.2.0",
      "0.2.0+build.1", "0.2.0+build.2", "0.10.0",        "1.0.0"};
  // Comparing neighbours in both directions catches an ordering that calls two versions equal.
  // Numeric parts compare as numbers, so beta.2 is below beta.11, and a numeric identifier ranks
  // below a word. Build metadata also takes part here, although Semantic Versioning itself gives
  // it no precedence.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = parse_semver(ordered[i]), b = parse_semver(ordered[i + 1]);
    ASSERT_TRUE(a && b) << ordered[i] << " / " << ordered[i + 1];
    EXPECT_TRUE(*a < *b) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_FALSE(*b < *a) << ordered[i + 1] << " < " << ordered[i];
  }
  EXPECT_TRUE(*parse_semver("0.1.30") == *parse_semver("0.1.30"));
}

TEST(SemVer, ParsesStrictlyAndWritesBack) {
  // Leading zeros are refused in the core numbers and in numeric pre-release parts. The last entry
  // is 2 to the power 64, one more than an unsigned 64-bit number can hold, so it must fail and
  // not wrap to 0.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "01.2.3", "1.2.3-", "1.2.3-01",
                          "1.2.3+", "1.2.3-a..b", "1.2.x", "18446744073709551616.0.0"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
  // Leading zeros are allowed in build metadata, as in +001, and in a pre-release part containing
  // a letter, as in 0a.
  for (const char* good : {"0.0.0", "1.2.3-rc.1+sha.5114f85", "1.2.3+001", "1.2.3-0a"}) {
    auto v = parse_semver(good);
    ASSERT_TRUE(v) << good;
    EXPECT_EQ(to_string(*v), good);
  }
}

TEST(Manifest, LooksUpTheMostSpecificUsableTarget) {
  auto targets = targets_for("linux", "x86_64", "deb");
  ASSERT_EQ(targets, (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));
  struct Case {
    const char* body;
    const char* url;  // null: the manifest fails
  };
  // The first case lists the general target first, so the order of the target list decides and not
  // that of the document. The top-level url serves a manifest without platforms. A platforms
  // member of the wrong type fails the manifest even with a usable url beside it.
  const Case cases[] = {
      {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"u2","signature":"s"},
          "linux-x86_64-deb":{"url":"u1","signature":"s"}}})",
       "u1"},
      // an entry without its signature does not count
      {R"({"version":"0.2.0","platforms":{"linux-x86_64-deb":{"url":"u1"},
          "linux-x86_64":{"url":"u2","signature":"s"}}})",
       "u2"},
      {R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"w","signature":"s"}}})", nullptr},
      {R"({"version":"0.2.0","url":"top","signature":"s"})", "top"},
      {R"({"version":"0.2.0","url":"top"})", nullptr},
      {R"({"version":"latest","url":"top","signature":"s"})", nullptr},
      {R"({"url":"top","signature":"s"})", nullptr},
      {R"([1,2])", nullptr},
      {R"({"version":"0.2.0","platforms":[],"url":"top","signature":"s"})", nullptr},
  };
  for (const auto& c : cases) {
    auto release = read_manifest(c.body, targets);
    if (c.url) {
      ASSERT_TRUE(release) << c.body << ": " << release.error();
      EXPECT_EQ(release->url, c.url);
    } else {
      EXPECT_FALSE(release) << c.body;
    }
  }
}

TEST(Manifest, KeepsNotesAndWritesTheVersionBack) {
  auto release =
      read_manifest(R"({"version":"0.2.0-beta.1","notes":"Faster search","pub_date":"2026-12-01T00:00:00Z",
                                   "url":"u","signature":"s"})",
                    targets_for("linux", "x86_64", "deb"));
  ASSERT_TRUE(release);
  // The pre-release suffix must survive parsing, since this text is what is shown and compared.
  EXPECT_EQ(release->version_text, "0.2.0-beta.1");
  EXPECT_EQ(release->notes, "Faster search");
}

}  // namespace
}  // namespace updater
