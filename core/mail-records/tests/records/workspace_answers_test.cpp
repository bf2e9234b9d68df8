/*
 * Checks the JSON written for workspace contacts, companies, audiences and passed-through
 * responses. Records are built by hand and handed to the writers, and the result is compared as
 * exact text or member by member. Empty optional values come out as null instead of being left
 * out, so full and sparse records have the same keys.
 */
#include "mail_records/records/workspace_answers.hpp"

#include <gtest/gtest.h>

namespace mail_records {
namespace {

using nlohmann::json;

// Optional members stay empty here, which the tests for null members and for the count of sixteen
// depend on.
WsCompany sample_company() {
  WsCompany c;
  c.id = "co1";
  c.name = "Acme";
  c.domain = "acme.example";
  c.mono = "AC";
  c.color = "#333";
  c.status = "customer";
  c.people_count = 2;
  return c;
}

TEST(WorkspaceAnswers, ContactWithoutCompanyOrCreationTime) {
  WsContact c{"c1", "Ann", "ann@example.com", {}, {}, "active", {{"au1", "VIP", "#f00"}}, {}, {}};
  EXPECT_EQ(write_contact_page_json({{c}, 1, 1, 1, 5}).dump(),
            R"({"items":[{"audiences":[{"color":"#f00","id":"au1","name":"VIP"}],"company":null,)"
            R"("createdAt":null,"email":"ann@example.com","id":"c1","name":"Ann","phone":null,"role":null,)"
            R"("status":"active"}],"page":1,"total":1,"totalAll":5,"totalPages":1})");
}

TEST(WorkspaceAnswers, ContactCreationTimeAndCompany) {
  WsContact c;
  // The time is given as seconds since 1970 plus nanoseconds. Zero nanoseconds give no fraction in
  // the text, while 500'000'000 below gives .500.
  c.created_at = DateTime{1709622489, 0};
  c.company = ContactCompanyRef{"co1", "Acme", "acme.example", "AC", "#333", {}, "Oslo", {}};
  json out = write_contact_page_json({{c}, 1, 1, 1, 1}).at("items").at(0);
  EXPECT_EQ(out.at("createdAt"), "2024-03-05T07:08:09Z");
  EXPECT_EQ(
      out.at("company").dump(),
      R"({"category":null,"city":"Oslo","color":"#333","domain":"acme.example","id":"co1","logoUrl":null,)"
      R"("mono":"AC","name":"Acme"})");
  c.created_at = DateTime{1709622489, 500'000'000};
  out = write_contact_page_json({{c}, 1, 1, 1, 1}).at("items").at(0);
  EXPECT_EQ(out.at("createdAt"), "2024-03-05T07:08:09.500Z");
}

TEST(WorkspaceAnswers, CompaniesWithAndWithoutLogo) {
  WsCompany with_logo = sample_company();
  with_logo.logo = CompanyLogoRef{"https://acme.example/logo.png"};
  const json list = write_company_list_json({{sample_company(), with_logo}, 2});
  EXPECT_EQ(list.at("total"), 2);
  const json& bare = list.at("items").at(0);
  EXPECT_EQ(bare.size(), 16u);
  EXPECT_TRUE(bare.at("logo").is_null());
  for (const char* key :
       {"category", "city", "country", "what", "teamSize", "founded", "contactEmail", "contactPhone"}) {
    EXPECT_TRUE(bare.at(key).is_null()) << key;
  }
  EXPECT_EQ(list.at("items").at(1).at("logo").dump(), R"({"url":"https://acme.example/logo.png"})");
}

TEST(WorkspaceAnswers, CompanyDetailIsOneFlatObject) {
  CompanyDetail detail{sample_company(), {{"p1", "Bob", "bob@acme.example", {}, "+47 1", "active"}}};
  const json out = write_company_detail_json(detail);
  // The sixteen company members and people share one level, which makes seventeen; there is no
  // nested company object.
  EXPECT_EQ(out.size(), 17u);
  EXPECT_EQ(out.at("name"), "Acme");
  EXPECT_EQ(
      out.at("people").dump(),
      R"([{"email":"bob@acme.example","id":"p1","name":"Bob","phone":"+47 1","role":null,"status":"active"}])");
  EXPECT_EQ(write_company_detail_json({sample_company(), {}}).at("people"), json::array());
}

TEST(WorkspaceAnswers, AudiencesAndPassThrough) {
  EXPECT_EQ(write_audience_list_json({{{"au1", "VIP", "#f00", 3}}, 10}).dump(),
            R"({"audiences":[{"color":"#f00","count":3,"id":"au1","name":"VIP"}],"totalContacts":10})");
  // Missing headers become null, but an empty body stays an empty string.
  EXPECT_EQ(write_workspace_response_json({204, {}, {}, {}, ""}).dump(),
            R"({"body":"","contentDisposition":null,"contentType":null,"retryAfter":null,"status":204})");
  const json full =
      write_workspace_response_json({429, "text/csv", "attachment; filename=\"a.csv\"", "30", "aGVsbG8="});
  EXPECT_EQ(full.at("contentDisposition"), "attachment; filename=\"a.csv\"");
  EXPECT_EQ(full.at("retryAfter"), "30");
  // The body text goes out exactly as given, without being decoded.
  EXPECT_EQ(full.at("body"), "aGVsbG8=");
  // The library keeps signed and unsigned integers as separate types, so this also fixes how
  // status is stored.
  EXPECT_TRUE(full.at("status").is_number_unsigned());
}

}  // namespace
}  // namespace mail_records
