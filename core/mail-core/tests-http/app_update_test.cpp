// The mobile update feed and the Android package download, against a feed
// served on loopback.
#include "app_update/app_update.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "mail_core/rpc.hpp"
#include "test_engine.hpp"
#include "test_support/temp_dir.hpp"

namespace mail_core {

using namespace mail_records;
using namespace mail_base;
namespace {

// Tests the mobile update path from feed text to a package on disk: parsing, choosing a release,
// naming and cleaning files, then checking and downloading over HTTP and through rpc_call. The
// plain tests call the helpers directly. The fixture tests share a loopback server whose feed is
// set by offer() or by assigning feed_body and feed_status, and must do so before the call that
// fetches it. Expected checksums are computed here with OpenSSL, apart from the code under test.
std::string sha256_hex(const std::string& bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  std::string out;
  for (unsigned char c : d) out += fmt::format("{:02x}", c);
  return out;
}

TEST(MobileFeed, ReadsOnlyWellFormedFeeds) {
  // An empty object, null platforms and unknown members such as "web" all parse. A release that is
  // present needs its build as an unsigned number and its version as a string, and a repeated
  // member fails the whole feed, even when the second value is null.
  const std::pair<const char*, bool> cases[] = {
      {R"({})", true},
      {R"({"android":null,"ios":null,"web":{"x":1}})", true},
      {R"({"ios":{"version":"2.0","build":5,"url":"https://apps.example/x"}})", true},
      {R"({"ios":{"version":"2.0","build":5,"url":"https://a/x","url":"https://b/x"}})",
       false},  // repeated member
      {R"({"ios":{"version":"2.0","build":5,"url":"https://a/x"},"ios":null})", false},
      {R"({"ios":{"version":"2.0","url":"https://a/x"}})", false},             // no build
      {R"({"ios":{"version":"2.0","build":-1,"url":"https://a/x"}})", false},  // not unsigned
      {R"({"ios":{"version":2,"build":5,"url":"https://a/x"}})", false},
      {R"({"android":{"version":"2.0","build":5,"url":"https://a/x","size":"big"}})", false},
      {R"([])", false},
      {R"({"android":)", false},
  };
  for (const auto& [body, ok] : cases) EXPECT_EQ(read_mobile_feed(body).has_value(), ok) << body;
}

TEST(MobileFeed, OffersOnlyANewerUsableBuild) {
  // 64 characters is the length of a SHA-256 in hex. The capitals matter too: the first case is
  // offered with them, so upper-case digits are accepted.
  const std::string hex(64, 'A');
  MobileRelease android{"2.0", 8, std::nullopt, std::nullopt, "https://dl.example/a.apk", hex};
  MobileRelease ios{"2.0", 8, std::nullopt, std::nullopt, "https://apps.example/id1", std::nullopt};
  struct Case {
    const char* name;
    MobileFeed feed;
    const char* platform;
    std::uint64_t build;
    bool offered;
  };
  // Takes the release by value, so each case alters its own copy and the shared android release
  // stays intact for the rest.
  auto with = [](MobileRelease r, auto change) {
    change(r);
    return r;
  };
  // Each refusal departs from an accepted case in one respect. The feed holds build 8, so an
  // installed 7 gets the offer and an installed 8 does not. The platform name is matched with its
  // case, and only android needs a checksum.
  const Case cases[] = {
      {"newer android", {android, std::nullopt}, "android", 7, true},
      {"same build", {android, std::nullopt}, "android", 8, false},
      {"platform in another case", {android, std::nullopt}, "Android", 7, false},
      {"ios needs no checksum", {std::nullopt, ios}, "ios", 7, true},
      {"other platform", {android, ios}, "web", 7, false},
      {"blank version",
       {with(android, [](auto& r) { r.version = "  "; }), std::nullopt},
       "android",
       7,
       false},
      {"http url",
       {with(android, [](auto& r) { r.url = "http://dl.example/a.apk"; }), std::nullopt},
       "android",
       7,
       false},
      {"no checksum", {with(android, [](auto& r) { r.sha256.reset(); }), std::nullopt}, "android", 7, false},
      {"short checksum",
       {with(android, [](auto& r) { r.sha256 = std::string(63, 'a'); }), std::nullopt},
       "android",
       7,
       false},
      {"not hex",
       {with(android, [](auto& r) { r.sha256 = std::string(63, 'a') + "g"; }), std::nullopt},
       "android",
       7,
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pick_release(c.feed, c.platform, c.build).has_value(), c.offered) << c.name;
}

TEST(MobileFeed, NamesAndCleansPackages) {
  // The space and the slash are dropped from the version, so "1.2 beta/3" becomes "1.2beta3" and
  // cannot add a directory to the path. The version part is also cut to 32 characters, as the
  // 40-letter one shows.
  EXPECT_EQ(package_file_name({"1.2 beta/3", 7, {}, {}, "", {}}), "Ornevo-Mail-1.2beta3-7.apk");
  EXPECT_EQ(package_file_name({std::string(40, 'v'), 7, {}, {}, "", {}}),
            "Ornevo-Mail-" + std::string(32, 'v') + "-7.apk");

  test_support::TempDir dir;
  // With build 7 installed, the packages for 6 and 7 go, and so does every name here ending in
  // ".part", even "other.part". Packages whose build part is "+8" or "x" stay, as does the
  // unrelated text file.
  const char* names[] = {"Ornevo-Mail-1.0-6.apk",
                         "Ornevo-Mail-1.0-7.apk",
                         "Ornevo-Mail-1.1-+8.apk",
                         "Ornevo-Mail-1.1-x.apk",
                         "Ornevo-Mail-1.1-x.apk.part",
                         "notes.txt",
                         "other.part"};
  for (auto n : names) std::ofstream(dir.path() / n) << "x";
  clean_update_downloads(dir.path(), 7);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    left.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before the comparison.
  // Capitals sort ahead of small letters, which puts "notes.txt" last.
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{"Ornevo-Mail-1.1-+8.apk", "Ornevo-Mail-1.1-x.apk", "notes.txt"}));
}

TEST(MobileFeed, TellsHttpsAddresses) {
  EXPECT_TRUE(is_https_url("https://releases.ornevo.com/x"));
  for (auto bad : {"http://releases.ornevo.com/x", "https://", "releases.ornevo.com", ""})
    EXPECT_FALSE(is_https_url(bad)) << bad;
}

// A feed and a package on loopback.
struct MobileLoopback : ::testing::Test {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  // The handler reads the body and status at request time, so a test can change them between calls
  // without restarting the server.
  std::string feed_body;
  int feed_status = 200;
  // 300,000 bytes lies between the two limits used below, 100,000 and 1,048,576, so one package
  // can run past the first and fit within the second.
  std::string package = std::string(300'000, 'k');
  // Atomic because the handler counts on a server thread while the test reads the value on its
  // own.
  std::atomic<int> downloads{0};
  test_support::TempDir dir;

  void SetUp() override {
    server.Get("/downloads/mail/mobile/stable/latest.json",
               [this](const httplib::Request& req, httplib::Response& res) {
                 // Checked on every feed request, so each fetch in these tests must ask caches not
                 // to answer from a stored copy.
                 EXPECT_EQ(req.get_header_value("cache-control"), "no-cache");
                 res.status = feed_status;
                 res.set_content(feed_body, "application/json");
               });
    server.Get("/a.apk", [this](const httplib::Request&, httplib::Response& res) {
      ++downloads;
      res.set_content(package, "application/vnd.android.package-archive");
    });
    // Binding comes before the thread starts, so the port is known when origin() is first used.
    // The wait afterwards keeps a test from connecting before the server is running.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    // Stopping makes listen_after_bind return; joining first would wait forever.
    server.stop();
    thread.join();
  }
  std::string origin() { return "http://127.0.0.1:" + std::to_string(port); }
  // Not created by the fixture: a download has to make this folder itself.
  std::filesystem::path folder() { return dir.path() / "updates"; }
  // Writes an android release of build 8, one above the 7 the tests pass as installed. A missing
  // size is sent as an explicit null, and the default notes are blank on purpose, to show that
  // they come back as null.
  void offer(std::string sha, std::optional<std::uint64_t> size, const char* notes = "  ") {
    nlohmann::json android = {
        {"version", "2.0.1"}, {"build", 8}, {"notes", notes}, {"url", origin() + "/a.apk"}, {"sha256", sha}};
    android["size"] = size ? nlohmann::json(*size) : nlohmann::json(nullptr);
    feed_body = nlohmann::json{{"android", android}}.dump();
  }
};

TEST_F(MobileLoopback, AnswersTheOfferOrNothing) {
  offer(sha256_hex(package), package.size());
  auto offer_answer = check_app_update(folder(), origin(), "android", 7, "");
  ASSERT_TRUE(offer_answer) << offer_answer.error().message;
  ASSERT_TRUE(*offer_answer);
  EXPECT_EQ(write_release_json(**offer_answer),
            nlohmann::json::parse(
                R"({"version":"2.0.1","build":8,"notes":null,"size":300000,"how":"install","url":null})"));
  // The dereference opens the expected, so this checks for a successful answer holding no release.
  // The feed has no ios entry here.
  EXPECT_FALSE(*check_app_update(folder(), origin(), "ios", 7, ""));
  // A 404 means that no update is published and is not an error for the check, unlike the 503 in
  // the next test. The download has nothing to return in that case, so it reports update_none.
  feed_status = 404;
  EXPECT_FALSE(*check_app_update(folder(), origin(), "android", 7, ""));
  auto none = download_app_update(folder(), origin(), 7, "");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, "update_none");
  EXPECT_EQ(none.error().message, "There is no newer version to install.");
}

TEST_F(MobileLoopback, RefusesBrokenFeeds) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    const char* code;
    const char* message;
  };
  // The wrapping takes 8 bytes, 6 before the filler and 2 after it, so the body comes out at
  // exactly kFeedLimit.
  const std::string at_limit = R"({"x":")" + std::string(kFeedLimit - 8, 'a') + R"("})";
  ASSERT_EQ(at_limit.size(), kFeedLimit);
  // A null code marks a case that must succeed. The oversized body only adds a trailing space,
  // which JSON allows, so its size alone can be what refuses it.
  const Case cases[] = {
      {"exactly the limit", 200, at_limit, nullptr, nullptr},
      {"one byte more", 200, at_limit + " ", "update_feed", "The update feed is too large."},
      {"duplicate key", 200, R"({"ios":null,"ios":null})", "update_feed",
       "The update feed could not be read."},
      {"server error", 503, "{}", "update_unreachable", "The update feed answered 503."},
  };
  for (const auto& c : cases) {
    feed_status = c.status;
    feed_body = c.body;
    auto answer = check_app_update(folder(), origin(), "android", 7, "");
    if (!c.code) {
      EXPECT_TRUE(answer) << c.name;
      continue;
    }
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error().code, c.code) << c.name;
    EXPECT_EQ(answer.error().message, c.message) << c.name;
  }
  // Plain http is refused for this host although the fixture's loopback origin is accepted over
  // http.
  auto http = fetch_update_feed("http://releases.ornevo.com/downloads/mail/mobile/stable/latest.json");
  ASSERT_FALSE(http);
  EXPECT_EQ(http.error().message, "The update feed must be https.");
  // Relies on nothing listening on port 1, so the connection itself fails and the error is of the
  // Network kind.
  auto closed = fetch_update_feed("http://127.0.0.1:1/latest.json");
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().code, "update_unreachable");
  EXPECT_EQ(closed.error().kind, ErrorKind::Network);
}

TEST_F(MobileLoopback, DownloadsVerifiesAndKeepsTheVerifiedPackage) {
  // The announced checksum keeps its first 10 digits in lower case and has the rest raised, so the
  // download passes only if case is ignored.
  offer(
      sha256_hex(package).substr(0, 10) +
          [&] {
            std::string rest = sha256_hex(package).substr(10);
            for (char& c : rest) c = static_cast<char>(std::toupper(c));
            return rest;
          }(),
      package.size());
  // The server has a route for the stable feed only, so success here shows that "beta " still
  // leads to the stable path.
  auto path = download_app_update(folder(), origin(), 7, "beta ");
  ASSERT_TRUE(path) << path.error().message;
  EXPECT_EQ(path->filename(), "Ornevo-Mail-2.0.1-8.apk");
  EXPECT_EQ(*sha256_file_hex(*path), sha256_hex(package));
  EXPECT_FALSE(std::filesystem::exists(path->string() + ".part"));
  // Already there and verified: no second download.
  ASSERT_TRUE(download_app_update(folder(), origin(), 7, ""));
  // The second call returned a path, yet the counter stands at 1, so it reused the file on disk.
  EXPECT_EQ(downloads, 1);
}

TEST_F(MobileLoopback, AWrongChecksumOrSizeLeavesNoPackageBehind) {
  struct Case {
    const char* name;
    std::string sha;
    std::optional<std::uint64_t> size;
    const char* message;
  };
  // The first case announces no size, so only the checksum can refuse it. Announcing 300,001 bytes
  // for a 300,000-byte package fails at the end with the checksum message, while announcing
  // 299,999 is refused as larger than announced.
  const Case cases[] = {
      {"wrong checksum", std::string(64, '0'), std::nullopt,
       "The download didn\u2019t match Ornevo\u2019s checksum, so it was deleted. Nothing was installed."},
      {"one byte short", sha256_hex(package), package.size() + 1,
       "The download didn\u2019t match Ornevo\u2019s checksum, so it was deleted. Nothing was installed."},
      {"one byte long", sha256_hex(package), package.size() - 1, "The download is larger than announced."},
  };
  for (const auto& c : cases) {
    offer(c.sha, c.size);
    auto path = download_app_update(folder(), origin(), 7, "");
    ASSERT_FALSE(path) << c.name;
    EXPECT_EQ(path.error().code, "update_corrupt") << c.name;
    EXPECT_EQ(path.error().message, c.message) << c.name;
    // No package and no partial file: a refusal removes it at once.
    EXPECT_TRUE(std::filesystem::is_empty(folder())) << c.name;
  }
}

TEST_F(MobileLoopback, APackagePastTheLimitIsDeletedAtOnceAndSaysWhy) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> size;
    std::uint64_t limit;
    const char* message;
  };
  // The lower of the two bounds decides the message. An announced 400,000 against a limit of
  // 100,000 reports the limit; an announced 200,000 under a limit of 1,048,576 reports the
  // announced size.
  const Case cases[] = {
      {"no size announced", std::nullopt, 100'000,
       "The download ran past 100000 bytes, more than an update may be, so it was deleted. Nothing was "
       "installed."},
      {"a size over the limit announced", 400'000, 100'000,
       "The download ran past 100000 bytes, more than an update may be, so it was deleted. Nothing was "
       "installed."},
      {"a smaller size announced", 200'000, 1'048'576, "The download is larger than announced."},
  };
  // A zero umask masks no permission bits, so the modes checked at the end are those the download
  // code sets itself. The umask belongs to the whole process, which is why the old one is put
  // back.
  const mode_t old_mask = ::umask(0);
  for (const auto& c : cases) {
    offer(sha256_hex(package), c.size);
    auto path = download_app_update(folder(), origin(), 7, "", c.limit);
    ASSERT_FALSE(path) << c.name;
    EXPECT_EQ(path.error().code, "update_corrupt") << c.name;
    EXPECT_EQ(path.error().message, c.message) << c.name;
    EXPECT_TRUE(std::filesystem::is_empty(folder())) << c.name;
  }
  // The folder is the user's alone, whatever the umask; so is a package.
  offer(sha256_hex(package), package.size());
  auto path = download_app_update(folder(), origin(), 7, "");
  ::umask(old_mask);
  ASSERT_TRUE(path) << path.error().message;
  // Together these are 0700 for the folder and 0600 for the package.
  EXPECT_EQ(std::filesystem::status(folder()).permissions(), std::filesystem::perms::owner_all);
  EXPECT_EQ(std::filesystem::status(*path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(MobileLoopback, TheMethodsAnswerThroughTheCallSurface) {
  // Builds with the update test hooks take the release site from here.
  ::setenv("OV_UPDATE_ORIGIN", origin().c_str(), 1);
  // The engine gets its own directory, and the last check expects the package in "updates" beneath
  // it, not in the fixture's folder().
  auto engine = testing::open_test_engine(dir.path() / "engine");
  ASSERT_TRUE(engine);
  offer(sha256_hex(package), package.size(), "Notes");
  auto offered = rpc_call(*engine, "appUpdate", {{"platform", "android"}, {"build", 7}});
  ASSERT_TRUE(offered) << offered.error().message;
  EXPECT_EQ(*offered,
            nlohmann::json::parse(
                R"({"version":"2.0.1","build":8,"notes":"Notes","size":300000,"how":"install","url":null})"));
  // A negative build is rejected as an argument, before any question of which release to offer.
  auto bad = rpc_call(*engine, "appUpdate", {{"platform", "android"}, {"build", -1}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, "bad_argument");
  // The feed argument must be a string, so 5 fails. The string "ignored" passes and still yields
  // the stable package.
  EXPECT_FALSE(rpc_call(*engine, "downloadAppUpdate", {{"build", 7}, {"feed", 5}}));
  auto path = rpc_call(*engine, "downloadAppUpdate", {{"build", 7}, {"feed", "ignored"}});
  ASSERT_TRUE(path) << path.error().message;
  EXPECT_EQ((*path)["path"], (dir.path() / "engine" / "updates" / "Ornevo-Mail-2.0.1-8.apk").string());
  ::unsetenv("OV_UPDATE_ORIGIN");
}

}  // namespace
}  // namespace mail_core
