// The Files list, opening through the files cache, its eviction and attaching
// from Files, over real HTTP to the stand-in service.
#include "files/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "files/attach.hpp"
#include "files/files_cache.hpp"
#include "mail_base/background.hpp"
#include "mail_core/drafts.hpp"
#include "mail_core/rpc.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_core/store/settings.hpp"
#include "sync_fixture.hpp"
#include "test_support/zip_fixtures.hpp"

using mail_base::join_background_tasks;
using mail_base::real_clock;
using mail_records::Draft;
using mail_records::DraftAttachment;
using mail_records::ErrorKind;

namespace mail_core {
namespace {

namespace fs = std::filesystem;
using test_support::read_whole_file;
using testing::json;
using testing::query_int;

// Lowercase with hyphens is the form the cache folders and attachment states use; the attaching
// tests pass in other spellings and expect these back.
const std::string kId1 = "0a1b2c3d-0000-4000-8000-000000000001";
const std::string kId2 = "0a1b2c3d-0000-4000-8000-000000000002";
const std::string kId3 = "0a1b2c3d-0000-4000-8000-000000000003";

// Starts the fixture with an empty list, after which a test shapes the service's Files through
// control and seed. The engine under test then talks to that service, and the helpers below show
// what it fetched and what it left on disk.
class FilesTest : public testing::SyncFixture {
 protected:
  void SetUp() override { start(json::array()); }

  // A failed ASSERT here leaves this helper but not the calling test, which goes on with the
  // failure recorded.
  void control(const json& body) {
    auto reply = world.control("files", body);
    ASSERT_TRUE(reply && reply->status == 200) << (reply ? reply->body : "no reply");
  }
  void seed(const json& files) { control({{"mailbox", testing::kAnn}, {"files", files}}); }
  // The service's own count of downloads, which tells an open answered from the cache from one
  // that fetched again.
  std::uint64_t downloads() { return world.state()["files"]["downloads"].get<std::uint64_t>(); }
  fs::path cache() const { return dir->path() / "files-cache"; }
  // An entry is a folder named by the file id under its account, holding meta.json and a `payload`
  // folder with the file itself.
  fs::path entry(const std::string& id) const { return cache() / "a1" / id; }

  // Tests add further keys to the returned object, such as "disposition", "download" or "repeat",
  // to change how the service serves the file.
  static json file(const std::string& id, const std::string& name, const std::string& content,
                   const std::string& type = "application/pdf") {
    return {{"id", id}, {"filename", name}, {"contentType", type}, {"content", content}};
  }
};

// Three files and a limit of 2 give a full first page, a cursor, and a second page with the one
// row left and a null cursor.
TEST_F(FilesTest, ListPagesSearchesChecksAndRecordsAttachable) {
  seed(json::array(
      {file(kId1, "report.pdf", "a"),
       file(kId2, "Budget.xlsx", "b", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
       file(kId3, "notes.txt", "c", "text/plain")}));
  auto page = rpc_call(*engine, "filesList", {{"accountId", "a1"}, {"limit", 2}});
  ASSERT_TRUE(page) << page.error().message;
  EXPECT_EQ((*page)["data"].size(), 2u);
  EXPECT_EQ((*page)["page"]["hasMore"], true);
  EXPECT_EQ((*page)["attachable"], true);
  EXPECT_FALSE((*page)["data"][0].contains("fileSafety"));
  EXPECT_EQ((*page)["data"][0]["counterpart"]["name"], nullptr);
  const auto cursor = (*page)["page"]["cursor"].get<std::string>();
  page = rpc_call(*engine, "filesList", {{"accountId", "a1"}, {"cursor", cursor}});
  ASSERT_TRUE(page);
  ASSERT_EQ((*page)["data"].size(), 1u);
  EXPECT_EQ((*page)["data"][0]["filename"], "notes.txt");
  EXPECT_EQ((*page)["page"]["cursor"], nullptr);

  // The request below shows the clean-up: the search text is trimmed to "budget" and a limit of 0
  // is raised to 1.
  page = rpc_call(*engine, "filesList",
                  {{"accountId", "a1"}, {"q", "  budget "}, {"kind", "spreadsheet"}, {"limit", 0}});
  ASSERT_TRUE(page);
  ASSERT_EQ((*page)["data"].size(), 1u);
  EXPECT_EQ(requests_to("/mailbox/files").back().target,
            "/v1/mailbox/files?kind=spreadsheet&q=budget&limit=1");
  {
    // The block ends the guard's hold on the store before the next calls into the engine. Listing
    // has stored the server's attachable answer for this account as "1".
    DbGuard db(engine->store());
    EXPECT_EQ(get_setting(db, "files_attachable:a1").value(), "1");
  }

  // Kinds are matched with their case, so "Image" is refused although "image" is on the list.
  auto bad = rpc_call(*engine, "filesList", {{"accountId", "a1"}, {"kind", "Image"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message,
            "kind: one of all, image, pdf, document, spreadsheet, video, audio, text, other");
  // The limit is 200 characters: 201 is stopped by the argument check, while 200 gets past it and
  // fails for another reason.
  bad = rpc_call(*engine, "filesList", {{"accountId", "a1"}, {"cursor", std::string(201, 'c')}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "cursor: too long");
  EXPECT_TRUE(
      rpc_call(*engine, "filesList", {{"accountId", "a1"}, {"cursor", std::string(200, 'c')}}).error().code !=
      "bad_argument");  // the service refuses it, not the check
}

// An explanation under "file" needs both a received file and a verdict whose kind is "file". The
// four rows have both, the wrong direction, the wrong verdict kind, and no verdict.
TEST_F(FilesTest, ReceivedRowsWithAFileVerdictCarryTheirExplanation) {
  const json script = {{"kind", "file"}, {"examined", true}, {"extension", "js"}, {"runnable", "script"}};
  json received = file(kId1, "run.js", "x", "text/javascript");
  received["fileSafety"] = script;
  json sent = received;
  sent["id"] = kId2;
  sent["direction"] = "sent";
  json other_kind = file(kId3, "doc.pdf", "y");
  // Runnable like the first verdict, so the kind alone is what keeps this row from being
  // explained.
  other_kind["fileSafety"] = {{"kind", "pdf"}, {"examined", true}, {"runnable", "script"}};
  seed(json::array(
      {received, sent, other_kind, file("0a1b2c3d-0000-4000-8000-000000000004", "plain.pdf", "z")}));

  auto page = rpc_call(*engine, "filesList", {{"accountId", "a1"}});
  ASSERT_TRUE(page) << page.error().message;
  const json& rows = (*page)["data"];
  ASSERT_EQ(rows.size(), 4u);
  const json& shown = rows[0];
  ASSERT_TRUE(shown.contains("file"));
  EXPECT_EQ(shown["file"]["flagged"], true);
  EXPECT_EQ(shown["file"]["finding"], "runnable");
  EXPECT_EQ(shown["file"]["label"]["key"], "fileSafety.label.script");
  EXPECT_EQ(shown["file"]["sentences"][0]["key"], "fileSafety.runnable.ext");
  EXPECT_EQ(shown["file"]["sentences"][0]["args"]["ext"], ".js");
  EXPECT_EQ(shown["file"]["note"], nullptr);
  // The expected list is exact and alphabetical, the order in which the object yields its keys. A
  // field added to or dropped from a row fails here and has to be changed on purpose.
  std::vector<std::string> keys;
  for (auto it = shown.begin(); it != shown.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"contentType", "counterpart", "direction", "file", "fileSafety",
                                            "filename", "id", "kind", "message", "occurredAt", "sizeBytes"}));

  EXPECT_TRUE(rows[1].contains("fileSafety"));
  EXPECT_FALSE(rows[1].contains("file")) << "a sent file is not explained";
  EXPECT_FALSE(rows[2].contains("file")) << "only a verdict on a file is explained";
  EXPECT_FALSE(rows[3].contains("file"));
  EXPECT_FALSE(rows[3].contains("fileSafety"));
}

// Listing and opening must report the same code, so a caller can treat both alike.
TEST_F(FilesTest, AServerWithoutFilesAnswersFilesUnavailable) {
  control({{"unavailable", true}});
  auto page = list_files(*engine, "a1", {});
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().code, "files_unavailable");
  EXPECT_EQ(page.error().message, "Files isn't available on this server yet.");
  auto opened = open_workspace_file(*engine, "a1", kId1, std::nullopt);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().code, "files_unavailable");
}

// Follows one entry through a first fetch, a cache hit and three ways of going out of date, with
// the download count rising by one for each refetch.
TEST_F(FilesTest, OpensOnceWithinADayAndAgainAfterIt) {
  seed(json::array({file(kId1, "report.pdf", "%PDF-1.7 body")}));
  // The spaces around the id are trimmed before it names the cache folder, as the path check below
  // shows.
  auto first = open_workspace_file(*engine, "a1", "  " + kId1 + " ", "ignored.pdf");
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->filename, "report.pdf");  // the service's name wins
  EXPECT_EQ(first->content_type, "application/pdf");
  EXPECT_EQ(first->size_bytes, 13u);
  EXPECT_EQ(fs::path(first->path), entry(kId1) / "payload" / "report.pdf");
  EXPECT_EQ(read_whole_file(first->path), "%PDF-1.7 body");

  // The hit returns the same result as the first open, and the different caller name has no effect
  // on it.
  auto second = open_workspace_file(*engine, "a1", kId1, "other.pdf");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(downloads(), 1u);

  // Fetched 25 hours ago: downloaded again, however recently used.
  auto cached = read_cache_entry(entry(kId1));
  ASSERT_TRUE(cached);
  const std::int64_t now = real_clock().wall_ms();
  // The last two values are the time of last use and the time of fetching. Use is set to now, so
  // the age of the fetch alone must cause the download.
  ASSERT_TRUE(
      write_cache_meta(entry(kId1), {"report.pdf", "application/pdf", 13, now, now - 25 * 3'600'000}));
  ASSERT_TRUE(open_workspace_file(*engine, "a1", kId1, std::nullopt));
  EXPECT_EQ(downloads(), 2u);
  // A fetch time in the future (the clock was put back) is not fresh either.
  ASSERT_TRUE(write_cache_meta(entry(kId1), {"report.pdf", "application/pdf", 13, now, now + 3'600'000}));
  ASSERT_TRUE(open_workspace_file(*engine, "a1", kId1, std::nullopt));
  EXPECT_EQ(downloads(), 3u);
  // A payload whose length changed makes the entry invalid.
  std::ofstream(first->path, std::ios::app) << "x";
  // The refetch wrote 13 bytes; the appended "x" makes 14, which no longer agrees with the size in
  // meta.json.
  ASSERT_TRUE(open_workspace_file(*engine, "a1", kId1, std::nullopt));
  EXPECT_EQ(downloads(), 4u);

  // An empty id, one with an underscore and one of 65 characters are refused by the argument
  // check.
  for (const char* bad : {"", "x_y", "0123456789012345678901234567890123456789012345678901234567890123a"}) {
    auto refused = open_workspace_file(*engine, "a1", bad, std::nullopt);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().message, "partId: not a file id");
  }
  // This id is well formed but was not seeded, so it passes the check and ends in a different
  // error.
  auto missing = open_workspace_file(*engine, "a1", kId3, std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "file_not_found");
}

TEST_F(FilesTest, TheCacheIsTheUsersAloneWhateverTheUmask) {
  seed(json::array({file(kId1, "report.pdf", "%PDF-1.7 body")}));
  // A umask of 0 takes no bits away, so a folder or file created with looser permissions would
  // show them. The mask belongs to the whole process and is put back before the first ASSERT,
  // which could otherwise return with it still at 0.
  const mode_t old_mask = ::umask(0);
  auto opened = open_workspace_file(*engine, "a1", kId1, std::nullopt);
  ::umask(old_mask);
  ASSERT_TRUE(opened) << opened.error().message;
  // Folders must come out as 0700 and files as 0600.
  const auto mode = [](const fs::path& p) { return fs::status(p).permissions(); };
  for (const fs::path& folder :
       {cache(), cache() / ".tmp", entry(kId1).parent_path(), entry(kId1), entry(kId1) / "payload"})
    EXPECT_EQ(mode(folder), fs::perms::owner_all) << folder;
  for (const fs::path& file : {fs::path(opened->path), entry(kId1) / "meta.json"})
    EXPECT_EQ(mode(file), fs::perms::owner_read | fs::perms::owner_write) << file;
}

// Covers a body that ends early and one over the size limit, the latter both with and without a
// length announced in advance.
TEST_F(FilesTest, BrokenDownloadsLeaveNoEntryAndNoPartFile) {
  // Just over 64 MiB: 1,025 bytes 65,473 times.
  json big = file(kId2, "big.bin", std::string(1025, 'z'), "application/octet-stream");
  big["repeat"] = 65'473;
  // The product is 67,109,825 bytes, 961 more than 64 MiB, so the limit is crossed near the very
  // end of the body.
  ASSERT_GT(1025u * 65'473u, kMaxOpenBytes);
  // A chunked reply carries no Content-Length, so the excess can be noticed only while the body is
  // being read.
  big["download"] = "chunked";
  json announced = big;
  announced["id"] = kId3;
  announced["download"] = "normal";
  json cut = file(kId1, "cut.pdf", std::string(100'000, 'q'));
  cut["download"] = "truncated";
  seed(json::array({cut, big, announced}));

  auto truncated = open_workspace_file(*engine, "a1", kId1, std::nullopt);
  ASSERT_FALSE(truncated);
  // A cut body counts as a network failure, not as a shorter file.
  EXPECT_EQ(truncated.error().kind, ErrorKind::Network);
  for (const auto& id : {kId2, kId3}) {
    auto too_large = open_workspace_file(*engine, "a1", id, std::nullopt);
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().code, "file_too_large");
    EXPECT_EQ(too_large.error().message, "This file is larger than 64 MB, too large to open here.");
  }
  for (const auto& id : {kId1, kId2, kId3}) EXPECT_FALSE(fs::exists(entry(id)));
  // is_empty throws if the folder does not exist, so this also requires that .tmp was created.
  EXPECT_TRUE(fs::is_empty(cache() / ".tmp"));
}

// Three Content-Disposition headers: one with a path in the name, one with a plain and an encoded
// name, and one without a name.
TEST_F(FilesTest, TheServicesFileNameReachesTheDiskAsOneSafeSegment) {
  json evil = file(kId1, "x", "data");
  evil["disposition"] = "attachment; filename=\"../../../escape.sh\"";
  json utf8 = file(kId2, "x", "data");
  utf8["disposition"] = "attachment; filename=\"plain.txt\"; filename*=UTF-8''%C3%BCber.txt";
  json blank = file(kId3, "x", "data");
  blank["disposition"] = "attachment";
  seed(json::array({evil, utf8, blank}));
  auto opened = open_workspace_file(*engine, "a1", kId1, std::nullopt);
  ASSERT_TRUE(opened) << opened.error().message;
  // Comparing the parent folder shows that no "../" survived in the stored name.
  EXPECT_EQ(fs::path(opened->path).parent_path(), entry(kId1) / "payload");
  EXPECT_FALSE(fs::exists(dir->path() / "escape.sh"));
  opened = open_workspace_file(*engine, "a1", kId2, std::nullopt);
  ASSERT_TRUE(opened);
  // The encoded filename* wins over the plain name, and %C3%BC becomes the two bytes of one
  // letter. The literal is split because "b" and "e" are hex digits and would otherwise be read as
  // part of the \xBC escape.
  EXPECT_EQ(opened->filename,
            "\xC3\xBC"
            "ber.txt");
  opened = open_workspace_file(*engine, "a1", kId3, "  ");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->filename, "file");  // a blank caller name is not tried further
}

// The semicolon is recognised as the separator and the text becomes one unnamed sheet of two rows.
// A zip file can be opened but has no table, which has its own error code.
TEST_F(FilesTest, FilesTableReadsTheCachedFile) {
  json csv = file(kId1, "data.csv", "a;b\n1;2\n", "text/csv; charset=utf-8");
  json zip = file(kId2, "x.zip", "PK", "application/zip");
  seed(json::array({csv, zip}));
  auto table = rpc_call(*engine, "filesTable", {{"accountId", "a1"}, {"partId", kId1}});
  ASSERT_TRUE(table) << table.error().message;
  EXPECT_EQ(table->dump(),
            R"({"moreSheets":false,"sheets":[{"name":"","rows":[["a","b"],["1","2"]],"truncated":false}]})");
  auto none = rpc_call(*engine, "filesTable", {{"accountId", "a1"}, {"partId", kId2}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, "file_no_table");
  auto opened = rpc_call(*engine, "filesOpen", {{"accountId", "a1"}, {"partId", kId1}});
  ASSERT_TRUE(opened);
  // The charset parameter the service sent is dropped from the content type.
  EXPECT_EQ((*opened)["contentType"], "text/csv");
}

// ---- eviction ----

class Eviction : public ::testing::Test {
 protected:
  // Must be declared before `root`, which is initialised from it; members are initialised in order
  // of declaration.
  testing::TempDir dir;
  fs::path root = dir.path() / "files-cache";
  // A fixed time handed to evict_files_cache, so ages are exact and do not depend on how long the
  // test runs.
  std::int64_t now = 1'800'000'000'000;

  // Creates a valid entry whose ages are counted back from `now` in milliseconds. The default
  // fetch age of one minute keeps it fresh, so use and size decide its fate.
  fs::path add(const std::string& name, std::uint64_t size, std::int64_t used_ago_ms,
               std::int64_t fetched_ago_ms = 60'000) {
    const fs::path e = root / "acct" / name;
    fs::create_directories(e / "payload");
    std::ofstream(e / "payload" / "f.bin").close();
    fs::resize_file(e / "payload" / "f.bin", size);  // sparse: the length is what counts
    EXPECT_TRUE(write_cache_meta(
        e, {"f.bin", "application/octet-stream", size, now - used_ago_ms, now - fetched_ago_ms}));
    return e;
  }
};

constexpr std::uint64_t MiB = 1u << 20;

// 300 MiB is over the budget of 256 MiB. Dropping the least recently used entry leaves 200 MiB, so
// eviction stops there.
TEST_F(Eviction, LeastRecentlyUsedGoFirstDownToTheBudget) {
  const auto a = add("a", 100 * MiB, 30'000'000);
  const auto b = add("b", 100 * MiB, 20'000'000);
  const auto c = add("c", 100 * MiB, 10'000'000);
  evict_files_cache(root, std::nullopt, 0, now);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(fs::exists(b));
  EXPECT_TRUE(fs::exists(c));
}

// Twice 128 MiB is exactly 256 MiB, and nothing goes. One more byte passes the budget, and the
// oldest entry goes, not the new one.
TEST_F(Eviction, ExactlyTheBudgetStaysAndOneByteMoreRemovesTheOldest) {
  const auto a = add("a", 128 * MiB, 20'000'000);
  const auto b = add("b", 128 * MiB, 10'000'000);
  evict_files_cache(root, std::nullopt, 0, now);
  EXPECT_TRUE(fs::exists(a));
  const auto c = add("c", 1, 5'000'000);
  evict_files_cache(root, std::nullopt, 0, now);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(fs::exists(b));
  EXPECT_TRUE(fs::exists(c));
}

// Gives each reason for keeping or removing an item its own entry, then runs one eviction over all
// of them.
TEST_F(Eviction, ProtectedKeptBusyStaleAndAbandonedItems) {
  const auto recent = add("recent", 200 * MiB, 120'000);  // used two minutes ago
  const auto old = add("old", 200 * MiB, 50'000'000);
  const auto busy = add("busy", 200 * MiB, 60'000'000);  // another open holds it
  const auto stale = add("stale", 1, 60'000'000, 25 * 3'600'000);
  // A negative age puts the fetch time one hour ahead of the clock; such an entry is treated as
  // stale.
  const auto future = add("future", 1, 60'000'000, -3'600'000);  // fetched "in an hour"
  // The longest unused of the large entries. It survives because it is passed as the entry to
  // keep.
  const auto kept = add("kept", 200 * MiB, 90'000'000);
  // Folders without a meta.json are invalid entries, so they are judged by modification time
  // instead.
  fs::create_directories(root / "acct" / "young-invalid");
  fs::create_directories(root / "acct" / "old-invalid");
  fs::create_directories(root / ".tmp");
  std::ofstream(root / ".tmp" / "young.part") << "x";
  std::ofstream(root / ".tmp" / "old.part") << "x";
  // This run's clock is the file system's: mark the old items two hours back.
  now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch())
            .count();
  const auto two_hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  fs::last_write_time(root / ".tmp" / "old.part", two_hours_ago);
  fs::last_write_time(root / "acct" / "old-invalid", two_hours_ago);
  // The entries were dated from the fixed time. Shifting both times by the same amount keeps their
  // ages: one used 120,000 ms before the old `now` is still two minutes old under the new one.
  for (const auto& e : {recent, old, busy, stale, future, kept}) {
    auto m = read_cache_entry(e)->meta;
    const std::int64_t shift = now - 1'800'000'000'000;
    m.last_used_ms += shift;
    m.fetched_ms += shift;
    ASSERT_TRUE(write_cache_meta(e, m));
  }
  // A static can be read by a lambda without captures, and such a lambda converts to a plain
  // function pointer.
  static fs::path busy_entry;
  busy_entry = busy;
  evict_files_cache(root, kept, 300, now, [](const fs::path& p) { return p == busy_entry; });
  // The three survivors hold 600 MiB, well over the budget: recent use, being held and being the
  // kept entry all outrank it.
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(busy));
  EXPECT_FALSE(fs::exists(old));  // 1 GiB counted: the only removable candidate goes
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(future));
  EXPECT_TRUE(fs::exists(root / "acct" / "young-invalid"));
  EXPECT_FALSE(fs::exists(root / "acct" / "old-invalid"));
  EXPECT_TRUE(fs::exists(root / ".tmp" / "young.part"));
  EXPECT_FALSE(fs::exists(root / ".tmp" / "old.part"));
  evict_files_cache(dir.path() / "nothing-here", std::nullopt, 0, now);  // no root: nothing to do
}

// The part after the last slash of either kind is kept. Windows device names get an underscore in
// front, whatever their case, but COM10 is not one of them. Leading dots and trailing dots and
// spaces go, and a name with nothing left becomes "file". Forbidden characters and tabs turn into
// underscores, while zero-width and direction marks vanish.
TEST(CacheFileName, MakesOneSafeSegment) {
  // Names are cut to 120 characters with the extension kept: 115 letters and the 5 characters of
  // ".xlsx". An extension of 21 characters is too long to be kept, so that name is simply cut
  // after 120 letters.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a/b\\c.txt", "c.txt"},
      {"CON.txt", "_CON.txt"},
      {"com1", "_com1"},
      {"COM10.txt", "COM10.txt"},
      {"..hidden", "hidden"},
      {"report. . .", "report"},
      {"   ", "file"},
      {"..", "file"},
      {"a<b>:c\"d|e?f*g", "a_b__c_d_e_f_g"},
      {"x\u200By\u202Ez.txt", "xyz.txt"},
      {"tab\there", "tab_here"},
      {std::string(195, 'n') + ".xlsx", std::string(115, 'n') + ".xlsx"},
      {std::string(180, 'n') + ".averyveryverylongext", std::string(120, 'n')},
  };
  for (const auto& c : cases) EXPECT_EQ(cache_file_name(c.in), c.out) << c.in;
  // 120 characters of four bytes each would pass no file system's name limit.
  std::string wide;
  // The name is 520 bytes before its extension. Cutting by characters alone would leave 116 of
  // these and ".txt", or 468 bytes, so a limit of 255 bytes has to apply as well.
  for (int i = 0; i < 130; ++i) wide += "\U0001F600";
  const auto name = cache_file_name(wide + ".txt");
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(name.ends_with(".txt"));
}

// ---- attaching from Files ----

class AttachFromFiles : public FilesTest {
 protected:
  // The attach calls take the id of a draft that is already stored, so this saves one without
  // attachments and returns the saved copy.
  Draft new_draft() {
    Draft d;
    d.account_id = "a1";
    d.to = {"bob@example.net"};
    d.subject = "Files";
    auto saved = save_draft(*engine, d, false);
    EXPECT_TRUE(saved) << saved.error().message;
    return *saved;
  }
  // Sets the service's reply to a given method and path, which is how the tests make a draft push
  // fail or take long.
  void control_script(const json& reply) {
    auto scripted = world.control("script", reply);
    ASSERT_TRUE(scripted && scripted->status == 200);
  }
};

// Braces, a URN prefix, capitals and missing hyphens are all spellings of the same id form. Four
// picks give three attachments because the first two name one file.
TEST_F(AttachFromFiles, AddsEachFileOnceUnderItsLowercaseId) {
  const Draft d = new_draft();
  // The push fails, so the entries stay as they were added.
  control_script({{"method", "POST"}, {"path", "/v1/mailbox/drafts"}, {"status", 503}});
  std::vector<PickedFileRef> picked = {
      {"{0A1B2C3D-0000-4000-8000-000000000001}", "a.pdf", "", 10},
      {"URN:UUID:0a1b2c3d-0000-4000-8000-000000000001", "a.pdf", "", 10},  // the same file
      {"0A1B2C3D000040008000000000000002", "b.csv", "  text/csv ", 20},
      {"0a1b2c3d-0000-4000-8000-000000000003", "c.bin", "   ", 30},
  };
  auto draft = attach_from_files(*engine, d.id, picked);
  ASSERT_TRUE(draft) << draft.error().message;
  ASSERT_EQ(draft->attachments.size(), 3u);
  // A "file:" state marks an attachment that the service has yet to make; it carries the id in its
  // normal form.
  EXPECT_EQ(draft->attachments[0].state, "file:" + kId1);
  EXPECT_EQ(draft->attachments[1].state, "file:" + kId2);
  // A given content type is stored with its spaces as it came; a blank one is replaced by the
  // general binary type.
  EXPECT_EQ(draft->attachments[1].content_type, "  text/csv ");
  EXPECT_EQ(draft->attachments[2].content_type, "application/octet-stream");
  EXPECT_FALSE(draft->attachments[0].id);

  // Picked again: nothing changes and nothing is asked of the service.
  server.clear_requests();
  auto again = attach_from_files(*engine, d.id, {{kId1, "a.pdf", "", 10}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->attachments.size(), 3u);
  EXPECT_TRUE(requests_to("/mailbox/files").empty());
}

// A refusal covers the whole list: one bad entry keeps the good ones beside it from being saved.
TEST_F(AttachFromFiles, RefusalsSaveNothing) {
  const Draft d = new_draft();
  // The second id has hex digits only but is 35 characters long; the next call has the right
  // length but ends in "g".
  auto bad = attach_from_files(*engine, d.id, {{kId1, "a", "", 1}, {std::string(35, 'a'), "b", "", 1}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "files: not a file id");
  auto g = attach_from_files(*engine, d.id, {{"0a1b2c3d-0000-4000-8000-00000000000g", "b", "", 1}});
  ASSERT_FALSE(g);
  // The oversized file stands between two small ones, so saving the entries before it or after it
  // would both be noticed.
  auto too_big = attach_from_files(
      *engine, d.id, {{kId1, "a", "", 1}, {kId2, "huge.bin", "", 1'000'000'000}, {kId3, "c", "", 1}});
  ASSERT_FALSE(too_big);
  EXPECT_TRUE(load_draft(engine->store(), d.id)->attachments.empty());

  // With no earlier yes stored for the account, attaching learns from the service that it cannot,
  // and stores that answer as "0".
  control({{"attachable", false}});
  auto refused = attach_from_files(*engine, d.id, {{kId1, "a", "", 1}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "files_attach_unavailable");
  EXPECT_EQ(refused.error().message,
            "This server cannot attach from Files yet. Save the file and attach it instead.");
  EXPECT_TRUE(load_draft(engine->store(), d.id)->attachments.empty());
  DbGuard db(engine->store());
  EXPECT_EQ(get_setting(db, "files_attachable:a1").value(), "0");
}

// The push happens inside the call, so the returned draft already has the attachment with the id
// the service gave it, and a link back to the file it came from.
TEST_F(AttachFromFiles, PushesTheDraftAtOnceSoTheServiceMakesTheAttachments) {
  seed(json::array({file(kId1, "a.pdf", "hello")}));
  const Draft d = new_draft();
  auto draft = attach_from_files(*engine, d.id, {{kId1, "a.pdf", "application/pdf", 5}});
  ASSERT_TRUE(draft) << draft.error().message;
  ASSERT_EQ(draft->attachments.size(), 1u);
  const DraftAttachment& made = draft->attachments[0];
  EXPECT_EQ(made.state, "ready");
  ASSERT_TRUE(made.id);
  EXPECT_EQ(made.source_file_id, kId1);
  // One request is expected, carrying the file's id and not its contents.
  EXPECT_EQ(requests_to("/mailbox/drafts").size(), 1u);
  EXPECT_EQ(json::parse(requests_to("/mailbox/drafts")[0].body)["fileIds"], json::array({kId1}));
  EXPECT_EQ(query_int(*engine,
                      "SELECT COUNT(*) FROM pending_ops WHERE kind = 'draft_push' AND message_id = ?1", d.id),
            0)
      << "a settled push needs no queued one";
  // The caller's copy and the stored draft must agree after the push.
  EXPECT_EQ(*load_draft(engine->store(), d.id), *draft);
}

// The reply is delayed by 9 seconds and the call waits 8 for it, so it has to return while the
// push is still running.
TEST_F(AttachFromFiles, APushSlowerThanEightSecondsIsLeftToTheQueue) {
  seed(json::array({file(kId1, "a.pdf", "hello")}));
  const Draft d = new_draft();
  control_script({{"method", "POST"}, {"path", "/v1/mailbox/drafts"}, {"status", 503}, {"delayMs", 9'000u}});
  const auto started = std::chrono::steady_clock::now();
  auto draft = attach_from_files(*engine, d.id, {{kId1, "a.pdf", "", 5}});
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(draft) << draft.error().message;
  // Together the bounds show why the call came back: after 8 seconds it was its own limit, and
  // before 8.9 it cannot have been the reply at 9.
  EXPECT_GE(waited, std::chrono::seconds(8));
  EXPECT_LT(waited, std::chrono::milliseconds(8'900)) << "the call does not wait for the push to end";
  ASSERT_EQ(draft->attachments.size(), 1u);
  EXPECT_EQ(draft->attachments[0].state, "file:" + kId1);
  // The abandoned push ends on its own; the queued one stays for the worker.
  EXPECT_TRUE(join_background_tasks(std::chrono::seconds(30)));
  EXPECT_EQ(query_int(*engine,
                      "SELECT COUNT(*) FROM pending_ops WHERE kind = 'draft_push' AND message_id = ?1", d.id),
            1);
  // The late 503 must leave the attachment as it was, still waiting for the queued push.
  EXPECT_EQ(load_draft(engine->store(), d.id)->attachments[0].state, "file:" + kId1);
}

// A no is asked again on the next call, while a yes is stored and ends the probing.
TEST_F(AttachFromFiles, AttachableProbesUntilTheServerSaysYes) {
  control({{"attachable", false}});
  EXPECT_EQ(rpc_call(*engine, "filesAttachable", {{"accountId", "a1"}})->dump(), R"({"attachable":false})");
  control({{"attachable", true}});
  EXPECT_EQ(rpc_call(*engine, "filesAttachable", {{"accountId", "a1"}})->dump(), R"({"attachable":true})");
  // The probe is an ordinary listing cut down to one row, since the listing's answer also says
  // whether attaching works.
  EXPECT_EQ(requests_to("/mailbox/files").back().target, "/v1/mailbox/files?limit=1");
  server.clear_requests();
  control({{"attachable", false}});
  // The service now says no, yet the answer stays true because it comes from the stored setting.
  EXPECT_EQ(rpc_call(*engine, "filesAttachable", {{"accountId", "a1"}})->dump(), R"({"attachable":true})");
  EXPECT_TRUE(requests_to("/mailbox/files").empty());  // a stored "1" is trusted
}

}  // namespace
}  // namespace mail_core
