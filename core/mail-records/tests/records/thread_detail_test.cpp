/*
 * Fixes the JSON shape of an open conversation and the wording shown for its sender checks. The
 * first half fills records by hand and compares what the writers put out, including the sorted key
 * order and which empty members become null. The second half runs tables of check results through
 * the functions that pick a failure chip and a note. No JSON is read into records here, so the
 * tests do not depend on the readers.
 */
#include "mail_records/records/thread_detail.hpp"

#include <gtest/gtest.h>

namespace mail_records {
namespace {

using nlohmann::json;

// Names come out sorted, not in insertion order, because the library's default JSON object is an
// ordered map; the expected lists must therefore be alphabetical.
std::vector<std::string> keys(const json& object) {
  std::vector<std::string> out;
  for (const auto& [k, v] : object.items()) out.push_back(k);
  return out;
}

ThreadItem plain_item() {
  ThreadItem item;
  item.id = "m1";
  item.from = "a@x";
  item.to = "me@x";
  item.subject = "s";
  item.occurred_at = 999;
  return item;
}

TEST(ThreadDetailJson, ShapeAndKeyOrder) {
  ThreadDetail d;
  d.row.id = "m1";
  d.subject = "conversation";
  d.items.push_back(plain_item());
  json j = write_thread_detail_json(d);
  EXPECT_EQ(keys(j), (std::vector<std::string>{"bounced", "items", "replyFrom", "row", "subject"}));
  EXPECT_TRUE(j["replyFrom"].is_null());
  EXPECT_EQ(j["row"], write_message_row_json(d.row));

  const json& item = j["items"][0];
  EXPECT_EQ(keys(item).front(), "attachments");
  EXPECT_EQ(keys(item).back(), "to");
  // An absent safety is left out of the item altogether, unlike the members below, which are
  // written as null. The count of eighteen therefore does not include it.
  EXPECT_FALSE(item.contains("safety"));
  for (const char* k : {"auth", "status", "avatarColor", "html", "text"}) EXPECT_TRUE(item[k].is_null()) << k;
  EXPECT_EQ(item["cc"], json::array());
  EXPECT_EQ(item["occurredAt"], 999);
  EXPECT_EQ(item["loaded"], true);
  EXPECT_EQ(item.size(), 18u);

  d.reply_from = FromOption{"acc", "me@x", "Me", std::nullopt};
  d.bounced = true;
  j = write_thread_detail_json(d);
  EXPECT_EQ(j["replyFrom"], write_from_option_json(*d.reply_from));
  EXPECT_EQ(j["bounced"], true);
}

TEST(ThreadDetailJson, AttachmentsAndChecks) {
  ThreadItem item = plain_item();
  ThreadAttachment plain{"p1", "notes.txt", "text/plain", 5, false, std::nullopt, std::nullopt};
  ThreadAttachment pdf{
      "p2", "report.PDF", "application/octet-stream", 9, true, LinkCheckView{}, FileSafetyView{}};
  // Only state and reason are set, so the other nine of the eleven members written show the
  // defaults of an empty check.
  pdf.safety->state = "unchecked";
  pdf.safety->reason = "none";
  item.attachments = {plain, pdf};
  item.auth = SenderCheckView{"passed", true, std::nullopt, "SPF, DKIM and DMARC passed"};
  item.safety = LinkSafetyView{"warn", {FlaggedLink{"http://a", "http://a/", "b.com", "a", false}}, 4};
  json j = write_thread_item_json(item);

  EXPECT_EQ(keys(j["attachments"][0]), (std::vector<std::string>{"cached", "contentType", "file", "filename",
                                                                 "id", "safety", "sizeBytes"}));
  // An attachment without checks still has both keys, set to null, which differs from an item's
  // own safety.
  EXPECT_TRUE(j["attachments"][0]["safety"].is_null());
  EXPECT_TRUE(j["attachments"][0]["file"].is_null());
  const json& check = j["attachments"][1]["safety"];
  EXPECT_EQ(check.size(), 11u);
  EXPECT_EQ(check["state"], "unchecked");
  EXPECT_EQ(check["reason"], "none");
  EXPECT_TRUE(check["ipHost"].is_null());
  EXPECT_EQ(check["hosts"], json::array());
  EXPECT_EQ(check["activeContent"], json::array());
  EXPECT_EQ(j["attachments"][1]["file"], write_file_safety_view_json(FileSafetyView{}));
  EXPECT_EQ(j["auth"], (json{{"summary", "passed"},
                             {"ok", true},
                             {"failChip", nullptr},
                             {"note", "SPF, DKIM and DMARC passed"}}));
  EXPECT_EQ(j["safety"]["moreLinks"], 4);
  EXPECT_EQ(keys(j["safety"]["links"][0]),
            (std::vector<std::string>{"capped", "href", "key", "shown", "target"}));
}

TEST(SenderCheck, ChipAndNote) {
  struct Case {
    Authentication auth;
    std::optional<std::string> chip;
    bool ok;
    std::string note;
  };
  auto a = [](std::optional<std::string> spf, std::optional<std::string> dkim,
              std::optional<std::string> dmarc, std::optional<std::string> spam, std::string summary) {
    // The summary is the sixth member; the fifth and seventh stay empty because no case here uses
    // them.
    return Authentication{spf, dkim, dmarc, spam, std::nullopt, summary, std::nullopt};
  };
  // When several checks fail, one chip is chosen: DMARC goes before SPF, SPF before DKIM and DKIM
  // before spam. The first case has both SPF and DMARC failing and expects DMARC. A spam failure
  // alone makes ok false even though the summary says passed, and the last two cases show that
  // having no chip does not mean ok.
  const Case cases[] = {
      {a("fail", {}, "FAIL", {}, "failed"), "DMARC fail", false,
       "The sender's domain did not authorise this message (DMARC failed)"},
      {a("Fail", "fail", {}, {}, "failed"), "SPF fail", false,
       "The server that sent this is not allowed to send for the domain (SPF failed)"},
      {a("pass", "fail", "pass", "fail", "x"), "DKIM fail", false,
       "The message's signature did not verify (DKIM failed)"},
      {a({}, {}, {}, "fail", "passed"), "Spam", false, "Marked as spam by the receiving check"},
      {a("pass", "pass", "pass", {}, "passed"), std::nullopt, true, "SPF, DKIM and DMARC passed"},
      {a("pass", {}, {}, {}, "Passed"), std::nullopt, false,
       "Not every sender check could confirm this message"},
      {a("failed", {}, {}, {}, "x"), std::nullopt, false,
       "Not every sender check could confirm this message"},
  };
  for (const auto& c : cases) {
    SenderCheckView v = sender_check_view(c.auth);
    EXPECT_EQ(v.fail_chip, c.chip);
    EXPECT_EQ(v.ok, c.ok);
    EXPECT_EQ(v.note, c.note);
    EXPECT_EQ(v.summary, c.auth.summary);
  }
}

TEST(AuthFailChipText, FirstFailedCheckInOrder) {
  using O = std::optional<std::string>;
  struct Row {
    O spf, dkim, dmarc, spam, chip;
  };
  // The last row holds near misses: softfail, failed, fail with a trailing space and an empty text
  // are not failures, as only the whole word counts, in upper or lower case.
  const std::vector<Row> rows = {
      {"pass", "pass", "pass", "pass", {}},    {{}, {}, {}, {}, {}},
      {"FAIL", {}, "fail", {}, "DMARC fail"},  {"fail", "fail", {}, {}, "SPF fail"},
      {{}, "Fail", {}, {}, "DKIM fail"},       {{}, {}, {}, "fail", "Spam"},
      {"softfail", "failed", "fail ", "", {}},
  };
  for (const auto& r : rows) EXPECT_EQ(auth_fail_chip_text(r.spf, r.dkim, r.dmarc, r.spam), r.chip);
}

}  // namespace
}  // namespace mail_records
