// Delimited text (CSV, TSV): our own parser, since what it must do with broken
// quoting, long fields and mixed line ends is fixed and no table may fail.
// Only the first 1,000 rows are decoded; the rest of a large file is never
// touched.
#include <algorithm>

#include "mail_base/utf8.hpp"
#include "mail_files_table/files_table.hpp"

using mail_records::FileTable;
using mail_records::TableSheet;

namespace mail_files_table {
namespace {

char choose_delimiter(std::string_view text) {
  const std::string_view line = text.substr(0, text.find('\n'));
  const auto count = [&](char c) { return std::ranges::count(line, c); };
  char choice = ',';
  auto best = count(',');
  for (char candidate : {';', '\t'}) {
    const auto n = count(candidate);
    if (n >= best) choice = candidate, best = n;
  }
  return best == 0 ? ',' : choice;
}

struct Parser {
  char delimiter;
  std::string field;
  bool field_dropped = false;  // characters of this field were left out by the cap
  std::vector<std::string> row;
  TableSheet sheet;

  void add(std::string_view bytes) {
    if (field.size() <= kTableMaxFieldBytes) {
      field.append(bytes);
    } else {
      field_dropped = true;
    }
  }
  void end_field() {
    if (row.size() < kTableMaxColumns) {
      row.push_back(cell_text(field));
    } else {
      sheet.truncated = true;
    }
    field.clear();
    field_dropped = false;
  }
  // Whether the row limit is now reached.
  bool end_row() {
    end_field();
    sheet.rows.push_back(std::move(row));
    row.clear();
    return sheet.rows.size() == kTableMaxRows;
  }
};

}  // namespace

FileTable read_delimited_text(std::string_view bytes, char delimiter) {
  // Byte-order marks at the start, however many.
  while (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  Parser p{delimiter == 0 ? choose_delimiter(bytes) : delimiter, {}, false, {}, {}};
  bool quoted = false;
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = bytes[i];
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) {
      const auto d = mail_base::utf8::decode(bytes, i);
      if (d.valid) {
        p.add(bytes.substr(i, d.len));
      } else {
        p.add("\xEF\xBF\xBD");
      }
      i += d.len;
      continue;
    }
    if (quoted) {
      if (c == '"') {
        if (i + 1 < n && bytes[i + 1] == '"') {
          p.add("\"");
          i += 2;
          continue;
        }
        quoted = false;  // the next character is read as outside quotes
      } else {
        p.add(bytes.substr(i, 1));
      }
      ++i;
      continue;
    }
    ++i;
    if (c == '"' && p.field.empty() && !p.field_dropped) {
      quoted = true;
    } else if (c == p.delimiter) {
      p.end_field();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i < n && bytes[i] == '\n') ++i;
      if (p.end_row()) {
        if (i < n) p.sheet.truncated = true;
        return FileTable{{std::move(p.sheet)}, false};
      }
    } else {
      p.add(bytes.substr(i - 1, 1));
    }
  }
  if (!p.field.empty() || !p.row.empty()) p.end_row();
  return FileTable{{std::move(p.sheet)}, false};
}

}  // namespace mail_files_table
