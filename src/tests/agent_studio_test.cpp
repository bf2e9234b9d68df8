/*
 * Checks the pure rules behind the Studio window and then runs its launcher against real child
 * processes. The rule tests compare return values only, while the launcher tests write small shell
 * scripts, start them through a fake node program, and watch what reaches a recording host. A
 * script's printed lines go from the child through the launcher to the host, which stores
 * addresses, scripts and statuses for the test thread to read. Launcher threads and the test
 * thread share that host, so its records are read under a lock and results are polled for. Each
 * launcher test must stop the Studio and let its threads end before host and directory go away.
 */
#include "agent_studio.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(AgentStudioRules, StatusJson) {
  EXPECT_EQ(status_json(AgentStudioStatus::starting()), R"({"state":"starting"})");
  EXPECT_EQ(status_json(AgentStudioStatus::open()), R"({"state":"open"})");
  EXPECT_EQ(status_json(AgentStudioStatus::error("T", "B")), R"({"state":"error","title":"T","body":"B"})");
  // Link and log are left out of the JSON unless given, as the shorter cases above show; here the
  // quotes and the line break must come out escaped.
  EXPECT_EQ(
      status_json(AgentStudioStatus::error("T", "B \"q\"", StudioLink{"L", "https://x"}, "a\nb")),
      R"({"state":"error","title":"T","body":"B \"q\"","link":{"label":"L","url":"https://x"},"log":"a\nb"})");
}

TEST(AgentStudioRules, RectArgument) {
  auto read = [](const char* text) {
    auto j = nlohmann::json::parse(text);
    return read_rect(&j);
  };
  // Folds an error into a rectangle of -1s, which equals neither an empty result nor any rectangle
  // expected below, so a refused argument cannot pass for "no rectangle".
  auto box = [](std::expected<std::optional<Rect>, std::string> r) {
    return r.value_or(Rect(-1, -1, -1, -1));
  };
  // No argument at all and a JSON null both succeed with an empty rectangle; neither is an error.
  EXPECT_EQ(box(read_rect(nullptr)), std::nullopt);
  EXPECT_EQ(box(read("null")), std::nullopt);
  // An object is read by member name: the unknown "other" is ignored and the fractional width 0.5
  // is kept rather than rounded.
  EXPECT_EQ(box(read(R"({"x":10,"y":20,"width":0.5,"height":300,"other":"kept out"})")),
            Rect(10, 20, 0.5, 300));
  // An array is read by position, as x, y, width, height, so it needs exactly four elements.
  EXPECT_EQ(box(read("[10, 20, 300, 400]")), Rect(10, 20, 300, 400));
  struct Bad {
    const char* json;
    const char* reason;
  };
  // The error texts are compared whole, so a change of wording fails here even when the argument
  // is still refused.
  for (const Bad& bad : {
           Bad{"[10, 20, 300]", "invalid length 3, expected struct Rect with 4 elements"},
           Bad{"[1, 2, 3, 4, 5]", "invalid length 5, expected struct Rect with 4 elements"},
           Bad{R"({"x":1,"y":2,"width":3})", "missing field `height`"},
           Bad{R"({"x":"1","y":2,"width":3,"height":4})", "invalid type: string \"1\", expected f64 for `x`"},
           Bad{"true", "invalid type: boolean `true`, expected struct Rect"},
       }) {
    auto r = read(bad.json);
    ASSERT_FALSE(r) << bad.json;
    EXPECT_EQ(r.error(), bad.reason);
  }
}

TEST(AgentStudioRules, Scripts) {
  EXPECT_EQ(studio_theme_script(true),
            "(function(d){d.setAttribute('data-theme','dark');d.classList.toggle('dark',true);"
            "d.style.colorScheme='dark';})(document.documentElement)");
  EXPECT_EQ(studio_theme_script(false),
            "(function(d){d.setAttribute('data-theme','light');d.classList.toggle('dark',false);"
            "d.style.colorScheme='light';})(document.documentElement)");
  // The route goes into the script as a quoted string literal; its inner quotes must be escaped or
  // they would end the literal early.
  EXPECT_EQ(studio_route_script("#/a?b=\"c\""), R"(location.hash = "#/a?b=\"c\"")");
}

// Of the three font rules only Inter survives. Gone is dropped because the lookup has no file for
// it, and Old is dropped although the lookup does have one, because it is a .ttf. Rules that are
// not font faces, such as the colours for a and b, are left out as well.
TEST(AgentStudioRules, FontFacesCarryTheirFilesInline) {
  const std::string css =
      "a{color:red}@font-face{font-family:Inter;src:url(/fonts/"
      "Inter.woff2)format(\"woff2\");unicode-range:U+??}"
      "@font-face{font-family:Gone;src:url('/fonts/Gone.woff2')}"
      "@font-face{font-family:Old;src:url(/fonts/Old.ttf)}b{color:blue}";
  const auto file = [](std::string_view path) -> std::optional<std::string> {
    // The five bytes 77 4F 46 32 01 encode to d09GMgE= in base64, which is the text expected in
    // the data address below.
    if (path == "/fonts/Inter.woff2" || path == "/fonts/Old.ttf") return std::string("wOF2\x01", 5);
    return std::nullopt;
  };
  EXPECT_EQ(studio_font_faces(css, file),
            "@font-face{font-family:Inter;src:url(data:font/woff2;base64,d09GMgE=)format(\"woff2\");"
            "unicode-range:U+??}\n");
  EXPECT_EQ(studio_font_faces("@font-face{src:url(/fonts/Inter.woff2)", file), "") << "an unclosed rule";
}

TEST(AgentStudioRules, NodeSearch) {
  // 11 is greater than 9 as a number; of equal versions the first listed wins.
  EXPECT_EQ(highest_version({"v18.19.0", "v20.11.1", "v20.9.0"}), 1u);
  // Index 2 wins, so v20.1 is not taken as equal to v20.1.0; if it were, the first listed would
  // win and the answer would be 0.
  EXPECT_EQ(highest_version({"v20.1", "vv20.1", "v20.1.0"}), 2u);
  EXPECT_EQ(highest_version({}), std::nullopt);

  fs::path home = fs::path(testing::TempDir()) / "studio-home";
  // The directory name is the same on each run, so leftovers must go first: an executable bin/node
  // from an earlier run would break the checks that expect none.
  fs::remove_all(home);
  for (const char* v : {"v18.19.0", "v20.11.1", "v20.9.0"})
    fs::create_directories(home / ".nvm/versions/node" / v);
  // The search path comes first, without its empty entry and its repeated /opt/a. The home
  // directories follow, with only the highest of the three Node versions, and /usr/local/bin comes
  // last.
  auto dirs = node_search_dirs("/opt/a::/usr/bin:/opt/a", home.string());
  std::vector<std::string> want = {"/opt/a",
                                   "/usr/bin",
                                   (home / ".local/bin").string(),
                                   (home / ".npm-global/bin").string(),
                                   (home / ".nvm/versions/node/v20.11.1/bin").string(),
                                   "/usr/local/bin"};
  EXPECT_EQ(dirs, want);
  EXPECT_EQ(join_dirs({"/a", "/b"}), "/a:/b");

  fs::path bin = home / "bin";
  fs::create_directories(bin);
  EXPECT_FALSE(find_node({bin.string()}));
  std::ofstream(bin / "node") << "#!/bin/sh\n";
  EXPECT_FALSE(find_node({bin.string()})) << "not executable";
  fs::permissions(bin / "node", fs::perms::owner_all);
  // A directory that does not exist is passed over and the search goes on to the next one.
  EXPECT_EQ(find_node({"/nowhere", bin.string()}), bin / "node");
}

TEST(AgentStudioRules, ScriptPlace) {
  // An override of nothing but spaces counts as unset, so the script is looked for in the resource
  // directory.
  EXPECT_EQ(studio_script_path("   ", fs::path("/res")), "/res/ornevo-agents.js");
  // An override with any other character is used exactly as given, leading space included; with
  // neither override nor resource directory the path is empty.
  EXPECT_EQ(studio_script_path(" /x/s.js", fs::path("/res")), " /x/s.js");
  EXPECT_EQ(studio_script_path(std::nullopt, std::nullopt), "");

  fs::path prefix = fs::path(testing::TempDir()) / "studio-prefix";
  fs::remove_all(prefix);
  fs::create_directories(prefix / "bin");
  // Without a share directory the resources are taken to lie beside the program. This has to be
  // checked before the share directory is created below, because from then on that one is
  // preferred.
  EXPECT_EQ(resource_dir_for(prefix / "bin/ornevo-mail"), prefix / "bin");
  fs::create_directories(prefix / "share/ornevo-mail");
  EXPECT_EQ(resource_dir_for(prefix / "bin/ornevo-mail"), prefix / "share/ornevo-mail");
  EXPECT_EQ(script_missing_status("/x/s.js").body, "Expected it at /x/s.js. Reinstall Ornevo Mail.");
}

TEST(AgentStudioRules, AddressesAndNavigation) {
  // Surrounding blanks and the carriage return are trimmed, but the rest of the line must be the
  // address and nothing else.
  EXPECT_EQ(studio_address("  http://127.0.0.1:4173/?t=1 \r"), "http://127.0.0.1:4173/?t=1");
  EXPECT_EQ(studio_address("http://127.0.0.1:80"), "http://127.0.0.1:80");
  // In order: text before the address, a port without digits, a port above 65535, an address whose
  // real host follows the @, a host name in place of the number, and a space inside.
  for (const char* no :
       {"Listening on http://127.0.0.1:1/", "http://127.0.0.1:/", "http://127.0.0.1:70000/",
        "http://127.0.0.1:80@evil.example/", "http://localhost:80/", "http://127.0.0.1:80/a b"})
    EXPECT_FALSE(studio_address(no)) << no;
  EXPECT_EQ(studio_origin("http://127.0.0.1:4173/x"), "http://127.0.0.1:4173");

  const std::string origin = "http://127.0.0.1:4173";
  struct Case {
    const char* uri;
    bool link;
    StudioNavigation want;
  };
  // The Studio's own origin and about:blank load in the view. Other web and mail addresses go
  // outside only when the link flag is set and are refused without it; file and app addresses are
  // refused even with it. Port 41730 begins with the digits 4173, so a plain prefix comparison
  // with the origin would wrongly let it in.
  for (const Case& c : {
           Case{"http://127.0.0.1:4173/#/new", false, StudioNavigation::allow},
           Case{"about:blank", false, StudioNavigation::allow},
           Case{"http://127.0.0.1:4174/", false, StudioNavigation::refuse},
           Case{"http://127.0.0.1:41730/", true, StudioNavigation::open_outside},
           Case{"https://example.com/docs", true, StudioNavigation::open_outside},
           Case{"https://example.com/docs", false, StudioNavigation::refuse},
           Case{"mailto:ann@example.com", true, StudioNavigation::open_outside},
           Case{"file:///etc/passwd", true, StudioNavigation::refuse},
           Case{"ov-app://localhost/index.html", true, StudioNavigation::refuse},
       })
    EXPECT_EQ(studio_navigation(c.uri, origin, c.link), c.want) << c.uri;
  // Even the Studio's own origin goes outside when a new window is asked for, though plain
  // navigation to it is allowed.
  EXPECT_EQ(studio_new_window("http://127.0.0.1:4173/"), StudioNavigation::open_outside);
  EXPECT_EQ(studio_new_window("file:///tmp/x"), StudioNavigation::refuse);
  EXPECT_TRUE(on_loopback_host("http://127.0.0.1:4173/"));
  EXPECT_FALSE(on_loopback_host("http://127.0.0.10/"));
  EXPECT_FALSE(on_loopback_host("https://example.com/"));
}

TEST(AgentStudioRules, OutcomeTexts) {
  EXPECT_EQ(exit_code_text(1), "exit code: 1");
  // A negative code is shown as its unsigned 32-bit value in hex: 4294967296 - 1073741819 =
  // 3221225477, which is 0xc0000005.
  EXPECT_EQ(exit_code_text(-1073741819), "exit code: 0xc0000005");
  // The last argument picks the title: true gives "stopped", false gives "could not start".
  auto stopped = failed_status(exit_code_text(-1073741819), "x", true);
  EXPECT_EQ(stopped.title, "Ruduv Ivevar stopped");
  EXPECT_EQ(stopped.body, "The Studio exited (exit code: 0xc0000005). Press Ruduv Ivevar to start it again.");
  EXPECT_EQ(failed_status("exit code: 1", "x", false).title, "Ruduv Ivevar could not start");
  // A log that mentions "already running" gets its own title, whatever the exit code, and the log
  // itself is left out of the status.
  auto running = failed_status("exit code: 1", "a\nError: already running here", false);
  EXPECT_EQ(running.title, "Ruduv Ivevar is already running");
  EXPECT_EQ(running.log, "");
}

TEST(AgentStudioRules, LogAndLines) {
  StudioLog log;
  for (int i = 1; i <= 45; ++i) log.push("line " + std::to_string(i));
  EXPECT_TRUE(log.joined().starts_with("line 6\nline 7\n"));
  EXPECT_TRUE(log.joined().ends_with("\nline 45"));

  // A line comes out only once its line feed arrives: "b" is held until the next feed turns it
  // into "bc", and the second line feed gives an empty line. "tail" has no line feed, so only
  // finish() returns it. A carriage return at the end of a line is removed in both ways.
  LineSplitter split;
  EXPECT_EQ(split.feed("a\r\nb"), std::vector<std::string>{"a"});
  EXPECT_EQ(split.feed("c\n\n"), (std::vector<std::string>{"bc", ""}));
  EXPECT_EQ(split.feed("tail\r"), std::vector<std::string>{});
  EXPECT_EQ(split.finish(), "tail");
  EXPECT_TRUE(valid_utf8("caf\xc3\xa9"));
  // The first byte announces two and the second is absent; the next case is a full three-byte form
  // of the surrogate U+D800, which UTF-8 does not permit.
  EXPECT_FALSE(valid_utf8("caf\xc3"));
  EXPECT_FALSE(valid_utf8("\xed\xa0\x80"));
}

// ---- the launcher against real child processes ----

// A window side that records what the launcher asks of it.
class FakeHost : public StudioHost {
 public:
  // Reads the flag without the mutex, which is why exists_ is atomic; the tests read it directly
  // too.
  bool view_exists() override { return exists_; }
  // Returning no status tells the launcher that the view opened, so it goes on to report the open
  // state. The rectangle is recorded so that a test can see which placement was in force at that
  // moment.
  std::optional<AgentStudioStatus> open_view(const std::string& address, std::optional<Rect> rect) override {
    std::lock_guard hold(mutex_);
    opened.push_back(address);
    opened_rect = rect;
    exists_ = true;
    return std::nullopt;
  }
  void navigate_view(const std::string& address) override {
    std::lock_guard hold(mutex_);
    navigated.push_back(address);
  }
  void place_view(std::optional<Rect> rect) override {
    std::lock_guard hold(mutex_);
    placed.push_back(rect);
  }
  void close_view() override {
    std::lock_guard hold(mutex_);
    exists_ = false;
    closed++;
  }
  void run_in_view(const std::string& script) override {
    std::lock_guard hold(mutex_);
    scripts.push_back(script);
  }
  void emit_status(const std::string& json) override {
    std::lock_guard hold(mutex_);
    statuses.push_back(json);
  }
  // Copies a record out under the lock. A reference would let the test look at a vector while a
  // launcher thread is appending to it.
  template <typename T>
  T read(T FakeHost::*member) {
    std::lock_guard hold(mutex_);
    return this->*member;
  }

  // Guards the records below except exists_, which is atomic.
  std::mutex mutex_;
  std::atomic<bool> exists_{false};
  std::vector<std::string> opened, navigated, scripts, statuses;
  std::optional<Rect> opened_rect;
  std::vector<std::optional<Rect>> placed;
  int closed = 0;
};

// Gives each test its own directory, host and Studio with short timings. Scripts go into that
// directory, where the fake node is also found.
class Launcher : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep runs that go on at the same time out of each other's
    // directories.
    dir_ = fs::path(testing::TempDir()) / ("studio-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A stand-in for Node.js: runs the "script" with the shell instead.
    write("node", "#!/bin/sh\nexec /bin/sh \"$@\"\n", true);
    // The waits are cut to milliseconds so that the tests end quickly; the last one, 300ms, is the
    // grace period that the stubborn-child test measures.
    studio_ = std::make_shared<AgentStudio>(host_, StudioTimings{20ms, 50ms, 50ms, 10ms, 300ms});
  }
  void TearDown() override {
    studio_->stop();
    // The launcher and route threads hold the state (and use the host) until they end.
    std::weak_ptr<AgentStudio> held = studio_;
    // The test's own reference must be dropped before the wait, or the weak pointer could not
    // expire and the wait would run to its limit.
    studio_.reset();
    const bool ended = wait_for([&] { return held.expired(); });
    EXPECT_TRUE(ended);
    // Only once nothing of the studio's can still write into it.
    if (ended) fs::remove_all(dir_);
  }

  fs::path write(const std::string& name, const std::string& text, bool executable = false) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the mode changes or a child reads it.
    std::ofstream(dir_ / name) << text;
    if (executable) fs::permissions(dir_ / name, fs::perms::owner_all);
    return dir_ / name;
  }
  // Makes the test directory the start of the search path, so the fake node there is found ahead
  // of a real one, and gives no home directory.
  StudioLaunchPlaces places(const std::string& script) {
    return {dir_.string(), std::nullopt, script, std::nullopt};
  }
  // Polls about every 10ms for some ten seconds (1000 rounds), then checks one last time. The
  // condition is called many times, so it must be cheap and free of side effects.
  static bool wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }
  std::string last_status() {
    auto s = host_.read(&FakeHost::statuses);
    return s.empty() ? "" : s.back();
  }
  // Runs one script until the launcher is done with it. On a second run the last status is still
  // that of the first, so this relies on start() having marked the launch or sent the starting
  // status before it returns. A failed assertion here leaves only this helper, not the test that
  // called it.
  void run_to_end(const std::string& script) {
    studio_->start(places(script));
    // The launcher sets its final status before it clears `launching`.
    ASSERT_TRUE(
        wait_for([&] { return !studio_->launching() && last_status() != R"({"state":"starting"})"; }));
  }

  fs::path dir_;
  FakeHost host_;
  std::shared_ptr<AgentStudio> studio_;
};

TEST_F(Launcher, OpensAtThePrintedAddressAndKeepsTheViewAfterANormalEnd) {
  // Placing without a payload is accepted and means no rectangle; the later call replaces it, and
  // the view opens with 10, 20, 300, 400.
  ASSERT_TRUE(studio_->command("agent_studio_place", nullptr));
  auto rect = nlohmann::json::parse(R"({"rect":[10,20,300,400]})");
  ASSERT_TRUE(studio_->command("agent_studio_place", &rect));
  // Before the first start the status is a JSON null, not an error.
  EXPECT_EQ(studio_->command("agent_studio_status", nullptr), nlohmann::json(nullptr));
  // The first line is not an address and is passed over; the second opens the view. The script
  // then ends with code 0, which leaves both the view and the open status as they are.
  run_to_end(write("s.sh", "echo starting up\necho http://127.0.0.1:4173/\n").string());
  EXPECT_EQ(host_.read(&FakeHost::opened), std::vector<std::string>{"http://127.0.0.1:4173/"});
  EXPECT_EQ(host_.read(&FakeHost::opened_rect), Rect(10, 20, 300, 400));
  EXPECT_EQ(host_.read(&FakeHost::statuses),
            (std::vector<std::string>{R"({"state":"starting"})", R"({"state":"open"})"}));
  EXPECT_EQ(studio_->command("agent_studio_status", nullptr), nlohmann::json::parse(R"({"state":"open"})"));
  EXPECT_TRUE(host_.exists_);
}

TEST_F(Launcher, FinalStatusesOfFailedStarts) {
  run_to_end((dir_ / "absent.js").string());
  EXPECT_EQ(last_status(), status_json(script_missing_status((dir_ / "absent.js").string())));

  // The expected status can be built from a shorter log, because an "already running" status
  // carries no log.
  run_to_end(write("busy.sh", "echo 'Error: already running (pid 7)' >&2\nexit 1\n").string());
  EXPECT_EQ(last_status(), status_json(failed_status("exit code: 1", "already running", false)));

  // The child's PATH is the search list; the last 40 lines are the log.
  run_to_end(write("bad.sh", "echo \"$PATH\" >&2\nfor i in $(seq 1 45); do echo \"e$i\" >&2; done\nexit 3\n")
                 .string());
  auto status = nlohmann::json::parse(last_status());
  // The child wrote 46 lines, the search path and e1 to e45, so the last 40 begin at e6.
  EXPECT_EQ(status["title"], "Ruduv Ivevar could not start");
  EXPECT_EQ(status["body"], "The Studio exited (exit code: 3). Press Ruduv Ivevar to start it again.");
  EXPECT_TRUE(status["log"].get<std::string>().starts_with("e6\ne7\n")) << status["log"];
  EXPECT_TRUE(status["log"].get<std::string>().ends_with("\ne45"));

  // With a single line of output the log is exactly the child's PATH, which can then be compared
  // whole with the search list.
  run_to_end(write("path.sh", "echo \"$PATH\" >&2\nexit 2\n").string());
  EXPECT_EQ(nlohmann::json::parse(last_status())["log"],
            join_dirs(node_search_dirs(dir_.string(), std::nullopt)));

  // A Node.js that cannot be started at all.
  fs::create_directories(dir_ / "broken");
  // The file exists and is executable, so the search accepts it, but the system cannot find the
  // interpreter it names. Starting it therefore fails with "No such file or directory" although
  // node itself is there.
  std::ofstream(dir_ / "broken/node") << "#!/nonexistent/interpreter\n";
  fs::permissions(dir_ / "broken/node", fs::perms::owner_all);
  studio_->start({(dir_ / "broken").string(), std::nullopt, (dir_ / "path.sh").string(), std::nullopt});
  ASSERT_TRUE(wait_for([&] { return !studio_->launching() && last_status() != R"({"state":"starting"})"; }));
  EXPECT_EQ(last_status(), status_json(failed_status("could not start " + (dir_ / "broken/node").string() +
                                                         ": No such file or directory",
                                                     "", false)));

  // The fake node replaces itself with the shell, so $$ is the very process the launcher watches
  // and its death by signal 11 is seen directly. The address came first, hence "stopped" and not
  // "could not start".
  run_to_end(write("died.sh", "echo http://127.0.0.1:4173/\nkill -SEGV $$\n").string());
  status = nlohmann::json::parse(last_status());
  EXPECT_EQ(status["title"], "Ruduv Ivevar stopped");
  EXPECT_EQ(status["body"], "The Studio exited (signal 11). Press Ruduv Ivevar to start it again.");
  EXPECT_EQ(host_.read(&FakeHost::closed), 1) << "a final error closes the view it had opened";
}

TEST_F(Launcher, HandOversRunAgainUpToFourTimes) {
  // This file counts the runs: each one reads it, adds one and prints port 500n, so the addresses
  // show how often the script was started.
  write("n", "0");
  std::string script =
      write("h.sh", "n=$(cat " + (dir_ / "n").string() + "); n=$((n+1)); echo $n > " + (dir_ / "n").string() +
                        "\necho http://127.0.0.1:500$n/\necho 'Studio now runs in the background'\n")
          .string();
  // Run 1 opens port 5001; its line about the background makes the launcher start the script
  // again, and runs 2 to 4 steer the same view to 5002, 5003 and 5004. After the fourth hand-over
  // there is no fifth run, only the final status.
  run_to_end(script);
  EXPECT_EQ(host_.read(&FakeHost::opened), std::vector<std::string>{"http://127.0.0.1:5001/"});
  EXPECT_EQ(host_.read(&FakeHost::navigated),
            (std::vector<std::string>{"http://127.0.0.1:5002/", "http://127.0.0.1:5003/",
                                      "http://127.0.0.1:5004/"}));
  EXPECT_EQ(last_status(), status_json(kept_handing_over_status()));
}

TEST_F(Launcher, StopEndsTheChildWithoutAFinalStatus) {
  // exec puts sleep in the shell's place, so the child's pid is that of the sleeping process and
  // ending it leaves nothing behind.
  std::string script = write("run.sh", "echo http://127.0.0.1:4173/\nexec sleep 30\n").string();
  studio_->start(places(script));
  ASSERT_TRUE(wait_for([&] { return studio_->child_pid() && last_status() == R"({"state":"open"})"; }));
  pid_t pid = *studio_->child_pid();
  // A second start while it runs only shows it again.
  studio_->start(places(script));
  EXPECT_EQ(last_status(), R"({"state":"open"})");
  studio_->stop();
  // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
  // has waited for would still be found, so a failure here also proves the reaping.
  EXPECT_NE(::kill(pid, 0), 0) << "the child has ended and was reaped";
  ASSERT_TRUE(wait_for([&] { return !studio_->launching(); }));
  // An end that was asked for is not reported as an error, so the last status stays open.
  EXPECT_EQ(last_status(), R"({"state":"open"})");
  EXPECT_EQ(host_.read(&FakeHost::opened).size(), 1u);
}

TEST_F(Launcher, StopKillsAChildThatIgnoresTermination) {
  // The loop keeps the shell itself alive with the termination signal ignored, so asking it to end
  // has no effect and stop() has to wait and then kill it.
  std::string script =
      write("stubborn.sh", "trap '' TERM\necho http://127.0.0.1:4173/\nwhile :; do sleep 0.05; done\n")
          .string();
  studio_->start(places(script));
  ASSERT_TRUE(wait_for([&] { return studio_->child_pid() && last_status() == R"({"state":"open"})"; }));
  pid_t pid = *studio_->child_pid();
  auto began = std::chrono::steady_clock::now();
  studio_->stop();
  EXPECT_GE(std::chrono::steady_clock::now() - began, 300ms) << "the grace period was waited out";
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(Launcher, AnEndedStudioStartsAgainUnderItsView) {
  std::string script = write("once.sh", "echo http://127.0.0.1:4173/\n").string();
  run_to_end(script);
  ASSERT_TRUE(host_.exists_);
  // The normal end left the view in place, so the second run navigates it instead of opening
  // another, yet still reports starting and open afresh.
  run_to_end(script);
  EXPECT_EQ(host_.read(&FakeHost::opened).size(), 1u);
  EXPECT_EQ(host_.read(&FakeHost::navigated), std::vector<std::string>{"http://127.0.0.1:4173/"});
  EXPECT_EQ(host_.read(&FakeHost::statuses),
            (std::vector<std::string>{R"({"state":"starting"})", R"({"state":"open"})",
                                      R"({"state":"starting"})", R"({"state":"open"})"}));
}

TEST_F(Launcher, RoutesAndThemeWaitForTheView) {
  auto dark = nlohmann::json::parse(R"({"dark":true})");
  ASSERT_TRUE(studio_->command("agent_studio_theme", &dark));
  // A value of the wrong type is refused with an error and leaves the stored theme alone; dark is
  // still true further down.
  auto bad = nlohmann::json::parse(R"({"dark":"yes"})");
  EXPECT_EQ(studio_->command("agent_studio_theme", &bad).error(),
            "invalid args `dark` for command `agent_studio_theme`: invalid type: string \"yes\", expected a "
            "boolean");
  auto page = nlohmann::json::parse(R"({"page":"#/x"})");
  ASSERT_TRUE(studio_->command("agent_studio_go", &page));
  // A route with a space in it is dropped quietly: the command succeeds, but the earlier #/x stays
  // pending.
  auto invalid = nlohmann::json::parse(R"({"page":"#/a b"})");
  ASSERT_TRUE(studio_->command("agent_studio_go", &invalid));
  EXPECT_EQ(studio_->pending_route(), "#/x");
  EXPECT_TRUE(host_.read(&FakeHost::scripts).empty());
  EXPECT_EQ(studio_->dark_theme(), true);

  studio_->start(places(write("run.sh", "echo http://127.0.0.1:4173/\nexec sleep 30\n").string()));
  ASSERT_TRUE(wait_for([&] { return !host_.read(&FakeHost::scripts).empty(); }));
  EXPECT_EQ(host_.read(&FakeHost::scripts), std::vector<std::string>{R"(location.hash = "#/x")"});
  // Read without waiting, so the pending route has to be cleared before its script is handed to
  // the view.
  EXPECT_FALSE(studio_->pending_route());
  ASSERT_TRUE(studio_->command("agent_studio_go", &page));
  EXPECT_EQ(host_.read(&FakeHost::scripts).back(), R"(location.hash = "#/x")");
  // With the view open a theme change is sent as a script at once, where the first one was only
  // stored.
  auto light = nlohmann::json::parse(R"({"dark":false})");
  ASSERT_TRUE(studio_->command("agent_studio_theme", &light));
  EXPECT_EQ(host_.read(&FakeHost::scripts).back(), studio_theme_script(false));
}

}  // namespace
}  // namespace shell
