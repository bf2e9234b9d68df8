// Answers about files, diagnostics and the mobile update feed: the member
// writers of one Files list row, the opened file, the table preview, the
// diagnostics status, the saved log file and the offered release. Plain
// values; the writers are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "mail_records/date_time.hpp"

namespace mail_records {

// The other side of a file of the Files list.
struct FileCounterpart {
  std::string address;
  std::optional<std::string> name;
  bool operator==(const FileCounterpart&) const = default;
};

// The message that carried a file of the Files list.
struct FileMessageRef {
  std::string id;
  std::string subject;
  std::string folder;
  std::optional<std::string> mailbox_id;
  bool operator==(const FileMessageRef&) const = default;
};

// Member writers of a Files row: each inserts its member into `row`.
void put_file_counterpart_member(nlohmann::json& row, const FileCounterpart& counterpart);
void put_occurred_at_member(nlohmann::json& row, const DateTime& occurred_at);
void put_file_message_member(nlohmann::json& row, const FileMessageRef& message);

// A file of the Files list placed in the local files cache.
struct OpenedFile {
  std::string path;
  std::string content_type;
  std::string filename;
  std::uint64_t size_bytes = 0;
  bool operator==(const OpenedFile&) const = default;
};

struct TableSheet {
  std::string name;
  std::vector<std::vector<std::string>> rows;  // each row's cell texts
  bool truncated = false;                      // rows or columns were left out
  bool operator==(const TableSheet&) const = default;
};

// A spreadsheet or delimited text read as sheets.
struct FileTable {
  std::vector<TableSheet> sheets;
  bool more_sheets = false;  // sheets beyond the reader's limit were left out
  bool operator==(const FileTable&) const = default;
};

struct DiagnosticsStatus {
  bool share_diagnostics = false;
  bool reporting_available = false;  // a crash-report receiver is configured
  std::string app_version;
  std::string engine_version;
  std::uint64_t crash_reports = 0;    // crash records kept
  std::uint64_t pending_reports = 0;  // shareable and not yet sent
  bool operator==(const DiagnosticsStatus&) const = default;
};

// How a mobile client gets an offered release: the engine downloads it
// ("install", Android) or the client is sent to its store ("store").
enum class UpdateHow { install, store };

// A newer release of the mobile update feed, as offered to the asking client.
struct UpdateOffer {
  std::string version;
  std::uint64_t build = 0;
  std::optional<std::string> notes;  // none also when empty or white space only
  std::optional<std::uint64_t> size;
  UpdateHow how = UpdateHow::store;
  std::optional<std::string> url;  // none for "install"
  bool operator==(const UpdateOffer&) const = default;
};

nlohmann::json write_opened_file_json(const OpenedFile& file);
nlohmann::json write_file_table_json(const FileTable& table);
nlohmann::json write_diagnostics_status_json(const DiagnosticsStatus& status);
nlohmann::json write_saved_file_json(const std::string& path, std::uint64_t bytes);
void put_update_how_member(nlohmann::json& offer, UpdateHow how);
// The offer as an object, or null when nothing is offered.
nlohmann::json write_release_json(const std::optional<UpdateOffer>& offer);

}  // namespace mail_records
