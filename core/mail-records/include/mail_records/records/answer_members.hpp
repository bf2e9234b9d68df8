// Value writers shared by the recurring-send and company answers: the
// sender, template and recipients of a recurring send, a map of JSON values,
// and a company logo. Each writes the value under the key its caller has set
// (`out` is that member). Pure; any thread.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace mail_records {

struct RecurringSender {
  std::string mailbox_id;
  std::string address;
  std::string display_name;
  bool operator==(const RecurringSender&) const = default;
};

struct RecurringTemplate {
  std::string id;
  std::string name;
  std::string subject;
  bool available = false;
  bool operator==(const RecurringTemplate&) const = default;
};

struct RecurringRecipient {
  std::string email;
  std::optional<std::string> name;
  std::optional<std::string> contact_id;
  bool operator==(const RecurringRecipient&) const = default;
};

struct CompanyLogoRef {
  std::string url;
  bool operator==(const CompanyLogoRef&) const = default;
};

void put_recurring_recipients_value(nlohmann::json& out, const std::vector<RecurringRecipient>& recipients);
void put_template_ref_value(nlohmann::json& out, const RecurringTemplate& ref);
void put_sender_ref_value(nlohmann::json& out, const RecurringSender& sender);
// One member per entry, each value copied unexamined.
void put_json_map_value(nlohmann::json& out, const std::map<std::string, nlohmann::json>& values);
// {url}, or null when the company has no logo.
void put_logo_value(nlohmann::json& out, const std::optional<CompanyLogoRef>& logo);

}  // namespace mail_records
