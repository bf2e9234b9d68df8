// Our XLSX/XLSM reader: the workbook's sheet list, its relationships, the
// shared strings and each sheet's cells, streamed through expat. Only cells
// inside the preview window are kept; shared strings are read only as far as
// the kept cells need them.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "archive.hpp"
#include "mail_base/ascii.hpp"
#include "mail_base/try.hpp"
#include "mail_files_table/files_table.hpp"

using mail_records::CoreError;
using mail_records::FileTable;
using mail_records::TableSheet;

namespace mail_files_table {
namespace {

// Means "none" wherever an index, lowest row or lowest column is held. Being the largest value, it
// also lets the first std::min against it take the cell's own position.
constexpr std::uint64_t kNoIndex = std::numeric_limits<std::uint64_t>::max();
// Serial day 0 of the 1904 date system is serial day 1462 of the 1900 one.
constexpr double k1904Offset = 1462.0;

// Resolves a relationship target to an entry name. From "xl/", "worksheets/a.xml" gives
// "xl/worksheets/a.xml" and "../b.xml" gives "b.xml", while "/xl/c.xml" ignores the base. A ".."
// above the root is dropped, and so are "." and empty parts.
std::string join_path(std::string_view base_dir, std::string_view target) {
  std::string joined =
      target.starts_with('/') ? std::string(target.substr(1)) : std::string(base_dir) + std::string(target);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= joined.size()) {
    auto slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    std::string part = joined.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    // Moves past the slash. After the last part this is joined.size() + 1, which ends the loop.
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

// XML's white space: space, tab, CR and LF.
std::string_view trim_xml_space(std::string_view s) { return mail_base::ascii::trim(s, " \t\n\r"); }

// The whole trimmed text must be digits: a sign, a fraction, trailing characters or a value too
// large for 64 bits gives none.
std::optional<std::uint64_t> parse_index(std::string_view s) {
  s = trim_xml_space(s);
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// "AB12" as zero-based (row, column); none for anything else.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_reference(std::string_view ref) {
  std::size_t i = 0;
  std::uint64_t col = 0;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
    // At most eight letters are read, so the column sum stays far below the 64-bit limit.
    if (i >= 8) return std::nullopt;
    const char c = ref[i] >= 'a' ? static_cast<char>(ref[i] - 'a' + 'A') : ref[i];
    // Letters count in base 26 with A as 1, not 0. "AB" gives 1 * 26 + 2 = 28, which is zero-based
    // column 27; "AB12" as a whole gives row 11, column 27.
    col = col * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
    ++i;
  }
  if (i == 0 || i == ref.size()) return std::nullopt;
  std::uint64_t row = 0;
  auto [end, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), row);
  if (ec != std::errc() || end != ref.data() + ref.size() || row == 0) return std::nullopt;
  return std::pair{row - 1, col - 1};
}

// Whether a number format shows a date or a time: the built-in ones, or a
// custom code with a day, month, year, hour or second part outside quotes
// and brackets.
bool is_date_format(std::uint64_t id, std::string_view code) {
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
    return true;
  bool quoted = false;
  int bracket = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      ++bracket;
    } else if (c == ']') {
      if (bracket > 0) --bracket;
    } else if (c == '\\' || c == '_' || c == '*') {
      // These three take the next character as a literal, a width or a fill, so it must not be
      // read as a date part: "0\d" is no date.
      ++i;
    } else if (bracket == 0) {
      switch (c) {
        case 'd':
        case 'D':
        case 'm':
        case 'M':
        case 'y':
        case 'Y':
        case 'h':
        case 'H':
        case 's':
        case 'S':
          return true;
        default:
          break;
      }
    }
  }
  return false;
}

struct WorkbookSheet {
  std::string name;
  std::string rel_id;
};

// Collects the sheets in workbook order, each with the relationship id that leads to its part
// through RelsHandler's targets.
class WorkbookHandler final : public XmlHandler {
 public:
  std::vector<WorkbookSheet> sheets;
  bool date1904 = false;

  void start(std::string_view name, const char** attrs) override {
    const auto local = xml_local_name(name);
    if (local == "sheet") {
      WorkbookSheet sheet;
      // expat passes attributes as name and value in turn, closed by a null name.
      for (const char** a = attrs; a[0] != nullptr; a += 2) {
        const std::string_view key = a[0];
        if (key == "name") sheet.name = a[1];
        // The relationship id is the "id" attribute of the relationships namespace.
        if (key.find(':') != std::string_view::npos && xml_local_name(key) == "id") sheet.rel_id = a[1];
      }
      sheets.push_back(std::move(sheet));
    } else if (local == "workbookPr") {
      if (const char* v = xml_attribute(attrs, "date1904")) {
        const std::string_view s = v;
        date1904 = s == "1" || s == "true";
      }
    }
  }
  void end(std::string_view) override {}
  void text(std::string_view) override {}
};

// Maps relationship ids to targets as written; read_workbook_sheets resolves them with join_path.
// For a repeated id the first target stays, because emplace doesn't overwrite.
class RelsHandler final : public XmlHandler {
 public:
  std::map<std::string, std::string, std::less<>> targets;
  std::optional<std::string> shared_strings;

  void start(std::string_view name, const char** attrs) override {
    if (xml_local_name(name) != "Relationship") return;
    const char* id = xml_attribute(attrs, "Id");
    const char* target = xml_attribute(attrs, "Target");
    const char* type = xml_attribute(attrs, "Type");
    if (target == nullptr) return;
    if (id != nullptr) targets.emplace(id, target);
    // Only the end of the type is compared, so the namespace before it may vary.
    if (type != nullptr && std::string_view(type).ends_with("/sharedStrings")) shared_strings = target;
  }
  void end(std::string_view) override {}
  void text(std::string_view) override {}
};

// Builds one flag per "xf" inside "cellXfs", in order, so that a cell's "s" attribute indexes
// date_styles directly. "xf" elements elsewhere in the styles are passed over, as they would shift
// that index.
class StylesHandler final : public XmlHandler {
 public:
  std::vector<bool> date_styles;

  void start(std::string_view name, const char** attrs) override {
    const auto local = xml_local_name(name);
    if (local == "numFmt") {
      const char* id = xml_attribute(attrs, "numFmtId");
      const char* code = xml_attribute(attrs, "formatCode");
      if (id != nullptr && code != nullptr) {
        if (auto n = parse_index(id)) codes_[*n] = code;
      }
    } else if (local == "cellXfs") {
      in_cell_xfs_ = true;
    } else if (local == "xf" && in_cell_xfs_) {
      std::uint64_t id = 0;
      if (const char* v = xml_attribute(attrs, "numFmtId")) id = parse_index(v).value_or(0);
      // Custom codes must have been read by now, so "numFmt" elements have to come before
      // "cellXfs". An id with no code is judged by its number alone.
      const auto code = codes_.find(id);
      date_styles.push_back(is_date_format(id, code == codes_.end() ? std::string_view() : code->second));
    }
  }
  void end(std::string_view name) override {
    if (xml_local_name(name) == "cellXfs") in_cell_xfs_ = false;
  }
  void text(std::string_view) override {}

 private:
  std::map<std::uint64_t, std::string> codes_;
  bool in_cell_xfs_ = false;
};

// A kept cell: its text, or the index of a shared string still to be read.
struct GridCell {
  std::uint64_t row;
  std::uint64_t col;
  std::uint64_t shared = kNoIndex;
  std::string text;
};

// The cells of one sheet before layout. min_row and min_col are the lowest position of any cell
// with a value, and the preview window starts there rather than at A1.
struct SheetGrid {
  std::vector<GridCell> cells;
  std::uint64_t min_row = kNoIndex;
  std::uint64_t min_col = kNoIndex;
  bool truncated = false;
};

// Reads one sheet into its grid. Flags track which element is open, text gathers the value, and
// finish_cell converts it and decides whether it is kept. max_shared_ refers to a value common to
// all sheets, so after the last one it holds the highest shared string any kept cell needs.
class SheetHandler final : public XmlHandler {
 public:
  SheetHandler(SheetGrid& grid, const std::vector<bool>* date_styles, std::uint64_t& max_shared)
      : grid_(grid), date_styles_(date_styles), max_shared_(max_shared) {}

  void start(std::string_view name, const char** attrs) override {
    const auto local = xml_local_name(name);
    if (local == "sheetData") {
      in_data_ = true;
    } else if (!in_data_) {
      return;
    } else if (local == "row") {
      // A row without a usable "r" follows the one before it. "r" counts from 1, so r="5" gives
      // row_ 4 and next_row_ 5.
      row_ = next_row_;
      if (const char* r = xml_attribute(attrs, "r")) {
        if (auto n = parse_index(r); n && *n > 0) row_ = *n - 1;
      }
      next_row_ = row_ + 1;
      next_col_ = 0;
    } else if (local == "c") {
      in_cell_ = true;
      has_value_ = false;
      value_.clear();
      // A cell without a "t" attribute is a number.
      type_ = "n";
      style_ = 0;
      cell_row_ = row_;
      cell_col_ = next_col_;
      for (const char** a = attrs; a[0] != nullptr; a += 2) {
        const std::string_view key = a[0];
        if (key == "r") {
          // A valid reference sets both row and column. Otherwise the cell stays in the current
          // row, right after the previous cell.
          if (auto ref = parse_reference(a[1])) std::tie(cell_row_, cell_col_) = *ref;
        } else if (key == "t") {
          type_ = a[1];
        } else if (key == "s") {
          style_ = parse_index(a[1]).value_or(0);
        }
      }
      next_col_ = cell_col_ + 1;
    } else if (in_cell_ && local == "v") {
      in_v_ = true;
      // Set when the element opens, so a string cell with an empty value is still kept.
      has_value_ = true;
    } else if (in_cell_ && local == "is") {
      in_inline_ = true;
      has_value_ = true;
    } else if (in_inline_ && local == "rPh") {
      // Phonetic hints inside an inline string have "t" elements of their own. While the count is
      // above zero their text stays out of the value.
      ++phonetic_;
    } else if (in_inline_ && local == "t") {
      in_t_ = true;
    }
  }

  void end(std::string_view name) override {
    const auto local = xml_local_name(name);
    if (local == "sheetData") {
      in_data_ = false;
    } else if (local == "v") {
      in_v_ = false;
    } else if (local == "t") {
      in_t_ = false;
    } else if (local == "rPh") {
      if (phonetic_ > 0) --phonetic_;
    } else if (local == "is") {
      in_inline_ = false;
    } else if (local == "c" && in_cell_) {
      in_cell_ = false;
      finish_cell();
    }
  }

  void text(std::string_view text) override {
    // expat may deliver one value in several pieces, and rich text has several "t" elements, so
    // text is appended and not assigned. A formula's text is ignored because neither flag is set
    // for it.
    if (in_v_ || (in_inline_ && in_t_ && phonetic_ == 0)) value_.append(text);
  }

 private:
  void finish_cell() {
    if (!has_value_) return;  // an empty cell only moves the column
    GridCell cell{cell_row_, cell_col_, kNoIndex, {}};
    if (type_ == "s") {
      auto index = parse_index(value_);
      // A shared string index that can't be parsed makes the whole workbook unreadable, as does a
      // malformed number below.
      if (!index) return fail();
      cell.shared = *index;
    } else if (type_ == "str" || type_ == "inlineStr" || type_ == "d") {
      cell.text = cell_text(value_);
    } else if (type_ == "b") {
      // Anything but "0" counts as true, an empty value included.
      cell.text = trim_xml_space(value_) == "0" ? "false" : "true";
    } else if (type_ == "e") {
      cell.text = "#ERR";
    } else {
      const std::string_view v = trim_xml_space(value_);
      if (v.empty()) return;
      double number = 0;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), number);
      if (ec != std::errc() || end != v.data() + v.size()) return fail();
      // Only cells whose style is a date are shifted, and only when date_styles_ is given, which
      // is the case for 1904 workbooks. Serial 0 there becomes 1462. The result is still shown as
      // a number.
      if (date_styles_ != nullptr && style_ < date_styles_->size() && (*date_styles_)[style_])
        number += k1904Offset;
      cell.text = number_text(number);
    }
    // The lows are lowered before the window test, so the subtractions there can't go below zero.
    // They only ever fall, which means a cell rejected now would also lie outside the final
    // window. A cell kept now may still drop out, and place_grid removes it.
    grid_.min_row = std::min(grid_.min_row, cell.row);
    grid_.min_col = std::min(grid_.min_col, cell.col);
    if (cell.row - grid_.min_row >= kTableMaxRows || cell.col - grid_.min_col >= kTableMaxColumns) {
      grid_.truncated = true;
      // Rows come in order: once the window starts at A1 and a cell lies past
      // its last row, no later cell can move the window or enter it.
      if (grid_.min_row == 0 && grid_.min_col == 0 && cell.row >= kTableMaxRows) stop();
      return;
    }
    // Only kept cells raise the maximum, so strings used solely outside the window need not be
    // read.
    if (cell.shared != kNoIndex)
      max_shared_ = max_shared_ == kNoIndex ? cell.shared : std::max(max_shared_, cell.shared);
    grid_.cells.push_back(std::move(cell));
  }

  SheetGrid& grid_;
  const std::vector<bool>* date_styles_;
  std::uint64_t& max_shared_;
  bool in_data_ = false, in_cell_ = false, in_v_ = false, in_inline_ = false, in_t_ = false;
  int phonetic_ = 0;
  bool has_value_ = false;
  std::string value_;
  std::string type_;
  std::uint64_t style_ = 0;
  std::uint64_t row_ = 0, next_row_ = 0, next_col_ = 0, cell_row_ = 0, cell_col_ = 0;
};

// Reads shared strings in order, so that a string's position in the vector is its index, and stops
// once the string at index last_ is stored.
class SharedStringsHandler final : public XmlHandler {
 public:
  explicit SharedStringsHandler(std::uint64_t last) : last_(last) {}
  std::vector<std::string> strings;

  void start(std::string_view name, const char** attrs) override {
    (void)attrs;
    const auto local = xml_local_name(name);
    if (local == "si") {
      in_si_ = true;
      current_.clear();
    } else if (in_si_ && local == "rPh") {
      ++phonetic_;
    } else if (in_si_ && local == "t") {
      in_t_ = true;
    }
  }
  void end(std::string_view name) override {
    const auto local = xml_local_name(name);
    if (local == "t") {
      in_t_ = false;
    } else if (local == "rPh") {
      if (phonetic_ > 0) --phonetic_;
    } else if (local == "si" && in_si_) {
      in_si_ = false;
      // Every cell shows a shared string through cell_text: done once here.
      strings.push_back(cell_text(current_));
      current_.clear();
      if (strings.size() > last_) stop();  // later strings are used by no kept cell
    }
  }
  void text(std::string_view text) override {
    if (in_si_ && in_t_ && phonetic_ == 0) current_.append(text);
  }

 private:
  std::uint64_t last_;
  bool in_si_ = false, in_t_ = false;
  int phonetic_ = 0;
  std::string current_;
};

// Keeps the window from the final lowest row and column, sorts, and lays the
// cells out as rows, charging the text budget in that order. The shared
// strings are already cell texts.
TableSheet place_grid(std::string name, SheetGrid grid, const std::vector<std::string>& shared,
                      TextBudget& budget) {
  TableSheet sheet{std::move(name), {}, grid.truncated};
  // The window was judged against the lows known at the time. If a cell in row 900 came first and
  // one in row 0 later, the earlier one may now lie too far down, so all are tested again.
  std::erase_if(grid.cells, [&](const GridCell& c) {
    const bool outside = c.row - grid.min_row >= kTableMaxRows || c.col - grid.min_col >= kTableMaxColumns;
    if (outside) sheet.truncated = true;
    return outside;
  });
  if (grid.cells.empty()) return sheet;
  const auto row_major = [](const GridCell& a, const GridCell& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  };
  // Cells mostly come in order already.
  if (!std::ranges::is_sorted(grid.cells, row_major)) std::ranges::stable_sort(grid.cells, row_major);
  std::uint64_t rows = 0, cols = 0;
  for (const auto& c : grid.cells) {
    rows = std::max(rows, c.row - grid.min_row + 1);
    cols = std::max(cols, c.col - grid.min_col + 1);
  }
  // Every row gets the same width. Both sizes stay within the limits, since the remaining cells
  // all lie inside the window.
  sheet.rows.assign(rows, std::vector<std::string>(cols));
  for (std::size_t i = 0; i < grid.cells.size(); ++i) {
    auto& c = grid.cells[i];
    // A later cell at the same place replaces the earlier one.
    if (i + 1 < grid.cells.size() && grid.cells[i + 1].row == c.row && grid.cells[i + 1].col == c.col)
      continue;
    std::string& place = sheet.rows[c.row - grid.min_row][c.col - grid.min_col];
    // Charged before the move, so that what the budget does to the text is already in the string
    // placed.
    if (c.shared == kNoIndex) {
      budget.charge(c.text, sheet.truncated);
      place = std::move(c.text);
    } else if (const std::string& text = shared[c.shared]; budget.take(text.size(), sheet.truncated)) {
      place = text;  // copied only when it fits
    }
  }
  return sheet;
}

}  // namespace

// Writes a number without an exponent. Whole values below 1e15 go through an integer, which also
// turns -0.0 into "0". The rest are taken as shortest round-trip digits in scientific form and
// have their decimal point moved.
std::string number_text(double value) {
  if (std::isfinite(value) && std::fabs(value) < 1e15 && value == std::trunc(value)) {
    return std::to_string(static_cast<long long>(value));
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  // Infinity and NaN have no digits or exponent to take apart, so they are returned as to_chars
  // wrote them.
  if (!std::isfinite(value)) return std::string(text);
  std::string out;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const auto e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  const std::string_view exp_text = text.substr(e + 1);
  // from_chars accepts a minus sign but no plus, so a plus is stepped over.
  std::from_chars(exp_text.data() + (exp_text.front() == '+' ? 1 : 0), exp_text.data() + exp_text.size(),
                  exponent);
  // digits d1 d2 ... stand for d1.d2... × 10^exponent.
  if (exponent < 0) {
    // For 0.00000015 the digits are "15" and the exponent is -7: six zeros follow "0." and then
    // the digits.
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  // The number of digits before the point. 12.75 has digits "1275" and exponent 1, so two go
  // before the point. 1e21 has the single digit "1" and exponent 21, so 21 zeros are added.
  const auto int_len = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= int_len) {
    out += digits;
    out.append(int_len - digits.size(), '0');
  } else {
    out.append(digits, 0, int_len);
    out += '.';
    out.append(digits, int_len);
  }
  return out;
}

// Works in a fixed order: the sheet list and relationships first, then all sheets into grids, then
// the shared strings up to the highest index those grids need, and last the layout. Shared strings
// come after the sheets because only then is that index known. One unreadable sheet fails the
// whole workbook.
std::expected<FileTable, CoreError> read_workbook_sheets(std::string_view bytes, KeptEntries* kept) {
  OV_TRY(archive, ZipArchive::open(bytes));
  const auto unreadable = [] { return std::unexpected(file_unreadable_error()); };

  WorkbookHandler workbook;
  const auto workbook_index = archive->find("xl/workbook.xml");
  if (!workbook_index || !parse_xml_entry(workbook, *archive, *workbook_index)) return unreadable();

  RelsHandler rels;
  // The relationships may be absent without an error here, but then each listed sheet fails the
  // lookup below.
  if (auto index = archive->find("xl/_rels/workbook.xml.rels")) {
    if (!parse_xml_entry(rels, *archive, *index)) return unreadable();
  }

  std::vector<bool> date_styles;
  // Date styles serve only to shift 1904 dates, so other workbooks skip this part. Without a
  // styles entry the list stays empty and nothing is shifted.
  if (workbook.date1904) {
    if (auto index = archive->find("xl/styles.xml")) {
      StylesHandler styles;
      if (!parse_xml_entry(styles, *archive, *index)) return unreadable();
      date_styles = std::move(styles.date_styles);
    }
  }

  FileTable table;
  table.more_sheets = workbook.sheets.size() > kWorkbookMaxSheets;
  const std::size_t count = std::min(workbook.sheets.size(), kWorkbookMaxSheets);
  std::vector<SheetGrid> grids(count);
  // Holds kNoIndex until a kept cell uses a shared string. If none does, the strings are never
  // opened, and a workbook without them still reads.
  std::uint64_t max_shared = kNoIndex;
  for (std::size_t i = 0; i < count; ++i) {
    const auto target = rels.targets.find(workbook.sheets[i].rel_id);
    if (target == rels.targets.end()) return unreadable();
    const auto index = archive->find(join_path("xl/", target->second));
    if (!index) return unreadable();  // a listed sheet whose part is missing
    SheetHandler handler(grids[i], workbook.date1904 ? &date_styles : nullptr, max_shared);
    if (!parse_xml_entry(handler, *archive, *index)) return unreadable();
  }

  std::vector<std::string> shared;
  if (max_shared != kNoIndex) {
    const std::string path =
        rels.shared_strings ? join_path("xl/", *rels.shared_strings) : std::string("xl/sharedStrings.xml");
    SharedStringsHandler handler(max_shared);
    // Takes the strings from memory if validation kept them under this path; an empty node sends
    // the read to the archive instead.
    if (auto text = kept != nullptr ? kept->extract(path) : KeptEntries::node_type()) {
      if (!parse_xml_text(handler, text.mapped())) return unreadable();
    } else {
      const auto index = archive->find(path);
      if (!index) return unreadable();
      if (!parse_xml_entry(handler, *archive, *index)) return unreadable();
    }
    if (handler.strings.size() <= max_shared) return unreadable();  // a cell names a string that is not there
    shared = std::move(handler.strings);
  }

  // Shared by all sheets and spent in workbook order, so a text-heavy first sheet leaves less for
  // the next.
  TextBudget budget;
  for (std::size_t i = 0; i < count; ++i) {
    table.sheets.push_back(place_grid(workbook.sheets[i].name, std::move(grids[i]), shared, budget));
  }
  return table;
}

}  // namespace mail_files_table
