// Readers of the workspace API's answers: audiences, one page of contacts,
// companies and one company with its people. Object or array form by the
// common record rules (a company detail only as an object, its `people`
// beside the company's own members). Pure readers, any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <tuple>

#include "mail_records/json_read.hpp"
#include "mail_records/records/workspace_answers.hpp"

namespace mail_records {

// Pairs JSON member names with the C++ members they fill, each wrapped in a rule for what happens
// when the member is absent. An explicit specialization must be declared before anything
// instantiates `RecordSpec` for that type, so code that reads these records has to see this header
// first.
template <>
struct RecordSpec<AudienceRef> {
  using R = AudienceRef;
  static constexpr std::string_view name = "AudienceRef";
  // The JSON key and the C++ name are given separately because they can differ, as in `logoUrl`
  // and `logo_url` below. An answer in array form carries no keys, so the order of this tuple is
  // all that can tie an element to a member: do not reorder entries.
  static constexpr auto members = std::make_tuple(
      field::required("id", &R::id), field::required("name", &R::name), field::defaulted("color", &R::color));
};

// Takes the logo as a flat `logoUrl` member, whereas `WsCompany` below takes a nested `logo`. The
// two shapes are not interchangeable although many of their other keys agree.
template <>
struct RecordSpec<ContactCompanyRef> {
  using R = ContactCompanyRef;
  static constexpr std::string_view name = "ContactCompanyRef";
  static constexpr auto members =
      std::make_tuple(field::required("id", &R::id), field::required("name", &R::name),
                      field::defaulted("domain", &R::domain), field::defaulted("mono", &R::mono),
                      field::defaulted("color", &R::color), field::optional("category", &R::category),
                      field::optional("city", &R::city), field::optional("logoUrl", &R::logo_url));
};

template <>
struct RecordSpec<WsContact> {
  using R = WsContact;
  static constexpr std::string_view name = "WsContact";
  // `email` is required along with `id`, but `name` is only defaulted, so a contact without a name
  // still reads.
  static constexpr auto members = std::make_tuple(
      field::required("id", &R::id), field::defaulted("name", &R::name), field::required("email", &R::email),
      field::optional("role", &R::role), field::optional("phone", &R::phone),
      field::defaulted("status", &R::status), field::defaulted("audiences", &R::audiences),
      field::optional("company", &R::company), field::optional("createdAt", &R::created_at));
};

template <>
struct RecordSpec<ContactPage> {
  using R = ContactPage;
  static constexpr std::string_view name = "ContactPage";
  // No member is required here, so an empty object reads as a page of defaults. Success alone
  // therefore does not prove that the service sent any contacts.
  static constexpr auto members =
      std::make_tuple(field::defaulted("items", &R::items), field::defaulted("total", &R::total),
                      field::defaulted("page", &R::page), field::defaulted("totalPages", &R::total_pages),
                      field::defaulted("totalAll", &R::total_all));
};

// Repeats the three entries of `AudienceRef` in the same order and adds `count` at the end.
template <>
struct RecordSpec<WsAudience> {
  using R = WsAudience;
  static constexpr std::string_view name = "WsAudience";
  static constexpr auto members =
      std::make_tuple(field::required("id", &R::id), field::required("name", &R::name),
                      field::defaulted("color", &R::color), field::defaulted("count", &R::count));
};

template <>
struct RecordSpec<AudienceList> {
  using R = AudienceList;
  static constexpr std::string_view name = "AudienceList";
  static constexpr auto members = std::make_tuple(field::defaulted("audiences", &R::audiences),
                                                  field::defaulted("totalContacts", &R::total_contacts));
};

// `url` is required once a logo is present; a company without a logo is covered by `logo` being
// optional in `WsCompany`.
template <>
struct RecordSpec<CompanyLogoRef> {
  using R = CompanyLogoRef;
  static constexpr std::string_view name = "CompanyLogoRef";
  static constexpr auto members = std::make_tuple(field::required("url", &R::url));
};

template <>
struct RecordSpec<WsCompany> {
  using R = WsCompany;
  static constexpr std::string_view name = "WsCompany";
  static constexpr auto members = std::make_tuple(
      field::required("id", &R::id), field::required("name", &R::name),
      field::defaulted("domain", &R::domain), field::defaulted("mono", &R::mono),
      field::defaulted("color", &R::color), field::optional("logo", &R::logo),
      field::defaulted("status", &R::status), field::optional("category", &R::category),
      field::optional("city", &R::city), field::optional("country", &R::country),
      field::optional("what", &R::what), field::optional("teamSize", &R::team_size),
      field::optional("founded", &R::founded), field::optional("contactEmail", &R::contact_email),
      field::optional("contactPhone", &R::contact_phone), field::defaulted("peopleCount", &R::people_count));
};

template <>
struct RecordSpec<CompanyList> {
  using R = CompanyList;
  static constexpr std::string_view name = "CompanyList";
  static constexpr auto members =
      std::make_tuple(field::defaulted("items", &R::items), field::defaulted("total", &R::total));
};

// Repeats the first six entries of `WsContact` with the same keys, order and rules, so a change to
// one of them probably belongs in both.
template <>
struct RecordSpec<CompanyPerson> {
  using R = CompanyPerson;
  static constexpr std::string_view name = "CompanyPerson";
  static constexpr auto members =
      std::make_tuple(field::required("id", &R::id), field::defaulted("name", &R::name),
                      field::required("email", &R::email), field::optional("role", &R::role),
                      field::optional("phone", &R::phone), field::defaulted("status", &R::status));
};

// A failed read comes back inside the `ReadResult`, so test it before touching the record.
ReadResult<AudienceList> read_audience_list(const nlohmann::json& value);
ReadResult<ContactPage> read_contact_page(const nlohmann::json& value);
ReadResult<CompanyList> read_company_list(const nlohmann::json& value);
// `CompanyDetail` has no `RecordSpec` above, unlike the other three results, so its member rules
// cannot be looked up in this header.
ReadResult<CompanyDetail> read_company_detail(const nlohmann::json& value);

}  // namespace mail_records
