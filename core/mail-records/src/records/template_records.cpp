/*
 * Reads templates, signatures and recurring sends from parsed JSON. Most functions pass a type to
 * read_record, while the two detail readers first insist on an object. Two small answers, for a
 * deletion and for a started run, have private record types here, and their readers hand back only
 * the single value inside.
 */
#include "mail_records/records/template_records.hpp"

#include "mail_base/try.hpp"

namespace mail_records {
namespace {

// Exists only so that the record reader can check the answer. read_recurring_deleted unwraps it to
// a plain bool.
struct DeletedAnswer {
  bool deleted = false;
};
struct RunStartedAnswer {
  std::string run_id;
};

// Arrays, strings and null all fail here, with a message that names the expected struct.
ReadResult<void> must_be_object(const nlohmann::json& value, std::string_view record) {
  if (value.is_object()) return {};
  return std::unexpected(
      ReadError{invalid_type_text(describe_value(value), "struct " + std::string(record))});
}

}  // namespace

// Has to stand before the first read_record of DeletedAnswer below, since a specialisation must be
// declared before it is used. The name given to the record is not the C++ type name.
template <>
struct RecordSpec<DeletedAnswer> {
  static constexpr std::string_view name = "RecurringDeleted";
  static constexpr auto members = std::make_tuple(field::required("deleted", &DeletedAnswer::deleted));
};

template <>
struct RecordSpec<RunStartedAnswer> {
  static constexpr std::string_view name = "RecurringRunStarted";
  static constexpr auto members = std::make_tuple(field::required("runId", &RunStartedAnswer::run_id));
};

ReadResult<std::vector<TemplateSummary>> read_template_summaries(const nlohmann::json& value) {
  return read_record<std::vector<TemplateSummary>>(value);
}

ReadResult<TemplateDetail> read_template_detail(const nlohmann::json& value) {
  OV_CHECK(must_be_object(value, "TemplateDetail"));
  return read_record<TemplateDetail>(value);
}

ReadResult<std::vector<SignatureRow>> read_signature_rows(const nlohmann::json& value) {
  return read_record<std::vector<SignatureRow>>(value);
}

ReadResult<std::vector<RecurringSend>> read_recurring_sends(const nlohmann::json& value) {
  return read_record<std::vector<RecurringSend>>(value);
}

ReadResult<RecurringSend> read_recurring_send(const nlohmann::json& value) {
  return read_record<RecurringSend>(value);
}

// Reads the same object twice, once for the send's own members and once for the runs beside them.
// The send comes first, so its error is the one reported when both are wrong.
ReadResult<RecurringSendDetail> read_recurring_send_detail(const nlohmann::json& value) {
  OV_CHECK(must_be_object(value, "RecurringSendDetail"));
  OV_TRY(send, read_record<RecurringSend>(value));
  RecurringSendDetail detail{std::move(*send), {}};
  // A missing "runs" leaves the list empty and is not an error. A key that is present has to read
  // as a list, whatever it holds.
  if (auto runs = value.find("runs"); runs != value.end()) {
    auto read = read_record<std::vector<RecurringRun>>(*runs);
    // The inner reader sees only the list and cannot name the member, so the prefix tells the
    // caller where the error lies.
    if (!read) return std::unexpected(ReadError{"runs: " + read.error().message});
    detail.runs = std::move(*read);
  }
  return detail;
}

ReadResult<RecurrencePreview> read_recurrence_preview(const nlohmann::json& value) {
  return read_record<RecurrencePreview>(value);
}

ReadResult<bool> read_recurring_deleted(const nlohmann::json& value) {
  OV_TRY(read, read_record<DeletedAnswer>(value));
  return read->deleted;
}

ReadResult<std::string> read_recurring_run_started(const nlohmann::json& value) {
  OV_TRY(read, read_record<RunStartedAnswer>(value));
  // The string is a member and not a local variable, so without the move the return would copy it.
  return std::move(read->run_id);
}

}  // namespace mail_records
