/*
 * Parses HTTP/1.x requests from a byte buffer and builds the text of response heads. parse_head
 * fills a RecordedRequest, body_framing works out from its headers how the body is delimited, and
 * parse_chunked decodes a chunked one. Both parsers start from the front of the buffer on each
 * call, keep no state in between and report incomplete until enough bytes are there. parse_head
 * also leaves a ":version" entry among the headers of an HTTP/1.0 request, which wants_close reads
 * to pick the default for the connection.
 */
#include "http_wire.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "mail_base/http_status.hpp"
#include "mail_base/utf8.hpp"

namespace fake_service::wire {
namespace {

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool is_token_char(char c) {
  // The cast matters: std::isalnum is undefined for negative values, which a plain char above 127
  // can have.
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Splits off one line ending in CR LF (a bare LF is accepted too).
std::optional<std::string_view> take_line(std::string_view& rest) {
  auto lf = rest.find('\n');
  // Without a line feed `rest` stays untouched, so the callers can tell an unfinished line from an
  // empty one.
  if (lf == std::string_view::npos) return std::nullopt;
  auto line = rest.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  rest.remove_prefix(lf + 1);
  return line;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ParseResult parse_head(std::string_view buffer, RecordedRequest& out) {
  // Empty lines before a request line are allowed (RFC 9112, 2.2).
  std::size_t skipped = 0;
  while (skipped < buffer.size() && (buffer[skipped] == '\r' || buffer[skipped] == '\n')) ++skipped;
  // `head_end` counts from here, not from the start of the buffer, so the final result adds
  // `skipped` back.
  std::string_view rest = buffer.substr(skipped);
  auto end = rest.find("\n\r\n");
  auto end_lf = rest.find("\n\n");
  std::size_t head_end = std::string_view::npos;
  // The match starts at the line feed of the last line, so the 3 covers it and the blank line. In
  // "GET / HTTP/1.1\r\n\r\n" it is found at 15 and the head is 18 bytes long.
  if (end != std::string_view::npos) head_end = end + 3;
  // The earlier ending wins; a later match may already lie inside the body.
  if (end_lf != std::string_view::npos && (head_end == std::string_view::npos || end_lf + 2 < head_end))
    head_end = end_lf + 2;
  if (head_end == std::string_view::npos) {
    // The limit also holds while no end has been seen, so a head that never finishes is refused
    // instead of staying incomplete.
    if (rest.size() > max_head_bytes) return {ParseStatus::bad, 0, "request head too large"};
    return {};
  }
  if (head_end > max_head_bytes) return {ParseStatus::bad, 0, "request head too large"};

  std::string_view head = rest.substr(0, head_end);
  auto request_line = take_line(head);
  if (!request_line) return {ParseStatus::bad, 0, "no request line"};
  auto sp1 = request_line->find(' ');
  auto sp2 = sp1 == std::string_view::npos ? sp1 : request_line->find(' ', sp1 + 1);
  if (sp1 == std::string_view::npos || sp2 == std::string_view::npos)
    return {ParseStatus::bad, 0, "malformed request line"};
  auto method = request_line->substr(0, sp1);
  auto target = request_line->substr(sp1 + 1, sp2 - sp1 - 1);
  // Takes all that follows the second space, so an extra space in the line makes the version
  // comparison fail.
  auto version = request_line->substr(sp2 + 1);
  if (method.empty() || !std::all_of(method.begin(), method.end(), is_token_char))
    return {ParseStatus::bad, 0, "malformed method"};
  if (target.empty() || target.find(' ') != std::string_view::npos)
    return {ParseStatus::bad, 0, "malformed target"};
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return {ParseStatus::bad, 0, "unsupported version"};

  // `out` is written from here on, and a bad header line further down leaves it partly filled. Its
  // contents count only when the status is complete.
  out.method = std::string(method);
  out.target = std::string(target);
  auto q = target.find('?');
  // Keeps "/a?" apart from "/a": both have an empty query, but only the first has one at all.
  out.has_query = q != std::string_view::npos;
  out.path = std::string(target.substr(0, q));
  out.query = out.has_query ? std::string(target.substr(q + 1)) : std::string();
  out.headers.clear();
  // Cannot clash with a received header, since a line that starts with a colon is refused below.
  if (version == "HTTP/1.0") out.headers.emplace_back(":version", "HTTP/1.0");

  while (auto line = take_line(head)) {
    if (line->empty()) break;
    if (line->front() == ' ' || line->front() == '\t') return {ParseStatus::bad, 0, "folded header line"};
    auto colon = line->find(':');
    if (colon == std::string_view::npos || colon == 0) return {ParseStatus::bad, 0, "malformed header line"};
    auto name = line->substr(0, colon);
    // A space is not a token character, so "Host : x" is refused too.
    if (!std::all_of(name.begin(), name.end(), is_token_char))
      return {ParseStatus::bad, 0, "bad header name"};
    out.headers.emplace_back(std::string(name), std::string(trim_ows(line->substr(colon + 1))));
  }
  return {ParseStatus::complete, skipped + head_end, {}};
}

std::optional<BodyFraming> body_framing(const Headers& headers) {
  BodyFraming framing;
  std::optional<std::size_t> length;
  for (const auto& [name, value] : headers) {
    if (mail_base::utf8::ascii_iequals(name, "Transfer-Encoding")) {
      if (!mail_base::utf8::ascii_iequals(trim_ows(value), "chunked")) return std::nullopt;
      framing.chunked = true;
    } else if (mail_base::utf8::ascii_iequals(name, "Content-Length")) {
      std::size_t n = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // from_chars stops at the first character that is not a digit, so the end check refuses
      // "12abc" and "5, 5"; a number too large for size_t sets `ec`.
      if (ec != std::errc() || p != value.data() + value.size() || value.empty()) return std::nullopt;
      // Repeated lengths are accepted as long as they agree.
      if (length && *length != n) return std::nullopt;
      length = n;
    }
  }
  // With both present the end of the body would be ambiguous.
  if (framing.chunked && length) return std::nullopt;
  if (length && *length > max_body_bytes) return std::nullopt;
  framing.length = length.value_or(0);
  return framing;
}

// Collects into a local string and moves it to `out` only on completion, so incomplete or bad
// input leaves `out` unchanged.
ParseResult parse_chunked(std::string_view buffer, std::string& out) {
  std::string_view rest = buffer;
  std::string body;
  for (;;) {
    auto line = take_line(rest);
    if (!line) return {};
    // Drops chunk extensions: "1a;x=1" gives "1a", which is 26 bytes.
    auto size_text = line->substr(0, line->find(';'));
    size_text = trim_ows(size_text);
    if (size_text.empty()) return {ParseStatus::bad, 0, "bad chunk size"};
    std::size_t size = 0;
    for (char c : size_text) {
      int v = hex_value(c);
      // Checked before multiplying, so `size` cannot overflow: at most 4194304 * 16 + 15. The
      // exact limit is applied to the running total below.
      if (v < 0 || size > (max_body_bytes >> 4)) return {ParseStatus::bad, 0, "bad chunk size"};
      size = size * 16 + static_cast<std::size_t>(v);
    }
    if (body.size() + size > max_body_bytes) return {ParseStatus::bad, 0, "body too large"};
    if (size == 0) {
      // Trailer lines up to the empty line.
      for (;;) {
        auto trailer = take_line(rest);
        if (!trailer) return {};
        if (trailer->empty()) break;
      }
      out = std::move(body);
      return {ParseStatus::complete, buffer.size() - rest.size(), {}};
    }
    // Waiting for two bytes past the data also suits a bare LF ending, because at least the line
    // of the last chunk must still follow.
    if (rest.size() < size + 2) return {};
    body.append(rest.substr(0, size));
    rest.remove_prefix(size);
    if (rest.starts_with("\r\n")) {
      rest.remove_prefix(2);
    } else if (rest.starts_with("\n")) {
      rest.remove_prefix(1);
    } else {
      return {ParseStatus::bad, 0, "chunk not followed by a line end"};
    }
  }
}

// A Connection header decides first, and "close" wins if it names both. Otherwise HTTP/1.0 closes
// and HTTP/1.1 stays open.
bool wants_close(const RecordedRequest& request) {
  auto connection = find_header(request.headers, "Connection");
  bool http10 = find_header(request.headers, ":version").has_value();
  if (connection) {
    const std::string lower = mail_base::utf8::ascii_lowercase(*connection);
    if (lower.find("close") != std::string::npos) return true;
    if (lower.find("keep-alive") != std::string::npos) return false;
  }
  return http10;
}

std::string_view reason_phrase(int status) {
  const std::string_view phrase = mail_base::http_reason_phrase(status);
  return phrase.empty() ? "Status" : phrase;
}

bool status_has_body(int status) { return !(status < 200 || status == 204 || status == 304); }

std::string response_head(int status, const Headers& headers, std::size_t body_length, bool add_length,
                          bool closing) {
  std::string head = fmt::format("HTTP/1.1 {} {}\r\n", status, reason_phrase(status));
  bool has_length = false;
  for (const auto& [name, value] : headers) {
    // Transfer-Encoding counts as well, because a chunked answer must not also carry a
    // Content-Length.
    if (mail_base::utf8::ascii_iequals(name, "Content-Length") ||
        mail_base::utf8::ascii_iequals(name, "Transfer-Encoding"))
      has_length = true;
    head += fmt::format("{}: {}\r\n", name, value);
  }
  if (add_length && !has_length && status_has_body(status))
    head += fmt::format("Content-Length: {}\r\n", body_length);
  if (closing) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      // Skips the two digits; the loop's own step passes the percent sign.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace fake_service::wire
