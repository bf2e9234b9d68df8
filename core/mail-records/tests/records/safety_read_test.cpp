/*
 * Checks two ways of reading safety verdicts for files, message parts and whole messages. The
 * direct readers are strict and report the first wrong kind or number. The lenient ones, whose
 * names end in _ref and _text, turn a value that does not fit into an empty optional, so a bad
 * verdict does not fail its surroundings. From text, malformed JSON is still an error. The parsed
 * helper supplies the JSON values for the first two groups.
 */
#include <gtest/gtest.h>

#include "mail_records/records/safety.hpp"

namespace mail_records {
namespace {

nlohmann::json parsed(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  // If parsing fails the test is marked as failed, but it carries on with JSON null in place of
  // the value.
  return value.value_or(nullptr);
}

TEST(SafetyReaders, EmptyObjectAndArrayAreEmptyVerdicts) {
  // All members have defaults, so neither form needs any content.
  for (const char* text : {"{}", "[]"}) {
    EXPECT_EQ(read_file_safety(parsed(text)), FileSafety{}) << text;
    EXPECT_EQ(read_part_safety(parsed(text)), PartSafety{}) << text;
    EXPECT_EQ(read_message_safety(parsed(text)), MessageSafety{}) << text;
  }
}

TEST(SafetyReaders, ArrayFormFillsMembersInOrder) {
  FileSafety expected;
  expected.kind = "file";
  expected.examined = true;
  expected.detected = "zip";
  // The null in third place skips one optional member so that "zip" reaches the fourth; the
  // members after it keep their defaults.
  EXPECT_EQ(read_file_safety(parsed(R"(["file",true,null,"zip"])")), expected);
}

TEST(SafetyReaders, ArchiveAbsentNullOrPartial) {
  EXPECT_FALSE(read_file_safety(parsed(R"({"kind":"file"})"))->archive);
  EXPECT_FALSE(read_file_safety(parsed(R"({"kind":"file","archive":null})"))->archive);
  const auto partial = read_file_safety(parsed(R"({"archive":{"encrypted":true}})"));
  ASSERT_TRUE(partial);
  // Only encrypted was given, so listed stays false, the entry count 0 and both texts empty.
  EXPECT_EQ(partial->archive, (FileArchive{false, 0, {}, {}, true}));
  const auto null_archive = read_file_archive(nullptr);
  ASSERT_TRUE(null_archive);
  // Two layers are checked: the read succeeded, and the archive inside the result is absent.
  EXPECT_FALSE(*null_archive);
}

TEST(SafetyReaders, FullRecordsRead) {
  // The links mix both forms in one list: the first is an object, the second an array whose single
  // element is the href, which leaves the host empty.
  const auto part = read_part_safety(parsed(
      R"({"kind":"pdf","examined":true,"pages":3,"pagesRead":2,"linkCount":1,
          "links":[{"href":"https://x.example/a","host":"x.example"},["mailto:a@x"]],
          "rawIpLink":true,"activeContent":["javascript"]})"));
  ASSERT_TRUE(part) << part.error().text();
  EXPECT_EQ(part->pages, 3u);
  EXPECT_EQ(part->links, (std::vector<PartLink>{{"https://x.example/a", "x.example"}, {"mailto:a@x", {}}}));
  EXPECT_TRUE(part->raw_ip_link);
  EXPECT_EQ(part->active_content, std::vector<std::string>{"javascript"});

  // The total is taken as given and not worked out from the list: it is 50000 beside a single
  // finding. A position may be negative, but a count may not, as the next test shows.
  const auto message = read_message_safety(parsed(
      R"({"level":"warn","findings":[{"code":"mismatch","href":"h","position":-5,"count":2}],"total":50000})"));
  ASSERT_TRUE(message) << message.error().text();
  ASSERT_EQ(message->findings.size(), 1u);
  EXPECT_EQ(message->findings[0].position, -5);
  EXPECT_EQ(message->findings[0].count, 2u);
  EXPECT_EQ(message->total, 50000u);
}

TEST(SafetyReaders, DirectReadsFailOnWrongKindsAndNumbers) {
  const struct {
    const char* text;
    int record;  // 0 file, 1 part, 2 message
    const char* error;
  } cases[] = {
      {R"(["a",true,null,null,null,null,false,false,false,null,"x"])", 0,
       "invalid length 11, expected fewer elements in array"},
      {R"({"examined":"yes"})", 0, R"(invalid type: string "yes", expected a boolean)"},
      {R"("file")", 0, R"(invalid type: string "file", expected struct FileSafety)"},
      {R"({"archive":5})", 0, "invalid type: integer `5`, expected struct FileArchive"},
      {R"({"pages":-1})", 1, "invalid value: integer `-1`, expected u32"},
      {R"({"pages":1.5})", 1, "invalid type: floating point `1.5`, expected u32"},
      {R"({"links":{}})", 1, "invalid type: map, expected a sequence"},
      {R"({"findings":[{"count":-5}]})", 2, "invalid value: integer `-5`, expected u32"},
      {R"({"kind":null})", 0, "invalid type: null, expected a string"},
  };
  // The record number picks the one reader that runs, since the three return different types and
  // share just the error message.
  for (const auto& c : cases) {
    const auto value = parsed(c.text);
    std::string error;
    if (c.record == 0) error = read_file_safety(value).error().message;
    if (c.record == 1) error = read_part_safety(value).error().message;
    if (c.record == 2) error = read_message_safety(value).error().message;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(SafetyReaders, LenientMembersDropWhatDoesNotRead) {
  EXPECT_FALSE(read_file_safety_ref(parsed(R"("not a verdict")")));
  EXPECT_FALSE(read_file_safety_ref(parsed(R"({"examined":"text"})")));
  EXPECT_FALSE(read_part_safety_ref(parsed(R"({"pages":-1})")));
  // One bad count deep in the list drops the whole verdict, not only that finding.
  EXPECT_FALSE(read_message_safety_ref(parsed(R"({"findings":[{"count":-5}]})")));
  EXPECT_FALSE(read_message_safety_ref(nullptr));

  const nlohmann::json verdict = parsed(R"({"kind":"file","examined":true})");
  const auto kept = read_file_safety_ref(verdict);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->kind, "file");
  EXPECT_EQ(verdict, parsed(R"({"kind":"file","examined":true})"));  // borrowed value left unchanged
}

TEST(SafetyReaders, LenientTextMembersFailOnlyOnMalformedJson) {
  const auto none = read_file_safety_text(R"("a string")");
  // The outer result says whether the JSON was well formed and the inner optional whether a
  // verdict could be read from it. Here the first holds and the second is empty.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  const auto kept = read_part_safety_text(R"({"kind":"pdf","pages":2})");
  ASSERT_TRUE(kept);
  ASSERT_TRUE(*kept);
  EXPECT_EQ((*kept)->pages, 2u);

  const auto dropped = read_message_safety_text(R"({"total":-1})");
  ASSERT_TRUE(dropped);
  EXPECT_FALSE(*dropped);

  // The value after the colon is missing, so this is broken syntax and must fail with a position
  // instead of being dropped.
  const auto malformed = read_message_safety_text(R"({"total":)");
  ASSERT_FALSE(malformed);
  EXPECT_NE(malformed.error().line, 0u);
}

}  // namespace
}  // namespace mail_records
