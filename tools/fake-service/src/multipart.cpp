/*
 * Turns the bytes of an uploaded form into a list of parts. A caller first takes the boundary out
 * of the request's Content-Type with boundary_of, then hands it with the body to parse, which
 * walks from delimiter to delimiter and cuts each part into headers and content. Both lean on
 * parameters for the name=value tail of a header. There is no partial result: parse gives nullopt
 * at the first thing out of place, even after good parts.
 */
#include "multipart.hpp"

#include <algorithm>
#include <cctype>

#include "mail_base/utf8.hpp"

namespace fake_service::multipart {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Parameters after the first ";" of a header value: name (lower case) -> value,
// quoted strings unescaped.
std::vector<std::pair<std::string, std::string>> parameters(std::string_view value) {
  std::vector<std::pair<std::string, std::string>> out;
  // i stands on a ";" at the top of each turn. In form-data; name="a;b" the quoted branch reads
  // past the inner semicolon and only then looks for the next one, so the value stays a;b.
  std::size_t i = value.find(';');
  while (i != std::string_view::npos && i < value.size()) {
    ++i;
    auto eq = value.find('=', i);
    if (eq == std::string_view::npos) break;
    std::string name = mail_base::utf8::ascii_lowercase(trim(value.substr(i, eq - i)));
    std::size_t j = eq + 1;
    while (j < value.size() && value[j] == ' ') ++j;
    std::string v;
    if (j < value.size() && value[j] == '"') {
      ++j;
      while (j < value.size() && value[j] != '"') {
        // The backslash is dropped and the character after it taken as it is, so an escaped quote
        // does not end the value.
        if (value[j] == '\\' && j + 1 < value.size()) ++j;
        v += value[j++];
      }
      i = value.find(';', j);
    } else {
      auto semi = value.find(';', j);
      v = std::string(
          trim(value.substr(j, semi == std::string_view::npos ? std::string_view::npos : semi - j)));
      i = semi;
    }
    out.emplace_back(std::move(name), std::move(v));
  }
  return out;
}

}  // namespace

std::optional<std::string> boundary_of(std::string_view content_type) {
  auto semi = content_type.find(';');
  if (mail_base::utf8::ascii_lowercase(trim(content_type.substr(0, semi))) != "multipart/form-data")
    return std::nullopt;
  // An empty boundary would make the delimiter a bare "--"; 70 characters is the longest that MIME
  // allows.
  for (auto& [name, value] : parameters(content_type))
    if (name == "boundary" && !value.empty() && value.size() <= 70) return value;
  return std::nullopt;
}

std::optional<std::vector<Part>> parse(std::string_view body, std::string_view boundary) {
  const std::string delimiter = "--" + std::string(boundary);
  std::vector<Part> parts;
  auto start = body.find(delimiter);
  if (start == std::string_view::npos) return std::nullopt;
  std::size_t pos = start + delimiter.size();
  for (;;) {
    if (body.substr(pos, 2) == "--") return parts;  // the closing delimiter
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    auto head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string_view::npos) return std::nullopt;
    Part part;
    part.content_type = "text/plain";
    std::string_view head = body.substr(pos, head_end - pos);
    while (!head.empty()) {
      auto eol = head.find("\r\n");
      auto line = head.substr(0, eol);
      head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
      auto colon = line.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      std::string name(trim(line.substr(0, colon)));
      std::string value(trim(line.substr(colon + 1)));
      if (mail_base::utf8::ascii_lowercase(name) == "content-disposition") {
        if (mail_base::utf8::ascii_lowercase(trim(value.substr(0, value.find(';')))) != "form-data")
          return std::nullopt;
        for (auto& [pn, pv] : parameters(value)) {
          if (pn == "name") part.name = pv;
          if (pn == "filename") part.filename = pv;
        }
      } else if (mail_base::utf8::ascii_lowercase(name) == "content-type") {
        part.content_type = value;
      }
      part.headers.emplace_back(std::move(name), std::move(value));
    }
    std::size_t content_start = head_end + 4;
    // Searching for the line break together with the delimiter keeps that break out of the
    // content. It may match right at content_start, which gives an empty part.
    auto next = body.find("\r\n" + delimiter, content_start);
    if (next == std::string_view::npos) return std::nullopt;
    part.content = std::string(body.substr(content_start, next - content_start));
    parts.push_back(std::move(part));
    // Lands just after the delimiter, where the loop expects either "--" or a line break.
    pos = next + 2 + delimiter.size();
  }
}

}  // namespace fake_service::multipart
