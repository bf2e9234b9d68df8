/*
 * Builds the JSON answers for opened files, file tables, diagnostics, saved files and update
 * offers. The put functions add or replace one member in an object the caller owns, so a caller
 * can compose a row from several of them. The write functions return a complete value of their
 * own. Optional fields are written as null instead of being dropped, so the set of keys in an
 * answer stays fixed.
 */
#include "mail_records/records/file_answers.hpp"

#include "records/write_support.hpp"

namespace mail_records {

using nlohmann::json;
using write_support::array_of;
using write_support::or_null;

namespace {

// An empty string counts as blank because the loop never runs. Only ASCII white space is skipped,
// so a UTF-8 non-breaking space makes the text count as not blank.
bool blank(const std::string& text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  }
  return true;
}

}  // namespace

void put_file_counterpart_member(json& row, const FileCounterpart& c) {
  row["counterpart"] = json{{"address", c.address}, {"name", or_null(c.name)}};
}

void put_occurred_at_member(json& row, const DateTime& occurred_at) {
  row["occurredAt"] = format_rfc3339(occurred_at);
}

void put_file_message_member(json& row, const FileMessageRef& m) {
  json o = json::object();
  o["id"] = m.id;
  o["subject"] = m.subject;
  o["folder"] = m.folder;
  o["mailboxId"] = or_null(m.mailbox_id);
  row["message"] = std::move(o);
}

json write_opened_file_json(const OpenedFile& f) {
  json o = json::object();
  o["path"] = f.path;
  o["contentType"] = f.content_type;
  o["filename"] = f.filename;
  o["sizeBytes"] = f.size_bytes;
  return o;
}

json write_file_table_json(const FileTable& t) {
  json o = json::object();
  o["sheets"] = array_of(t.sheets, [](const TableSheet& s) {
    json sheet = json::object();
    sheet["name"] = s.name;
    // Each row is itself a list of texts, so this member is an array of arrays.
    sheet["rows"] = array_of(s.rows, write_support::texts);
    sheet["truncated"] = s.truncated;
    return sheet;
  });
  o["moreSheets"] = t.more_sheets;
  return o;
}

json write_diagnostics_status_json(const DiagnosticsStatus& s) {
  json o = json::object();
  o["shareDiagnostics"] = s.share_diagnostics;
  o["reportingAvailable"] = s.reporting_available;
  o["appVersion"] = s.app_version;
  o["engineVersion"] = s.engine_version;
  o["crashReports"] = s.crash_reports;
  o["pendingReports"] = s.pending_reports;
  return o;
}

json write_saved_file_json(const std::string& path, std::uint64_t bytes) {
  return json{{"path", path}, {"bytes", bytes}};
}

// Any value other than install comes out as "store", so a new UpdateHow value needs its own branch
// here.
void put_update_how_member(json& offer, UpdateHow how) {
  offer["how"] = how == UpdateHow::install ? "install" : "store";
}

// No offer gives a JSON null, not an empty object, so a reader can test the answer itself.
json write_release_json(const std::optional<UpdateOffer>& offer) {
  if (!offer) return nullptr;
  json o = json::object();
  o["version"] = offer->version;
  o["build"] = offer->build;
  // Presence is tested before the notes are dereferenced. Notes of "  \n" become null, while "
  // Fixes\n" is kept as it is, untrimmed.
  o["notes"] = offer->notes && !blank(*offer->notes) ? json(*offer->notes) : json(nullptr);
  o["size"] = or_null(offer->size);
  put_update_how_member(o, offer->how);
  // An installed package is fetched by the engine; only a store offer has an address.
  o["url"] = offer->how == UpdateHow::store ? or_null(offer->url) : json(nullptr);
  return o;
}

}  // namespace mail_records
