/*
 * Runs the updater from feed check to installation against an in-memory server, with real
 * signatures and real files in a temporary folder. A test arranges the server's answers, calls
 * run_check, then looks at the published states, the error lines and the download folder. The
 * restart tests go on to hand the verified package to an installer callback or a small shell
 * script. Most updaters come from the shared fixture and keep references to its recorder and
 * server, so they are locals that die before it.
 */
#include "updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "install.hpp"
#include "mail_base/private_files.hpp"
#include "test_support/temp_dir.hpp"
#include "updater_support.hpp"

namespace updater {
namespace {

using testing::config_for;
using testing::manifest_for;
using testing::package_of;
using testing::Recorder;
using testing::signature_for;

// Answers from memory, in pieces of `piece` bytes.
struct FakeServer {
  // Assigning a fresh Answer also resets the two length members, so a test that changes them must
  // do so after calling offer().
  struct Answer {
    int status = 200;
    std::string body{};
    bool announce_length = true;
    std::optional<std::uint64_t> announced{};  // a Content-Length other than the body's
  };
  std::map<std::string, Answer> answers;
  std::size_t piece = 65536;
  std::atomic<int> package_requests{0};

  HttpGet http() {
    return [this](const std::string& url, const std::string& accept,
                  const std::function<bool(const HttpHead&)>& on_head,
                  const std::function<bool(std::string_view)>& on_chunk) -> std::expected<void, std::string> {
      // The accept header tells a package request from a feed request. Counting comes before the
      // lookup, so a request that fails is counted too.
      if (accept == "application/octet-stream") ++package_requests;
      auto it = answers.find(url);
      // An unknown URL acts as a connection failure, which is why erasing an answer is enough to
      // make a host unreachable.
      if (it == answers.end()) return std::unexpected(std::string("Couldn't connect to server"));
      const Answer& a = it->second;
      // An explicit `announced` wins over the body size. With neither in force the head has no
      // length, as when a server sends no Content-Length.
      HttpHead head{a.status, a.status == 404 ? "Not Found" : "OK",
                    a.announced         ? a.announced
                    : a.announce_length ? std::optional<std::uint64_t>(a.body.size())
                                        : std::nullopt};
      // A callback that returns false ends the transfer without a transport error, so the updater
      // has to remember for itself why it stopped.
      if (!on_head(head)) return {};
      // substr shortens the last piece: 1,300,000 bytes make 19 pieces of 65,536 and one of
      // 54,816.
      for (std::size_t at = 0; at < a.body.size(); at += piece)
        if (!on_chunk(std::string_view(a.body).substr(at, piece))) return {};
      return {};
    };
  }
};

constexpr const char* kFeed = "https://releases.test/downloads/mail/stable/latest.json";
constexpr const char* kPackageUrl = "https://releases.test/ornevo-mail_0.2.0_amd64.deb";

// GoogleTest builds a new fixture for each test, so keys, recorded events and server answers do
// not carry over from one test to the next.
struct UpdaterTest : ::testing::Test {
  KeyPair keys = generate_key_pair();
  Recorder rec;
  FakeServer server;
  std::string package = package_of(1'300'000);

  // Serves `bytes` but signs `signed_bytes`. Passing the same string twice gives a good release,
  // and passing different ones gives a package whose signature cannot match.
  void offer(const std::string& version, const std::string& bytes, const std::string& signed_bytes) {
    server.answers[kFeed] = {200,
                             manifest_for(version, kPackageUrl, signature_for(keys, signed_bytes, version))};
    server.answers[kPackageUrl] = {200, bytes};
  }
  Updater make(const char* current = "0.1.30") {
    return Updater(config_for(rec, keys, server.http(), current));
  }
};

TEST_F(UpdaterTest, ANewerSignedReleaseIsDownloadedAndReady) {
  offer("0.2.0", package, package);
  auto u = make();
  auto final_state = u.run_check(kFeed);
  ASSERT_TRUE(std::holds_alternative<state::Ready>(final_state));
  // 1.3 MB in 64 KiB pieces: progress after 512 KiB and after 1 MiB only.
  EXPECT_EQ(rec.states(),
            (std::vector<std::string>{"checking", "downloading", "downloading", "downloading", "ready"}));
  // The first downloading state goes out before the response head is known, so its total is null
  // although the server announces a length.
  EXPECT_EQ(rec.events[1]["state"].dump(),
            R"({"state":"downloading","version":"0.2.0","received":0,"total":null})");
  // Eight pieces of 65,536 bytes make 524,288 and sixteen make 1,048,576. The next step would be
  // 1,572,864, past the end of the package.
  EXPECT_EQ(rec.events[2]["state"]["received"], 524288);
  EXPECT_EQ(rec.events[2]["state"]["total"], 1300000);
  EXPECT_EQ(rec.events[3]["state"]["received"], 1048576);
  EXPECT_EQ(rec.events.back().dump(),
            R"({"support":{"mode":"inApp","install":"deb"},"currentVersion":"0.1.30",)"
            R"("state":{"state":"ready","version":"0.2.0","notes":"Quicker start"}})");
  EXPECT_TRUE(u.has_pending());
  EXPECT_TRUE(rec.errors.empty());
}

TEST_F(UpdaterTest, ASmallPackageWithoutLengthPublishesOnlyTheFirstProgress) {
  // Two pieces, well short of the 512 KiB progress step, so the initial downloading state is the
  // sole one.
  std::string small = package_of(100'000);
  offer("0.2.0", small, small);
  server.answers[kPackageUrl].announce_length = false;
  auto u = make();
  (void)u.run_check(kFeed);
  EXPECT_EQ(rec.states(), (std::vector<std::string>{"checking", "downloading", "ready"}));
  EXPECT_TRUE(rec.events[1]["state"]["total"].is_null());
}

TEST_F(UpdaterTest, ATamperedPackageIsRefused) {
  std::string tampered = package;
  // Flipping one bit leaves the size and the archive header as they were, so nothing but the
  // signature check can notice the change.
  tampered[700'000] ^= 1;
  offer("0.2.0", tampered, package);
  auto u = make();
  (void)u.run_check(kFeed);
  EXPECT_EQ(rec.states().back(), "refused");
  EXPECT_EQ(rec.events.back()["state"].dump(), R"({"state":"refused","version":"0.2.0"})");
  ASSERT_EQ(rec.errors.size(), 1u);
  // The reason goes to the error line, while the published state carries just the version.
  EXPECT_EQ(rec.errors[0],
            "[updates] refused 0.2.0: the signature did not verify (the package signature does not match the "
            "package)");
  EXPECT_FALSE(u.has_pending());
}

TEST_F(UpdaterTest, TheSameOrAnOlderVersionIsUpToDate) {
  // The third version is a pre-release of the running one, and a pre-release ranks below its
  // release.
  for (const char* version : {"0.1.30", "0.1.29", "0.1.30-rc.1"}) {
    rec.events.clear();
    offer(version, package, package);
    auto u = make();
    (void)u.run_check(kFeed);
    EXPECT_EQ(rec.states(), (std::vector<std::string>{"checking", "upToDate"})) << version;
    EXPECT_EQ(rec.events.back()["state"]["checkedAt"], 1765000000123) << version;
  }
  // The server is shared by the three rounds, so this shows that none of them asked for the
  // package.
  EXPECT_EQ(server.package_requests, 0);
  // 204: no update exists.
  rec.events.clear();
  // The body is empty, so the status has to be handled before any attempt to parse a manifest.
  server.answers[kFeed] = {204, ""};
  auto u = make();
  (void)u.run_check(kFeed);
  EXPECT_EQ(rec.states(), (std::vector<std::string>{"checking", "upToDate"}));
}

TEST_F(UpdaterTest, FailuresNameTheirCause) {
  struct Case {
    const char* name;
    // Runs just before its case and changes the shared server, so what one case leaves behind is
    // still there for the next unless it is replaced.
    std::function<void()> arrange;
    std::vector<std::string> states;
    std::string message, error_line;
  };
  const std::vector<Case> cases = {
      {"feed unreachable",
       [&] { server.answers.clear(); },
       {"checking", "failed"},
       "Couldn't connect to server",
       "[updates] check failed: Couldn't connect to server"},
      {"feed 404",
       [&] {
         server.answers[kFeed] = {404, "nope"};
       },
       {"checking", "failed"},
       "the release feed answered with status: `404 Not Found`",
       "[updates] check failed: the release feed answered with status: `404 Not Found`"},
      {"no target",
       [&] {
         server.answers[kFeed] = {200, R"({"version":"0.2.0","platforms":{}})"};
       },
       {"checking", "failed"},
       "the release manifest has no package for linux-x86_64-deb",
       "[updates] check failed: the release manifest has no package for linux-x86_64-deb"},
      {"a feed of more than 1 MiB",
       [&] {
         // 2 << 20 is 2,097,152 bytes, twice the limit. The expected message shows that the size
         // stops the check, not the parsing of blanks.
         server.answers[kFeed] = {200, std::string(2 << 20, ' ')};
       },
       {"checking", "failed"},
       "the release feed sent more than 1 MiB, which is no manifest",
       "[updates] check failed: the release feed sent more than 1 MiB, which is no manifest"},
      {"package 404",
       [&] {
         // The offer must come first, since it would overwrite the 404 with a good package.
         offer("0.2.0", package, package);
         server.answers[kPackageUrl] = {404, ""};
       },
       {"checking", "downloading", "failed"},
       "Download request failed with status: `404 Not Found`",
       "[updates] download of 0.2.0 failed: Download request failed with status: `404 Not Found`"},
  };
  for (const auto& c : cases) {
    rec.events.clear();
    rec.errors.clear();
    c.arrange();
    // A new updater per case starts with nothing pending; with a ready update, a failed check
    // would publish "ready" instead of "failed".
    auto u = make();
    (void)u.run_check(kFeed);
    EXPECT_EQ(rec.states(), c.states) << c.name;
    EXPECT_EQ(rec.events.back()["state"]["message"], c.message) << c.name;
    // Comparing the whole vector also proves that a failure is reported once.
    EXPECT_EQ(rec.errors, std::vector<std::string>{c.error_line}) << c.name;
  }
}

TEST_F(UpdaterTest, AReadyUpdateSurvivesFailuresAndTheSameOfferButNotAnOlderFeed) {
  offer("0.2.0", package, package);
  auto u = make();
  (void)u.run_check(kFeed);
  ASSERT_TRUE(u.has_pending());

  // The same version again: ready again, nothing downloaded.
  rec.events.clear();
  (void)u.run_check(kFeed);
  // No "checking" appears: while an update is ready, a further check does not take that state away
  // from the page.
  EXPECT_EQ(rec.states(), std::vector<std::string>{"ready"});
  // The one request is from the first check.
  EXPECT_EQ(server.package_requests, 1);

  // The feed unreachable: the ready state stays, with the package.
  rec.events.clear();
  // The package answer stays in place; only the feed is lost.
  server.answers.erase(kFeed);
  (void)u.run_check(kFeed);
  EXPECT_EQ(rec.states(), std::vector<std::string>{"ready"});
  EXPECT_TRUE(u.has_pending());

  // The feed offering nothing newer than the running version: dropped.
  rec.events.clear();
  // Equal to the running version, so the ready 0.2.0 is withdrawn even though it is newer than
  // both.
  offer("0.1.30", package, package);
  (void)u.run_check(kFeed);
  EXPECT_EQ(rec.states(), std::vector<std::string>{"upToDate"});
  EXPECT_FALSE(u.has_pending());
}

TEST_F(UpdaterTest, AnotherNewerVersionReplacesTheReadyOne) {
  offer("0.2.0", package, package);
  auto u = make();
  (void)u.run_check(kFeed);
  rec.events.clear();
  // At 2,000 bytes it publishes a single downloading state, and the other fill byte makes its
  // content differ from the first package.
  std::string next = package_of(2000, 'q');
  offer("0.2.1", next, next);
  (void)u.run_check(kFeed);
  EXPECT_EQ(rec.states(), (std::vector<std::string>{"downloading", "ready"}));
  EXPECT_EQ(rec.events.back()["state"]["version"], "0.2.1");
}

TEST_F(UpdaterTest, OneCheckAtATimeAndNoneWhenOff) {
  offer("0.2.0", package, package);
  // `entered` reports that the first check has reached its request, and `release` lets it
  // continue. Between the two, the check is known to be in progress, so the test needs no sleeps.
  std::promise<void> entered, release;
  auto release_future = release.get_future().share();
  bool first = true;
  auto inner = server.http();
  auto u = Updater(config_for(rec, keys, [&](auto&&... args) {
    // A check makes two requests, feed then package. The flag lets the second one through, as
    // setting a promise twice throws.
    if (first) {
      first = false;
      entered.set_value();
      release_future.wait();
    }
    return inner(args...);
  }));
  std::thread running([&] { (void)u.run_check(kFeed); });
  entered.get_future().wait();
  // Reading the events without the lock works here because the checking thread is parked inside
  // its request and cannot publish.
  auto size_before = rec.events.size();
  // The overlapping call returns the current state at once; it neither waits for the first check
  // nor publishes anything.
  auto answered = u.run_check(kFeed);
  EXPECT_TRUE(std::holds_alternative<state::Checking>(answered));
  EXPECT_EQ(rec.events.size(), size_before);
  release.set_value();
  running.join();
  EXPECT_EQ(rec.states().back(), "ready");

  Recorder quiet;
  auto c = config_for(quiet, keys, server.http());
  // With support off, run_check leaves the state idle and publishes nothing, yet status_json still
  // answers.
  c.support = {SupportMode::off, "dev"};
  Updater off(std::move(c));
  EXPECT_TRUE(std::holds_alternative<state::Idle>(off.run_check(kFeed)));
  EXPECT_TRUE(quiet.events.empty());
  EXPECT_EQ(
      off.status_json(),
      R"({"support":{"mode":"off","install":"dev"},"currentVersion":"0.1.30","state":{"state":"idle"}})");
}

// Covers three ways a package can be too large: by its announced length, by its running size with
// no length, and by running past the length it announced. Each must end as a failed download that
// leaves no file.
TEST_F(UpdaterTest, APackageOverItsLimitIsRefusedBeforeItIsKept) {
  struct Case {
    const char* name;
    std::uint64_t limit;
    std::optional<std::uint64_t> announced;
    bool announce_length;
    std::string message;
    int pieces_read;  // of 64 KiB, before the refusal
  };
  // Pieces are counted until the sum would pass the bound. For 1,000,000 bytes, 15 pieces make
  // 983,040 and a 16th would make 1,048,576. For 500,000, 7 pieces make 458,752 and an 8th would
  // make 524,288. An excessive announced length is refused at the head, so no piece is read.
  const Case cases[] = {
      {"an announced length past the limit", 1'000'000, 10'000'000'000'000, true,
       "The update package announced 10000000000000 bytes, more than the 1000000 bytes an update may have, "
       "so "
       "it was not downloaded.",
       0},
      {"a body without length past the limit", 1'000'000, std::nullopt, false,
       "The update package ran past 1000000 bytes, more than an update may have, so the download was "
       "stopped.",
       15},
      {"a body past its announced length", 10'000'000, 500'000, true,
       "The update package ran past the 500000 bytes it announced, so the download was stopped.", 7},
  };
  for (const Case& c : cases) {
    Recorder r;
    offer("0.2.0", package, package);
    // Set after offer(), which replaces the whole answer and would undo both changes.
    server.answers[kPackageUrl].announced = c.announced;
    server.answers[kPackageUrl].announce_length = c.announce_length;
    int pieces = 0;
    auto config = config_for(r, keys,
                             [&](const std::string& url, const std::string& accept,
                                 const std::function<bool(const HttpHead&)>& on_head,
                                 const std::function<bool(std::string_view)>& on_chunk) {
                               return server.http()(url, accept, on_head, [&](std::string_view piece) {
                                 // Counting after the updater's own callback leaves out the piece
                                 // it refuses. The feed passes through here too, hence the test on
                                 // the accept header.
                                 if (!on_chunk(piece)) return false;
                                 if (accept == "application/octet-stream") ++pieces;
                                 return true;
                               });
                             });
    config.package_limit = c.limit;
    Updater u(std::move(config));
    (void)u.run_check(kFeed);
    EXPECT_EQ(r.events.back()["state"]["state"], "failed") << c.name;
    EXPECT_EQ(r.events.back()["state"]["message"], c.message) << c.name;
    ASSERT_EQ(r.errors.size(), 1u) << c.name;
    EXPECT_EQ(r.errors[0], "[updates] download of 0.2.0 failed: " + c.message);
    EXPECT_EQ(pieces, c.pieces_read) << c.name;
    // The partly written file must be gone as well as the finished one.
    EXPECT_EQ(r.files(), std::vector<std::string>()) << c.name;
  }
}

TEST_F(UpdaterTest, TheVerifiedPackageIsAPrivateFileUntilItIsDropped) {
  // Left-overs of an earlier run go when the updater starts.
  ASSERT_FALSE(mail_base::create_private_directories(rec.downloads));
  // Plants both names a download uses, the unfinished .part file and the complete package.
  // Constructing the updater is enough to clear them, before any check.
  std::ofstream(rec.downloads / "ornevo-mail-update.deb.part") << "cut short";
  std::ofstream(rec.downloads / "ornevo-mail-update.deb") << "never installed";
  Updater u = make();
  EXPECT_EQ(rec.files(), std::vector<std::string>());
  // The folders the download makes are private whatever the umask.
  std::filesystem::remove_all(rec.downloads.parent_path());
  // With a umask of 0 nothing is masked out, so private modes can come only from the code that
  // creates the files. The umask belongs to the whole process and is put back right after the
  // check.
  const mode_t old_mask = ::umask(0);
  offer("0.2.0", package, package);
  (void)u.run_check(kFeed);
  ::umask(old_mask);
  ASSERT_EQ(rec.states().back(), "ready");
  const auto file = rec.downloads / "ornevo-mail-update.deb";
  EXPECT_EQ(rec.files(), std::vector<std::string>{"ornevo-mail-update.deb"});
  // Mode 0600 for the file, and 0700 for both folders below.
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(std::filesystem::status(rec.downloads).permissions(), std::filesystem::perms::owner_all);
  EXPECT_EQ(std::filesystem::status(rec.downloads.parent_path()).permissions(),
            std::filesystem::perms::owner_all);
  // The feed has nothing newer any more: the pending update and its file go.
  offer("0.1.0", package, package);
  (void)u.run_check(kFeed);
  EXPECT_EQ(rec.states().back(), "upToDate");
  EXPECT_EQ(rec.files(), std::vector<std::string>());
}

// The signature is checked again at restart, because the file may have changed since the download
// was verified. A mismatch must stop before the installer callback, publish "refused" and delete
// the file.
TEST_F(UpdaterTest, APackageChangedOnDiskIsRefusedAtRestart) {
  offer("0.2.0", package, package);
  int installs = 0;
  auto c = config_for(rec, keys, server.http());
  c.install = [&](const std::filesystem::path&) -> std::expected<void, std::string> {
    ++installs;
    return {};
  };
  Updater u(std::move(c));
  (void)u.run_check(kFeed);
  ASSERT_TRUE(u.has_pending());
  // Opening for both input and output keeps the content, so one byte at offset 100 changes and the
  // size does not. The temporary stream closes at the end of the statement, which puts the byte in
  // the file before restart() reads it.
  std::fstream(rec.downloads / "ornevo-mail-update.deb", std::ios::in | std::ios::out | std::ios::binary)
      .seekp(100)
      .put('!');
  EXPECT_NE(u.restart(), "");
  EXPECT_EQ(installs, 0);
  EXPECT_EQ(rec.states().back(), "refused");
  EXPECT_EQ(rec.files(), std::vector<std::string>());
}

TEST_F(UpdaterTest, RestartWithNothingPendingRefuses) {
  int stopped = 0;
  auto c = config_for(rec, keys, server.http());
  c.before_restart = [&] { ++stopped; };
  Updater u(std::move(c));
  EXPECT_EQ(u.restart(), "There is no update ready to install.");
  // before_restart has run although there was nothing to install, so the hook must not assume that
  // an installation follows.
  EXPECT_EQ(stopped, 1);
}

// A stand-in for the package tool: records its arguments and a copy of the
// package, then ends with the status in the fixture's file.
struct StandIn {
  test_support::TempDir dir;
  std::filesystem::path script = dir.path() / "install.sh";
  explicit StandIn(int status) {
    // The temporary stream closes the script at the end of this statement. That matters because
    // Linux refuses to execute a file that is still open for writing.
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" > " << (dir.path() / "args").string() << "\ncp \"$1\" "
                          << (dir.path() / "got.deb").string() << "\nexit " << status << "\n";
    // owner_all adds the execute bit, without which the script could not be started.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  std::string read(const char* name) {
    std::ifstream in(dir.path() / name, std::ios::binary);
    // Stream buffer iterators copy raw bytes without skipping whitespace, so a binary package
    // compares exactly. A file that was never written reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(UpdaterTest, RestartInstallsThroughThePackageToolThenRestarts) {
  offer("0.2.0", package, package);
  StandIn tool(0);
  int restarts = 0;
  auto c = config_for(rec, keys, server.http());
  c.install = command_installer({tool.script.string()});
  c.restart = [&] { ++restarts; };
  Updater u(std::move(c));
  (void)u.run_check(kFeed);
  EXPECT_EQ(u.restart(), "");
  EXPECT_EQ(restarts, 1);
  // The script copied the file while it ran, so this checks the bytes the tool could see at that
  // moment.
  EXPECT_EQ(tool.read("got.deb"), package);
  auto args = tool.read("args");
  // echo ends the line with a newline, which is removed below to get the path back.
  EXPECT_TRUE(args.ends_with("/ornevo-mail-update.deb\n")) << args;
  // The private copy is gone afterwards.
  EXPECT_FALSE(std::filesystem::exists(args.substr(0, args.size() - 1)));
}

TEST_F(UpdaterTest, AFailedInstallKeepsThePackageForAnotherTry) {
  offer("0.2.0", package, package);
  // Exit status 126 is reported as a cancelled installation. The package stays pending and the
  // state returns to ready, so the user can try again.
  StandIn tool(126);
  int restarts = 0;
  auto c = config_for(rec, keys, server.http());
  c.install = command_installer({tool.script.string()});
  c.restart = [&] { ++restarts; };
  Updater u(std::move(c));
  (void)u.run_check(kFeed);
  EXPECT_EQ(u.restart(), "The installation was cancelled.");
  EXPECT_TRUE(u.has_pending());
  EXPECT_EQ(rec.states().back(), "ready");
  EXPECT_EQ(restarts, 0);
  // A missing tool is a failure of its own.
  auto c2 = config_for(rec, keys, server.http());
  c2.install = command_installer({"/nonexistent/installer"});
  // Starting a second updater clears the shared download folder, so the first one is not used
  // after this point.
  Updater u2(std::move(c2));
  (void)u2.run_check(kFeed);
  // rfind with position 0 tests for a prefix, which leaves the rest of the message free to vary.
  EXPECT_EQ(u2.restart().rfind("The installer could not be started", 0), 0u);
  EXPECT_TRUE(u2.has_pending());
}

TEST(UpdateChannel, OnlyExactlyBetaIsBeta) {
  EXPECT_EQ(channel_from(std::string("beta")), "beta");
  // Other case, a trailing blank, another word and no value at all fall back to stable, so a
  // mistyped setting cannot put anyone on beta.
  for (auto v : {std::optional<std::string>("Beta"), std::optional<std::string>("beta "),
                 std::optional<std::string>("stable"), std::optional<std::string>()})
    EXPECT_EQ(channel_from(v), "stable");
  EXPECT_EQ(desktop_feed_url("https://releases.ornevo.com", "beta"),
            "https://releases.ornevo.com/downloads/mail/beta/latest.json");
}

TEST_F(UpdaterTest, TheLoopChecksAfterItsFirstWaitAndStops) {
  offer("0.2.0", package, package);
  auto u = make();
  // Declared after `u`, so the thread is joined before the updater it uses is destroyed.
  std::jthread loop([&](std::stop_token stop) {
    // A first wait of zero starts a check at once. The six-hour interval means no second check can
    // disturb the result during the test.
    run_update_loop(
        u, [] { return std::string(kFeed); }, std::chrono::milliseconds(0), std::chrono::hours(6), stop);
  });
  auto ready = [&] {
    auto s = rec.states();
    return !s.empty() && s.back() == "ready";
  };
  // Polls for up to about five seconds, 500 rounds of 10 ms, and ends as soon as the state is
  // ready.
  for (int i = 0; i < 500 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ready());
  // The loop is by now in its six-hour wait, so the stop request has to wake it or the join at the
  // end of the test would hang.
  loop.request_stop();
}

}  // namespace
}  // namespace updater
