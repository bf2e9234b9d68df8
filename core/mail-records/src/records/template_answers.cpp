/*
 * Writes the JSON answers for templates, signatures and recurring sends. Larger answers are built
 * from smaller ones: the list of sends and the detail both use write_recurring_send_json, and the
 * detail adds its runs, each with its results. Absent values are mostly written as null, but a run
 * result leaves its optional keys out.
 */
#include "mail_records/records/template_answers.hpp"

#include "records/write_support.hpp"

namespace mail_records {

using nlohmann::json;
using write_support::array_of;
using write_support::or_null;
using write_support::texts;

// Entries keep the order of the vector, and an empty vector gives an empty array.
json write_template_summaries_json(const std::vector<TemplateListEntry>& entries) {
  return array_of(entries, [](const TemplateListEntry& e) {
    json o = json::object();
    o["id"] = e.id;
    o["publicId"] = e.public_id;
    o["name"] = e.name;
    o["updatedAt"] = or_null(e.updated_at);
    o["madeBy"] = or_null(e.made_by);
    return o;
  });
}

json write_template_detail_json(const TemplateView& v) {
  json o = json::object();
  o["id"] = v.id;
  o["publicId"] = v.public_id;
  o["name"] = v.name;
  o["subject"] = v.subject;
  o["sourceHtml"] = v.source_html;
  o["required"] = texts(v.required);
  o["optional"] = texts(v.optional);
  return o;
}

json write_template_render_json(const RenderedTemplate& r) {
  json o = json::object();
  o["html"] = r.html;
  o["subject"] = r.subject;
  o["missing"] = texts(r.missing);
  return o;
}

// No signature is a plain null, which differs from a signature whose html is empty.
json write_signature_json(const std::optional<SignatureView>& signature) {
  if (!signature) return nullptr;
  return json{{"name", signature->name}, {"html", signature->html}};
}

json write_recurring_send_json(const RecurringSend& s) {
  json o = json::object();
  o["id"] = s.id;
  o["name"] = s.name;
  o["status"] = s.status;
  o["pausedReason"] = or_null(s.paused_reason);
  // Indexing creates the member as null and passes a reference to it, so the helper fills the
  // value in place. The template, variables and recipients below work in the same way.
  put_sender_ref_value(o["sender"], s.sender);
  put_template_ref_value(o["template"], s.template_ref);
  o["subject"] = or_null(s.subject);
  put_json_map_value(o["variables"], s.variables);
  put_recurring_recipients_value(o["recipients"], s.recipients);
  // The rule is an object of its own and is written for every send. Of its members only weekday
  // can be null.
  json rule = json::object();
  rule["frequency"] = s.rule.frequency;
  rule["weekday"] = or_null(s.rule.weekday);
  rule["time"] = s.rule.time;
  rule["timezone"] = s.rule.timezone;
  rule["startsOn"] = s.rule.starts_on;
  rule["businessDaysOnly"] = s.rule.business_days_only;
  o["rule"] = std::move(rule);
  // kind is written whatever it holds, and the count and the date are each null when unset.
  // Nothing here checks that they agree with kind.
  json end = json::object();
  end["kind"] = s.end.kind;
  end["afterCount"] = or_null(s.end.after_count);
  end["onDate"] = or_null(s.end.on_date);
  o["end"] = std::move(end);
  o["summary"] = or_null(s.summary);
  o["nextRunAt"] = or_null(s.next_run_at);
  o["upcoming"] = texts(s.upcoming);
  o["runCount"] = s.run_count;
  o["lastRunAt"] = or_null(s.last_run_at);
  o["lastRunStatus"] = or_null(s.last_run_status);
  o["createdVia"] = s.created_via;
  o["createdAt"] = s.created_at;
  o["updatedAt"] = s.updated_at;
  return o;
}

json write_recurring_sends_json(const std::vector<RecurringSend>& sends) {
  return array_of(sends, write_recurring_send_json);
}

namespace {

// Here an absent message id or error has no key at all, so a reader must test for the key and not
// for null. write_run below does the opposite with its own error.
json write_run_result(const RecurringRunResult& r) {
  json o = json::object();
  o["email"] = r.email;
  o["status"] = r.status;
  if (r.message_id) o["messageId"] = *r.message_id;
  if (r.error) o["error"] = *r.error;
  return o;
}

// The counts are copied from the record and not worked out from the results, so the two need not
// add up here.
json write_run(const RecurringRun& r) {
  json o = json::object();
  o["id"] = r.id;
  o["trigger"] = r.trigger;
  o["occurrenceAt"] = r.occurrence_at;
  o["status"] = r.status;
  o["recipientCount"] = r.recipient_count;
  o["sentCount"] = r.sent_count;
  o["failedCount"] = r.failed_count;
  o["error"] = or_null(r.error);
  o["startedAt"] = or_null(r.started_at);
  o["finishedAt"] = or_null(r.finished_at);
  o["results"] = array_of(r.results, write_run_result);
  return o;
}

}  // namespace

// The runs sit beside the send's own members in one flat object, not next to a nested send.
// read_recurring_send_detail expects the same shape.
json write_recurring_send_detail_json(const RecurringSendDetail& detail) {
  json o = write_recurring_send_json(detail.send);
  o["runs"] = array_of(detail.runs, write_run);
  return o;
}

// The problem and the summary are written independently, so either, both or neither may be null.
json write_recurrence_preview_json(const RecurrencePreview& p) {
  json o = json::object();
  o["problem"] = or_null(p.problem);
  o["summary"] = or_null(p.summary);
  o["upcoming"] = texts(p.upcoming);
  return o;
}

json write_recurring_deleted_json(bool deleted) { return json{{"deleted", deleted}}; }

json write_recurring_run_started_json(const std::string& run_id) { return json{{"runId", run_id}}; }

}  // namespace mail_records
