// The service's safety verdicts and their answers: the scan summary of a
// message (`MessageSafety` with its findings), the content scan of an
// attachment (`PartSafety` with its links) and the verdict on a file
// (`FileSafety` with its archive facts), plus the explanation of a file
// verdict (`FileSafetyView` with its `UiMessage` texts) that the safety module
// builds. Every member of every record is defaulted, and the members that
// carry these records elsewhere are read leniently: a verdict that does not
// read is dropped, never fatal. Plain values; readers and writers are pure and
// may run on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "mail_records/json_read.hpp"

namespace mail_records {

// What the service found inside an archive file.
struct FileArchive {
  bool listed = false;
  std::uint32_t entries = 0;
  std::optional<std::string> runnable;       // the name of a runnable entry
  std::optional<std::string> runnable_kind;  // that entry's runnable-kind text
  bool encrypted = false;
  bool operator==(const FileArchive&) const = default;
};

template <>
struct RecordSpec<FileArchive> {
  using R = FileArchive;
  static constexpr std::string_view name = "FileArchive";
  static constexpr auto members = std::make_tuple(
      field::defaulted("listed", &R::listed), field::defaulted("entries", &R::entries),
      field::defaulted("runnable", &R::runnable), field::defaulted("runnableKind", &R::runnable_kind),
      field::defaulted("encrypted", &R::encrypted));
};

// The verdict on one file or attachment.
struct FileSafety {
  std::string kind;
  bool examined = false;
  std::optional<std::string> reason;
  std::optional<std::string> detected;
  std::optional<std::string> extension;
  std::optional<std::string> runnable;  // a runnable-kind text
  bool double_extension = false;
  bool name_trick = false;
  bool type_mismatch = false;
  std::optional<FileArchive> archive;
  bool operator==(const FileSafety&) const = default;
};

template <>
struct RecordSpec<FileSafety> {
  using R = FileSafety;
  static constexpr std::string_view name = "FileSafety";
  static constexpr auto members = std::make_tuple(
      field::defaulted("kind", &R::kind), field::defaulted("examined", &R::examined),
      field::defaulted("reason", &R::reason), field::defaulted("detected", &R::detected),
      field::defaulted("extension", &R::extension), field::defaulted("runnable", &R::runnable),
      field::defaulted("doubleExtension", &R::double_extension),
      field::defaulted("nameTrick", &R::name_trick), field::defaulted("typeMismatch", &R::type_mismatch),
      field::defaulted("archive", &R::archive));
};

// One link found in an attachment.
struct PartLink {
  std::string href;
  std::optional<std::string> host;
  bool operator==(const PartLink&) const = default;
};

template <>
struct RecordSpec<PartLink> {
  using R = PartLink;
  static constexpr std::string_view name = "PartLink";
  static constexpr auto members =
      std::make_tuple(field::defaulted("href", &R::href), field::defaulted("host", &R::host));
};

// The content scan of one attachment.
struct PartSafety {
  std::string kind;
  bool examined = false;
  std::optional<std::string> reason;
  std::uint32_t pages = 0;
  std::uint32_t pages_read = 0;
  std::uint32_t link_count = 0;
  std::vector<PartLink> links;
  bool full_page_link = false;
  bool picture_with_link = false;
  bool raw_ip_link = false;
  std::vector<std::string> active_content;
  bool operator==(const PartSafety&) const = default;
};

template <>
struct RecordSpec<PartSafety> {
  using R = PartSafety;
  static constexpr std::string_view name = "PartSafety";
  static constexpr auto members = std::make_tuple(
      field::defaulted("kind", &R::kind), field::defaulted("examined", &R::examined),
      field::defaulted("reason", &R::reason), field::defaulted("pages", &R::pages),
      field::defaulted("pagesRead", &R::pages_read), field::defaulted("linkCount", &R::link_count),
      field::defaulted("links", &R::links), field::defaulted("fullPageLink", &R::full_page_link),
      field::defaulted("pictureWithLink", &R::picture_with_link),
      field::defaulted("rawIpLink", &R::raw_ip_link), field::defaulted("activeContent", &R::active_content));
};

// One finding of a message scan.
struct SafetyFinding {
  std::string code;
  std::optional<std::string> href;
  std::optional<std::string> shown;
  std::optional<std::string> target;
  std::optional<std::string> filename;
  std::optional<std::int64_t> position;
  std::optional<std::uint32_t> count;
  bool operator==(const SafetyFinding&) const = default;
};

template <>
struct RecordSpec<SafetyFinding> {
  using R = SafetyFinding;
  static constexpr std::string_view name = "SafetyFinding";
  static constexpr auto members =
      std::make_tuple(field::defaulted("code", &R::code), field::defaulted("href", &R::href),
                      field::defaulted("shown", &R::shown), field::defaulted("target", &R::target),
                      field::defaulted("filename", &R::filename), field::defaulted("position", &R::position),
                      field::defaulted("count", &R::count));
};

// The scan summary of one message.
struct MessageSafety {
  std::string level;
  std::vector<SafetyFinding> findings;
  std::uint32_t total = 0;
  bool truncated = false;
  bool operator==(const MessageSafety&) const = default;
};

template <>
struct RecordSpec<MessageSafety> {
  using R = MessageSafety;
  static constexpr std::string_view name = "MessageSafety";
  static constexpr auto members =
      std::make_tuple(field::defaulted("level", &R::level), field::defaulted("findings", &R::findings),
                      field::defaulted("total", &R::total), field::defaulted("truncated", &R::truncated));
};

// A text of the web interface's message catalog.
struct UiMessage {
  std::string key;
  std::map<std::string, std::string> args;     // plain values put into the message
  std::map<std::string, std::string> phrases;  // message keys whose texts are put in
  bool operator==(const UiMessage&) const = default;
};

// The explanation of a file verdict.
struct FileSafetyView {
  bool flagged = false;
  std::optional<std::string> finding;
  std::optional<UiMessage> label;
  std::vector<UiMessage> sentences;
  std::optional<UiMessage> note;
  bool operator==(const FileSafetyView&) const = default;
};

// Readers of the records read directly; they fail only on a wrong JSON kind,
// a wrong number or an array longer than the record.
[[nodiscard]] ReadResult<FileSafety> read_file_safety(const nlohmann::json& value);
[[nodiscard]] ReadResult<PartSafety> read_part_safety(const nlohmann::json& value);
[[nodiscard]] ReadResult<MessageSafety> read_message_safety(const nlohmann::json& value);
// The `archive` member: null gives none.
[[nodiscard]] ReadResult<std::optional<FileArchive>> read_file_archive(const nlohmann::json& value);

// Lenient members read from a JSON value: the record, or none when it does
// not read. Records that carry these members declare them with
// `field::lenient`, which reads the same way.
std::optional<FileSafety> read_file_safety_ref(const nlohmann::json& value);
std::optional<PartSafety> read_part_safety_ref(const nlohmann::json& value);
std::optional<MessageSafety> read_message_safety_ref(const nlohmann::json& value);

// Lenient members when the enclosing record is read from text: `text` is the
// member's JSON text. Malformed JSON fails with the parser's error (the
// enclosing read fails); a well-formed value that does not read gives none.
[[nodiscard]] ReadResult<std::optional<FileSafety>> read_file_safety_text(std::string_view text);
[[nodiscard]] ReadResult<std::optional<PartSafety>> read_part_safety_text(std::string_view text);
[[nodiscard]] ReadResult<std::optional<MessageSafety>> read_message_safety_text(std::string_view text);

// Writers.
void put_file_safety_member(nlohmann::json& object, const std::optional<FileSafety>& verdict);
void put_file_archive_member(nlohmann::json& object, const std::optional<FileArchive>& archive);
nlohmann::json write_file_safety_view_json(const FileSafetyView& view);
nlohmann::json write_ui_message_json(const UiMessage& message);
void put_ui_message_member(nlohmann::json& object, std::string_view key,
                           const std::optional<UiMessage>& message);
void put_text_map_member(nlohmann::json& object, std::string_view key,
                         const std::map<std::string, std::string>& values);

}  // namespace mail_records
