// The parts cache over real HTTP to the stand-in world: downloads written
// once and then served from disk, cut-short downloads, the cache's budget and
// body retention, stored paths outside the cache, and parts embedded into
// picture sources.
#include <sys/stat.h>

#include <fstream>

#include "mail_core/reading.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_core/sync/folder_sync.hpp"
#include "mail_records/ids.hpp"
#include "sync_fixture.hpp"

using mail_base::real_clock;
using mail_records::ErrorKind;
using mail_records::now_ms;
using mail_records::ThreadAttachment;
using mail_records::ThreadItem;

namespace mail_core::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMsg = "0a0b0c0d-0000-4000-8000-000000000001";
// This id and the two below share their first eight characters, the part of an id that goes into a
// cached file's name. The names after it, such as "page.html" and "sly.png", are what keep their
// cache files apart inside the message's folder.
constexpr const char* kPicture = "9f8e7d6c-0000-4000-8000-0000000000a1";
constexpr const char* kPage = "9f8e7d6c-0000-4000-8000-0000000000a2";
constexpr const char* kSly = "9f8e7d6c-0000-4000-8000-0000000000a3";

// Counts regular files at any depth, whatever their names, so a leftover partial file counts too.
// The error code overloads keep a missing root from throwing: the loop is then skipped and the
// count is 0, which is what a test wants when a failed download has not even made the folder.
std::size_t files_under(const fs::path& root) {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) ++n;
  return n;
}

// Builds the message as the service would send it. Its body names the picture twice, as an img
// source and as a link target, and uses the page and the sly part as img sources, so embedding can
// be checked against each kind of address. The safety block claims a total of 3 but lists one
// finding, which leaves 2 to be reported as further links. The finding's href carries spaces,
// capitals and a default port to exercise cleaning.
json message_with_parts(json attachments) {
  const std::string base = std::string("/v1/mailbox/messages/") + kMsg + "/parts/";
  return {
      {"id", kMsg},
      {"folder", "inbox"},
      {"from", "bob@example.net"},
      {"to", kAnn},
      {"subject", "Files"},
      {"unread", true},
      {"bodyHtml", "<p><img src=\"" + base + kPicture + "\"><a href=\"" + base + kPicture +
                       "\">pic</a><img src=\"" + base + kPage + "\"><img src=\"" + base + kSly + "\"></p>"},
      {"attachments", std::move(attachments)},
      {"safety",
       {{"level", "warn"},
        {"total", 3},
        {"findings", json::array({{{"code", "link_text_mismatch"},
                                   {"href", " HTTP://Evil.Example:80/x "},
                                   {"shown", "bank.example"},
                                   {"target", "evil.example"}}})}}},
      {"receivedAt", fake_service::rfc3339_millis(real_clock().wall_ms() - 60'000)}};
}

// Each test starts from one synced message of account a1 with five parts: a plain picture, a web
// page, a picture whose content type contains a quote, a part with a delay and no content type,
// and one that breaks off after 4 of its 10 bytes.
class PartsCache : public SyncFixture {
 protected:
  void SetUp() override {
    start(json::array({message_with_parts(json::array(
        {{{"id", kPicture},
          {"filename", "Photo (1).png"},
          {"contentType", "image/png"},
          {"content", "PNGDATA"}},
         {{"id", kPage},
          {"filename", "page.html"},
          {"contentType", "text/html"},
          {"content", "<b>x</b>"},
          {"fileSafety",
           {{"kind", "file"}, {"examined", true}, {"runnable", "web_page"}, {"extension", "html"}}}},
         {{"id", kSly},
          {"filename", "sly.png"},
          {"contentType", "image/png\" onerror=\"alert(1)"},
          {"content", "x"}},
         {{"id", "p-slow"}, {"filename", "slow.bin"}, {"content", "SLOWBYTES"}, {"delayMs", 200}},
         {{"id", "p-cut"}, {"filename", "cut.bin"}, {"content", "0123456789"}, {"truncateAfter", 4}}}))}));
    // Syncing the page stores the message but no part rows. Tests that need the declared names,
    // types or sizes must call open_message first, and tests of the fallbacks must not.
    ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
    // Forgets the requests of the sync, so that the counts in the tests begin at zero.
    server.clear_requests();
  }
  std::size_t part_requests(const std::string& part) {
    return requests_to(std::string("/mailbox/messages/") + kMsg + "/parts/" + part).size();
  }
  fs::path parts_dir() const { return dir->path() / "parts"; }
};

// Follows one part through a first download, two reads that must not reach the service, and a
// download after its file has vanished. The request count tells a cache hit from a fetch, since
// both return the same path and bytes.
TEST_F(PartsCache, APartIsDownloadedOnceThenServedFromTheCache) {
  ASSERT_TRUE(open_message(*engine, kMsg, false));  // stores the part rows with their names
  auto path = download_part(*engine, kMsg, kPicture);
  ASSERT_TRUE(path) << path.error().message;
  // The path is account, message, then the first eight characters of the part id, a dash and the
  // cleaned name: "Photo (1).png" becomes "Photo _1_.png" because parentheses are replaced.
  EXPECT_EQ(*path, parts_dir() / "a1" / kMsg / "9f8e7d6c-Photo _1_.png");
  EXPECT_EQ(file_bytes(*path), "PNGDATA");
  EXPECT_EQ(part_requests(kPicture), 1u);
  EXPECT_EQ(query_text(*engine, "SELECT content_type FROM parts WHERE part_id = ?1", kPicture), "image/png");

  auto again = download_part(*engine, kMsg, kPicture);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *path);
  EXPECT_EQ(part_requests(kPicture), 1u);
  // Reading bytes shares the cache with downloading to a path, so the count stays at 1 here as
  // well.
  auto bytes = fetch_part_bytes(*engine, "a1", kMsg, kPicture);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->bytes, "PNGDATA");
  EXPECT_EQ(part_requests(kPicture), 1u);

  // A cached file deleted behind the engine's back is fetched and written again.
  fs::remove(*path);
  ASSERT_TRUE(download_part(*engine, kMsg, kPicture));
  // The row still pointed at the removed file, so a stored path alone does not make a hit: the
  // file has to exist, and a second request proves the refetch.
  EXPECT_EQ(part_requests(kPicture), 2u);
  EXPECT_TRUE(fs::exists(*path));
}

TEST_F(PartsCache, APartWithoutARowGetsTheFallbackNameAndRow) {
  // Only the list was synced: no part rows yet.
  auto path = download_part(*engine, kMsg, "p-slow");
  ASSERT_TRUE(path) << path.error().message;
  // With no stored name, the part id plus ".bin" stands in for it. The id prefix comes in front as
  // usual, and "p-slow" is shorter than eight characters, so it appears whole both times.
  EXPECT_EQ(path->filename(), "p-slow-p-slow.bin");
  EXPECT_EQ(file_bytes(*path), "SLOWBYTES");
  EXPECT_EQ(query_text(*engine, "SELECT content_type FROM parts WHERE part_id = 'p-slow'"),
            "application/octet-stream");
  // The new row records 0 as the size although 9 bytes were written, because no size had been
  // stored for this part. The column therefore can't be used as the length of the cached file.
  EXPECT_EQ(query_int(*engine, "SELECT size_bytes FROM parts WHERE part_id = 'p-slow'"), 0);

  // The two misses have different codes. A message absent from the local store gives not_found,
  // while a known message with a part the service doesn't have gives part_not_found.
  auto gone = download_part(*engine, "nope", "p-slow");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code, "not_found");
  EXPECT_EQ(gone.error().message, "This message is no longer on this device.");
  auto unknown = download_part(*engine, kMsg, "p-none");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, "part_not_found");
}

TEST_F(PartsCache, ACutShortDownloadLeavesNoFileInTheCache) {
  auto cut = download_part(*engine, kMsg, "p-cut");
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().code, "network");
  // Both halves matter: a file without a row would take up space unnoticed, and a row without a
  // complete file would claim a cached part that isn't there.
  EXPECT_EQ(files_under(parts_dir()), 0u);
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM parts WHERE cached_path IS NOT NULL"), 0);
}

// Attachment bytes are the user's alone, whatever the umask: every folder
// the cache makes is 0700 and every file 0600.
TEST_F(PartsCache, CachedPartsAreTheUsersAlone) {
  // Under this mask ordinary creation would give 0755 folders and 0644 files, so the checks below
  // pass only if the cache sets its modes itself. The mask belongs to the whole process, so it is
  // put back before the first assertion that can leave the test.
  const mode_t old_mask = ::umask(022);
  auto path = download_part(*engine, kMsg, kPicture);
  ::umask(old_mask);
  ASSERT_TRUE(path) << path.error().message;
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  EXPECT_EQ(mode(*path), fs::perms::owner_read | fs::perms::owner_write);
  // Climbs from the message's folder through the account's folder to "parts", and stops before the
  // temporary folder, which the cache did not make.
  for (fs::path folder = path->parent_path(); folder != dir->path(); folder = folder.parent_path())
    EXPECT_EQ(mode(folder), fs::perms::owner_all) << folder;
}

// A part that arrives larger than the message declared is not the part it
// named: the download stops past the declared size and keeps nothing.
TEST_F(PartsCache, APartLargerThanDeclaredStopsFailsAndLeavesNothing) {
  // Replaces the fixture's message with one whose first part sends 300,000 bytes against a
  // declared 3,000, and whose second sends just what it declares. The new message has to be synced
  // and opened again before its sizes are known.
  start(json::array({message_with_parts(json::array({{{"id", "p-big"},
                                                      {"filename", "big.bin"},
                                                      {"content", std::string(300'000, 'x')},
                                                      {"sizeBytes", 3'000}},
                                                     {{"id", "p-fit"},
                                                      {"filename", "fit.bin"},
                                                      {"content", std::string(3'000, 'y')},
                                                      {"sizeBytes", 3'000}}}))}));
  ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
  ASSERT_TRUE(open_message(*engine, kMsg, false));  // stores the declared sizes
  auto big = download_part(*engine, kMsg, "p-big");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().code, "part_too_large");
  // The failure is blamed on the service's answer, not on the network or the caller.
  EXPECT_EQ(big.error().kind, ErrorKind::Server);
  EXPECT_EQ(files_under(parts_dir()), 0u);
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM parts WHERE cached_path IS NOT NULL"), 0);

  // Exactly the declared size is the part itself.
  auto fit = download_part(*engine, kMsg, "p-fit");
  // The limit is inclusive: 3,000 bytes against a declared 3,000 pass, so a check that stopped on
  // reaching the size would fail here.
  ASSERT_TRUE(fit) << fit.error().message;
  EXPECT_EQ(fs::file_size(*fit), 3'000u);
}

// A stored path is believed only when it lies in the parts folder. The test points a row at a real
// file elsewhere, first while reading and downloading, then while pruning.
TEST_F(PartsCache, StoredPathsOutsideThePartsFolderAreNeitherServedNorDeleted) {
  const fs::path outside = dir->path() / "precious.txt";
  std::ofstream(outside) << "keep me";
  // The row looks like a normal cache hit, with an existing file and a matching size of 7 bytes,
  // so the location of the path is the one thing that can rule it out.
  exec_sql(
      *engine,
      "INSERT INTO parts (message_id, part_id, filename, content_type, size_bytes, cached_path, last_used) "
      "VALUES (?1, ?2, 'x.png', 'image/png', 7, ?3, 1)",
      std::string(kMsg), std::string(kPicture), outside.string());
  auto bytes = fetch_part_bytes(*engine, "a1", kMsg, kPicture);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->bytes, "PNGDATA");  // from the service, not the stored path
  auto path = download_part(*engine, kMsg, kPicture);
  ASSERT_TRUE(path);
  // The download also writes a proper copy inside the cache and returns that path.
  EXPECT_EQ(path->parent_path(), parts_dir() / "a1" / kMsg);

  // Past the budget, the row of a path outside is cleared but its file stays.
  exec_sql(*engine, "UPDATE parts SET cached_path = ?1, last_used = 0 WHERE part_id = ?2", outside.string(),
           std::string(kPicture));
  const fs::path big = parts_dir() / "a1" / kMsg / "big";
  { std::ofstream(big) << ""; }
  // This file is one byte over the budget on its own. Clearing the older outside row, last used at
  // 0 against 5, therefore can't bring the cache within its limit, and pruning has to go on to
  // delete this file too.
  fs::resize_file(big, kPartCacheBudgetBytes + 1);
  exec_sql(
      *engine,
      "INSERT INTO parts (message_id, part_id, filename, content_type, size_bytes, cached_path, last_used) "
      "VALUES (?1, 'big', 'big', 'x', 0, ?2, 5)",
      std::string(kMsg), big.string());
  ASSERT_TRUE(prune_part_cache(*engine));
  EXPECT_EQ(file_bytes(outside), "keep me");
  EXPECT_FALSE(fs::exists(big));
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM parts WHERE cached_path IS NOT NULL"), 0);
}

TEST_F(PartsCache, PruningEvictsPastTheBudgetOldestFirstAndDropsOldBodies) {
  // Sparse files: their sizes count without taking the disk.
  const fs::path folder = parts_dir() / "a1" / kMsg;
  fs::create_directories(folder);
  // Two halves fill the budget exactly, and the 1 byte of "old" takes it over. Evicting that
  // single file is enough, so "new" and "mid" must survive.
  const std::uint64_t half = kPartCacheBudgetBytes / 2;
  const std::vector<std::pair<std::string, std::uint64_t>> files = {{"new", half}, {"mid", half}, {"old", 1}};
  std::int64_t used = 300;
  for (const auto& [name, size] : files) {
    { std::ofstream(folder / name) << ""; }
    fs::resize_file(folder / name, size);
    // The rows give a size of 0, so the budget can only be exceeded if pruning measures the files
    // on disk. Last-used times run 300, 200, 100, which makes "old" the first to go.
    exec_sql(
        *engine,
        "INSERT INTO parts (message_id, part_id, filename, content_type, size_bytes, cached_path, last_used) "
        "VALUES (?1, ?2, ?2, 'x', 0, ?3, ?4)",
        std::string(kMsg), name, (folder / name).string(), used);
    used -= 100;
  }
  ASSERT_TRUE(prune_part_cache(*engine));
  EXPECT_TRUE(fs::exists(folder / "new"));
  EXPECT_TRUE(fs::exists(folder / "mid"));  // exactly the budget stays
  EXPECT_FALSE(fs::exists(folder / "old"));
  // Eviction clears the path but keeps the row, so the part's name and type outlive its file.
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM parts WHERE cached_path IS NULL AND part_id = 'old'"),
            1);

  // Bodies: older than 90 days go, unless starred; exactly 90 days stays.
  ASSERT_TRUE(open_message(*engine, kMsg, false));
  const std::int64_t now = now_ms();
  // One minute inside the limit, so the time that passes before the prune can't tip this body over
  // it.
  exec_sql(*engine, "UPDATE bodies SET fetched_at = ?1", now - kBodyRetentionMs + 60'000);
  // One millisecond past the limit and with no message row to carry a star, so this body must go
  // while the other stays.
  exec_sql(*engine, "INSERT INTO bodies (message_id, detail_json, fetched_at) VALUES ('orphan', '{}', ?1)",
           now - kBodyRetentionMs - 1);
  ASSERT_TRUE(prune_part_cache(*engine));
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM bodies"), 1);
  // The real body is now past the limit too, and the star is all that holds it. Removing the star
  // below, with the age unchanged, lets the next prune delete it.
  exec_sql(*engine, "UPDATE bodies SET fetched_at = ?1", now - kBodyRetentionMs - 1);
  exec_sql(*engine, "UPDATE messages SET starred = 1");
  ASSERT_TRUE(prune_part_cache(*engine));
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM bodies"), 1);
  exec_sql(*engine, "UPDATE messages SET starred = 0");
  ASSERT_TRUE(prune_part_cache(*engine));
  EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM bodies"), 0);
}

// Opening with embedding on swaps an address for a data: URL only where it is an img source and
// the part is a picture with a harmless type. Other addresses keep their ov-part form.
TEST_F(PartsCache, EmbeddingFillsOnlyPictureSourcesWithPictures) {
  auto opened = open_message(*engine, kMsg, true);
  ASSERT_TRUE(opened) << opened.error().message;
  const std::string html = opened->items.at(0).html.value();
  // The service's "/v1/mailbox/messages/.../parts/..." addresses come out of open_message in this
  // form, message id then part id.
  const std::string picture = std::string("ov-part://") + kMsg + "/" + kPicture;
  // The picture's img gets its bytes; the link to the same part keeps its
  // address, and an HTML part is never turned into a data: page.
  EXPECT_NE(html.find("<img src=\"data:image/png;base64,UE5HREFUQQ==\""), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"" + picture + "\""), std::string::npos) << html;
  EXPECT_NE(html.find(std::string("src=\"ov-part://") + kMsg + "/" + kPage + "\""), std::string::npos)
      << html;
  EXPECT_EQ(html.find("data:text/html"), std::string::npos) << html;
  // A content type that would close the attribute's quote is not embedded.
  EXPECT_EQ(html.find("onerror"), std::string::npos) << html;
  // The sly type begins with "image/png", so testing the beginning alone would let it through, and
  // its quote would then end the src attribute and add an onerror handler. Its address must be
  // left as it was.
  EXPECT_NE(html.find(std::string("src=\"ov-part://") + kMsg + "/" + kSly + "\""), std::string::npos) << html;
  EXPECT_EQ(part_requests(kPicture), 1u);  // fetched once for both of its addresses
}

TEST_F(PartsCache, OpenedMessagesListTheirPartsWithVerdictsAndFlaggedLinks) {
  auto opened = open_message(*engine, kMsg, false);
  ASSERT_TRUE(opened) << opened.error().message;
  const ThreadItem& item = opened->items.at(0);
  std::vector<std::string> names;
  for (const auto& a : item.attachments) names.push_back(a.filename);
  // The list is ordered by name and not as the service sent it. Capitals sort before small
  // letters, so "Photo (1).png" comes first. The indexes 0 and 2 used below rely on this order.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Photo (1).png", "cut.bin", "page.html", "slow.bin", "sly.png"}));
  EXPECT_FALSE(item.attachments[0].cached);
  const ThreadAttachment& page = item.attachments[2];
  ASSERT_TRUE(page.file);
  // The service's "web_page" value for runnable turns into the finding "runnable" and a label key
  // that ends in the value.
  EXPECT_EQ(page.file->finding, "runnable");
  EXPECT_EQ(page.file->label->key, "fileSafety.label.web_page");
  ASSERT_TRUE(item.safety);
  ASSERT_EQ(item.safety->links.size(), 1u);
  EXPECT_EQ(item.safety->links[0].href, "HTTP://Evil.Example:80/x");
  EXPECT_EQ(item.safety->links[0].key, "http://evil.example/x");
  // A total of 3 less the one link listed.
  EXPECT_EQ(item.safety->more_links, 2u);

  ASSERT_TRUE(download_part(*engine, kMsg, kPicture));
  // The cached flag is worked out when a message is opened, so the message must be opened again to
  // see the download.
  opened = open_message(*engine, kMsg, false);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->items.at(0).attachments[0].cached);
}

TEST_F(PartsCache, TheMessageViewGetsOnlyTheMessagesOwnPartsOfAnActiveAccount) {
  // Stores the part rows, against which the requested part is checked.
  ASSERT_TRUE(open_message(*engine, kMsg, false));
  server.clear_requests();
  auto shown = fetch_shown_part(*engine, kMsg, kPicture);
  ASSERT_TRUE(shown) << shown.error().message;
  EXPECT_EQ(shown->bytes, "PNGDATA");
  EXPECT_EQ(shown->content_type, "image/png");
  EXPECT_FALSE(fetch_shown_part(*engine, kMsg, "p-unlisted"));
  EXPECT_FALSE(fetch_shown_part(*engine, "nope", kPicture));
  // The part id is matched whole; a query tail is not stripped to find the part behind it.
  EXPECT_FALSE(fetch_shown_part(*engine, kMsg, std::string(kPicture) + "?x=1"));

  // A locked or expired address answers the one lock error every other
  // caller gets (with its text for the address), so callers branching on the
  // kind behave alike.
  for (const char* change :
       {"UPDATE accounts SET state = 'session_expired'", "UPDATE accounts SET state = 'locked'",
        "DELETE FROM secrets WHERE kind = 'device_id'"}) {
    SCOPED_TRACE(change);
    exec_sql(*engine, change);
    server.clear_requests();
    auto refused = fetch_shown_part(*engine, kMsg, kPicture);
    ASSERT_FALSE(refused);
    // The expected error is taken from the shared account check instead of being spelled out, so
    // the two texts can't drift apart. The same part was shown above, so having fetched it before
    // gives no way past the check.
    const auto expected = require_active_account(engine->store(), "a1");
    ASSERT_FALSE(expected);
    EXPECT_EQ(refused.error().code, "account_locked");
    EXPECT_EQ(refused.error().kind, ErrorKind::Auth);
    EXPECT_EQ(refused.error().message, expected.error().message);
    EXPECT_TRUE(server.requests().empty());  // nothing asked of the service for a locked address
  }
}

TEST(PartNames, EveryIdIsOneSafeSegmentAndNamesKeepLettersAndNumbers) {
  // Letters and numbers of any script stay, as do dots, spaces and dashes. Separators, colons and
  // parentheses become underscores, and a four-byte emoji becomes a single one. Dots are replaced
  // when the name is just "..", but "../x" keeps them, since ".._x" is an ordinary name. The emoji
  // literal is split because the "b" would otherwise be read as part of the hex escape.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"Report (final).pdf", "Report _final_.pdf"},
      {"../x", ".._x"},
      {"日本 ١٢.txt", "日本 ١٢.txt"},
      {"a\xF0\x9F\x99\x82"
       "b",
       "a_b"},
      {"..", "__"},
      {"", ""},
      {"x\\y:z", "x_y_z"}};
  for (const auto& [in, out] : names) EXPECT_EQ(safe_part_name(in), out) << in;

  TempDir dir;
  auto engine = open_test_engine(dir.path());
  const fs::path root = dir.path() / "parts";
  // Ids that try to climb out still give exactly three levels under the root: account, message and
  // file.
  const fs::path p = part_cache_path(*engine, "../..", "/etc", "../../passwd", "f.txt");
  EXPECT_EQ(p.parent_path().parent_path().parent_path(), root);
  EXPECT_TRUE(in_parts_folder(*engine, p));
  // Only eight characters of a long part id are used; a shorter one goes in whole.
  EXPECT_EQ(part_cache_path(*engine, "a", "m", "abcdefghijk", "f").filename(), "abcdefgh-f");
  EXPECT_EQ(part_cache_path(*engine, "a", "m", "abc", "f").filename(), "abc-f");
  // This path begins with the root's text but leads out of it, so comparing prefixes would wrongly
  // accept it. The root itself doesn't count as being inside either.
  EXPECT_FALSE(in_parts_folder(*engine, root / ".." / "mail.db"));
  EXPECT_FALSE(in_parts_folder(*engine, root));
}

}  // namespace
}  // namespace mail_core::testing
