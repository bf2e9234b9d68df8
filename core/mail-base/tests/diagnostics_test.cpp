// Diagnostics start once per process and a fault ends the process, so each
// case runs its subject in a child process (a death test, which re-executes
// this binary) and checks the files it left behind.
#include "mail_base/diagnostics.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "mail_base/crash_records.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/runtime.hpp"
#include "test_support/temp_dir.hpp"

using namespace mail_base;
namespace fs = std::filesystem;

namespace {

using test_support::SharedDir;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream b;
  b << in.rdbuf();
  return b.str();
}

// Has to run before the death test in each case, because the style is read when that statement is
// reached.
void use_threadsafe_death_tests() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

// Recomputes a masked value independently of the code under test: the 32 hex digits become 16 salt
// bytes, followed by the word, a zero byte and the value. The first three bytes of the SHA-256
// digest give the six digits after "#".
std::string expected_placeholder(std::string_view salt_hex, std::string_view word, std::string_view value) {
  std::string input;
  for (std::size_t i = 0; i < 32; i += 2)
    input.push_back(static_cast<char>(std::stoi(std::string(salt_hex.substr(i, 2)), nullptr, 16)));
  input += word;
  // The zero byte marks where the word ends; without it "ab" + "c" and "a" + "bc" would hash
  // alike.
  input.push_back('\0');
  input += value;
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(input.data(), input.size(), d, &n, EVP_sha256(), nullptr);
  return fmt::format("<{}#{:02x}{:02x}{:02x}>", word, d[0], d[1], d[2]);
}

}  // namespace

TEST(Diagnostics, PlatformWords) {
  EXPECT_EQ(platform_word("windows"), "windows");
  EXPECT_EQ(platform_word("android"), "android");
  // Linux has no word of its own here although os_name() reports it, and the match is
  // case-sensitive.
  EXPECT_EQ(platform_word("linux"), "other");
  EXPECT_EQ(platform_word("Windows"), "other");
  EXPECT_EQ(os_name(), "linux");
  EXPECT_FALSE(crash_sharing.load());
}

TEST(Diagnostics, StartWritesTheStartedLineOnceAndKeepsTheNewestVersion) {
  use_threadsafe_death_tests();
  SharedDir dir("start");
  // The re-executed child runs this loop too, so start finds at least 25 records, more than the 20
  // it keeps.
  for (int i = 0; i < 25; ++i) {
    CrashRecord r = new_crash_record("ui", "ui", "old", "");
    r.at = 1000 + i;
    ASSERT_TRUE(write_crash_record(r, dir.logs()));
  }
  // The exit code tells which step failed: 2 for the default version, 3 for the first start, 4 for
  // a second start that must replace the version, 5 for an empty version that must leave it alone.
  // _Exit runs no destructors, so the child's own objects do not clean up the files that the
  // parent reads next.
  EXPECT_EXIT(
      {
        ::unsetenv("OV_LOG");
        if (current_app_version() != "0.1.0") std::_Exit(2);
        if (!start_diagnostics(dir.path(), "1.4.0")) std::_Exit(3);
        if (!start_diagnostics(dir.path(), "2.0.0") || current_app_version() != "2.0.0") std::_Exit(4);
        if (!start_diagnostics(dir.path(), "") || current_app_version() != "2.0.0") std::_Exit(5);
        log::debug("mail_core::test", "hidden at info");
        log::info("mail_core::test", "shown", {{"to", "x@example.org"}});
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string log = read_file(dir.logs() / "mail.log");
  const std::regex started(
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z INFO  mail_core::diagnostics: diagnostics started "
      "app=1\\.4\\.0 engine=0\\.1\\.0 os=linux arch=x86_64\n");
  // Three starts succeeded, yet only the first wrote the line, which is why it carries app=1.4.0
  // and not 2.0.0.
  EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), started), std::sregex_iterator()), 1)
      << log;
  EXPECT_EQ(log.find("hidden"), std::string::npos);
  // The field's value is masked on its way into the log, though the caller passed the plain
  // address.
  EXPECT_NE(log.find("shown to=<address#"), std::string::npos) << log;
  EXPECT_TRUE(std::regex_match(read_file(dir.logs() / "diagnostics.salt"), std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(list_crash_records(dir.logs()).size(), 20u) << "start prunes old crash records";
}

TEST(Diagnostics, OvLogWarnKeepsWarningsAndErrors) {
  use_threadsafe_death_tests();
  SharedDir dir("level");
  EXPECT_EXIT(
      {
        ::setenv("OV_LOG", "WARN", 1);
        (void)start_diagnostics(dir.path(), "");
        log::info("t", "info-line");
        log::warn("t", "warn-line");
        log::error("t", "error-line");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string log = read_file(dir.logs() / "mail.log");
  // The started line is itself at info level, so this setting hides it as well.
  EXPECT_EQ(log.find("diagnostics started"), std::string::npos);
  EXPECT_EQ(log.find("info-line"), std::string::npos);
  EXPECT_NE(log.find("WARN  t: warn-line"), std::string::npos);
  EXPECT_NE(log.find("ERROR t: error-line"), std::string::npos);
}

// One death test per test: the child re-runs the test body up to its death
// test, so a loop of them would replay earlier cases' checks in the child.
void check_salt_file(const char* tag, const std::string& content, bool kept) {
  use_threadsafe_death_tests();
  SharedDir dir(std::string("salt-") + tag);
  fs::create_directories(dir.logs());
  std::ofstream(dir.logs() / "diagnostics.salt", std::ios::binary) << content;
  EXPECT_EXIT(
      {
        (void)start_diagnostics(dir.path(), "");
        std::ofstream(dir.path() / "out.txt") << placeholder_for(RedactKind::address, "Ann@Example.org");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string salt = read_file(dir.logs() / "diagnostics.salt");
  const std::string shown = read_file(dir.path() / "out.txt");
  if (kept) {
    EXPECT_EQ(salt, content);
    EXPECT_EQ(shown, expected_placeholder("00112233445566778899aabbccddeeff", "address", "ann@example.org"));
  } else {
    // The new salt is random, so the expected placeholder is worked out from the file; this also
    // shows that the process used the same salt it saved.
    ASSERT_TRUE(std::regex_match(salt, std::regex("[0-9a-f]{32}"))) << salt;
    EXPECT_EQ(shown, expected_placeholder(salt, "address", "ann@example.org"));
  }
}

TEST(Diagnostics, SaltWithTrailingLineBreakIsKept) {
  check_salt_file("newline", "00112233445566778899aabbccddeeff\n", true);
}
TEST(Diagnostics, SaltInUpperCaseIsKept) {
  check_salt_file("upper", "00112233445566778899AABBCCDDEEFF", true);
}
// 30 digits, one byte short of the 16 that a salt needs.
TEST(Diagnostics, ShortSaltIsReplaced) { check_salt_file("short", "00112233445566778899aabbccddee", false); }
// The length is right at 32, so only the two leading letters rule it out.
TEST(Diagnostics, NonHexSaltIsReplaced) {
  check_salt_file("nothex", "zz112233445566778899aabbccddeeff", false);
}

TEST(Diagnostics, FaultInAWorkerThreadRecordsLogsAndEndsTheProcess) {
  use_threadsafe_death_tests();
  SharedDir dir("fault");
  // The fault is raised off the main thread and must still end the whole process: if only the
  // worker stopped, the exit code would be 0 and not SIGABRT. The text on stderr is masked too.
  EXPECT_EXIT(
      {
        (void)start_diagnostics(dir.path(), "3.1.0");
        register_secret("s3cr3t-in-fault", SecretKind::password);
        std::thread([] {
          set_thread_name("ov-worker");
          fault("broken invariant near s3cr3t-in-fault");
        }).join();
        std::_Exit(0);  // not reached
      },
      ::testing::KilledBySignal(SIGABRT), "Ornevo Mail stopped: broken invariant near <password>\n");

  const auto records = list_crash_records(dir.logs());
  // Exactly one record, so the SIGABRT that ends the process does not add a second one for the
  // same fault.
  ASSERT_EQ(records.size(), 1u);
  const CrashRecord& r = records[0].second;
  EXPECT_EQ(r.kind, "panic");
  EXPECT_EQ(r.source, std::nullopt);
  EXPECT_EQ(r.message, "broken invariant near <password>");
  EXPECT_EQ(r.thread, "ov-worker");
  EXPECT_EQ(r.app_version, "3.1.0");
  ASSERT_TRUE(r.location);
  // The location is that of the code calling fault, as file, line and column, and not a place
  // inside fault itself.
  EXPECT_TRUE(std::regex_search(*r.location, std::regex("diagnostics_test\\.cpp:\\d+:\\d+$"))) << *r.location;
  EXPECT_TRUE(std::regex_search(r.backtrace, std::regex("^ +0: .+\n"))) << r.backtrace;
  // Frames with a known source position get a second, indented line that begins with "at".
  EXPECT_NE(r.backtrace.find("             at "), std::string::npos) << r.backtrace;
  EXPECT_EQ(r.backtrace.find("s3cr3t"), std::string::npos);

  const std::string log = read_file(dir.logs() / "mail.log");
  EXPECT_NE(log.find(" ERROR mail_core::diagnostics: panic recorded crash=" + r.id.substr(0, 8) +
                     " at=" + *r.location + "\n"),
            std::string::npos)
      << log;
}

// The thrown int is not a std::exception and has no what() text, so the message falls back to
// "panic". The thread was never named, so the record has no thread name.
TEST(Diagnostics, UncaughtExceptionWithoutTextIsRecordedAsPanic) {
  use_threadsafe_death_tests();
  SharedDir dir("terminate");
  EXPECT_EXIT(
      {
        (void)start_diagnostics(dir.path(), "");
        std::thread([] { throw 42; }).join();
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGABRT), "Ornevo Mail stopped: panic\n");
  const auto records = list_crash_records(dir.logs());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].second.message, "panic");
  EXPECT_EQ(records[0].second.thread, std::nullopt);
}

// The process must die from SIGBUS itself, not from an abort or a normal exit, once the record is
// on disk. Sharing is switched on after the start and must still reach the record as consent.
TEST(Diagnostics, FatalSignalLeavesAReadableRecord) {
  use_threadsafe_death_tests();
  SharedDir dir("signal");
  EXPECT_EXIT(
      {
        (void)start_diagnostics(dir.path(), "4.0.0");
        crash_sharing = true;
        ::raise(SIGBUS);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGBUS), "Ornevo Mail stopped: fatal signal SIGBUS\n");
  const auto records = list_crash_records(dir.logs());
  ASSERT_EQ(records.size(), 1u);
  const CrashRecord& r = records[0].second;
  EXPECT_EQ(r.message, "fatal signal SIGBUS");
  EXPECT_EQ(r.thread, "main");
  EXPECT_EQ(r.app_version, "4.0.0");
  EXPECT_TRUE(r.consent);
  // Frames are bare addresses here, unlike the source positions that a fault records.
  EXPECT_TRUE(std::regex_search(r.backtrace, std::regex("^   0: 0x[0-9a-f]+\n"))) << r.backtrace;
  // The name follows the same scheme as for other records, so listing and pruning handle both
  // kinds.
  EXPECT_EQ(records[0].first.filename(), crash_file_name(r));
  EXPECT_NE(
      read_file(dir.logs() / "mail.log").find("panic recorded crash=" + r.id.substr(0, 8) + " at=unknown\n"),
      std::string::npos);
}

TEST(Diagnostics, StartFailsWhenTheLogsFolderCannotBeMade) {
  use_threadsafe_death_tests();
  SharedDir dir("nofolder");
  std::ofstream(dir.path() / "logs") << "a file in the way";
  // A failed start must not count as the one start of the process: logging after it does no harm,
  // and once the blocking file is removed the next call does the full work.
  EXPECT_EXIT(
      {
        if (start_diagnostics(dir.path(), "")) std::_Exit(1);
        log::info("t", "goes nowhere");
        // A later call with a usable folder still starts.
        fs::remove(dir.path() / "logs");
        if (!start_diagnostics(dir.path(), "")) std::_Exit(2);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_NE(read_file(dir.logs() / "mail.log").find("diagnostics started"), std::string::npos);
}
