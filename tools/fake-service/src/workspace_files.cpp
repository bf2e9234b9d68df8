// The text of the files people upload to the workspace, and CSV both ways:
// an upload's bytes as UTF-8 (UTF-16 decoded), CSV rows read and cells written
// with spreadsheet formulas guarded, a name made from an address.
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

#include "mail_base/utf8.hpp"
#include "workspace_data.hpp"

namespace fake_service::detail {

namespace {

std::string from_utf16(std::string_view s, bool little) {
  std::string out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
    const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
    std::uint32_t unit = little ? (a | (b << 8)) : ((a << 8) | b);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < s.size()) {
      const auto c = static_cast<unsigned char>(s[i + 2]), d = static_cast<unsigned char>(s[i + 3]);
      const std::uint32_t low = little ? (c | (d << 8)) : ((c << 8) | d);
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    mail_base::utf8::append(out, static_cast<char32_t>(unit));
  }
  return out;
}

// A text has no NUL and no control characters but tab, line feed, carriage return and form feed.
bool looks_like_text(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F;
  });
}

}  // namespace

std::optional<std::string> ws_file_text(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::string text;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    text = from_utf16(bytes.substr(2), bytes[0] == '\xFF');
  } else if (bytes.size() >= 4 && bytes.size() % 2 == 0 && (bytes[1] == '\0') != (bytes[0] == '\0')) {
    // No byte-order mark: a UTF-16 text of ASCII has a zero in every other byte.
    bool little = bytes[1] == '\0', every = true;
    for (std::size_t i = little ? 1 : 0; i < bytes.size() && every; i += 2) every = bytes[i] == '\0';
    if (!every) return std::nullopt;
    text = from_utf16(bytes, little);
  } else if (mail_base::utf8::is_valid(bytes)) {
    text = std::string(bytes);
  } else {
    for (char ch : bytes) mail_base::utf8::append(text, static_cast<unsigned char>(ch));
  }
  if (!looks_like_text(text)) return std::nullopt;
  return text;
}

std::optional<Reply> ws_refuse_import_file(std::string& content, std::size_t limit, std::string_view kind,
                                           int megabytes) {
  if (content.size() > limit)
    return error_reply(
        413, "file_too_large",
        fmt::format("A {} file can be at most {} MB. Split it and import the parts.", kind, megabytes));
  auto text = ws_file_text(content);
  if (!text)
    return error_reply(415, "not_a_text_file",
                       fmt::format("This file does not hold text, so it cannot be read as a {} file.", kind));
  content = std::move(*text);
  return std::nullopt;
}

std::vector<std::vector<std::string>> ws_parse_csv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false, any = false;
  char sep = ',';
  // A header line with more semicolons or tabs than commas is read with those.
  auto first = text.substr(0, text.find('\n'));
  const auto commas = std::count(first.begin(), first.end(), ',');
  if (std::count(first.begin(), first.end(), ';') > commas) sep = ';';
  if (std::count(first.begin(), first.end(), '\t') > std::max<std::ptrdiff_t>(commas, 0)) sep = '\t';
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (quoted) {
      if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        cell += ch;
      }
      continue;
    }
    if (ch == '"') {
      quoted = true;
      any = true;
    } else if (ch == sep) {
      row.push_back(std::move(cell));
      cell.clear();
      any = true;
    } else if (ch == '\n' || ch == '\r') {
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !cell.empty()) {
        row.push_back(std::move(cell));
        rows.push_back(std::move(row));
      } else {
        rows.emplace_back();  // a blank line keeps the line numbers right
      }
      row.clear();
      cell.clear();
      any = false;
    } else {
      cell += ch;
      any = true;
    }
  }
  if (any || !cell.empty()) {
    row.push_back(std::move(cell));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string ws_csv_unguard(std::string cell) {
  // The export writes a cell that a spreadsheet would run as a formula with a
  // leading apostrophe; reading it back takes that apostrophe off again.
  if (cell.size() >= 2 && cell[0] == '\'' &&
      (cell[1] == '=' || cell[1] == '+' || cell[1] == '-' || cell[1] == '@'))
    cell.erase(0, 1);
  return cell;
}

std::string ws_name_from_email(std::string_view email) {
  std::string local(email.substr(0, email.find('@')));
  if (auto plus = local.find('+'); plus != std::string::npos) local.resize(plus);
  std::string out;
  bool start = true;
  for (char ch : local) {
    if (ch == '.' || ch == '_' || ch == '-') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      start = true;
    } else {
      out += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
      start = false;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string ws_csv_cell(std::string_view text) {
  // A cell that a spreadsheet would run as a formula is written as text.
  std::string s;
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@'))
    s.push_back('\'');
  s.append(text);
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char ch : s) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

}  // namespace fake_service::detail
