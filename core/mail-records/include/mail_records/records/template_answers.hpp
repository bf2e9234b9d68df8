// The template, signature and recurring-send answers of the call surface.
// The records are filled by the templates and recurring modules; their date
// and time texts are the service's, passed on unchanged. The writers are pure
// and may run on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "mail_records/records/answer_members.hpp"

namespace mail_records {

struct TemplateListEntry {
  std::string id;
  std::string public_id;
  std::string name;
  std::optional<std::int64_t> updated_at;  // Unix ms
  std::optional<std::string> made_by;
  bool operator==(const TemplateListEntry&) const = default;
};

struct TemplateView {
  std::string id;
  std::string public_id;
  std::string name;
  std::string subject;
  std::string source_html;
  std::vector<std::string> required;  // variables the template needs
  std::vector<std::string> optional;  // variables it may use
  bool operator==(const TemplateView&) const = default;
};

struct RenderedTemplate {
  std::string html;
  std::string subject;
  std::vector<std::string> missing;  // required variables left without a value
  bool operator==(const RenderedTemplate&) const = default;
};

struct SignatureView {
  std::string name;
  std::string html;
  bool operator==(const SignatureView&) const = default;
};

struct RecurrenceRule {
  std::string frequency;
  std::optional<std::uint8_t> weekday;
  std::string time;
  std::string timezone;
  std::string starts_on;
  bool business_days_only = false;
  bool operator==(const RecurrenceRule&) const = default;
};

struct RecurringEnd {
  std::string kind;
  std::optional<std::uint32_t> after_count;
  std::optional<std::string> on_date;
  bool operator==(const RecurringEnd&) const = default;
};

struct RecurringSend {
  std::string id;
  std::string name;
  std::string status;
  std::optional<std::string> paused_reason;
  RecurringSender sender;
  RecurringTemplate template_ref;  // answered as `template`
  std::optional<std::string> subject;
  std::map<std::string, nlohmann::json> variables;
  std::vector<RecurringRecipient> recipients;
  RecurrenceRule rule;
  RecurringEnd end;
  std::optional<std::string> summary;
  std::optional<std::string> next_run_at;
  std::vector<std::string> upcoming;
  std::uint32_t run_count = 0;
  std::optional<std::string> last_run_at;
  std::optional<std::string> last_run_status;
  std::string created_via;
  std::string created_at;
  std::string updated_at;
  bool operator==(const RecurringSend&) const = default;
};

struct RecurringRunResult {
  std::string email;
  std::string status;
  std::optional<std::string> message_id;  // left out of the answer when absent
  std::optional<std::string> error;       // left out of the answer when absent
  bool operator==(const RecurringRunResult&) const = default;
};

struct RecurringRun {
  std::string id;
  std::string trigger;
  std::string occurrence_at;
  std::string status;
  std::uint32_t recipient_count = 0;
  std::uint32_t sent_count = 0;
  std::uint32_t failed_count = 0;
  std::optional<std::string> error;
  std::optional<std::string> started_at;
  std::optional<std::string> finished_at;
  std::vector<RecurringRunResult> results;
  bool operator==(const RecurringRun&) const = default;
};

// A recurring send with its runs; answered as one flat object.
struct RecurringSendDetail {
  RecurringSend send;
  std::vector<RecurringRun> runs;
  bool operator==(const RecurringSendDetail&) const = default;
};

struct RecurrencePreview {
  std::optional<std::string> problem;
  std::optional<std::string> summary;
  std::vector<std::string> upcoming;
  bool operator==(const RecurrencePreview&) const = default;
};

nlohmann::json write_template_summaries_json(const std::vector<TemplateListEntry>& entries);
nlohmann::json write_template_detail_json(const TemplateView& view);
nlohmann::json write_template_render_json(const RenderedTemplate& rendered);
// The signature, or null when the address has none.
nlohmann::json write_signature_json(const std::optional<SignatureView>& signature);

nlohmann::json write_recurring_send_json(const RecurringSend& send);
nlohmann::json write_recurring_sends_json(const std::vector<RecurringSend>& sends);
nlohmann::json write_recurring_send_detail_json(const RecurringSendDetail& detail);
nlohmann::json write_recurrence_preview_json(const RecurrencePreview& preview);
nlohmann::json write_recurring_deleted_json(bool deleted);
nlohmann::json write_recurring_run_started_json(const std::string& run_id);

}  // namespace mail_records
