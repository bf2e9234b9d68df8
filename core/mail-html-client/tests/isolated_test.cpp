#include "mail_html_client/isolated.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "mail_html/audit.hpp"
#include "test_support/temp_dir.hpp"

using mail_html::IsolatedSanitiser;
using mail_html::locate_html_worker;
using mail_html::sanitize_message_html;

namespace {

// gumbo 0.10.1 fails an assertion on it and aborts the process.
constexpr std::string_view kAbortsGumbo = "<table><math><select><mi><select><td>";

IsolatedSanitiser real_pool(std::size_t workers = 2) {
  return IsolatedSanitiser(IsolatedSanitiser::Options{locate_html_worker(), workers});
}

std::filesystem::path script(const test_support::TempDir& dir, std::string_view name, std::string_view body) {
  const auto path = dir.path() / name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

// The processes this one has started and not yet reaped (the forks come
// from a thread of their own).
std::vector<pid_t> children() {
  std::vector<pid_t> out;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    for (pid_t pid; in >> pid;) out.push_back(pid);
  }
  std::ranges::sort(out);
  return out;
}

std::vector<pid_t> started_since(const std::vector<pid_t>& before) {
  std::vector<pid_t> out;
  std::ranges::set_difference(children(), before, std::back_inserter(out));
  return out;
}

// A killed process stays a zombie until the pool reaps it.
bool ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace

TEST(IsolatedSanitiser, TheWorkerIsFoundInTheBuildTree) { ASSERT_TRUE(locate_html_worker()); }

TEST(IsolatedSanitiser, AnswersWhatTheSanitiserAnswersInProcess) {
  IsolatedSanitiser pool = real_pool();
  std::string large;
  while (large.size() < 100'000)
    large += "<p>Hello <b>there</b> <img src=\"https://e/x.png\"> <a href=\"https://e\">x</a></p>";
  for (std::string_view html :
       {std::string_view("<p onclick=x>hi<script>x</script>"), std::string_view(large),
        std::string_view("<div><div>unclosed"), std::string_view("<p>x<svg><font color=red>f</font></svg>y"),
        std::string_view("")}) {
    const auto out = pool.sanitize(html);
    const auto in_process = sanitize_message_html(html);
    EXPECT_EQ(out.clean.html, in_process.html);
    EXPECT_EQ(out.clean.blocked_images, in_process.blocked_images);
    EXPECT_FALSE(out.shown_as_text);
  }
  EXPECT_EQ(pool.workers_lost(), 0u);
}

// The body that ends a worker is answered as its text, once at the cost of a
// worker and afterwards without sending it; the next body is served by a
// fresh worker as usual.
TEST(IsolatedSanitiser, ABodyThatEndsAWorkerIsShownAsTextAndNotSentAgain) {
  IsolatedSanitiser pool = real_pool(1);
  const auto first = pool.sanitize(kAbortsGumbo);
  EXPECT_TRUE(first.shown_as_text);
  EXPECT_TRUE(first.faulted_now);
  EXPECT_EQ(first.clean.html, mail_html::plain_text_answer(kAbortsGumbo).html);
  EXPECT_EQ(pool.workers_lost(), 1u);

  const auto second = pool.sanitize(kAbortsGumbo);
  EXPECT_TRUE(second.shown_as_text);
  EXPECT_FALSE(second.faulted_now);
  EXPECT_EQ(second.clean.html, first.clean.html);
  EXPECT_EQ(pool.workers_lost(), 1u);

  EXPECT_EQ(pool.sanitize("<b>fine</b>").clean.html, "<b>fine</b>");
}

TEST(IsolatedSanitiser, WorkersThatHangAnswerGarbageOrAreMissingCostOnlyTheirBody) {
  test_support::TempDir dir;
  struct Case {
    const char* name;
    std::optional<std::filesystem::path> program;
    bool faulted;
  };
  const Case cases[] = {
      {"hangs", script(dir, "hangs", "exec sleep 30"), true},
      {"answers garbage", script(dir, "garbage", "head -c 5 >/dev/null; printf 'nonsense-answer'; sleep 30"),
       true},
      {"missing", std::nullopt, false},
  };
  for (const Case& c : cases) {
    IsolatedSanitiser pool(IsolatedSanitiser::Options{c.program, 1, std::chrono::milliseconds(200)});
    const auto start = std::chrono::steady_clock::now();
    const auto out = pool.sanitize("<p>a &amp; b</p>");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
    EXPECT_TRUE(out.shown_as_text) << c.name;
    EXPECT_EQ(out.faulted_now, c.faulted) << c.name;
    EXPECT_EQ(out.clean.html, "<div style=\"white-space: pre-wrap\">a &amp; b\n</div>") << c.name;
  }
}

// Inputs that once broke the sanitiser: whatever answers them (a worker or
// the text fallback), the output passes the audit and sanitises to itself.
TEST(IsolatedSanitiser, KnownBreakersComeOutCleanAndStable) {
  IsolatedSanitiser pool = real_pool();
  using namespace std::string_view_literals;
  for (std::string_view html : {kAbortsGumbo, "<</</h1>a><h1>]]><b<div><h1>"sv,
                                "<h1>a<label><h1>b</label>c"sv, "<table><svg><select><foreignObject><td>x"sv,
                                // Text left right inside a table once math and select go.
                                "<table><math><select><mi><select><select></select><h1>d"sv}) {
    const auto once = pool.sanitize(html);
    EXPECT_EQ(mail_html::sanitised_html_violation(once.clean.html), std::nullopt) << html;
    EXPECT_EQ(pool.sanitize(mail_html::restore_image_sources(once.clean.html)).clean.html, once.clean.html)
        << html;
  }
}

TEST(IsolatedSanitiser, SanitizeEachKeepsTheOrderAndContainsAFaultToItsBody) {
  IsolatedSanitiser pool = real_pool();
  const std::vector<std::string_view> bodies{"<p>one</p>", kAbortsGumbo, "<i>three</i>", "", "<b>five</b>"};
  const auto out = pool.sanitize_each(bodies);
  ASSERT_EQ(out.size(), bodies.size());
  EXPECT_EQ(out[0].clean.html, "<p>one</p>");
  EXPECT_TRUE(out[1].shown_as_text);
  EXPECT_EQ(out[2].clean.html, "<i>three</i>");
  EXPECT_EQ(out[3].clean.html, "");
  EXPECT_EQ(out[4].clean.html, "<b>five</b>");
}

// A worker started ahead serves the first body; one more start ahead while it
// lives starts nothing; one that died before use is replaced and the body
// still answered in full.
TEST(IsolatedSanitiser, AWorkerStartedAheadServesTheFirstBodyAndIsReplacedIfItDied) {
  const std::string_view body = "<p onclick=x>hi <b>there</b></p>";
  {
    IsolatedSanitiser pool = real_pool(2);
    const auto before = children();
    pool.start_ahead();
    const auto started = started_since(before);
    ASSERT_EQ(started.size(), 1u);
    pool.start_ahead();
    EXPECT_EQ(started_since(before), started);
    EXPECT_EQ(pool.sanitize(body).clean.html, sanitize_message_html(body).html);
    EXPECT_EQ(started_since(before), started);
    EXPECT_EQ(pool.workers_lost(), 0u);
  }
  {
    IsolatedSanitiser pool = real_pool(1);
    const auto before = children();
    pool.start_ahead();
    const auto started = started_since(before);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(::kill(started[0], SIGKILL), 0);
    while (!ended(started[0])) std::this_thread::yield();
    const auto out = pool.sanitize(body);
    EXPECT_FALSE(out.shown_as_text);
    EXPECT_EQ(out.clean.html, sanitize_message_html(body).html);
    EXPECT_EQ(pool.workers_lost(), 1u);
  }
  // No program: nothing to start, and bodies answer as text as before.
  IsolatedSanitiser none(IsolatedSanitiser::Options{std::nullopt, 1});
  const auto before = children();
  none.start_ahead();
  EXPECT_TRUE(started_since(before).empty());
  EXPECT_TRUE(none.sanitize(body).shown_as_text);
}
