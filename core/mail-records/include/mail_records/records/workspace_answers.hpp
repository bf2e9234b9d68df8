// The workspace answers of the call surface: contacts, companies, audiences
// and the passed-through workspace request. The records are filled by the
// contacts module from the service's answers; the writers are pure and may
// run on any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "mail_records/date_time.hpp"
#include "mail_records/records/answer_members.hpp"

namespace mail_records {

struct AudienceRef {
  std::string id;
  std::string name;
  std::string color;
  bool operator==(const AudienceRef&) const = default;
};

struct ContactCompanyRef {
  std::string id;
  std::string name;
  std::string domain;
  std::string mono;
  std::string color;
  std::optional<std::string> category;
  std::optional<std::string> city;
  std::optional<std::string> logo_url;
  bool operator==(const ContactCompanyRef&) const = default;
};

struct WsContact {
  std::string id;
  std::string name;
  std::string email;
  std::optional<std::string> role;
  std::optional<std::string> phone;
  std::string status;
  std::vector<AudienceRef> audiences;
  std::optional<ContactCompanyRef> company;
  std::optional<DateTime> created_at;
  bool operator==(const WsContact&) const = default;
};

struct ContactPage {
  std::vector<WsContact> items;
  std::int64_t total = 0;
  std::int64_t page = 0;
  std::int64_t total_pages = 0;
  std::int64_t total_all = 0;
  bool operator==(const ContactPage&) const = default;
};

struct WsCompany {
  std::string id;
  std::string name;
  std::string domain;
  std::string mono;
  std::string color;
  std::optional<CompanyLogoRef> logo;
  std::string status;
  std::optional<std::string> category;
  std::optional<std::string> city;
  std::optional<std::string> country;
  std::optional<std::string> what;
  std::optional<std::string> team_size;
  std::optional<std::string> founded;
  std::optional<std::string> contact_email;
  std::optional<std::string> contact_phone;
  std::int64_t people_count = 0;
  bool operator==(const WsCompany&) const = default;
};

struct CompanyList {
  std::vector<WsCompany> items;
  std::int64_t total = 0;
  bool operator==(const CompanyList&) const = default;
};

struct CompanyPerson {
  std::string id;
  std::string name;
  std::string email;
  std::optional<std::string> role;
  std::optional<std::string> phone;
  std::string status;
  bool operator==(const CompanyPerson&) const = default;
};

// A company with its people; answered as one flat object.
struct CompanyDetail {
  WsCompany company;
  std::vector<CompanyPerson> people;
  bool operator==(const CompanyDetail&) const = default;
};

struct WsAudience {
  std::string id;
  std::string name;
  std::string color;
  std::int64_t count = 0;
  bool operator==(const WsAudience&) const = default;
};

struct AudienceList {
  std::vector<WsAudience> audiences;
  std::int64_t total_contacts = 0;
  bool operator==(const AudienceList&) const = default;
};

// The service's answer to a passed-through workspace request.
struct WorkspaceResponse {
  std::uint16_t status = 0;  // HTTP status code
  std::optional<std::string> content_type;
  std::optional<std::string> content_disposition;
  std::optional<std::string> retry_after;  // the header as sent
  std::string body;                        // the body bytes, already base64 (RFC 4648, padded)
  bool operator==(const WorkspaceResponse&) const = default;
};

nlohmann::json write_contact_page_json(const ContactPage& page);
nlohmann::json write_company_list_json(const CompanyList& list);
nlohmann::json write_audience_list_json(const AudienceList& list);
nlohmann::json write_company_detail_json(const CompanyDetail& detail);
nlohmann::json write_workspace_response_json(const WorkspaceResponse& response);

}  // namespace mail_records
