/*
 * Writes the workspace answers (contacts, companies, audiences and a relayed response) as JSON
 * objects with fixed keys. The public writers build the outer object and hand the rows to the
 * local writers through array_of, which keeps list order. Absent optional values go through
 * or_null, so their keys stay present with null. Keys are sorted by nlohmann::json itself, so the
 * order of the assignments does not affect the output.
 */
#include "mail_records/records/workspace_answers.hpp"

#include "records/write_support.hpp"

namespace mail_records {

using nlohmann::json;
using write_support::array_of;
using write_support::or_null;

namespace {

// The short form of a company that is nested in a contact. It is separate from write_company, so a
// key added to one does not appear in the other.
json write_company_ref(const ContactCompanyRef& c) {
  json o = json::object();
  o["id"] = c.id;
  o["name"] = c.name;
  o["domain"] = c.domain;
  o["mono"] = c.mono;
  o["color"] = c.color;
  o["category"] = or_null(c.category);
  o["city"] = or_null(c.city);
  o["logoUrl"] = or_null(c.logo_url);
  return o;
}

json write_contact(const WsContact& c) {
  json o = json::object();
  o["id"] = c.id;
  o["name"] = c.name;
  o["email"] = c.email;
  o["role"] = or_null(c.role);
  o["phone"] = or_null(c.phone);
  o["status"] = c.status;
  o["audiences"] = array_of(c.audiences, [](const AudienceRef& a) {
    // nlohmann::json turns a braced list into an object when each element is a pair that starts
    // with a string; otherwise it would become an array.
    return json{{"id", a.id}, {"name", a.name}, {"color", a.color}};
  });
  o["company"] = c.company ? write_company_ref(*c.company) : json(nullptr);
  // The time is sent as RFC 3339 text, not as a number, and as null when it is unknown.
  o["createdAt"] = c.created_at ? json(format_rfc3339(*c.created_at)) : json(nullptr);
  return o;
}

json write_company(const WsCompany& c) {
  json o = json::object();
  o["id"] = c.id;
  o["name"] = c.name;
  o["domain"] = c.domain;
  o["mono"] = c.mono;
  o["color"] = c.color;
  // The subscript creates the `logo` key holding null before the call, so the key exists whatever
  // put_logo_value then stores in it.
  put_logo_value(o["logo"], c.logo);
  o["status"] = c.status;
  o["category"] = or_null(c.category);
  o["city"] = or_null(c.city);
  o["country"] = or_null(c.country);
  o["what"] = or_null(c.what);
  o["teamSize"] = or_null(c.team_size);
  o["founded"] = or_null(c.founded);
  o["contactEmail"] = or_null(c.contact_email);
  o["contactPhone"] = or_null(c.contact_phone);
  o["peopleCount"] = c.people_count;
  return o;
}

}  // namespace

json write_contact_page_json(const ContactPage& page) {
  json o = json::object();
  o["items"] = array_of(page.items, write_contact);
  o["total"] = page.total;
  o["page"] = page.page;
  o["totalPages"] = page.total_pages;
  o["totalAll"] = page.total_all;
  return o;
}

json write_company_list_json(const CompanyList& list) {
  json o = json::object();
  o["items"] = array_of(list.items, write_company);
  o["total"] = list.total;
  return o;
}

json write_audience_list_json(const AudienceList& list) {
  json o = json::object();
  o["audiences"] = array_of(list.audiences, [](const WsAudience& a) {
    json audience = json::object();
    audience["id"] = a.id;
    audience["name"] = a.name;
    audience["color"] = a.color;
    audience["count"] = a.count;
    return audience;
  });
  o["totalContacts"] = list.total_contacts;
  return o;
}

// The company's members lie flat at the top level with `people` beside them, the layout
// read_company_detail takes apart again. write_company must therefore not gain a `people` key of
// its own, as the assignment here would overwrite it.
json write_company_detail_json(const CompanyDetail& detail) {
  json o = write_company(detail.company);
  o["people"] = array_of(detail.people, [](const CompanyPerson& p) {
    json person = json::object();
    person["id"] = p.id;
    person["name"] = p.name;
    person["email"] = p.email;
    person["role"] = or_null(p.role);
    person["phone"] = or_null(p.phone);
    person["status"] = p.status;
    return person;
  });
  return o;
}

json write_workspace_response_json(const WorkspaceResponse& r) {
  json o = json::object();
  o["status"] = r.status;
  o["contentType"] = or_null(r.content_type);
  o["contentDisposition"] = or_null(r.content_disposition);
  o["retryAfter"] = or_null(r.retry_after);
  o["body"] = r.body;
  return o;
}

}  // namespace mail_records
