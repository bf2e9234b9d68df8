/*
 * Builds JSON for recurring recipients, template and sender references, maps and logos, and
 * assigns it to a slot owned by the caller, replacing whatever that slot held.
 */
#include "mail_records/records/answer_members.hpp"

#include "records/write_support.hpp"

namespace mail_records {

using nlohmann::json;
using write_support::array_of;
using write_support::or_null;

void put_recurring_recipients_value(json& out, const std::vector<RecurringRecipient>& recipients) {
  out = array_of(recipients, [](const RecurringRecipient& r) {
    json o = json::object();
    o["email"] = r.email;
    o["name"] = or_null(r.name);
    o["contactId"] = or_null(r.contact_id);
    return o;
  });
}

void put_template_ref_value(json& out, const RecurringTemplate& ref) {
  json o = json::object();
  o["id"] = ref.id;
  o["name"] = ref.name;
  o["subject"] = ref.subject;
  o["available"] = ref.available;
  out = std::move(o);
}

void put_sender_ref_value(json& out, const RecurringSender& sender) {
  json o = json::object();
  o["mailboxId"] = sender.mailbox_id;
  o["address"] = sender.address;
  o["displayName"] = sender.display_name;
  out = std::move(o);
}

void put_json_map_value(json& out, const std::map<std::string, json>& values) {
  // The map is filled in a local object first, so an empty map yields {} and out changes only once
  // the object is complete.
  json o = json::object();
  for (const auto& [key, value] : values) o[key] = value;
  out = std::move(o);
}

void put_logo_value(json& out, const std::optional<CompanyLogoRef>& logo) {
  // A missing logo is written as null, not as an object without a url.
  out = logo ? json{{"url", logo->url}} : json(nullptr);
}

}  // namespace mail_records
