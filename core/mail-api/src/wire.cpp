/*
 * Turns values into the text that goes on the wire and checks or reads text that comes from
 * outside. The encoders build path segments, form values and queries; the checks decide whether a
 * header, a base address or a path may be used; the readers take apart Retry-After and
 * Content-Disposition values. The functions work on their arguments alone and share no state. Bad
 * input gives false or an empty optional, except that check_api_base returns the reason in words.
 */
#include "mail_api/wire.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "mail_base/ascii.hpp"
#include "mail_base/encoding.hpp"
#include "mail_base/utf8.hpp"

namespace mail_api {
namespace {

using mail_base::ascii::is_alpha;
using mail_base::ascii::is_digit;
using mail_base::encoding::percent_decode;
using mail_base::encoding::put_percent_escape;

// HTTP's optional white space: spaces and tabs.
std::string_view trim_ows(std::string_view s) { return mail_base::ascii::trim(s, " \t"); }

// One Content-Disposition parameter value: a quoted string up to its closing
// quote (backslash escapes the next character), else the trimmed text.
std::string parameter_value(std::string_view raw) {
  raw = trim_ows(raw);
  // Only a quoted value has escapes, so an unquoted one keeps its backslashes.
  if (raw.empty() || raw.front() != '"') return std::string(raw);
  std::string out;
  for (std::size_t i = 1; i < raw.size(); ++i) {
    char c = raw[i];
    // A backslash at the very end has nothing to escape and is kept as an ordinary character. Text
    // after the closing quote is dropped.
    if (c == '\\' && i + 1 < raw.size()) {
      out.push_back(raw[++i]);
    } else if (c == '"') {
      break;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string encode_path_segment(std::string_view value) {
  // A segment made only of dots would be a step in the path, so its dots are escaped: ".." becomes
  // %2E%2E, while "a.b" keeps its dot.
  bool only_dots = !value.empty() && value.find_first_not_of('.') == std::string_view::npos;
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    bool keep = is_alpha(c) || is_digit(c) || c == '-' || c == '_' || c == '~' || c == '!' || c == '$' ||
                c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' ||
                c == ';' || c == '=' || c == ':' || c == '@' || (c == '.' && !only_dots);
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      put_percent_escape(out, c);
    }
  }
  return out;
}

// A space becomes "+", so a real plus sign must be escaped to stay distinct: "a b+c" gives
// a+b%2Bc.
std::string form_encode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    if (is_alpha(c) || is_digit(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      put_percent_escape(out, c);
    }
  }
  return out;
}

// Adds the pairs after a query that is already there, which is kept as it stands, and before the
// fragment: /x?a=1#top with b = "c d" gives /x?a=1&b=c+d#top.
std::string append_query(std::string_view url, const QueryPairs& pairs) {
  std::string_view fragment;
  // The fragment is cut off first, because a question mark inside it does not start a query.
  if (auto hash = url.find('#'); hash != std::string_view::npos) {
    fragment = url.substr(hash);
    url = url.substr(0, hash);
  }
  std::string out(url);
  std::string query;
  if (auto q = out.find('?'); q != std::string::npos) {
    query = out.substr(q + 1);
    out.erase(q);
  }
  for (const auto& [key, value] : pairs) {
    if (!query.empty()) query.push_back('&');
    query += form_encode(key);
    query.push_back('=');
    query += form_encode(value);
  }
  // With no pairs and nothing after the question mark, the bare "?" is dropped.
  if (!query.empty()) {
    out.push_back('?');
    out += query;
  }
  out += fragment;
  return out;
}

// Tabs and spaces pass, and so does an empty value; a caller that needs text must test for that
// itself.
bool is_visible_ascii(std::string_view value) {
  for (unsigned char c : value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

bool is_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    bool token = is_alpha(c) || is_digit(c) ||
                 std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (!token) return false;
  }
  return true;
}

// Bytes above 0x7F pass here, unlike in is_visible_ascii. Carriage return and line feed must not,
// since they would end the header line and begin another.
bool is_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

// Reads a number of seconds and returns milliseconds, rounded down: "2.5" gives 2500. An HTTP date
// fails the grammar and gives no value.
std::optional<std::uint64_t> parse_retry_after(std::string_view value) {
  if (value.empty() || !is_visible_ascii(value)) return std::nullopt;
  // Grammar check first, so that strtod's extras (hex, inf, nan, white space)
  // never count as a number.
  std::size_t i = 0;
  if (value[i] == '+' || value[i] == '-') ++i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < value.size() && is_digit(value[i])) ++i, ++int_digits;
  if (i < value.size() && value[i] == '.') {
    ++i;
    while (i < value.size() && is_digit(value[i])) ++i, ++frac_digits;
  }
  // Digits on one side of the point are enough, so ".5" and "5." pass while "." and "+" do not.
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < value.size() && (value[i] == 'e' || value[i] == 'E')) {
    ++i;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < value.size() && is_digit(value[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != value.size()) return std::nullopt;
  // strtod needs a terminated string, which a string_view does not promise.
  std::string text(value);
  double seconds = std::strtod(text.c_str(), nullptr);
  double ms = seconds * 1000.0;
  // A negative wait means no wait: "-1" gives 0. It must be caught before the cast, as converting
  // a negative double to an unsigned type is undefined.
  if (std::isnan(ms) || ms <= 0) return 0;
  // The bound is 2^64, the first double that no longer fits. A value such as 1e400, which strtod
  // turns into infinity, also ends here.
  if (ms >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(ms);
}

// A usable filename* wins over filename whichever comes first, and the first usable one of each
// kind counts. The name is returned with any slashes still in it; replacing those is left to
// safe_file_name.
std::optional<std::string> content_disposition_file_name(std::string_view value) {
  if (!is_visible_ascii(value)) return std::nullopt;
  // Split at ";" outside double-quoted strings.
  std::vector<std::string_view> pieces;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // The escaped character is skipped, so that an escaped quote does not end the string and
    // expose a later semicolon.
    if (quoted && c == '\\') {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      pieces.push_back(value.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(value.substr(start));

  std::optional<std::string> extended, plain;
  // Piece 0 is the disposition type, such as "attachment", and not a parameter.
  for (std::size_t p = 1; p < pieces.size(); ++p) {
    auto eq = pieces[p].find('=');
    if (eq == std::string_view::npos) continue;
    std::string name = mail_base::utf8::ascii_lowercase(trim_ows(pieces[p].substr(0, eq)));
    std::string v = parameter_value(pieces[p].substr(eq + 1));
    if (v.empty()) continue;
    if (name == "filename*" && !extended) {
      // The character set stands before the two quotes and has to be UTF-8 in any case; otherwise
      // the parameter is passed over and a plain filename can still answer.
      auto mark = v.find("''");
      if (mark == std::string::npos || mail_base::utf8::ascii_lowercase(v.substr(0, mark)) != "utf-8")
        continue;
      std::string decoded = percent_decode(std::string_view(v).substr(mark + 2));
      if (decoded.empty() || !mail_base::utf8::is_valid(decoded)) continue;
      extended = std::move(decoded);
    } else if (name == "filename" && !plain) {
      plain = std::move(v);
    }
  }
  if (extended) return extended;
  return plain;
}

// Separators and control characters become underscores, so "../a" gives ".._a". Bytes above 0x7F
// stay, which keeps UTF-8 names whole.
std::optional<std::string> safe_file_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') {
      out.push_back('_');
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  std::string_view trimmed = out;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  // Tested after trimming, because " .. " only then shows itself as "..".
  if (trimmed.empty() || trimmed == "." || trimmed == "..") return std::nullopt;
  return std::string(trimmed);
}

// Works for times before 1970 as well: -1 gives second -1 and milli 999, then day -1 and second
// 86399 of that day, so 1969-12-31T23:59:59.999Z.
std::optional<std::string> datetime_from_millis(std::optional<std::int64_t> ms) {
  if (!ms) return std::nullopt;
  // C++ division rounds toward zero, which would put -1 ms in second 0 instead of second -1.
  auto floor_div = [](std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
  };
  std::int64_t secs = floor_div(*ms, 1000);
  std::int64_t milli = (*ms % 1000 + 1000) % 1000;
  std::int64_t days = floor_div(secs, 86400);
  std::int64_t sod = secs - days * 86400;
  // Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
  std::int64_t z = days + 719468;
  std::int64_t era = floor_div(z, 146097);
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years are counted from March here, so the leap day falls last. Day 0 gives y 1969, doy 306 and
  // mp 10, hence d 1 and m 1; January and February belong to the next civil year, which makes it
  // 1970.
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  if (y < 0 || y > 9999) return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", y, m, d, sod / 3600, sod / 60 % 60,
                     sod % 60, milli);
}

// Returns the address without trailing slashes and in its own letter case; the lowercase copy
// serves only the checks.
std::expected<std::string, std::string> check_api_base(std::string_view base) {
  std::string trimmed(base);
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  std::string lower = mail_base::utf8::ascii_lowercase(trimmed);
  auto refuse = [](std::string_view why) { return std::unexpected(std::string(why)); };
  for (unsigned char c : trimmed) {
    if (c <= 0x20 || c >= 0x7F) return refuse("the address holds a space or a control character");
  }
  const bool https = lower.starts_with("https://");
  if (!https && !lower.starts_with("http://")) return refuse("only https:// addresses are allowed");
  std::string_view rest = std::string_view(lower).substr(https ? 8 : 7);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (!https && authority.find('@') != std::string_view::npos)
    return refuse("http:// is allowed only to this computer (localhost, [::1] or 127.x.y.z)");
  std::string_view host = authority;
  std::optional<std::string_view> port;
  // An IPv6 address has colons of its own, so the port is looked for only after the bracket. The
  // brackets stay part of host, as the comparisons below expect.
  if (host.starts_with("[")) {
    auto close = host.find(']');
    if (close == std::string_view::npos) return refuse("the address does not parse");
    std::string_view after = host.substr(close + 1);
    host = host.substr(0, close + 1);
    if (!after.empty()) {
      if (!after.starts_with(":")) return refuse("the address does not parse");
      port = after.substr(1);
    }
  } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.empty() || host == "[]") return refuse("the address names no host");
  if (port) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), value);
    // from_chars stops at the first non-digit, so "80x" is caught by the end check, and "70000" by
    // the range.
    if (port->empty() || error != std::errc{} || end != port->data() + port->size() || value < 1 ||
        value > 65535)
      return refuse("the port is not a number from 1 to 65535");
  }
  if (https) return trimmed;
  // Only names that can never be sent to a name server count as this
  // computer: libcurl resolves anything else (127.0.0.08, 127.1) by DNS.
  bool loopback = host == "localhost" || host == "[::1]";
  if (!loopback) {
    in_addr address{};
    const std::string literal(host);
    loopback = inet_pton(AF_INET, literal.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
  }
  if (!loopback) return refuse("http:// is allowed only to this computer (localhost, [::1] or 127.x.y.z)");
  return trimmed;
}

// Only gives a verdict; the path itself is not changed. For example, /a/%252e%252e/b decodes to
// %2e%2e and then to "..", and is refused.
bool is_plain_service_path(std::string_view path) {
  for (unsigned char c : path) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  // The query and fragment are left out, so a "//" or ".." inside a query value does no harm to
  // the verdict.
  std::string_view raw = path.substr(0, path.find_first_of("?#"));
  if (!raw.starts_with("/")) return false;
  std::string decoded = percent_decode(raw);
  // Decode twice: a doubly encoded dot or slash must not slip through a
  // service that decodes once more.
  decoded = percent_decode(decoded);
  if (decoded.find('\\') != std::string::npos || decoded.find("//") != std::string::npos) return false;
  // Decoding can bring out control characters that the first loop saw only as escapes, such as
  // %0A. A decoded space is allowed.
  for (unsigned char c : decoded) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  std::size_t pos = 1;
  while (pos <= decoded.size()) {
    std::size_t slash = decoded.find('/', pos);
    std::string_view segment =
        std::string_view(decoded).substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (segment == "." || segment == "..") return false;
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return true;
}

}  // namespace mail_api
