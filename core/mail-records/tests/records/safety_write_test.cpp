/*
 * Checks the JSON written for file safety verdicts and for the explanation shown with them. Absent
 * members are written as null, lists and maps as empty ones, and keys come out sorted.
 */
#include <gtest/gtest.h>

#include "mail_records/records/safety.hpp"

namespace mail_records {
namespace {

using nlohmann::json;

TEST(SafetyWriters, VerdictWritesEveryMemberSortedByKey) {
  json row = json::object();
  // Without a verdict the member is still put into the row, as null.
  put_file_safety_member(row, std::nullopt);
  EXPECT_TRUE(row.at("fileSafety").is_null());

  FileSafety verdict;
  verdict.kind = "file";
  verdict.examined = true;
  verdict.detected = "zip";
  // The same row is used again, so the new verdict has to replace the null stored before.
  put_file_safety_member(row, verdict);
  EXPECT_EQ(row.at("fileSafety").dump(),
            R"({"archive":null,"detected":"zip","doubleExtension":false,"examined":true,"extension":null,)"
            R"("kind":"file","nameTrick":false,"reason":null,"runnable":null,"typeMismatch":false})");

  // In order these are listed, entries, runnable, runnable kind and encrypted.
  verdict.archive = FileArchive{true, 3, "setup.exe", "windows_program", false};
  put_file_safety_member(row, verdict);
  EXPECT_EQ(row.at("fileSafety").at("archive").dump(),
            R"({"encrypted":false,"entries":3,"listed":true,"runnable":"setup.exe",)"
            R"("runnableKind":"windows_program"})");
}

TEST(SafetyWriters, ExplanationWithoutLabelNoteOrSentences) {
  EXPECT_EQ(write_file_safety_view_json(FileSafetyView{}).dump(),
            R"({"finding":null,"flagged":false,"label":null,"note":null,"sentences":[]})");
}

TEST(SafetyWriters, ExplanationWithMessages) {
  FileSafetyView view;
  view.flagged = true;
  view.finding = "double_extension";
  view.label = UiMessage{"fileSafety.label", {}, {}};
  // The args are given as ext then entry, but are expected as entry then ext, which shows the
  // sorting. Phrases hold message keys, written as they are and not resolved.
  view.sentences = {
      UiMessage{"fileSafety.double", {{"ext", ".exe"}, {"entry", "a"}}, {{"what", "fileSafety.program"}}}};
  const json out = write_file_safety_view_json(view);
  EXPECT_EQ(out.at("label").dump(), R"({"args":{},"key":"fileSafety.label","phrases":{}})");
  EXPECT_EQ(
      out.at("sentences").dump(),
      R"([{"args":{"entry":"a","ext":".exe"},"key":"fileSafety.double","phrases":{"what":"fileSafety.program"}}])");
  EXPECT_TRUE(out.at("note").is_null());
  EXPECT_EQ(out.at("finding"), "double_extension");
}

}  // namespace
}  // namespace mail_records
