/*
 * Checks the life of a crash record: how it is filled in and masked, turned into JSON and back,
 * written to a folder, listed and pruned. Most cases start from one fixed record and change only
 * the fields under test, so the expected text and file names are predictable. The folder cases use
 * a temporary directory, and the last one sets several writers against a reader on the same file.
 */
#include "mail_base/crash_records.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>
#include <thread>

#include "mail_base/diagnostics.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/runtime.hpp"
#include "test_support/temp_dir.hpp"

using namespace mail_base;
namespace fs = std::filesystem;

namespace {

using test_support::TempDir;

// Leaves thread, location, consent and sent at their defaults, which the layout test sees as null,
// null, false and false.
CrashRecord sample(std::int64_t at) {
  CrashRecord r;
  r.id = "0123456789abcdef0123456789abcdef";
  r.kind = "ui";
  r.source = "javascript";
  r.at = at;
  r.app_version = "1.2.3";
  r.engine_version = "0.1.0";
  r.os = "linux";
  r.arch = "x86_64";
  r.message = "boom \"quoted\"";
  r.backtrace = "at a\nat b";
  return r;
}

}  // namespace

TEST(CrashRecord, NewRecordFields) {
  // Masking happens while the record is built, so the secret has to be registered before
  // new_crash_record is called.
  register_secret("crash-pass-99", SecretKind::password);
  crash_sharing = true;
  const CrashRecord r =
      new_crash_record("ui", "javascript", "failed with crash-pass-99", "stack crash-pass-99");
  // The flag is copied into the record at creation: r keeps its consent after this reset, and the
  // record made further down has none.
  crash_sharing = false;
  // 12 + 1 + 3 + 1 + 15 gives 32 digits: a version 4 UUID with its dashes left out.
  EXPECT_TRUE(std::regex_match(r.id, std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"))) << r.id;
  EXPECT_EQ(r.kind, "ui");
  EXPECT_EQ(r.source, "javascript");
  EXPECT_NEAR(static_cast<double>(r.at), static_cast<double>(real_clock().wall_ms()), 5000.0);
  EXPECT_EQ(r.engine_version, "0.1.0");
  EXPECT_EQ(r.os, "linux");
  EXPECT_EQ(r.thread, "main");
  EXPECT_EQ(r.message, "failed with <password>");
  EXPECT_EQ(r.backtrace, "stack <password>");
  EXPECT_EQ(r.location, std::nullopt);
  EXPECT_TRUE(r.consent);
  EXPECT_FALSE(r.sent);
  EXPECT_EQ(crash_file_name(r), "crash-" + std::to_string(r.at) + "-" + r.id.substr(0, 8) + ".json");
  EXPECT_FALSE(new_crash_record("panic", std::nullopt, "m", "").consent);

  // A thread that was given no name yields no value, unlike the main thread, which reports "main"
  // above.
  std::optional<std::string> unnamed, named;
  std::thread([&] { unnamed = new_crash_record("panic", std::nullopt, "m", "").thread; }).join();
  std::thread([&] {
    set_thread_name("ov-sync");
    named = new_crash_record("panic", std::nullopt, "m", "").thread;
  }).join();
  EXPECT_EQ(unnamed, std::nullopt);
  EXPECT_EQ(named, "ov-sync");
}

TEST(CrashRecord, BacktraceIsCutOnACharacterBoundary) {
  const std::string bt = "a" + [] {
    std::string s;
    for (int i = 0; i < 35000; ++i) s += "\u00e9";
    return s;
  }();  // 70,001 bytes; byte 65,536 is inside a character
  // After the one-byte "a", each two-byte character starts at an odd offset. The one at 65,535
  // would be split by a cut at 65,536, so the cut moves back to 65,535.
  const CrashRecord r = new_crash_record("panic", std::nullopt, "m", bt);
  EXPECT_EQ(r.backtrace.size(), 65535u);
  EXPECT_EQ(r.backtrace.substr(r.backtrace.size() - 2), "\u00e9");
}

TEST(CrashRecord, PrettyJsonLayout) {
  CrashRecord r = sample(1700000000123);
  EXPECT_EQ(write_crash_record_json(r),
            "{\n"
            "  \"id\": \"0123456789abcdef0123456789abcdef\",\n"
            "  \"kind\": \"ui\",\n"
            "  \"source\": \"javascript\",\n"
            "  \"at\": 1700000000123,\n"
            "  \"appVersion\": \"1.2.3\",\n"
            "  \"engineVersion\": \"0.1.0\",\n"
            "  \"os\": \"linux\",\n"
            "  \"arch\": \"x86_64\",\n"
            "  \"thread\": null,\n"
            "  \"message\": \"boom \\\"quoted\\\"\",\n"
            "  \"location\": null,\n"
            "  \"backtrace\": \"at a\\nat b\",\n"
            "  \"consent\": false,\n"
            "  \"sent\": false\n"
            "}");
  auto back = read_crash_record_json(write_crash_record_json(r));
  ASSERT_TRUE(back);
  EXPECT_EQ(write_crash_record_json(*back), write_crash_record_json(r));
}

TEST(CrashRecord, ReadingRules) {
  const std::string full = write_crash_record_json(sample(5));
  // Removes a key's line together with its trailing comma. That cannot match the last key, "sent",
  // which therefore has its own pattern in the table, taking the comma before it.
  auto without = [&](const std::string& key) {
    return std::regex_replace(full, std::regex("\n  \"" + key + "\": [^\n]*,"), "");
  };
  // Only thread, source and location may be absent here. An unknown key is ignored, but a repeated
  // key or a value of the wrong type makes the whole record unreadable.
  struct Case {
    std::string name, text;
    bool readable;
  } cases[] = {
      {"complete", full, true},
      {"no thread", without("thread"), true},
      {"no source", without("source"), true},
      {"no location", without("location"), true},
      {"no sent", std::regex_replace(full, std::regex(",\n  \"sent\": false"), ""), false},
      {"no id", without("id"), false},
      {"no at", without("at"), false},
      {"unknown key", std::regex_replace(full, std::regex("\\{\n"), "{\n  \"extra\": [1],\n"), true},
      {"twice", std::regex_replace(full, std::regex("\\{\n"), "{\n  \"kind\": \"ui\",\n"), false},
      {"at as text", std::regex_replace(full, std::regex("\"at\": 5"), "\"at\": \"5\""), false},
      {"at as fraction", std::regex_replace(full, std::regex("\"at\": 5"), "\"at\": 5.5"), false},
      {"source a number", std::regex_replace(full, std::regex("\"javascript\""), "7"), false},
      {"consent a text", std::regex_replace(full, std::regex("\"consent\": false"), "\"consent\": \"no\""),
       false},
      {"not json", "{", false},
      {"an array", "[]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_crash_record_json(c.text).has_value(), c.readable) << c.name;
  EXPECT_EQ(read_crash_record_json(without("thread"))->thread, std::nullopt);
}

TEST(CrashRecord, WriteListAndPrune) {
  TempDir dir;
  const fs::path logs = dir.path() / "logs";
  for (int i = 0; i < 25; ++i) {
    // 7 and 25 share no factor, so the remainders run through 0 to 24 once each: 1000, 1007, 1014,
    // 1021, then 1003.
    CrashRecord r = sample(1000 + (i * 7) % 25);  // distinct times, written out of order
    // The file name uses the first eight digits of the id, so these are the ones made distinct.
    r.id = fmt::format("{:08x}", i) + r.id.substr(8);
    auto path = write_crash_record(r, logs);
    ASSERT_TRUE(path) << path.error().message();
    EXPECT_EQ(path->filename(), crash_file_name(r));
  }
  std::ofstream(logs / "crash-1.json") << "{ not json";
  std::ofstream(logs / "notes.json") << "{}";

  auto listed = list_crash_records(logs);
  ASSERT_EQ(listed.size(), 25u);
  // Strictly falling times: the newest record comes first.
  for (std::size_t i = 1; i < listed.size(); ++i) EXPECT_GT(listed[i - 1].second.at, listed[i].second.at);

  prune_crash_reports(logs);
  listed = list_crash_records(logs);
  ASSERT_EQ(listed.size(), 20u);
  // Of the times 1000 to 1024 the 20 newest stay, so 1000 to 1004 are gone.
  EXPECT_EQ(listed.front().second.at, 1024);
  EXPECT_EQ(listed.back().second.at, 1005);
  EXPECT_TRUE(fs::exists(logs / "crash-1.json")) << "an unreadable file is neither counted nor deleted";
  EXPECT_TRUE(list_crash_records(dir.path() / "missing").empty());
}

TEST(CrashRecord, WriteFailsWhenTheFolderCannotBeMade) {
  TempDir dir;
  // A regular file where a parent folder is needed makes creating "logs" fail whatever the user's
  // permissions are.
  std::ofstream(dir.path() / "file") << "x";
  EXPECT_FALSE(write_crash_record(sample(1), dir.path() / "file" / "logs").has_value());
}

// Rewrites of one record from several threads (the sender marking it sent
// while another rewrite runs) never leave a half-written file to readers.
TEST(CrashRecord, OverlappingWritersOfOneFileStayWhole) {
  TempDir dir;
  std::atomic<bool> stop{false};
  std::atomic<int> unreadable{0};
  CrashRecord base = sample(77);
  base.backtrace = std::string(20000, 'x');
  ASSERT_TRUE(write_crash_record(base, dir.path()));
  std::thread reader([&] {
    while (!stop) {
      // Listing skips files it cannot parse, so a half-written or briefly absent file shows up as
      // a count of 0, and a second listed file as 2.
      if (list_crash_records(dir.path()).size() != 1) ++unreadable;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      // The copies keep the same at and id, from which the file name is built, so all four threads
      // replace one file.
      CrashRecord r = base;
      for (int i = 0; i < 50; ++i) {
        r.sent = (i + t) % 2 == 0;
        // Lengths run from 0 to 349, so writes that mixed in place could leave the tail of a
        // longer record behind a shorter one.
        r.message = std::string(static_cast<std::size_t>(100 * t + i), 'm');
        ASSERT_TRUE(write_crash_record(r, dir.path()));
      }
    });
  }
  for (auto& w : writers) w.join();
  // The reader is stopped only after the writers have joined, so it keeps listing for as long as
  // they write.
  stop = true;
  reader.join();
  EXPECT_EQ(unreadable.load(), 0);
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) ++files, (void)e;
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}
