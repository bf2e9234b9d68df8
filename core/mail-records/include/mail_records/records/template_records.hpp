// The service's template, signature and recurring-send answers as the engine
// reads them: members not declared are skipped, a missing required member or
// one of the wrong type fails the whole answer. Dates and every other text of
// a recurring send pass through unread. Pure readers; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mail_records/date_time.hpp"
#include "mail_records/json_read.hpp"
#include "mail_records/records/template_answers.hpp"

namespace mail_records {

// The mailbox named as a template's creator. Neither member has a fallback in the spec below, so a
// creator object that holds only an id is a failed read and not a half-filled value.
struct TemplateMaker {
  std::string id;
  std::string address;
  bool operator==(const TemplateMaker&) const = default;
};

// One row of the template list. `updated_at` is read into a `DateTime`, unlike the dates of a
// recurring send, which stay text; `TemplateListEntry` carries the same moment as Unix ms and has
// no member for `status`, so these rows are converted before they are answered.
struct TemplateSummary {
  std::string id;
  std::string public_id;
  std::string name;
  std::string status;
  std::optional<DateTime> updated_at;
  std::optional<TemplateMaker> created_by_mailbox;
  bool operator==(const TemplateSummary&) const = default;
};

// Both names are in the form `TemplateView` also uses. An empty list and a list the service left
// out look the same here.
struct TemplateVariables {
  std::vector<std::string> required;
  std::vector<std::string> optional;
  bool operator==(const TemplateVariables&) const = default;
};

// The summary's members plus subject, preheader and variables. There is no member for the
// template's HTML, so the `source_html` of a `TemplateView` can't be filled from this record
// alone.
struct TemplateDetail {
  std::string id;
  std::string public_id;
  std::string name;
  std::string status;
  std::optional<DateTime> updated_at;
  std::optional<TemplateMaker> created_by_mailbox;
  std::string subject;
  std::string preheader;
  TemplateVariables variables;
  bool operator==(const TemplateDetail&) const = default;
};

// A signature together with the address it belongs to. `SignatureView` has no address, so choose
// the row by `address` before converting; afterwards the link is lost.
struct SignatureRow {
  std::string address;
  std::string name;
  std::string html;
  bool operator==(const SignatureRow&) const = default;
};

// A single bad element costs the whole list: of three summaries where the second has no `status`,
// the caller gets an error and not the other two.
ReadResult<std::vector<TemplateSummary>> read_template_summaries(const nlohmann::json& value);
// Only an object is a template detail.
ReadResult<TemplateDetail> read_template_detail(const nlohmann::json& value);
ReadResult<std::vector<SignatureRow>> read_signature_rows(const nlohmann::json& value);

// The answer must be an array; one unreadable element fails the list.
ReadResult<std::vector<RecurringSend>> read_recurring_sends(const nlohmann::json& value);
// Reads the same record as one element of `read_recurring_sends`. If the object also has `runs`,
// they are dropped as an undeclared member; use `read_recurring_send_detail` to keep them.
ReadResult<RecurringSend> read_recurring_send(const nlohmann::json& value);
// One object: the recurring send's members and `runs` beside them.
ReadResult<RecurringSendDetail> read_recurring_send_detail(const nlohmann::json& value);
ReadResult<RecurrencePreview> read_recurrence_preview(const nlohmann::json& value);
// {deleted}; the flag.
ReadResult<bool> read_recurring_deleted(const nlohmann::json& value);
// {runId}; the run's id.
ReadResult<std::string> read_recurring_run_started(const nlohmann::json& value);

// C++ requires a specialization to be declared before the first use that would instantiate
// `RecordSpec` for its type. Keep the specs in this header, with nested records ahead of the
// records that hold them, so that each file that reads these types sees the same ones.
template <>
struct RecordSpec<TemplateMaker> {
  static constexpr std::string_view name = "TemplateMaker";
  static constexpr auto members = std::make_tuple(field::required("id", &TemplateMaker::id),
                                                  field::required("address", &TemplateMaker::address));
};

// `createdByMailbox` may be missing, which leaves the optional empty, but once present it must
// satisfy the `TemplateMaker` spec, or the summary fails with it.
template <>
struct RecordSpec<TemplateSummary> {
  using R = TemplateSummary;
  static constexpr std::string_view name = "TemplateSummary";
  static constexpr auto members =
      std::make_tuple(field::required("id", &R::id), field::required("publicId", &R::public_id),
                      field::required("name", &R::name), field::required("status", &R::status),
                      field::defaulted("updatedAt", &R::updated_at),
                      field::defaulted("createdByMailbox", &R::created_by_mailbox));
};

// Each list falls back separately: {"required": ["name"]} gives one required variable and an empty
// `optional`.
template <>
struct RecordSpec<TemplateVariables> {
  static constexpr std::string_view name = "TemplateVariables";
  static constexpr auto members = std::make_tuple(field::defaulted("required", &TemplateVariables::required),
                                                  field::defaulted("optional", &TemplateVariables::optional));
};

// Identity and status must be present, while the content members may be missing: a detail without
// `subject` and `variables` still reads, with an empty subject and two empty lists. Callers can't
// tell that from a template whose subject is really empty.
template <>
struct RecordSpec<TemplateDetail> {
  using R = TemplateDetail;
  static constexpr std::string_view name = "TemplateDetail";
  static constexpr auto members = std::make_tuple(
      field::required("id", &R::id), field::required("publicId", &R::public_id),
      field::required("name", &R::name), field::required("status", &R::status),
      field::defaulted("updatedAt", &R::updated_at),
      field::defaulted("createdByMailbox", &R::created_by_mailbox), field::defaulted("subject", &R::subject),
      field::defaulted("preheader", &R::preheader), field::defaulted("variables", &R::variables));
};

template <>
struct RecordSpec<SignatureRow> {
  static constexpr std::string_view name = "SignatureRow";
  static constexpr auto members = std::make_tuple(field::required("address", &SignatureRow::address),
                                                  field::required("name", &SignatureRow::name),
                                                  field::required("html", &SignatureRow::html));
};

// From here on most specs fill the structs that the answer writers also take, so changing a
// member's type affects both what is read and what is answered.
template <>
struct RecordSpec<RecurringSender> {
  using R = RecurringSender;
  static constexpr std::string_view name = "RecurringSender";
  static constexpr auto members =
      std::make_tuple(field::required("mailboxId", &R::mailbox_id), field::required("address", &R::address),
                      field::defaulted("displayName", &R::display_name));
};

// `available` has no fallback, so a missing flag is an error and is not taken for either yes or
// no.
template <>
struct RecordSpec<RecurringTemplate> {
  using R = RecurringTemplate;
  static constexpr std::string_view name = "RecurringTemplate";
  static constexpr auto members =
      std::make_tuple(field::required("id", &R::id), field::required("name", &R::name),
                      field::defaulted("subject", &R::subject), field::required("available", &R::available));
};

template <>
struct RecordSpec<RecurringRecipient> {
  using R = RecurringRecipient;
  static constexpr std::string_view name = "RecurringRecipient";
  static constexpr auto members =
      std::make_tuple(field::required("email", &R::email), field::defaulted("name", &R::name),
                      field::defaulted("contactId", &R::contact_id));
};

// `weekday` may be missing whatever the `frequency` is; the spec doesn't tie the two together, so
// code that needs a weekday must test the optional first.
template <>
struct RecordSpec<RecurrenceRule> {
  using R = RecurrenceRule;
  static constexpr std::string_view name = "RecurrenceRule";
  static constexpr auto members =
      std::make_tuple(field::required("frequency", &R::frequency), field::defaulted("weekday", &R::weekday),
                      field::required("time", &R::time), field::required("timezone", &R::timezone),
                      field::required("startsOn", &R::starts_on),
                      field::defaulted("businessDaysOnly", &R::business_days_only));
};

// `kind` is plain text and isn't matched against the other members: {"kind": "x"} reads with both
// `after_count` and `on_date` empty. Check the one you need before using it.
template <>
struct RecordSpec<RecurringEnd> {
  using R = RecurringEnd;
  static constexpr std::string_view name = "RecurringEnd";
  static constexpr auto members =
      std::make_tuple(field::required("kind", &R::kind), field::defaulted("afterCount", &R::after_count),
                      field::defaulted("onDate", &R::on_date));
};

// The JSON member `template` maps to `template_ref` because `template` is a C++ keyword. A fault
// in a nested sender, template, recipient, rule or end fails the whole send. `createdVia`,
// `createdAt` and `updatedAt` are plain strings, so when missing they become empty text, whereas a
// missing `nextRunAt` or `lastRunAt` is an empty optional.
template <>
struct RecordSpec<RecurringSend> {
  using R = RecurringSend;
  static constexpr std::string_view name = "RecurringSend";
  static constexpr auto members = std::make_tuple(
      field::required("id", &R::id), field::required("name", &R::name), field::required("status", &R::status),
      field::defaulted("pausedReason", &R::paused_reason), field::required("sender", &R::sender),
      field::required("template", &R::template_ref), field::defaulted("subject", &R::subject),
      field::defaulted("variables", &R::variables), field::defaulted("recipients", &R::recipients),
      field::required("rule", &R::rule), field::required("end", &R::end),
      field::defaulted("summary", &R::summary), field::defaulted("nextRunAt", &R::next_run_at),
      field::defaulted("upcoming", &R::upcoming), field::defaulted("runCount", &R::run_count),
      field::defaulted("lastRunAt", &R::last_run_at), field::defaulted("lastRunStatus", &R::last_run_status),
      field::defaulted("createdVia", &R::created_via), field::defaulted("createdAt", &R::created_at),
      field::defaulted("updatedAt", &R::updated_at));
};

// A missing `messageId` or `error` stays an empty optional, which keeps absence distinct from
// empty text all the way to the answer.
template <>
struct RecordSpec<RecurringRunResult> {
  using R = RecurringRunResult;
  static constexpr std::string_view name = "RecurringRunResult";
  static constexpr auto members =
      std::make_tuple(field::required("email", &R::email), field::required("status", &R::status),
                      field::defaulted("messageId", &R::message_id), field::defaulted("error", &R::error));
};

// The three counts are read as sent and not derived from `results`: a run with two results and no
// `sentCount` has a `sent_count` of 0.
template <>
struct RecordSpec<RecurringRun> {
  using R = RecurringRun;
  static constexpr std::string_view name = "RecurringRun";
  static constexpr auto members = std::make_tuple(
      field::required("id", &R::id), field::required("trigger", &R::trigger),
      field::required("occurrenceAt", &R::occurrence_at), field::required("status", &R::status),
      field::defaulted("recipientCount", &R::recipient_count), field::defaulted("sentCount", &R::sent_count),
      field::defaulted("failedCount", &R::failed_count), field::defaulted("error", &R::error),
      field::defaulted("startedAt", &R::started_at), field::defaulted("finishedAt", &R::finished_at),
      field::defaulted("results", &R::results));
};

// No member is required, so {} is a valid preview with no problem, no summary and no upcoming
// dates. An empty `problem` alone therefore doesn't show that there is anything to display.
template <>
struct RecordSpec<RecurrencePreview> {
  using R = RecurrencePreview;
  static constexpr std::string_view name = "RecurrencePreview";
  static constexpr auto members =
      std::make_tuple(field::defaulted("problem", &R::problem), field::defaulted("summary", &R::summary),
                      field::defaulted("upcoming", &R::upcoming));
};

}  // namespace mail_records
