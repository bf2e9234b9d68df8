/*
 * Exercises reading a draft from text and from a parsed value, and writing it in two forms. Both
 * readers accept an object or a positional array and should refuse the same bad input with the
 * same wording, though the text reader adds a position. The payload writer keeps a fixed member
 * order and the answer writer gives a json object with sorted keys. Each form is read back and
 * compared with the draft it came from.
 */
#include "mail_records/records/draft.hpp"

#include <gtest/gtest.h>

namespace mail_records {
namespace {

using nlohmann::json;

// Folds a read into one string, "ok" or the error text, so that success and refusal can both be
// checked with a plain string comparison.
std::string text_result(std::string_view text) {
  auto r = read_draft_text(text);
  return r ? "ok" : r.error().text();
}

std::string value_result(const json& v) {
  auto r = read_draft(v);
  return r ? "ok" : r.error().text();
}

// Mixes set and unset optionals so that both show up in the written forms. One attachment has a
// source file id and the other has none, the variables are listed out of key order, and
// `updated_at` is negative. `sync` and `server_draft_id` stay unset until the answer test fills
// them.
Draft full_draft() {
  Draft d;
  d.id = "d1";
  d.account_id = "acc";
  d.from_address = "me@x";
  d.to = {"a@x", "b@x"};
  d.subject = "Hi \"you\"";
  // The two escaped bytes are one UTF-8 character. The payload must carry them as they are, while
  // the newline before them is written as an escape.
  d.body = "line\nnext \xC3\xA9";
  d.attachments.push_back(
      {"att1", "a.pdf", "application/pdf", 12, std::nullopt, 1700, "ready", std::nullopt, "f9"});
  d.attachments.push_back({std::nullopt, "b.txt", "text/plain", 3, "/tmp/b", std::nullopt, "uploading",
                           std::nullopt, std::nullopt});
  d.variables = {{"b", "2"}, {"a", "1"}};
  d.updated_at = -7;
  return d;
}

TEST(Draft, MinimalForms) {
  // The array form is positional, with id first and account id second. Two elements are enough;
  // everything after them takes its default.
  for (const char* text : {R"({"id":"d","accountId":"a"})", R"(["d","a"])"}) {
    auto r = read_draft_text(text);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->id, "d");
    EXPECT_TRUE(r->to.empty() && r->subject.empty() && r->attachments.empty() && r->variables.empty());
    EXPECT_EQ(r->updated_at, 0);
    EXPECT_FALSE(r->html || r->mode || r->sync || r->server_draft_id);
  }
}

TEST(Draft, ReadingErrors) {
  // A length error names the full count of 19 although two elements would do, so `["d"]` reports
  // length 1 against 19. A missing `updatedAt` reads as 0, but an explicit null is refused, and so
  // is null for `variables`.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"id":"d"})", "missing field `accountId`"},
      {R"({})", "missing field `id`"},
      {R"(["d"])", "invalid length 1, expected struct Draft with 19 elements"},
      {R"({"id":"d","accountId":"a","updatedAt":null})", "invalid type: null, expected i64"},
      {R"({"id":"d","accountId":"a","updatedAt":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"id":"d","accountId":"a","variables":{"k":3}})", "invalid type: integer `3`, expected a string"},
      {R"({"id":"d","accountId":"a","variables":null})", "invalid type: null, expected a map"},
      {R"({"id":"d","accountId":"a","attachments":[["i","f","t",1,null,null,"ready"]]})",
       "invalid length 7, expected struct DraftAttachment with 9 elements"},
      {R"({"id":"d","accountId":"a","attachments":[{"filename":"f","contentType":"t","sizeBytes":1}]})",
       "missing field `state`"},
      {R"({"id":"d","accountId":"a","attachments":[{"filename":"f","contentType":"t","sizeBytes":-1,"state":"s"}]})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"id":"d","accountId":"a","attachments":[{"state":"s"}]})", "missing field `filename`"},
      {R"("draft")", "invalid type: string \"draft\", expected struct Draft"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    // The parse result is dereferenced unchecked, so each case has to be valid JSON that is wrong
    // only in its shape.
    EXPECT_EQ(value_result(*parse_json(text)), error);
    std::string from_text = text_result(text);
    // The text reader appends the position, so only the leading part is compared with the expected
    // message and the column is left open.
    EXPECT_EQ(from_text.substr(0, error.size()), error);
    EXPECT_NE(from_text.find(" at line 1 column "), std::string::npos);
  }
}

TEST(Draft, ArrayOfEightAttachmentMembersAndLongArrays) {
  // The attachment list is the thirteenth element. Its single entry has eight members, one short
  // of the full nine, and the absent last one, the source file id, reads as none. Seven members
  // are refused in the error table above.
  auto r = read_draft_text(
      R"(["d","a",null,null,[],[],[],"","",null,null,null,[["i","f","t",1,null,null,"ready",null]]])");
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->attachments.size(), 1u);
  EXPECT_FALSE(r->attachments[0].source_file_id);

  // Starts with exactly 19 elements, one for each member, and must read as "ok" before the
  // twentieth is pushed. Otherwise the errors below could come from something other than the
  // length.
  json twenty =
      json::array({"d", "a", nullptr, nullptr, json::array(), json::array(), json::array(), "", "", nullptr,
                   nullptr, nullptr, json::array(), nullptr, nullptr, nullptr, json::object(), 0, nullptr});
  ASSERT_EQ(value_result(twenty), "ok");
  twenty.push_back(nullptr);
  std::string text = twenty.dump();
  // The same 20 elements fail differently: the text reader meets an extra element where the array
  // should close, while the value reader knows the length and reports it. The 19 here is the
  // length of the phrase "trailing characters".
  EXPECT_EQ(text_result(text).substr(0, 19), "trailing characters");
  EXPECT_EQ(value_result(twenty), "invalid length 20, expected fewer elements in array");
  // Nulls where the types need values: element 5 is `to`, a list.
  EXPECT_EQ(value_result(json::array({"d", "a", nullptr, nullptr, nullptr})),
            "invalid type: null, expected a sequence");
}

TEST(Draft, DuplicateKeysInText) {
  // Column 30 is the closing quote of the second `id` key, so the repeat is refused as soon as the
  // key is read, before its value.
  EXPECT_EQ(text_result(R"({"id":"d","accountId":"a","id":"e"})"),
            "duplicate field `id` at line 1 column 30");
  // Keys inside `variables` are data and not members of the draft, so a repeat is allowed there
  // and the last value wins.
  auto r = read_draft_text(R"({"id":"d","accountId":"a","variables":{"k":"1","k":"2"}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->variables.at("k"), "2");
}

TEST(Draft, PayloadForm) {
  // Members come in a fixed order starting with `id`, not sorted. Unset optionals are written as
  // null, except `sourceFileId`, which is left out: the second attachment ends at `error`.
  const std::string payload = write_draft_payload(full_draft());
  EXPECT_EQ(
      payload,
      R"({"id":"d1","accountId":"acc","fromAliasId":null,"fromAddress":"me@x","to":["a@x","b@x"],"cc":[],)"
      R"("bcc":[],"subject":"Hi \"you\"","body":"line\nnext )"
      "\xC3\xA9"
      R"(","html":null,"replyToId":null,"serverDraftId":null,"attachments":[{"id":"att1","filename":"a.pdf",)"
      R"("contentType":"application/pdf","sizeBytes":12,"localPath":null,"uploadedAt":1700,"state":"ready",)"
      R"("error":null,"sourceFileId":"f9"},{"id":null,"filename":"b.txt","contentType":"text/plain",)"
      R"("sizeBytes":3,"localPath":"/tmp/b","uploadedAt":null,"state":"uploading","error":null}],"mode":null,)"
      R"("templateId":null,"templateName":null,"variables":{"a":"1","b":"2"},"updatedAt":-7,"sync":null})");
  auto back = read_draft_text(payload);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, full_draft());
}

TEST(Draft, AnswerForm) {
  Draft d = full_draft();
  d.sync = "saving";
  d.server_draft_id = "srv";
  json j = write_draft_json(d);
  // Matches the 19 elements of the array form, so unset members are still present in the answer.
  EXPECT_EQ(j.size(), 19u);
  EXPECT_EQ(j["sync"], "saving");
  EXPECT_EQ(j["serverDraftId"], "srv");
  EXPECT_FALSE(j["attachments"][1].contains("sourceFileId"));
  EXPECT_TRUE(j["attachments"][1]["error"].is_null());
  EXPECT_EQ(j["variables"].dump(), R"({"a":"1","b":"2"})");
  // Sorted keys put `accountId` first here, whereas the payload begins with `id`. Reading goes by
  // name, so the next check still gets the same draft back.
  EXPECT_EQ(j.begin().key(), "accountId");
  EXPECT_EQ(*read_draft(j), d);
  // Comparing with `json::array()` tells an empty list from null, which json treats as a different
  // value.
  EXPECT_EQ(write_drafts_json({}), json::array());
  EXPECT_EQ(write_drafts_json({d, d}).size(), 2u);
}

}  // namespace
}  // namespace mail_records
