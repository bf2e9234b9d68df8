// The OpenDocument spreadsheet reader: one streaming pass over "content.xml",
// no tree. Repeated rows and cells are expanded only up to the preview's
// caps, so a row repeated a million times costs nothing.
#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

#include "archive.hpp"
#include "mail_base/try.hpp"
#include "mail_files_table/files_table.hpp"

using mail_records::CoreError;
using mail_records::FileTable;
using mail_records::TableSheet;

namespace mail_files_table {
namespace {

// A "text:s" element can ask for any number of spaces. Each element adds at most this many, so a
// "text:c" of 1000000 costs 64 bytes.
constexpr std::size_t kMaxSpaces = 64;

// The test subtracts rather than adds, so it can't wrap itself. Sums past the largest value stay
// there, which keeps huge repeat counts from wrapping round to a small column or row number.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

// A repeat count: digits with an optional "+"; anything else, 0 or an overflow is 1.
std::uint64_t ods_count_attribute(const char* value) {
  if (value == nullptr) return 1;
  std::string_view s = value;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  // from_chars accepts no plus sign, so it is taken off first: "+3" gives 3, while "-3" and "3.5"
  // fail the checks below and give 1.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return 1;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size() || n == 0) return 1;
  return n;
}

struct OdsSheet {
  std::string name;
  std::vector<std::vector<std::string>> rows;
  // Blank rows met since the last row with cells. add_row writes them out only when another filled
  // row follows, so trailing blank rows never reach the sheet.
  std::uint64_t pending_blank_rows = 0;
  bool truncated = false;
};

struct OdsRow {
  std::vector<std::string> cells;
  // Zero-based column of the next cell. It runs ahead of cells.size() while blank cells are passed
  // over.
  std::uint64_t next_column = 0;
  std::uint64_t rows_repeated = 1;
};

struct OdsCell {
  // The typed value from the attributes, used only when the cell's text stays empty.
  std::optional<std::string> value;
  std::string text;
  std::uint64_t columns_repeated = 1;
  std::uint64_t paragraphs = 0;
};

// Turns parse events into sheets: start opens sheet_, row_ and cell_, text fills the cell, and end
// passes each one up through add_cell, add_row and finish_sheet. A cell is opened only inside an
// open row, and a row only inside an open sheet, which is why those methods dereference the
// optionals without a check.
class OdsHandler final : public XmlHandler {
 public:
  FileTable table;

  void start(std::string_view name, const char** attrs) override {
    if (name == "table:table") {
      // A table may sit inside a cell of another. Inner tables only move the depth; rows and cells
      // are handled at depth 1 alone, so inner ones don't mix with those of the sheet.
      if (depth_ > 0) {
        ++depth_;
      } else if (start_is_empty()) {
        skip_empty_table_ = true;  // an empty table element opens no sheet
      } else if (table.sheets.size() == kWorkbookMaxSheets) {
        // The sheet limit is met and one more table with content begins. Stopping counts as a
        // success, so the sheets already finished are returned.
        table.more_sheets = true;
        stop();
      } else {
        const char* sheet_name = xml_attribute(attrs, "table:name");
        sheet_ = OdsSheet{sheet_name == nullptr ? std::string() : std::string(sheet_name), {}, 0, false};
        depth_ = 1;
      }
      return;
    }
    if (name == "office:annotation") {
      ++annotation_;
      return;
    }
    if (depth_ == 1 && sheet_ && name == "table:table-row") {
      row_ = OdsRow{{}, 0, ods_count_attribute(xml_attribute(attrs, "table:number-rows-repeated"))};
      return;
    }
    if (depth_ == 1 && (name == "table:table-cell" || name == "table:covered-table-cell")) {
      if (!row_) return;  // a cell outside an open row is dropped
      OdsCell cell;
      // The first attribute present wins, so the order matters: a string value comes before a
      // numeric one.
      for (const char* key : {"office:string-value", "office:value", "office:date-value", "office:time-value",
                              "office:boolean-value"}) {
        if (const char* v = xml_attribute(attrs, key)) {
          cell.value = v;
          break;
        }
      }
      cell.columns_repeated = ods_count_attribute(xml_attribute(attrs, "table:number-columns-repeated"));
      cell_ = std::move(cell);
      return;
    }
    if (!cell_ || annotation_ > 0 || cell_->text.size() > kTableMaxFieldBytes) {
      // The paragraph adds no text here but must still be counted, because end lowers
      // paragraph_depth_ for each paragraph that closes. Otherwise a paragraph inside an
      // annotation could end the count of the one around it.
      if (cell_ && (name == "text:p" || name == "text:h")) ++paragraph_depth_;
      return;
    }
    if (name == "text:p" || name == "text:h") {
      // Paragraphs of one cell are joined by a space, so "a" and "b" show as "a b".
      if (cell_->paragraphs > 0) cell_->text += ' ';
      ++cell_->paragraphs;
      ++paragraph_depth_;
    } else if (name == "text:s") {
      const auto count =
          std::min<std::uint64_t>(ods_count_attribute(xml_attribute(attrs, "text:c")), kMaxSpaces);
      cell_->text.append(count, ' ');
    } else if (name == "text:tab" || name == "text:line-break") {
      cell_->text += ' ';
    }
  }

  void end(std::string_view name) override {
    if (name == "table:table") {
      if (depth_ > 1) {
        --depth_;
      } else if (depth_ == 1) {
        finish_sheet();
        depth_ = 0;
      } else {
        skip_empty_table_ = false;
      }
      return;
    }
    if (name == "office:annotation") {
      if (annotation_ > 0) --annotation_;
      return;
    }
    if (name == "text:p" || name == "text:h") {
      if (paragraph_depth_ > 0) --paragraph_depth_;
      return;
    }
    if (depth_ == 1 && (name == "table:table-cell" || name == "table:covered-table-cell")) {
      if (cell_) add_cell();
      cell_.reset();
      paragraph_depth_ = 0;
      return;
    }
    if (depth_ == 1 && name == "table:table-row" && row_) {
      add_row();
      row_.reset();
    }
  }

  void text(std::string_view text) override {
    // Only text inside a paragraph of an open cell counts. This drops the white space between
    // elements and the words of annotations.
    if (!cell_ || annotation_ > 0 || paragraph_depth_ == 0 || cell_->paragraphs == 0) return;
    // Tested before the append, so the text may pass the limit by one chunk but then stops
    // growing.
    if (cell_->text.size() > kTableMaxFieldBytes) return;
    cell_->text.append(text);
  }

 private:
  void add_cell() {
    OdsCell& cell = *cell_;
    OdsRow& row = *row_;
    std::string shown;
    // The text as the document displays it goes before the raw attribute value.
    if (!cell.text.empty()) {
      shown = cell_text(cell.text);
    } else if (cell.value) {
      shown = cell_text(*cell.value);
    }
    const std::uint64_t c = row.next_column;
    const std::uint64_t end = saturating_add(c, cell.columns_repeated);
    row.next_column = end;
    if (shown.empty()) return;  // blank cells only move the column
    if (end > kTableMaxColumns) sheet_->truncated = true;
    if (c >= kTableMaxColumns) return;
    // Fills in the columns that blank cells skipped. After "x" in column 0 and three blanks, "y"
    // has c = 4: cells grows from 1 to 4 entries and "y" lands at index 4.
    row.cells.resize(static_cast<std::size_t>(c));
    const auto copies = std::min<std::uint64_t>(end, kTableMaxColumns) - c;
    for (std::uint64_t i = 0; i < copies; ++i) row.cells.push_back(shown);
  }

  void add_row() {
    OdsSheet& sheet = *sheet_;
    OdsRow& row = *row_;
    if (row.cells.empty()) {
      // Blank rows before the first filled row are dropped, so the sheet begins at its first
      // content.
      if (!sheet.rows.empty())
        sheet.pending_blank_rows = saturating_add(sheet.pending_blank_rows, row.rows_repeated);
      return;
    }
    // The pending blanks use up room before the row itself does. With room for 5, 3 blanks and a
    // row repeated 4 times, 3 blanks and 2 copies are written and the sheet is marked truncated.
    std::uint64_t room = kTableMaxRows - sheet.rows.size();
    const std::uint64_t blanks = std::min(room, sheet.pending_blank_rows);
    if (blanks < sheet.pending_blank_rows) sheet.truncated = true;
    sheet.rows.resize(sheet.rows.size() + static_cast<std::size_t>(blanks));
    room -= blanks;
    const std::uint64_t copies = std::min(room, row.rows_repeated);
    if (copies < row.rows_repeated) sheet.truncated = true;
    for (std::uint64_t i = 0; i < copies; ++i) {
      std::vector<std::string> cells = row.cells;
      // Each copy is charged on its own, since each holds its own strings.
      for (auto& text : cells) budget_.charge(text, sheet.truncated);
      sheet.rows.push_back(std::move(cells));
    }
    sheet.pending_blank_rows = 0;
  }

  void finish_sheet() {
    OdsSheet& sheet = *sheet_;
    // The leftmost column with text in any row; the maximum stands for a sheet with no text at
    // all. Columns before it are cut from every row, and the cut is bounded by row.size() because
    // blank rows hold no cells.
    std::size_t lead = std::numeric_limits<std::size_t>::max();
    for (const auto& row : sheet.rows) {
      const auto it = std::ranges::find_if(row, [](const std::string& t) { return !t.empty(); });
      if (it != row.end()) lead = std::min(lead, static_cast<std::size_t>(it - row.begin()));
    }
    if (lead != std::numeric_limits<std::size_t>::max() && lead > 0) {
      for (auto& row : sheet.rows)
        row.erase(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(std::min(lead, row.size())));
    }
    table.sheets.push_back(TableSheet{std::move(sheet.name), std::move(sheet.rows), sheet.truncated});
    sheet_.reset();
    row_.reset();
    cell_.reset();
  }

  std::uint64_t depth_ = 0;
  std::uint64_t annotation_ = 0;
  std::uint64_t paragraph_depth_ = 0;
  bool skip_empty_table_ = false;
  std::optional<OdsSheet> sheet_;
  std::optional<OdsRow> row_;
  std::optional<OdsCell> cell_;
  // One budget serves all sheets, so text in earlier sheets leaves less for later ones.
  TextBudget budget_;
};

}  // namespace

std::expected<FileTable, CoreError> read_ods_content(std::string_view content_xml) {
  OdsHandler handler;
  if (!parse_xml_text(handler, content_xml)) return std::unexpected(file_unreadable_error());
  return std::move(handler.table);
}

std::expected<FileTable, CoreError> read_ods_document(std::string_view bytes, KeptEntries* kept) {
  if (kept != nullptr) {
    // An entry already inflated into `kept` is taken out and parsed from memory, which saves
    // opening the archive and inflating it again.
    if (auto text = kept->extract("content.xml")) return read_ods_content(text.mapped());
  }
  OV_TRY(archive, ZipArchive::open(bytes));
  const auto index = archive->find("content.xml");
  if (!index) return std::unexpected(file_unreadable_error());
  OdsHandler handler;
  if (!parse_xml_entry(handler, *archive, *index)) return std::unexpected(file_unreadable_error());
  return std::move(handler.table);
}

}  // namespace mail_files_table
