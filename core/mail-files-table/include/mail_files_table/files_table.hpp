// The table preview of a file of the Files list: delimited text parsed here,
// XLSX/XLSM and ODS workbooks read by our own readers over libzip and expat,
// every cell as plain text under fixed limits. `read_table` and the readers
// are pure and synchronous (any thread). Opening the file through the files
// cache is the engine's (`read_file_table`, files/files.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "mail_records/errors.hpp"
#include "mail_records/records/file_answers.hpp"

namespace mail_files_table {

inline constexpr std::uint64_t kTableMaxFileBytes = 8'388'608;
inline constexpr std::size_t kTableMaxRows = 1000;
inline constexpr std::size_t kTableMaxColumns = 50;
inline constexpr std::size_t kTableMaxCellChars = 500;
inline constexpr std::size_t kTableMaxFieldBytes = 2000;
inline constexpr std::uint64_t kArchiveMaxEntries = 10'000;
inline constexpr std::uint64_t kArchiveMaxTotalBytes = 67'108'864;
inline constexpr std::size_t kArchiveChunkBytes = 16'384;
inline constexpr std::size_t kWorkbookMaxSheets = 10;
inline constexpr std::size_t kWorkbookTextBudget = 4'194'304;

enum class TableKindTag { delimited_text, zipped_workbook, legacy_workbook };

struct TableKind {
  TableKindTag tag;
  char delimiter = 0;  // delimited text: '\t', or 0 to choose from the first line
  bool operator==(const TableKind&) const = default;
};

enum class WorkbookFormat { xlsx, xlsb, ods, unrecognised };

// From the (already normalised) content type and the file name alone.
std::optional<TableKind> table_kind(std::string_view content_type, std::string_view filename);

// The file's bytes as sheets of cell texts, or "file_no_table",
// "file_too_large" or "file_unreadable".
std::expected<mail_records::FileTable, mail_records::CoreError> read_table(std::string_view bytes,
                                                                           std::string_view content_type,
                                                                           std::string_view filename);

// What a cell shows: CR and LF each become a space; past 500 characters the
// text is cut and "…" appended.
std::string cell_text(std::string_view text);

// Delimited text (CSV, TSV) as one sheet; never fails.
mail_records::FileTable read_delimited_text(std::string_view bytes, char delimiter);

// The shortest decimal text that reads back as the same double, never in
// exponent notation; integral values below 1e15 as plain digits.
std::string number_text(double value);

// The texts of the parts that are read whole (shared strings, ODS content),
// kept by the archive pass so that they are not inflated twice; by entry name.
using KeptEntries = std::map<std::string, std::string, std::less<>>;
// At most this much is kept; larger parts are inflated again when read.
inline constexpr std::uint64_t kArchiveMaxKeptBytes = 16'777'216;

// The archive pass that every zipped workbook goes through before any XML
// is read: entry count, declared sizes, and each entry inflated to its end
// without growing past its declared size. Answers the format its entries
// name, or "file_unreadable". `inflated` (tests, benchmarks) gets the bytes
// inflated on the way; `kept`, when given, the texts worth keeping.
std::expected<WorkbookFormat, mail_records::CoreError> validate_archive(std::string_view bytes,
                                                                        std::uint64_t* inflated = nullptr,
                                                                        KeptEntries* kept = nullptr);

// The readers behind a validated archive. They take what they read from
// `kept` (and drop it there once read), the rest from the archive.
std::expected<mail_records::FileTable, mail_records::CoreError> read_workbook_sheets(
    std::string_view bytes, KeptEntries* kept = nullptr);
std::expected<mail_records::FileTable, mail_records::CoreError> read_ods_document(
    std::string_view bytes, KeptEntries* kept = nullptr);
// The ODS reader over the text of "content.xml" itself (tests, fuzzing).
std::expected<mail_records::FileTable, mail_records::CoreError> read_ods_content(
    std::string_view content_xml);

mail_records::CoreError file_no_table_error();
mail_records::CoreError file_table_too_large_error();
mail_records::CoreError file_unreadable_error();

// The cell-text budget shared by every sheet of one answer.
class TextBudget {
 public:
  // Charges a text of `size` bytes; when it does not fit, spends the rest,
  // marks the sheet truncated and answers false: the text is to be left out.
  bool take(std::size_t size, bool& truncated) {
    if (size > left_) {
      left_ = 0;
      truncated = true;
      return false;
    }
    left_ -= size;
    return true;
  }
  // Charges `text`, emptying it (memory included) when it does not fit.
  void charge(std::string& text, bool& truncated) {
    if (!take(text.size(), truncated)) std::string().swap(text);
  }

 private:
  std::size_t left_ = kWorkbookTextBudget;
};

}  // namespace mail_files_table
