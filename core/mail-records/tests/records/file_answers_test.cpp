/*
 * Checks the JSON built for file rows, opened files, tables, diagnostics and release offers. Some
 * functions add a member to a row the caller already holds, and the others return a complete
 * answer. Most expectations are whole dumped texts with sorted keys, so they also pin which unset
 * values appear as null.
 */
#include "mail_records/records/file_answers.hpp"

#include <gtest/gtest.h>

namespace mail_records {
namespace {

using nlohmann::json;

TEST(FileAnswers, FilesRowMembers) {
  json row = json::object();
  put_file_counterpart_member(row, {"ann@example.com", {}});
  put_file_message_member(row, {"m1", "Invoice", "inbox", {}});
  EXPECT_EQ(row.at("counterpart").dump(), R"({"address":"ann@example.com","name":null})");
  EXPECT_EQ(row.at("message").dump(), R"({"folder":"inbox","id":"m1","mailboxId":null,"subject":"Invoice"})");
  // The row already has both members, so these calls must replace them whole. A put that kept an
  // existing key would leave the null name and mailbox id from the first pass.
  put_file_counterpart_member(row, {"ann@example.com", "Ann"});
  put_file_message_member(row, {"m1", "Invoice", "inbox", "mb1"});
  EXPECT_EQ(row.at("counterpart").at("name"), "Ann");
  EXPECT_EQ(row.at("message").at("mailboxId"), "mb1");
}

TEST(FileAnswers, OccurredAtFractionDigits) {
  const std::int64_t second = 1709622489;  // 2024-03-05T07:08:09Z
  // The fraction is written in groups of three digits, as few as hold the value without loss: none
  // for 0, three for 120'000'000 (".120", not ".12"), six for 123'456'000 and nine for
  // 123'456'789.
  const struct {
    std::uint32_t nanos;
    const char* text;
  } cases[] = {
      {0, "2024-03-05T07:08:09Z"},
      {120'000'000, "2024-03-05T07:08:09.120Z"},
      {123'456'000, "2024-03-05T07:08:09.123456Z"},
      {123'456'789, "2024-03-05T07:08:09.123456789Z"},
  };
  for (const auto& c : cases) {
    json row = json::object();
    put_occurred_at_member(row, DateTime{second, c.nanos});
    EXPECT_EQ(row.at("occurredAt"), c.text);
  }
}

TEST(FileAnswers, OpenedFileAndTable) {
  EXPECT_EQ(
      write_opened_file_json({"/data/files-cache/x.pdf", "application/pdf", "x.pdf", 42}).dump(),
      R"({"contentType":"application/pdf","filename":"x.pdf","path":"/data/files-cache/x.pdf","sizeBytes":42})");
  EXPECT_EQ(write_file_table_json(FileTable{}).dump(), R"({"moreSheets":false,"sheets":[]})");
  // A sheet without rows stays in the list with an empty `rows`, and the one-cell row is not
  // padded to the width of the row above it.
  FileTable table{{{"Empty", {}, false}, {"Data", {{"a", "b"}, {"1"}}, true}}, true};
  EXPECT_EQ(write_file_table_json(table).dump(),
            R"({"moreSheets":true,"sheets":[{"name":"Empty","rows":[],"truncated":false},)"
            R"({"name":"Data","rows":[["a","b"],["1"]],"truncated":true}]})");
}

TEST(FileAnswers, DiagnosticsAndSavedFile) {
  // The first two flags differ on purpose in the expected text: sharing is off while reporting is
  // available, so swapping them would be noticed.
  EXPECT_EQ(write_diagnostics_status_json({false, true, "1.2.3", "0.1.0", 0, 0}).dump(),
            R"({"appVersion":"1.2.3","crashReports":0,"engineVersion":"0.1.0","pendingReports":0,)"
            R"("reportingAvailable":true,"shareDiagnostics":false})");
  EXPECT_EQ(write_saved_file_json("/tmp/ornevo-log.txt", 1234).dump(),
            R"({"bytes":1234,"path":"/tmp/ornevo-log.txt"})");
}

TEST(FileAnswers, ReleaseOffer) {
  EXPECT_TRUE(write_release_json(std::nullopt).is_null());

  UpdateOffer store{"2.0", 200, "Fixes", 1000, UpdateHow::store, "https://example.com/app"};
  EXPECT_EQ(
      write_release_json(store).dump(),
      R"({"build":200,"how":"store","notes":"Fixes","size":1000,"url":"https://example.com/app","version":"2.0"})");

  UpdateOffer install = store;
  // The copied offer still holds its url. Changing `how` alone must make the written url null, so
  // the writer decides by `how` and not by whether a url is present.
  install.how = UpdateHow::install;
  const json i = write_release_json(install);
  EXPECT_EQ(i.at("how"), "install");
  EXPECT_TRUE(i.at("url").is_null());

  // Notes that are empty or hold only whitespace count as absent and become null. The unset size
  // becomes null as well, not 0.
  for (const char* notes : {"", " \t\n"}) {
    UpdateOffer bare{"2.0", 200, notes, {}, UpdateHow::store, "https://example.com/app"};
    const json b = write_release_json(bare);
    // The quotes in the failure message make a whitespace-only case visible.
    EXPECT_TRUE(b.at("notes").is_null()) << '"' << notes << '"';
    EXPECT_TRUE(b.at("size").is_null());
  }
}

}  // namespace
}  // namespace mail_records
