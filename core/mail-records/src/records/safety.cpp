/*
 * Writes and reads the verdicts on files, message parts and messages. The writers nest: a file
 * verdict carries its archive, and a view carries UI messages with their text maps. The readers
 * come in three kinds. The plain ones report why a value does not fit, the ref ones answer with an
 * empty optional instead, and the text ones first parse and then read in the lenient way.
 */
#include "mail_records/records/safety.hpp"

#include "mail_base/try.hpp"
#include "records/write_support.hpp"

namespace mail_records {

using nlohmann::json;
using write_support::array_of;
using write_support::or_null;

// ---- writers ----

void put_file_archive_member(json& object, const std::optional<FileArchive>& archive) {
  // An absent archive still writes its key, with null, so it can be told from an archive that was
  // found but not listed.
  if (!archive) {
    object["archive"] = nullptr;
    return;
  }
  json o = json::object();
  o["listed"] = archive->listed;
  o["entries"] = archive->entries;
  o["runnable"] = or_null(archive->runnable);
  o["runnableKind"] = or_null(archive->runnable_kind);
  o["encrypted"] = archive->encrypted;
  object["archive"] = std::move(o);
}

// Works like the archive writer: the key is set in either case, and a verdict already under that
// key is replaced. The verdict is built apart and moved in whole.
void put_file_safety_member(json& object, const std::optional<FileSafety>& verdict) {
  if (!verdict) {
    object["fileSafety"] = nullptr;
    return;
  }
  json o = json::object();
  o["kind"] = verdict->kind;
  o["examined"] = verdict->examined;
  o["reason"] = or_null(verdict->reason);
  o["detected"] = or_null(verdict->detected);
  o["extension"] = or_null(verdict->extension);
  o["runnable"] = or_null(verdict->runnable);
  o["doubleExtension"] = verdict->double_extension;
  o["nameTrick"] = verdict->name_trick;
  o["typeMismatch"] = verdict->type_mismatch;
  // The archive goes into the verdict's own object, not into the caller's, so it appears as
  // fileSafety.archive.
  put_file_archive_member(o, verdict->archive);
  object["fileSafety"] = std::move(o);
}

// Builds a fresh object and then assigns it, so entries from an earlier value under the same key
// do not remain. An empty map gives {} and not null.
void put_text_map_member(json& object, std::string_view key,
                         const std::map<std::string, std::string>& values) {
  json o = json::object();
  for (const auto& [k, v] : values) o[k] = v;
  object[std::string(key)] = std::move(o);
}

json write_ui_message_json(const UiMessage& message) {
  json o = json::object();
  o["key"] = message.key;
  put_text_map_member(o, "args", message.args);
  put_text_map_member(o, "phrases", message.phrases);
  return o;
}

// Writes null when there is no message, so the label and note of a view keep their keys.
void put_ui_message_member(json& object, std::string_view key, const std::optional<UiMessage>& message) {
  object[std::string(key)] = message ? write_ui_message_json(*message) : json(nullptr);
}

json write_file_safety_view_json(const FileSafetyView& view) {
  json o = json::object();
  o["flagged"] = view.flagged;
  o["finding"] = or_null(view.finding);
  put_ui_message_member(o, "label", view.label);
  o["sentences"] = array_of(view.sentences, write_ui_message_json);
  put_ui_message_member(o, "note", view.note);
  return o;
}

}  // namespace mail_records

// ---- readers ----

namespace mail_records {

namespace {

// Two outcomes must be kept apart here. Text that is not JSON returns the parse error, while valid
// JSON that the lenient reader turns down is a success holding an empty optional.
template <typename T>
[[nodiscard]] ReadResult<std::optional<T>> lenient_from_text(std::string_view text) {
  OV_TRY(value, parse_json(text));
  return read_lenient<T>(*value);
}

}  // namespace

ReadResult<FileSafety> read_file_safety(const nlohmann::json& value) {
  return read_record<FileSafety>(value);
}
ReadResult<PartSafety> read_part_safety(const nlohmann::json& value) {
  return read_record<PartSafety>(value);
}
ReadResult<MessageSafety> read_message_safety(const nlohmann::json& value) {
  return read_record<MessageSafety>(value);
}
// The optional is part of the record type, so an absent archive is a successful result and differs
// from an error.
ReadResult<std::optional<FileArchive>> read_file_archive(const nlohmann::json& value) {
  return read_record<std::optional<FileArchive>>(value);
}

// This form has no error to return, so a caller cannot learn why the result is empty. Use the
// plain reader above when the reason matters.
std::optional<FileSafety> read_file_safety_ref(const nlohmann::json& value) {
  return read_lenient<FileSafety>(value);
}
std::optional<PartSafety> read_part_safety_ref(const nlohmann::json& value) {
  return read_lenient<PartSafety>(value);
}
std::optional<MessageSafety> read_message_safety_ref(const nlohmann::json& value) {
  return read_lenient<MessageSafety>(value);
}

ReadResult<std::optional<FileSafety>> read_file_safety_text(std::string_view text) {
  return lenient_from_text<FileSafety>(text);
}
ReadResult<std::optional<PartSafety>> read_part_safety_text(std::string_view text) {
  return lenient_from_text<PartSafety>(text);
}
ReadResult<std::optional<MessageSafety>> read_message_safety_text(std::string_view text) {
  return lenient_from_text<MessageSafety>(text);
}

}  // namespace mail_records
