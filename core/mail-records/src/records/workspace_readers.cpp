/*
 * Reads workspace answers from parsed JSON into records, returning either the record or a
 * ReadError. Three readers leave all the work to read_record and the record's own description; the
 * company detail is split by hand, because its company members lie flat next to the `people` list.
 */
#include "mail_records/records/workspace_readers.hpp"

#include "mail_base/try.hpp"

namespace mail_records {

ReadResult<AudienceList> read_audience_list(const nlohmann::json& value) {
  return read_record<AudienceList>(value);
}

ReadResult<ContactPage> read_contact_page(const nlohmann::json& value) {
  return read_record<ContactPage>(value);
}

ReadResult<CompanyList> read_company_list(const nlohmann::json& value) {
  return read_record<CompanyList>(value);
}

ReadResult<CompanyDetail> read_company_detail(const nlohmann::json& value) {
  if (!value.is_object())
    return std::unexpected(ReadError{invalid_type_text(describe_value(value), "struct CompanyDetail")});
  // `people` is the detail's own; every other member belongs to the company.
  CompanyDetail out;
  // Keeps the key and value of each member that is not `people`, unknown ones included, for
  // read_flattened to sort out.
  SetAsideMembers rest;
  bool people_seen = false;
  for (const auto& [key, member] : value.items()) {
    if (key != "people") {
      rest.emplace_back(key, member);
      continue;
    }
    if (people_seen) return std::unexpected(ReadError{json_detail::duplicate_field_text(key)});
    people_seen = true;
    std::string error;
    if (!Codec<std::vector<CompanyPerson>>::read(member, out.people, error))
      return std::unexpected(ReadError{error});
  }
  // Runs after the loop because company members may stand on either side of `people`. A bad
  // `people` list is therefore reported before a missing company field.
  OV_TRY(company, read_flattened<WsCompany>(rest));
  out.company = std::move(*company);
  return out;
}

}  // namespace mail_records
