/*
 * Checks how a file's bytes, content type and name become sheets of text cells, and when they are
 * refused instead. Small functions such as table_kind, read_delimited_text, cell_text and
 * number_text are called directly, while whole files go through read_table, by way of table_of
 * where a table is expected and code_of where only the outcome matters. Workbooks are put together
 * from XML fragments, or written by libxlsxwriter through Book and read back, and some archives
 * then have parts replaced or headers forged. The limits that recur are 50 columns, 1,000 rows, 10
 * sheets and 500 characters a cell. The tests share helpers but no changing state, so they can run
 * in any order.
 */
#include "mail_files_table/files_table.hpp"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support/corpus.hpp"
#include "test_support/zip_fixtures.hpp"

using mail_records::ErrorKind;
using mail_records::FileTable;
using mail_records::write_file_table_json;

namespace mail_files_table {
namespace {

using test_support::corrupt_entry_data;
using test_support::forge_compressed_size;
using test_support::forge_crc;
using test_support::forge_declared_size;
using test_support::make_ods;
using test_support::make_xlsx_sheet;
using test_support::make_zip;
using test_support::make_zip_entry;
using test_support::read_whole_file;
using test_support::replace_zip_entry;
using test_support::TempDir;
using test_support::zip_entry_text;
using Rows = std::vector<std::vector<std::string>>;

const std::string kXlsxType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// On a refusal this records a failure with the error code and returns an empty FileTable. It uses
// EXPECT because the ASSERT macros return without a value and only work in functions returning
// void.
FileTable table_of(const std::string& bytes, const std::string& type, const std::string& name) {
  auto table = read_table(bytes, type, name);
  EXPECT_TRUE(table.has_value()) << (table ? "" : table.error().code);
  return table ? *table : FileTable{};
}

// Folds success and refusal into one string, so a single comparison covers both and a mismatch
// prints the code that came back.
std::string code_of(const std::string& bytes, const std::string& type, const std::string& name) {
  auto table = read_table(bytes, type, name);
  return table ? "ok" : table.error().code;
}

TEST(TableKind, ContentTypeThenExtensionInTheFixedOrder) {
  using enum TableKindTag;
  // A kind's second value is the delimiter: 0 leaves the choice to the reader, a tab fixes it. The
  // cases pin the order of the rules: text/csv wins over a .zip name, a tab-separated type wins
  // over .csv, and an unspecific type falls back to the extension, whose case is ignored
  // (DATA.TSV). An empty optional means the pair names no table.
  struct Case {
    std::string type, name;
    std::optional<TableKind> kind;
  } cases[] = {
      {"text/csv", "x.zip", TableKind{delimited_text, 0}},
      {"application/octet-stream", "x.csv", TableKind{delimited_text, 0}},
      {"application/octet-stream", "x.zip", std::nullopt},
      {"", "DATA.TSV", TableKind{delimited_text, '\t'}},
      {"", ".csv", TableKind{delimited_text, 0}},
      {"text/tab-separated-values", "x.csv", TableKind{delimited_text, '\t'}},
      {"", "x.xlsm", TableKind{zipped_workbook}},
      {"application/vnd.ms-excel", "x.xlsx", TableKind{zipped_workbook}},  // the extension rule comes first
      {"application/vnd.ms-excel", "x.bin", TableKind{legacy_workbook}},
      {"", "book.ods", TableKind{zipped_workbook}},
      {"text/plain", "notes.txt", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(table_kind(c.type, c.name), c.kind) << c.type << " " << c.name;
}

TEST(DelimitedText, SplitsQuotesAndLineEndsAsTheRulesSay) {
  struct Case {
    std::string input;
    Rows rows;
  } cases[] = {
      {"a;b\n1;2", {{"a", "b"}, {"1", "2"}}},
      {"a;b,c\n", {{"a", "b,c"}}},                      // one semicolon, one comma: semicolon
      {"abc\nx,y", {{"abc"}, {"x", "y"}}},              // no delimiter in the first line: comma
      {"\xEF\xBB\xBF\xEF\xBB\xBFid,n", {{"id", "n"}}},  // two byte-order marks
      {"a\xFF,b", {{"a\xEF\xBF\xBD", "b"}}},            // invalid byte
      {"\"say \"\"hi\"\"\",x", {{"say \"hi\"", "x"}}},  // doubled quote
      {"ab\"c,d", {{"ab\"c", "d"}}},                    // quote inside an unquoted field
      {"\"ab\"c,d", {{"abc", "d"}}},                    // text after the closing quote
      {"\"line\none\",2", {{"line one", "2"}}},         // a quoted line feed
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},     // CR LF, no empty last row
      {"a,b\rc,d", {{"a", "b"}, {"c", "d"}}},           // lone CR
      {"a\n\nb", {{"a"}, {""}, {"b"}}},                 // a blank line is a row of one empty cell
      {"a,", {{"a", ""}}},
      {"\"open,quote\nrest", {{"open,quote rest"}}},  // unclosed quote runs to the end
  };
  for (const auto& c : cases) {
    // Passing 0 lets the reader pick the delimiter from the first line, which the semicolon and
    // comma cases rely on.
    const auto table = read_delimited_text(c.input, 0);
    // Must stop the test on a mismatch, since the lines below index the first sheet.
    ASSERT_EQ(table.sheets.size(), 1u);
    EXPECT_EQ(table.sheets[0].rows, c.rows) << c.input;
    EXPECT_FALSE(table.sheets[0].truncated) << c.input;
    EXPECT_FALSE(table.more_sheets);
  }
  // With a delimiter given nothing is guessed: the comma stays inside the first cell and only the
  // tab splits.
  EXPECT_EQ(read_delimited_text("a,b\tc", '\t').sheets[0].rows, (Rows{{"a,b", "c"}}));
}

TEST(DelimitedText, LimitsCutRowsColumnsAndCells) {
  std::string wide;
  // Builds "0,1,...,50", which is 51 fields and so one over the column limit.
  for (int i = 0; i < 51; ++i) wide += (i ? "," : "") + std::to_string(i);
  auto sheet = read_delimited_text(wide, 0).sheets[0];
  EXPECT_EQ(sheet.rows[0].size(), 50u);
  EXPECT_TRUE(sheet.truncated);

  std::string rows;
  // Exactly 1,000 lines, the last one ending in a line feed. That line feed must not open a
  // 1,001st row, so the sheet is full but not marked as cut; the "x" appended further down does
  // start row 1,001 and sets the flag.
  for (int i = 0; i < 1000; ++i) rows += "r" + std::to_string(i) + "\n";
  sheet = read_delimited_text(rows, 0).sheets[0];
  EXPECT_EQ(sheet.rows.size(), 1000u);
  EXPECT_FALSE(sheet.truncated);
  sheet = read_delimited_text(rows + "x", 0).sheets[0];
  EXPECT_EQ(sheet.rows.size(), 1000u);
  EXPECT_TRUE(sheet.truncated);
  sheet = read_delimited_text(wide + "\n" + rows.substr(0, rows.size() - 4), 0).sheets[0];
  EXPECT_EQ(sheet.rows.size(), 1000u);
  EXPECT_TRUE(sheet.truncated);  // a long row's flag stays

  const std::string long_cell(600, 'x');
  sheet = read_delimited_text(long_cell + ",\"a\r\nb\"", 0).sheets[0];
  // 600 characters become the first 500 plus an ellipsis.
  EXPECT_EQ(sheet.rows[0][0], std::string(500, 'x') + "\u2026");
  // The CR and the LF inside the quotes each turn into a space, hence two spaces, and the row goes
  // on.
  EXPECT_EQ(sheet.rows[0][1], "a  b");
  // Shortening a cell's text does not mark the sheet; here the flag would stand for rows or
  // columns left out.
  EXPECT_FALSE(sheet.truncated);
  // A field keeps its first 2,000 bytes or so; its delimiters still split.
  sheet = read_delimited_text(std::string(5000, 'y') + ",z", 0).sheets[0];
  EXPECT_EQ(sheet.rows[0][1], "z");
}

TEST(CellText, CountsCharactersNotBytes) {
  std::string euros;
  for (int i = 0; i < 501; ++i) euros += "\u20AC";
  const std::string shown = cell_text(euros);
  // 501 euro signs of 3 bytes each are cut to 500, and the ellipsis adds 3 bytes: 1,503 in all.
  EXPECT_EQ(shown.size(), 500u * 3 + 3);
  // The uncut input is also 501 * 3 = 1,503 bytes long, so the size alone proves nothing. Only the
  // ellipsis at the end shows that the cut took place.
  EXPECT_TRUE(shown.ends_with("\u2026"));
  // Exactly 500 characters is still within the limit and gets no ellipsis.
  EXPECT_EQ(cell_text(std::string(500, 'a')), std::string(500, 'a'));
}

TEST(NumberText, ShortestRoundTripWithoutExponent) {
  // The digits are the fewest that read back as the same double, then written out in full. 1e23
  // shows the difference: the nearest double is a little below it, so printing its exact value
  // would start with a run of nines. 1.5e-7 needs zeros put in front instead, and 3.0 loses its
  // fraction.
  struct Case {
    double value;
    std::string text;
  } cases[] = {
      {42, "42"},
      {42.5, "42.5"},
      {0.1, "0.1"},
      {3.0, "3"},
      {-0.5, "-0.5"},
      {1e20, "100000000000000000000"},
      {1e23, "100000000000000000000000"},
      {1.5e-7, "0.00000015"},
      {45292.5, "45292.5"},
      {-1234.75, "-1234.75"},
      {1e15, "1000000000000000"},
      {123456789.125, "123456789.125"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
}

TEST(ReadTable, RefusalsCarryTheirExactTexts) {
  // The content is an acceptable one-cell CSV and its type is known, so size is the only ground
  // for this refusal.
  auto too_big = read_table(std::string(10'000'000, 'a'), "text/csv", "x.csv");
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().code, "file_too_large");
  EXPECT_EQ(too_big.error().message, "This spreadsheet is too large to show here. Save it to open it.");
  // Type and name already rule a table out, which gives another message than a file that claims to
  // be a workbook and cannot be opened as one.
  auto no_table = read_table("plain", "text/plain", "notes.txt");
  ASSERT_FALSE(no_table);
  EXPECT_EQ(no_table.error().message, "This file can't be shown as a table here. Save it to open it.");
  auto unreadable = read_table("just text", kXlsxType, "book.xlsx");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().code, "file_unreadable");
  EXPECT_EQ(unreadable.error().message,
            "This spreadsheet couldn't be read. Save it to open it in another app.");
  EXPECT_EQ(unreadable.error().kind, ErrorKind::Refused);

  // The compound-file container (legacy and password-protected workbooks).
  EXPECT_EQ(code_of(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(100, '\0'), kXlsxType,
                    "locked.xlsx"),
            "file_no_table");
  // The bytes lack the compound-file signature used above, so here the legacy type and extension
  // are what lead to file_no_table.
  EXPECT_EQ(code_of("abc", "application/vnd.ms-excel", "old.xls"), "file_no_table");
  EXPECT_EQ(code_of(make_zip({{"xl/workbook.bin", "x"}, {"xl/workbook.xml", "<a/>"}}), "", "b.xlsb"),
            "file_no_table");
  // A sound ZIP without a workbook part counts as unreadable, not as "no table", because the name
  // promised a workbook. An archive with no entries ends the same way.
  EXPECT_EQ(code_of(make_zip({{"readme.txt", "x"}}), "", "b.xlsx"), "file_unreadable");
  EXPECT_EQ(code_of(make_zip({}), "", "b.xlsx"), "file_unreadable");
}

TEST(ReadTable, ABookNamedCsvIsReadAsTheWorkbookItIs) {
  // Content type and name both say CSV, yet the bytes are a ZIP workbook and the bytes decide.
  // Read as delimited text, this would give rows of binary noise instead of one cell.
  const auto bytes = make_xlsx_sheet(R"(<row r="1"><c r="A1"><v>7</v></c></row>)");
  EXPECT_EQ(table_of(bytes, "text/csv", "data.csv").sheets[0].rows, (Rows{{"7"}}));
}

TEST(ArchiveGuards, ForgedAndOversizedArchivesAreRefusedBeforeParsing) {
  // 32 MiB of zeros deflate to a few tens of KiB; the forged header says 1,000 bytes.
  const std::string zeros(32u << 20, '\0');
  auto bomb =
      forge_declared_size(make_zip({{"xl/workbook.xml", "<workbook/>"}, {"xl/worksheets/sheet1.xml", zeros}}),
                          "xl/worksheets/sheet1.xml", 1000);
  // Receives the number of bytes unpacked. It is read below even though validation fails, so it
  // has to be filled in on the refusal path too.
  std::uint64_t inflated = 0;
  auto format = validate_archive(bomb, &inflated);
  ASSERT_FALSE(format);
  EXPECT_EQ(format.error().code, "file_unreadable");
  // 11 is the length of "<workbook/>", the other entry, and 1,000 is the forged size. Without the
  // early stop the count would come near 32 MiB.
  EXPECT_LE(inflated, 1000u + 11 + kArchiveChunkBytes);  // stopped within one chunk of the declared size

  // Declared sizes that add up to more than 64 MiB, whatever the real data.
  auto big = forge_declared_size(make_zip({{"content.xml", "<a/>"}, {"b.bin", "x"}}), "b.bin", 70u << 20);
  EXPECT_EQ(code_of(big, "", "x.ods"), "file_unreadable");

  test_support::ZipEntries many;
  // The "<=" is deliberate: it makes 10,001 entries, one over the limit, and the pop_back below
  // brings the list to exactly 10,000.
  for (int i = 0; i <= 10'000; ++i) many.emplace_back("f" + std::to_string(i), "");
  EXPECT_EQ(code_of(make_zip(many), "", "x.ods"), "file_unreadable");
  many.pop_back();
  // Overwrites an entry instead of adding one, so the count stays at the limit while the archive
  // gains the part that makes it a readable ODS book.
  many[0] = {"content.xml", test_support::ods_content_xml("")};
  EXPECT_EQ(code_of(make_zip(many), "", "x.ods"), "ok");  // exactly 10,000 entries
}

TEST(ArchiveGuards, EveryEntryIsReadToItsEndAndCheckedWhateverItsMethod) {
  std::string text;
  // The changing numbers keep the text from shrinking to almost nothing, so the compressed data
  // stays far longer than the 100 bytes declared in the last forged case.
  for (int i = 0; i < 40'000; ++i)
    text += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 7919 % 10007) + "</v></c>";
  // The true unpacked size; the forged cases declare 1,000 more or one less than this.
  const auto size = static_cast<std::uint32_t>(text.size());
  const std::string deflated = make_zip_entry("content.xml", text, ZIP_CM_DEFLATE);
  struct Case {
    const char* name;
    std::string bytes;
    bool readable;
  };
  std::vector<Case> cases = {
      {"deflated", deflated, true},
      {"stored", make_zip_entry("content.xml", text, ZIP_CM_STORE), true},
      {"empty", make_zip_entry("content.xml", "", ZIP_CM_DEFLATE), true},
      {"encrypted", make_zip_entry("content.xml", text, ZIP_CM_DEFLATE, true), false},
      // Only more bytes than declared are refused; fewer cannot grow anything.
      {"declared larger than it is", forge_declared_size(deflated, "content.xml", size + 1000), true},
      {"declared one byte short", forge_declared_size(deflated, "content.xml", size - 1), false},
      {"wrong checksum", forge_crc(deflated, "content.xml", 0x12345678), false},
      {"corrupted data", corrupt_entry_data(deflated, "content.xml", 200, 16), false},
      {"compressed data cut short", forge_compressed_size(deflated, "content.xml", 100), false},
  };
  // Support for bzip2 depends on how libzip was built. The argument 1 asks about compressing,
  // which is needed to make the fixture. The case is appended at the end so that cases[2] below
  // stays the empty entry.
  if (zip_compression_method_supported(ZIP_CM_BZIP2, 1) != 0)
    cases.push_back({"bzip2", make_zip_entry("content.xml", text, ZIP_CM_BZIP2), true});
  for (const auto& c : cases) {
    std::uint64_t inflated = 0;
    auto format = validate_archive(c.bytes, &inflated);
    EXPECT_EQ(format.has_value(), c.readable) << c.name;
    if (format) {
      // The text has no root element and one case is empty, so passing here shows that validation
      // checks the entries' bytes and picks the format from the archive's contents without parsing
      // the XML.
      EXPECT_EQ(*format, WorkbookFormat::ods) << c.name;
      // The count is of bytes really unpacked, not of declared ones: the entry declared 1,000
      // bytes too large still gives text.size(). cases[2] is the empty entry, found by position,
      // so a case inserted before it means changing this index.
      EXPECT_EQ(inflated, c.bytes == cases[2].bytes ? 0u : text.size()) << c.name;
    }
  }
}

// ---- XLSX ----

struct Book {
  // Members are initialized in the order they are declared: the path needs the directory and the
  // workbook needs the path, so this order must stay.
  TempDir dir;
  std::filesystem::path path = dir.path() / "book.xlsx";
  lxw_workbook* workbook = workbook_new(path.c_str());
  // libxlsxwriter writes the file and frees the workbook in workbook_close. Call this once, after
  // the last write; worksheet and format pointers taken from the workbook are invalid afterwards.
  std::string close() {
    EXPECT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    return read_whole_file(path);
  }
};

TEST(Xlsx, WindowStartsAtTheFirstUsedRowAndColumn) {
  Book book;
  lxw_worksheet* ws = workbook_add_worksheet(book.workbook, "Data");
  // Rows and columns count from zero in libxlsxwriter, so (4, 3) is D5.
  worksheet_write_string(ws, 4, 3, "name", nullptr);  // D5
  worksheet_write_number(ws, 4, 4, 42, nullptr);
  worksheet_write_number(ws, 5, 3, 42.5, nullptr);
  worksheet_write_boolean(ws, 5, 4, 1, nullptr);
  worksheet_write_string(ws, 6, 5, "line\nbreak", nullptr);
  const auto table = table_of(book.close(), kXlsxType, "book.xlsx");
  ASSERT_EQ(table.sheets.size(), 1u);
  EXPECT_EQ(table.sheets[0].name, "Data");
  // The used cells span D5 to F7. The blank rows and columns before D5 are gone, and each row is
  // filled with empty cells to the same width of three.
  EXPECT_EQ(table.sheets[0].rows, (Rows{{"name", "42", ""}, {"42.5", "true", ""}, {"", "", "line break"}}));
  EXPECT_FALSE(table.sheets[0].truncated);
  EXPECT_FALSE(table.more_sheets);
}

TEST(Xlsx, TenSheetsAtMostHiddenAndChartSheetsIncluded) {
  for (int count : {10, 12}) {
    Book book;
    for (int i = 0; i < count; ++i) {
      lxw_worksheet* ws = workbook_add_worksheet(book.workbook, ("S" + std::to_string(i)).c_str());
      worksheet_write_number(ws, 0, 0, i, nullptr);
      // The second sheet is hidden because the first is the active one by default, and an active
      // sheet cannot be hidden. It must still appear in its place as "S1".
      if (i == 1) worksheet_hide(ws);
    }
    const auto table = table_of(book.close(), kXlsxType, "book.xlsx");
    EXPECT_EQ(table.sheets.size(), 10u);
    // Ten sheets fit exactly and leave the flag unset; with twelve, two are left out and it is
    // set.
    EXPECT_EQ(table.more_sheets, count == 12);
    EXPECT_EQ(table.sheets[1].name, "S1");
    EXPECT_EQ(table.sheets[9].rows, (Rows{{"9"}}));
  }
  Book book;
  lxw_worksheet* ws = workbook_add_worksheet(book.workbook, "Numbers");
  worksheet_write_number(ws, 0, 0, 1, nullptr);
  worksheet_write_number(ws, 1, 0, 2, nullptr);
  lxw_chart* chart = workbook_add_chart(book.workbook, LXW_CHART_LINE);
  chart_add_series(chart, nullptr, "=Numbers!$A$1:$A$2");
  lxw_chartsheet* chartsheet = workbook_add_chartsheet(book.workbook, "Chart");
  chartsheet_set_chart(chartsheet, chart);
  const auto table = table_of(book.close(), kXlsxType, "book.xlsx");
  ASSERT_EQ(table.sheets.size(), 2u);
  EXPECT_EQ(table.sheets[1].name, "Chart");
  // A chart sheet has no cells, so it keeps its name and place in the list with no rows at all.
  EXPECT_TRUE(table.sheets[1].rows.empty());
}

TEST(Xlsx, DatesShowTheirSerialDayInBothDateSystems) {
  Book book;
  lxw_worksheet* ws = workbook_add_worksheet(book.workbook, nullptr);
  lxw_format* date = workbook_add_format(book.workbook);
  format_set_num_format(date, "yyyy-mm-dd hh:mm");
  lxw_datetime noon = {2024, 1, 1, 12, 0, 0};
  worksheet_write_datetime(ws, 0, 0, &noon, date);
  // A plain number without a date format, as a control: changing the date system must not shift
  // it.
  worksheet_write_number(ws, 0, 1, 100, nullptr);
  const std::string bytes = book.close();
  // 45292 is the serial day of 2024-01-01, and noon adds half a day.
  EXPECT_EQ(table_of(bytes, kXlsxType, "b.xlsx").sheets[0].rows, (Rows{{"45292.5", "100"}}));

  // The same workbook in the 1904 system stores the date 1,462 days lower;
  // it still shows the same serial day, and the plain number is unchanged.
  std::string workbook = zip_entry_text(bytes, "xl/workbook.xml");
  const auto pr = workbook.find("<workbookPr");
  ASSERT_NE(pr, std::string::npos);
  // "<workbookPr" is 11 characters long, so the attribute goes in right after the tag name and
  // before the attributes already there.
  workbook.insert(pr + 11, " date1904=\"1\"");
  std::string sheet = zip_entry_text(bytes, "xl/worksheets/sheet1.xml");
  const auto v = sheet.find("45292.5");
  ASSERT_NE(v, std::string::npos);
  // 45292.5 - 1462 = 43830.5, the same moment counted in the 1904 system. Both texts have 7
  // characters.
  sheet.replace(v, 7, "43830.5");
  auto book1904 = replace_zip_entry(replace_zip_entry(bytes, "xl/workbook.xml", workbook),
                                    "xl/worksheets/sheet1.xml", sheet);
  EXPECT_EQ(table_of(book1904, kXlsxType, "b.xlsx").sheets[0].rows, (Rows{{"45292.5", "100"}}));
}

TEST(Xlsx, CellKindsAndCellsWithoutReferences) {
  // The shared string index counts from zero, so 1 picks the second item, whose runs are joined
  // into "rich text". Error values show as "#ERR" whatever the error was. The inline string joins
  // its runs but leaves out the phonetic text in rPh.
  const auto bytes = make_xlsx_sheet(
      R"(<row><c t="s"><v>1</v></c><c t="str"><v>formula text</v></c><c t="b"><v>0</v></c><c t="e"><v>#DIV/0!</v></c></row>)"
      R"(<row><c t="inlineStr"><is><r><t>in</t></r><r><t>line</t></r><rPh><t>x</t></rPh></is></c><c/><c t="d"><v>2024-01-01T00:00:00</v></c></row>)"
      R"(<row r="5"><c><v>1e20</v></c><c r="D5"><v>0.1</v></c></row>)",
      R"(<si><t>zero</t></si><si><r><t>rich </t></r><r><t>text</t></r></si>)");
  // A row or cell without a reference follows the one before it, and the empty <c/> still takes up
  // a column. Row 5 is numbered, so rows 3 and 4 come out blank; its first cell falls in column A
  // and the next names D5, which leaves B and C empty. The widest row sets the width of four for
  // all.
  EXPECT_EQ(table_of(bytes, "", "x.xlsx").sheets[0].rows,
            (Rows{{"rich text", "formula text", "false", "#ERR"},
                  {"inline", "", "2024-01-01T00:00:00", ""},
                  {"", "", "", ""},
                  {"", "", "", ""},
                  {"100000000000000000000", "", "", "0.1"}}));
}

TEST(Xlsx, RowAndColumnCapsAndAMissingSheetPart) {
  std::string data;
  for (int r = 1; r <= 1001; ++r)
    data += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
            std::to_string(r) + "</v></c></row>";
  // BA is column 2 * 26 + 1 = 53, so this cell lies beyond both the row limit and the column
  // limit.
  data += R"(<row r="1002"><c r="BA1002"><v>1</v></c></row>)";
  auto sheet = table_of(make_xlsx_sheet(data), "", "x.xlsx").sheets[0];
  EXPECT_EQ(sheet.rows.size(), 1000u);
  // The window holds the first 1,000 rows; rows 1,001 and 1,002 are what set the flag.
  EXPECT_EQ(sheet.rows[999][0], "1000");
  EXPECT_TRUE(sheet.truncated);

  // A cell 60 columns right of the first used one is left out.
  sheet = table_of(make_xlsx_sheet(R"(<row r="1"><c r="B1"><v>1</v></c><c r="BJ1"><v>2</v></c></row>)"), "",
                   "x.xlsx")
              .sheets[0];
  // BJ is column 62 and B is column 2. The row ends at its last kept cell and is not filled up to
  // the 50-column limit.
  EXPECT_EQ(sheet.rows, (Rows{{"1"}}));
  EXPECT_TRUE(sheet.truncated);

  // Points the sheet's relationship at a part the archive does not contain. The whole file is
  // refused; no empty sheet stands in for the missing one.
  const auto broken = replace_zip_entry(
      make_xlsx_sheet("<row/>"), "xl/_rels/workbook.xml.rels",
      R"(<Relationships><Relationship Id="rId1" Target="worksheets/gone.xml"/></Relationships>)");
  EXPECT_EQ(code_of(broken, "", "x.xlsx"), "file_unreadable");
  // The row is never closed. The cell before the break is complete, but no partial table is
  // returned.
  EXPECT_EQ(code_of(make_xlsx_sheet(R"(<row><c><v>1</v></c>)"), "", "x.xlsx"), "file_unreadable");
}

TEST(Xlsx, EntitiesStayInsideTheDocument) {
  // An undefined entity, an external one, and a billion-laughs expansion.
  const std::string undefined = R"(<row><c t="inlineStr"><is><t>&nope;</t></is></c></row>)";
  EXPECT_EQ(code_of(make_xlsx_sheet(undefined), "", "x.xlsx"), "file_unreadable");
  const std::string external =
      R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY ext SYSTEM "file:///etc/passwd">]>)"
      R"(<worksheet><sheetData><row><c t="inlineStr"><is><t>&ext;</t></is></c></row></sheetData></worksheet>)";
  auto bytes = replace_zip_entry(make_xlsx_sheet(""), "xl/worksheets/sheet1.xml", external);
  EXPECT_EQ(code_of(bytes, "", "x.xlsx"), "file_unreadable");
  std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "aaaaaaaaaa">)";
  for (char c = 'b'; c <= 'j'; ++c)
    laughs += std::string("<!ENTITY ") + c + " \"" + std::string(10, '&') + "\">";
  for (char c = 'b'; c <= 'j'; ++c) {
    const std::string ref = std::string("&") + static_cast<char>(c - 1) + ";";
    std::string repeated;
    for (int i = 0; i < 10; ++i) repeated += ref;
    const auto at = laughs.find(std::string("<!ENTITY ") + c + " \"");
    laughs.replace(at + 11, 10, repeated);
  }
  laughs +=
      R"(]><worksheet><sheetData><row><c t="inlineStr"><is><t>&j;</t></is></c></row></sheetData></worksheet>)";
  bytes = replace_zip_entry(make_xlsx_sheet(""), "xl/worksheets/sheet1.xml", laughs);
  EXPECT_EQ(code_of(bytes, "", "x.xlsx"), "file_unreadable");
}

// ---- ODS ----

Rows ods_rows(const std::string& body, std::size_t sheet = 0, bool* truncated = nullptr) {
  const auto table = table_of(make_ods(body), "", "x.ods");
  // A marker row in place of an out-of-range index, so a missing sheet shows up as a readable
  // mismatch in the caller.
  if (table.sheets.size() <= sheet) return {{"<no sheet>"}};
  // Written only when the sheet exists and the caller passed a pointer; otherwise the caller's
  // value stays as it was.
  if (truncated) *truncated = table.sheets[sheet].truncated;
  return table.sheets[sheet].rows;
}

TEST(Ods, CellTextsValuesParagraphsAndComments) {
  const std::string body =
      R"(<table:table table:name="T"><table:table-row>)"
      R"(<table:table-cell office:value="3.5"><text:p>3,50 EUR</text:p></table:table-cell>)"
      R"(<table:table-cell office:value-type="float" office:value="3.5"/>)"
      R"(<table:table-cell><text:p>one</text:p><text:p>two<text:s text:c="3"/>x<text:tab/>y</text:p></table:table-cell>)"
      R"(<table:table-cell><office:annotation><text:p>secret</text:p></office:annotation><text:p>shown</text:p></table:table-cell>)"
      R"(</table:table-row></table:table>)";
  const auto table = table_of(make_ods(body), "", "x.ods");
  ASSERT_EQ(table.sheets.size(), 1u);
  EXPECT_EQ(table.sheets[0].name, "T");
  // Paragraph text wins over office:value, which is used only when the cell has no paragraph.
  // Paragraphs are joined by one space, text:s with a count of 3 gives three spaces, a tab becomes
  // one, and text within an annotation is left out.
  EXPECT_EQ(table.sheets[0].rows, (Rows{{"3,50 EUR", "3.5", "one two   x y", "shown"}}));
  EXPECT_FALSE(table.sheets[0].truncated);
}

TEST(Ods, RepeatsExpandOnlyUpToTheCaps) {
  bool truncated = false;
  const std::string cell =
      R"(<table:table-row><table:table-cell><text:p>x</text:p></table:table-cell></table:table-row>)";
  const std::string blank_million =
      R"(<table:table-row table:number-rows-repeated="1048576"><table:table-cell/></table:table-row>)";
  // The repeated blank rows come last, so they are dropped and nothing counts as cut, although
  // they run far past the row limit.
  EXPECT_EQ(ods_rows("<table:table>" + cell + blank_million + "</table:table>", 0, &truncated),
            (Rows{{"x"}}));
  EXPECT_FALSE(truncated);
  // The same blank rows now lie between two used ones and therefore count: "x" and 999 blank rows
  // fill the window, and the last "x" falls outside it.
  const auto rows = ods_rows("<table:table>" + cell + blank_million + cell + "</table:table>", 0, &truncated);
  EXPECT_EQ(rows.size(), 1000u);
  EXPECT_TRUE(rows[999].empty());
  EXPECT_TRUE(truncated);

  const auto wide = ods_rows(
      R"(<table:table><table:table-row><table:table-cell table:number-columns-repeated="1024"><text:p>w</text:p></table:table-cell></table:table-row></table:table>)",
      0, &truncated);
  EXPECT_EQ(wide[0].size(), 50u);
  EXPECT_TRUE(truncated);
  EXPECT_EQ(
      ods_rows(R"(<table:table><table:table-row><table:table-cell table:number-columns-repeated="1024"/>)"
               R"(<table:table-cell><text:p>a</text:p></table:table-cell></table:table-row>)" +
                   cell + "</table:table>",
               0, &truncated),
      (Rows{{"x"}}));  // the row past column 50 adds nothing; only the second row stays
  // The text in column 1,025 was left out, and that still marks the sheet even though its row is
  // gone from the result.
  EXPECT_TRUE(truncated);
}

TEST(Ods, LeadingBlankColumnsGoAndTheCapCountsFromColumnA) {
  bool truncated = false;
  const std::string row_d =
      R"(<table:table-row><table:table-cell table:number-columns-repeated="3"/><table:table-cell><text:p>d</text:p></table:table-cell></table:table-row>)";
  EXPECT_EQ(ods_rows("<table:table>" + row_d + "</table:table>"), (Rows{{"d"}}));
  const auto rows = ods_rows(
      R"(<table:table><table:table-row><table:table-cell table:number-columns-repeated="10"/>)"
      R"(<table:table-cell table:number-columns-repeated="60" office:value="1"/></table:table-row></table:table>)",
      0, &truncated);
  // The limit covers columns 1 to 50 of the sheet. Ten of those are blank and are then removed,
  // which leaves 50 - 10 = 40 cells.
  EXPECT_EQ(rows[0].size(), 40u);
  EXPECT_TRUE(truncated);
}

TEST(Ods, SheetLimitNestedAndEmptyTablesAndBrokenXml) {
  std::string body;
  for (int i = 0; i < 12; ++i)
    body += "<table:table table:name=\"s" + std::to_string(i) +
            "\"><table:table-row><table:table-cell office:value=\"" + std::to_string(i) +
            "\"/></table:table-row></table:table>";
  auto table = table_of(make_ods(body), "", "x.ods");
  EXPECT_EQ(table.sheets.size(), 10u);
  EXPECT_TRUE(table.more_sheets);
  EXPECT_EQ(table.sheets[9].rows, (Rows{{"9"}}));

  table = table_of(
      make_ods(
          R"(<table:table table:name="empty"/><table:table table:name="outer"><table:table-row><table:table-cell>)"
          R"(<table:table><table:table-row><table:table-cell><text:p>inner</text:p></table:table-cell></table:table-row></table:table>)"
          R"(</table:table-cell></table:table-row></table:table>)"),
      "", "x.ods");
  // The table without rows gives no sheet, and the nested table gives none of its own: its text
  // becomes the content of the outer cell that holds it.
  ASSERT_EQ(table.sheets.size(), 1u);
  EXPECT_EQ(table.sheets[0].name, "outer");
  EXPECT_EQ(table.sheets[0].rows, (Rows{{"inner"}}));

  EXPECT_EQ(code_of(make_zip({{"content.xml", "<office:document-content><table:table>"}}), "", "x.ods"),
            "file_unreadable");
  EXPECT_EQ(
      code_of(
          make_ods(
              R"(<table:table><table:table-row><table:table-cell><text:p>&bad;</text:p></table:table-cell></table:table-row></table:table>)"),
          "", "x.ods"),
      "file_unreadable");
}

TEST(TextBudget, SpentBudgetEmptiesLaterCellsAndMarksTheirSheets) {
  // 5 sheets of 1,000 rows × 2 cells; cell_text cuts each to 500 characters
  // and "…" (503 bytes), so the 4 MiB run out within the fifth sheet.
  const std::string cell =
      "<table:table-cell><text:p>" + std::string(1000, 'q') + "</text:p></table:table-cell>";
  std::string body;
  for (int s = 0; s < 5; ++s)
    body += "<table:table><table:table-row table:number-rows-repeated=\"1000\">" + cell + cell +
            "</table:table-row></table:table>";
  const auto table = table_of(make_ods(body), "", "x.ods");
  ASSERT_EQ(table.sheets.size(), 5u);
  // Four sheets use 4 * 2,000 * 503 = 4,024,000 of 4,194,304 bytes. If the uncut 1,000 characters
  // were counted, the budget would already run out in the third sheet and this flag would be set.
  EXPECT_FALSE(table.sheets[3].truncated);
  EXPECT_TRUE(table.sheets[4].truncated);
  // About 170,000 bytes remain for the fifth sheet, enough for some 338 cells or 169 rows. Its
  // first cell therefore has text and its last has none, while all 1,000 rows are still there.
  EXPECT_FALSE(table.sheets[4].rows[0][0].empty());
  EXPECT_TRUE(table.sheets[4].rows[999][1].empty());
}

// ---- the shared corpus ----

// FNV-1a over the answer's JSON text.
std::uint64_t fingerprint(const FileTable& table) {
  std::uint64_t h = 14695981039346656037ull;
  // The loop variable is unsigned so that bytes from 0x80 up are not sign-extended, which would
  // flip the upper bits of the hash. The multiplication wraps modulo 2^64, as unsigned arithmetic
  // does.
  for (const unsigned char c : write_file_table_json(table).dump()) h = (h ^ c) * 1099511628211ull;
  return h;
}

TEST(Corpus, EachFormatShowsItsWindow) {
  const auto found = test_support::corpus_file("sheets/sheets.tar.xz");
  // Has to stay ahead of the next line, which dereferences the result.
  OV_REQUIRE_CORPUS(found, "the spreadsheet corpus");
  const std::filesystem::path tarball = *found;
  TempDir dir;
  // Runs tar through the shell; any status but 0 ends the test here, before files that were not
  // unpacked are read.
  ASSERT_EQ(std::system(("tar -xJf " + tarball.string() + " -C " + dir.path().string()).c_str()), 0);

  auto numeric = table_of(read_whole_file(dir.path() / "numeric-1.4M.xlsx"), kXlsxType, "numeric-1.4M.xlsx");
  ASSERT_EQ(numeric.sheets.size(), 1u);
  EXPECT_EQ(numeric.sheets[0].rows.size(), 1000u);
  EXPECT_EQ(numeric.sheets[0].rows[0].size(), 20u);
  EXPECT_EQ(numeric.sheets[0].rows[0][0], "1");
  EXPECT_EQ(numeric.sheets[0].rows[0][1], "45000");
  EXPECT_EQ(numeric.sheets[0].rows[0][10], "947.51");
  EXPECT_TRUE(numeric.sheets[0].truncated);

  const std::string multi_bytes = read_whole_file(dir.path() / "multi-12sheets.xlsx");
  auto multi = table_of(multi_bytes, kXlsxType, "multi-12sheets.xlsx");
  // The shared strings kept by the archive pass read as those read from the archive.
  EXPECT_EQ(read_workbook_sheets(multi_bytes).value(), multi);
  EXPECT_EQ(multi.sheets.size(), 10u);
  EXPECT_TRUE(multi.more_sheets);
  for (const auto& sheet : multi.sheets) {
    EXPECT_FALSE(sheet.rows.empty()) << sheet.name;
    EXPECT_LE(sheet.rows.size(), 1000u);
    for (const auto& row : sheet.rows) EXPECT_LE(row.size(), 50u);
  }

  auto csv = table_of(read_whole_file(dir.path() / "data-95k.csv"), "text/csv", "data-95k.csv");
  ASSERT_EQ(csv.sheets.size(), 1u);
  EXPECT_EQ(csv.sheets[0].rows.size(), 1000u);
  EXPECT_TRUE(csv.sheets[0].truncated);
  for (const auto& row : csv.sheets[0].rows) EXPECT_EQ(row.size(), 12u);

  // The whole answers, as fingerprints of their JSON: any change to what a
  // cell shows, to a window or to a flag shows here.
  EXPECT_EQ(fingerprint(numeric), 7998918791876359501u);
  // The hash covers the JSON text, so a change in how the JSON is written alters these numbers
  // too, even when the table itself is the same.
  EXPECT_EQ(fingerprint(multi), 4467743974497152474u);
  EXPECT_EQ(fingerprint(csv), 4075330021739721341u);
}

}  // namespace
}  // namespace mail_files_table
