/*
 * Checks a log line on its way from its parts to the files on disk. format_line joins time, level,
 * target, message and fields into one line that is masked, escaped and cut to size. LogWriter then
 * appends finished lines to mail.log and rotates older files, and read_log_files joins the kept
 * ones again. Secrets must be registered before the line that holds them is formatted, and they
 * stay registered for later tests in the same process. The writer tests use a temporary folder
 * each, so their files do not meet.
 */
#include "mail_base/log.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "mail_base/masking.hpp"
#include "mail_base/utf8.hpp"
#include "masking_internal.hpp"
#include "test_support/temp_dir.hpp"

using namespace mail_base;
using namespace mail_base::log;
namespace fs = std::filesystem;

namespace {

// A stamp made from this time has 24 characters and a space follows it. That is why body() skips
// 25 characters and takes 26 off the length, the last one being the line feed.
constexpr std::int64_t kT = 1741064767089;  // 2025-03-04T05:06:07.089Z

using test_support::TempDir;

// The line without its time stamp and final line feed.
std::string body(const std::string& line) { return line.substr(25, line.size() - 26); }

}  // namespace

TEST(LogLine, Layout) {
  EXPECT_EQ(
      format_line(Level::warn, "mail_core::diagnostics", "crash service refused a report", {{"status", 429}},
                  kT),
      "2025-03-04T05:06:07.089Z WARN  mail_core::diagnostics: crash service refused a report status=429\n");
  EXPECT_EQ(utc_time_text(0), "1970-01-01T00:00:00.000Z");
  // One millisecond before the epoch must round down to the previous second with 999 milliseconds.
  // Division that rounds toward zero would land in 1970.
  EXPECT_EQ(utc_time_text(-1), "1969-12-31T23:59:59.999Z");
  // The year 2000 is divisible by 100 but also by 400, so it does have a 29 February.
  EXPECT_EQ(utc_time_text(951782400000), "2000-02-29T00:00:00.000Z");
  struct {
    Level level;
    const char* word;
  } levels[] = {
      {Level::trace, "TRACE"}, {Level::debug, "DEBUG"}, {Level::info, "INFO "}, {Level::error, "ERROR"}};
  // Level words are padded to five characters so that targets line up. The eight characters
  // compared are the padded word plus " t:".
  for (auto l : levels)
    EXPECT_EQ(format_line(l.level, "t", "m", {}, kT).substr(25, 8), std::string(l.word) + " t:");
  // Both line-break characters become marks, so a line never breaks early.
  EXPECT_EQ(body(format_line(Level::info, "t", "a\r\nb", {}, kT)), "INFO  t: a \u23ce  \u23ce b");
  // A line break in a field value becomes a backslash escape inside quotes, unlike the visible
  // mark used in the message.
  EXPECT_EQ(body(format_line(Level::info, "t", "m", {{"note", "x\ny"}}, kT)), "INFO  t: m note=\"x\\ny\"");
}

TEST(LogLine, ValuesAndPlainQuoting) {
  struct Case {
    Field field;
    const char* shown;
  } cases[] = {
      {{"note", "ok"}, "note=ok"},
      {{"note", "two words"}, "note=\"two words\""},
      {{"note", ""}, "note=\"\""},
      {{"note", "say \"hi\"\\"}, "note=\"say \\\"hi\\\"\\\\\""},
      {{"note", "tab\there"}, "note=\"tab\\there\""},
      {{"note", std::string("nul\0 x", 6)}, "note=\"nul\\0 x\""},
      {{"note", "bell\x07 x"}, "note=\"bell\\u{7} x\""},
      {{"note", "nbsp\u00a0x"}, "note=\"nbsp\u00a0x\""},
      {{"n", 42}, "n=42"},
      {{"n", -7L}, "n=-7"},
      {{"n", 18446744073709551615ULL}, "n=18446744073709551615"},
      {{"f", 1.0}, "f=1.0"},
      {{"f", 0.25}, "f=0.25"},
      {{"ok", true}, "ok=true"},
  };
  // A value is quoted when it is empty or holds white space, a quote or a control character;
  // otherwise it stands bare. The largest unsigned 64-bit number would show as -1 if it passed
  // through a signed type, and 1.0 keeps its decimal so that it still reads as a floating-point
  // value.
  for (const auto& c : cases) {
    EXPECT_EQ(body(format_line(Level::info, "t", "m", {c.field}, kT)), std::string("INFO  t: m ") + c.shown);
  }
}

TEST(LogLine, FieldMaskingByName) {
  const std::string a1 = placeholder_for(RedactKind::address, "ann@example.org");
  const std::string a2 = placeholder_for(RedactKind::address, "bo@example.net");
  struct Case {
    Field field;
    std::string shown;
  } cases[] = {
      {{"Password", ""}, "Password=<password:empty>"},
      {{"access_token", "x"}, "access_token=<token>"},
      {{"Authorization", "abc"}, "Authorization=<token>"},
      {{"pw", "hunter2"}, "pw=<password>"},
      {{"old_password_hint", "x"}, "old_password_hint=<password>"},
      {{"idem_key", "k-1"}, "idem_key=" + placeholder_for(RedactKind::key, "k-1")},
      {{"subject", ""}, "subject=<subject:empty>"},
      {{"reply_subject", "Hi"}, "reply_subject=" + placeholder_for(RedactKind::subject, "Hi")},
      {{"preview", "p"}, "preview=" + placeholder_for(RedactKind::snippet, "p")},
      {{"html", "<b>"}, "html=" + placeholder_for(RedactKind::body, "<b>")},
      {{"FileName", "a.pdf"}, "FileName=" + placeholder_for(RedactKind::name, "a.pdf")},
      {{"q", "invoice march"}, "q=" + placeholder_for(RedactKind::query, "invoice march")},
      {{"to", "ann@example.org, bo@example.net"}, "to=" + a1 + "," + a2},
      {{"from", "Ann Lee"}, "from=" + placeholder_for(RedactKind::address, "Ann Lee")},
      {{"cc", ""}, "cc=<address:empty>"},
      {{"owner_email", "Ann <ann@example.org>"}, "owner_email=" + a1},
      {{"refresh_token", 12345}, "refresh_token=<token>"},
      {{"tokens", "visible"}, "tokens=visible"},
  };
  // The field name decides the masking, whatever its case and even for a number such as 12345. A
  // sensitive word counts between underscores, as in "old_password_hint", but "tokens" is a
  // different word and stays visible. An address list gets one placeholder per address, a display
  // name beside an address is dropped, and text with no address in it is masked whole. Empty
  // values say so, which keeps a missing password apart from a hidden one.
  for (const auto& c : cases) {
    EXPECT_EQ(body(format_line(Level::info, "t", "m", {c.field}, kT)), "INFO  t: m " + c.shown);
  }
}

TEST(LogLine, WholeLineIsScrubbedAndValidUtf8) {
  register_secret("sekrit-line-token", SecretKind::token);
  EXPECT_EQ(body(format_line(Level::info, "t", "got sekrit-line-token", {{"path", "/home/someone/x"}}, kT)),
            "INFO  t: got <token> path=~/x");
  // The byte C3 opens a two-byte character that the space cannot complete. Only that byte is
  // replaced, and the space stays.
  EXPECT_EQ(body(format_line(Level::info, "t", "bad \xc3 byte", {}, kT)), "INFO  t: bad \ufffd byte");
}

TEST(LogLine, ControlsAndBidiOverridesAreEscaped) {
  struct Case {
    std::string value;
    const char* shown;
  } cases[] = {
      {"a\x1b[2Jb", "note=\"a\\u{1b}[2Jb\""},
      {"bell\x07", "note=\"bell\\u{7}\""},
      {"c1\u0085x", "note=\"c1\\u{85}x\""},
      {"\u202Etxt.exe", "note=\"\\u{202e}txt.exe\""},
      {"a\u2066b\u2069", "note=\"a\\u{2066}b\\u{2069}\""},
      {"del\x7f", "note=\"del\\u{7f}\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(body(format_line(Level::info, "t", "m", {{"note", c.value}}, kT)),
              std::string("INFO  t: m ") + c.shown);
  EXPECT_EQ(body(format_line(Level::info, "t", "m\x1b[31m\u202E", {}, kT)), "INFO  t: m\\u{1b}[31m\\u{202e}");
}

TEST(LogLine, HugeValuesAreCutSoRotationHolds) {
  const std::string huge(50 * 1024 * 1024, 'x');
  const std::string line = format_line(Level::info, "t", "m", {{"note", huge}}, kT);
  // The extra byte is the final line feed, which the cap does not count.
  EXPECT_LE(line.size(), kLineCap + 1);
  const std::string mark = "\u2026[cut]";
  // The mark counts toward the field cap. It takes eight bytes, three for the ellipsis and five
  // for "[cut]", so the value keeps kFieldCap minus 8 of its own.
  EXPECT_TRUE(line.ends_with(" note=" + std::string(kFieldCap - mark.size(), 'x') + mark + "\n"))
      << line.substr(line.size() - 100);
  // Many capped fields still make one line no longer than the line cap.
  const std::string big(kFieldCap * 2, 'y');
  const std::string many = format_line(
      Level::info, "t", "m", {{"a", big}, {"b", big}, {"c", big}, {"d", big}, {"e", big}, {"f", big}}, kT);
  EXPECT_LE(many.size(), kLineCap + 1);
  EXPECT_EQ(many.back(), '\n');
  // A cut never splits a character.
  const std::string wide =
      format_line(Level::info, "t", "m", {{"note", std::string(kFieldCap + 1, 'z') + "\u00e9"}}, kT);
  EXPECT_TRUE(utf8::is_valid(wide));

  TempDir dir;
  constexpr std::uint64_t kLimit = 1024 * 1024;
  LogWriter writer(dir.path(), kLimit);
  // The loop below expects mail.log.2, so 800 lines have to fill two files of 1 MiB. That needs
  // lines of more than 2,621 bytes; a much smaller field cap would call for more writes.
  for (int i = 0; i < 800; ++i) writer.write(line);
  for (int n : {0, 1, 2}) {
    const fs::path p = n == 0 ? dir.path() / "mail.log" : dir.path() / ("mail.log." + std::to_string(n));
    ASSERT_TRUE(fs::exists(p)) << p;
    EXPECT_LE(fs::file_size(p), kLimit) << p;
  }
}

TEST(LogLine, MaskingFailureWithholdsTheLineInsteadOfWritingItUnmasked) {
  register_secret("oom-path-secret-value", SecretKind::password);
  // Arms one failure for the next matcher build. The secret was registered just before, so
  // formatting the line has to build a matcher that includes it.
  masking_detail::fail_matcher_builds_for_test(1);
  const std::string line = format_line(Level::warn, "mail_core::auth", "saw oom-path-secret-value",
                                       {{"note", "oom-path-secret-value"}}, kT);
  // Level and target survive, while the message and its fields are replaced together by one fixed
  // text.
  EXPECT_EQ(body(line), "WARN  mail_core::auth: " + std::string(kScrubWithheld));
  masking_detail::fail_matcher_builds_for_test(1);
  EXPECT_EQ(scrub("x oom-path-secret-value"), kScrubWithheld);
  // The next call builds the matcher again and masks as usual.
  EXPECT_EQ(scrub("x oom-path-secret-value"), "x <password>");
}

TEST(LogLevel, ParsedFromTheEnvironmentValue) {
  struct {
    const char* value;
    Level level;
  } cases[] = {{nullptr, Level::info},  {"", Level::info},     {"TRACE", Level::trace},
               {"Debug", Level::debug}, {"WARN", Level::warn}, {"warning", Level::info},
               {"error", Level::error}, {"info", Level::info}, {" warn", Level::info}};
  // Only the whole word counts, in any case. "warning" and " warn" are not accepted as near
  // matches and fall back to info, as an unset or empty value does.
  for (auto c : cases) EXPECT_EQ(parse_log_level(c.value), c.level) << (c.value ? c.value : "(unset)");
}

TEST(LogWriter, RotatesAtTheExactByteLimit) {
  TempDir dir;
  const fs::path log = dir.path() / "mail.log";
  std::ofstream(log, std::ios::binary) << std::string(1'048'500, 'a');
  {
    // The writer opens a folder whose log already holds 1,048,500 bytes, so it has to count bytes
    // it did not write itself. Adding 76 gives exactly 1,048,576, the default limit, and a full
    // file alone does not rotate.
    LogWriter w(dir.path());
    w.write(std::string(75, 'b') + "\n");  // 76 bytes: exactly at the limit
    EXPECT_EQ(fs::file_size(log), 1'048'576u);
    EXPECT_FALSE(fs::exists(dir.path() / "mail.log.1"));
    // The size test comes before the write: these two bytes would pass the limit, so the full file
    // moves to mail.log.1 and the new one holds just them.
    w.write("c\n");
    EXPECT_EQ(fs::file_size(log), 2u);
    EXPECT_EQ(fs::file_size(dir.path() / "mail.log.1"), 1'048'576u);
  }
  // Refills mail.log after the first writer has gone out of scope, but leaves mail.log.1 in place.
  // The next rotation must therefore move that file to mail.log.2 before it renames the current
  // one, or the older content would be overwritten.
  std::ofstream(log, std::ios::binary | std::ios::trunc) << std::string(1'048'500, 'a');
  LogWriter w(dir.path());
  w.write(std::string(76, 'b') + "\n");  // 77 bytes: one too many
  EXPECT_EQ(fs::file_size(log), 77u);
  EXPECT_EQ(fs::file_size(dir.path() / "mail.log.1"), 1'048'500u);
  EXPECT_EQ(fs::file_size(dir.path() / "mail.log.2"), 1'048'576u);
}

TEST(LogWriter, KeepsTwoRotationsAndReadsOldestFirst) {
  TempDir dir;
  // With a limit of 10 bytes no two of these lines fit in one file, so each write after the first
  // rotates. Five lines over three files lose the first two. The last line, 29 bytes long, is
  // still written whole to a file of its own.
  LogWriter w(dir.path() / "logs", 10);
  for (const char* line :
       {"one-line\n", "two-line\n", "three-ln\n", "four-ln\n", "a-line-longer-than-the-limit\n"})
    w.write(line);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path() / "logs"))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"mail.log", "mail.log.1", "mail.log.2"}));
  EXPECT_EQ(read_log_files(w), "three-ln\nfour-ln\na-line-longer-than-the-limit\n");

  // A file that is not valid UTF-8 contributes nothing.
  std::ofstream(dir.path() / "logs" / "mail.log.1", std::ios::binary | std::ios::trunc) << "bad \xff\n";
  EXPECT_EQ(read_log_files(w), "three-ln\na-line-longer-than-the-limit\n");
}

TEST(LogWriter, ConcurrentWritersNeitherInterleaveNorLoseLines) {
  TempDir dir;
  // The lines add up to 219,120 bytes. That is more than two files of 102,400 bytes and less than
  // three, so rotation happens twice and nothing is dropped. Changing the limit or the counts must
  // keep the total in that range.
  LogWriter w(dir.path(), 100 * 1024);
  constexpr int kThreads = 8, kLines = 1500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i)
        w.write("thread=" + std::to_string(t) + " line=" + std::to_string(i) + "\n");
    });
  }
  for (auto& t : threads) t.join();
  // 12,000 lines of ~19 bytes are ~230 KB: two rotations, nothing rotated away.
  std::istringstream kept(read_log_files(w));
  std::vector<int> last(kThreads, -1);
  std::string line;
  int count = 0;
  while (std::getline(kept, line)) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "thread=%d line=%d", &t, &i), 2) << line;
    // sscanf ignores whatever follows the second number, so the line is rebuilt and compared whole
    // to catch text mixed in from another thread.
    ASSERT_EQ(line, "thread=" + std::to_string(t) + " line=" + std::to_string(i));
    ASSERT_EQ(i, last[t] + 1) << "a line of thread " << t << " was lost";
    last[t] = i;
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_TRUE(fs::exists(dir.path() / "mail.log.2"));
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(last[t], kLines - 1);
}

TEST(LogWriter, UnusableFolderLosesLinesQuietly) {
  TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  // The path runs through a regular file, so the log folder cannot be created. Creating the
  // writer, writing and reading must all get by without an exception.
  LogWriter w(dir.path() / "file" / "logs");
  w.write("lost\n");
  EXPECT_EQ(read_log_files(w), "");
}
