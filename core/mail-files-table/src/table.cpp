// Choosing how a file is read as a table, and the three refusals.
#include <cstring>

#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_files_table/files_table.hpp"

using mail_records::core_error_text;
using mail_records::CoreError;
using mail_records::FileTable;

namespace codes = mail_records::codes;

namespace mail_files_table {
namespace {

// "Report.CSV" gives "csv". A name without a dot, or ending in one, gives an empty string, which
// matches no extension in table_kind.
std::string extension_of(std::string_view filename) {
  const auto dot = filename.rfind('.');
  if (dot == std::string_view::npos) return {};
  return mail_base::utf8::ascii_lowercase(filename.substr(dot + 1));
}

// The array length of 5 counts the literal's closing zero, so only four-byte signatures compile.
// The size test comes first to keep memcmp inside a short file.
bool starts_with_bytes(std::string_view bytes, const char (&sig)[5]) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), sig, 4) == 0;
}

}  // namespace

CoreError file_no_table_error() {
  return core_error_text(codes::kFileNoTable,
                         "This file can't be shown as a table here. Save it to open it.");
}
CoreError file_table_too_large_error() {
  return core_error_text(codes::kFileTooLarge,
                         "This spreadsheet is too large to show here. Save it to open it.");
}
CoreError file_unreadable_error() {
  return core_error_text(codes::kFileUnreadable,
                         "This spreadsheet couldn't be read. Save it to open it in another app.");
}

// The first match wins, so the order settles conflicts between type and name. A ".csv" file sent
// as "application/vnd.ms-excel" is delimited text because that test precedes the legacy one. Types
// are compared whole: one with parameters, such as "text/csv; charset=utf-8", matches nothing and
// leaves the choice to the extension.
std::optional<TableKind> table_kind(std::string_view content_type, std::string_view filename) {
  const std::string ext = extension_of(filename);
  using enum TableKindTag;
  if (content_type == "text/tab-separated-values" || ext == "tsv") return TableKind{delimited_text, '\t'};
  // A delimiter of 0 has read_delimited_text choose one from the first line.
  if (content_type == "application/csv" || content_type == "text/csv" || ext == "csv")
    return TableKind{delimited_text, 0};
  if (content_type == "application/vnd.ms-excel.sheet.macroenabled.12" ||
      content_type == "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" || ext == "xlsx" ||
      ext == "xlsm")
    return TableKind{zipped_workbook};
  if (content_type == "application/vnd.ms-excel" || ext == "xls") return TableKind{legacy_workbook};
  if (content_type == "application/vnd.oasis.opendocument.spreadsheet" || ext == "ods")
    return TableKind{zipped_workbook};
  return std::nullopt;
}

std::expected<FileTable, CoreError> read_table(std::string_view bytes, std::string_view content_type,
                                               std::string_view filename) {
  const auto kind = table_kind(content_type, filename);
  if (!kind) return std::unexpected(file_no_table_error());
  // Asked after the kind, so a large file of another type is refused as no table, not as too
  // large.
  if (bytes.size() > kTableMaxFileBytes) return std::unexpected(file_table_too_large_error());
  // The bytes decide over the name: a workbook sent as .csv is still a workbook.
  if (starts_with_bytes(bytes, "PK\x03\x04") || starts_with_bytes(bytes, "PK\x05\x06") ||
      starts_with_bytes(bytes, "PK\x07\x08")) {
    // Filled during validation and passed on, so that a reader can take an entry from here instead
    // of inflating it a second time.
    KeptEntries kept;
    OV_TRY(format, validate_archive(bytes, nullptr, &kept));
    switch (*format) {
      case WorkbookFormat::xlsx:
        return read_workbook_sheets(bytes, &kept);
      case WorkbookFormat::ods:
        return read_ods_document(bytes, &kept);
      case WorkbookFormat::xlsb:
        return std::unexpected(file_no_table_error());
      case WorkbookFormat::unrecognised:
        break;
    }
    return std::unexpected(file_unreadable_error());
  }
  // Legacy workbooks and password-protected OOXML both live in this container.
  if (starts_with_bytes(bytes, "\xD0\xCF\x11\xE0")) return std::unexpected(file_no_table_error());
  // The bytes carry neither signature by now, so only delimited text can still be read. A file
  // that claims to be a zipped workbook ends as unreadable, and one that claims to be a legacy
  // workbook as no table.
  switch (kind->tag) {
    case TableKindTag::delimited_text:
      return read_delimited_text(bytes, kind->delimiter);
    case TableKindTag::legacy_workbook:
      return std::unexpected(file_no_table_error());
    case TableKindTag::zipped_workbook:
      break;
  }
  return std::unexpected(file_unreadable_error());
}

std::string cell_text(std::string_view text) {
  // Where the first 500 characters end; only a longer text needs counting.
  std::size_t cut = text.size();
  // A character takes at least one byte, so a text with no more bytes than the limit can't have
  // too many characters.
  if (text.size() > kTableMaxCellChars) {
    std::size_t i = 0;
    std::size_t chars = 0;
    while (i < text.size() && chars < kTableMaxCellChars) {
      // Eight ASCII bytes at once are eight characters.
      std::uint64_t word;
      // The mask tests the top bit of all eight bytes, which is clear only in ASCII. The second
      // condition keeps a step from passing the limit: with a limit of 500, 62 steps reach 496 and
      // the last 4 characters are counted singly. memcpy avoids an unaligned read.
      if (i + 8 <= text.size() && chars + 8 <= kTableMaxCellChars &&
          (std::memcpy(&word, text.data() + i, 8), (word & 0x8080808080808080ull) == 0)) {
        i += 8;
        chars += 8;
        continue;
      }
      const auto b = static_cast<unsigned char>(text[i]);
      i += b < 0x80 ? 1 : mail_base::utf8::decode(text, i).len;
      ++chars;
    }
    cut = i;
  }
  // A line break never sits inside a multi-byte character, so bytes will do.
  std::string out(text.substr(0, cut));
  // Most of the work is skipped when there is no line break. Each one becomes one space, so "\r\n"
  // gives two.
  if (std::memchr(out.data(), '\n', out.size()) != nullptr ||
      std::memchr(out.data(), '\r', out.size()) != nullptr) {
    for (char& c : out) {
      if (c == '\r' || c == '\n') c = ' ';
    }
  }
  // The mark is added only when something was cut, and comes on top of the character limit.
  if (cut < text.size()) out += "\u2026";
  return out;
}

}  // namespace mail_files_table
