// The decrypted pages the connections of one database share: what upkeep
// (checkpoints, full-text merges) may leave in them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "../../mail-sqlcipher/src/page_cache.hpp"
#include "mail_sqlcipher/vfs.hpp"

namespace {

using mail_sqlcipher::UpkeepReads;
using mail_sqlcipher::detail::kCipherEnd;
using mail_sqlcipher::detail::kPage;
using mail_sqlcipher::detail::SharedPages;

using Page = std::array<unsigned char, kPage>;

// Page `pgno`'s encrypted form number `version`: its IV (where the cache
// looks first) and its body differ from every other one's.
Page encrypted(std::uint32_t pgno, std::uint32_t version) {
  Page p{};
  p.fill(static_cast<unsigned char>(pgno * 7 + version));
  std::memcpy(p.data(), &pgno, sizeof pgno);
  std::memcpy(p.data() + kCipherEnd, &pgno, sizeof pgno);
  std::memcpy(p.data() + kCipherEnd + sizeof pgno, &version, sizeof version);
  return p;
}

Page plain(std::uint32_t pgno) {
  Page p{};
  p.fill(0xa5);
  std::memcpy(p.data() + 100, &pgno, sizeof pgno);
  return p;
}

bool takes(SharedPages& pages, std::uint32_t pgno, std::uint32_t version) {
  Page p = encrypted(pgno, version);
  return pages.take(pgno, p.data()) && p == plain(pgno);
}

TEST(SharedPages, UpkeepPassesThroughASmallShareAndPushesOutNoPageReadTwice) {
  const std::array<unsigned char, 32> key{1};
  const std::array<unsigned char, 16> salt{2};
  SharedPages pages(key.data(), salt.data());

  // A list's pages, read twice: protected.
  constexpr std::uint32_t kRead = 300;
  for (std::uint32_t n = 1; n <= kRead; ++n) pages.keep(n, encrypted(n, 0).data(), plain(n).data());
  for (std::uint32_t n = 1; n <= kRead; ++n) ASSERT_TRUE(takes(pages, n, 0)) << n;

  // A checkpoint and merges passing four times the cache's room.
  {
    UpkeepReads upkeep;
    for (std::uint32_t n = 1000; n < 1000 + 4 * SharedPages::kCapacity; ++n) {
      pages.keep(n, encrypted(n, 0).data(), plain(n).data());
      // The form just kept is there for the checkpoint's write of the page.
      Page out{};
      ASSERT_TRUE(pages.encrypted_form(n, plain(n).data(), out.data())) << n;
      ASSERT_EQ(out, encrypted(n, 0));
    }
    // What upkeep reads of the list's pages is served, not promoted.
    EXPECT_TRUE(takes(pages, 1, 0));
  }
  EXPECT_LE(pages.size(), kRead + SharedPages::kUpkeep);
  for (std::uint32_t n = 1; n <= kRead; ++n) EXPECT_TRUE(takes(pages, n, 0)) << n;

  // A page's other encrypted form, or its own with one byte changed, is never served.
  EXPECT_FALSE(takes(pages, 2, 1));
  Page altered = encrypted(3, 0);
  altered[kPage - 1] ^= 1;
  EXPECT_FALSE(pages.take(3, altered.data()));
}

}  // namespace
