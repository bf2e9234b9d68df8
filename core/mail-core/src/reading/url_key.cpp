// The comparison key of a link address: the address as a browser holds it
// after parsing (no base URL), so that the web interface can recognise the
// link the user pressed in the message frame whatever form the message wrote
// it in. A small parser of our own: scheme, authority, host (IDNA through
// ICU's UTS #46 mapping, IPv4 number forms, IPv6), port, path with dot
// segments, query and fragment, each percent-encoded as browsers do.
// Not libcurl's URL API: it refuses mailto: and backslashes, keeps dot
// segments written %2e, default ports, host case and lower-case escapes, and
// leaves IDN hosts unconverted, so its keys would not be the browser's.
#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_base/ascii.hpp"
#include "mail_base/encoding.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/reading.hpp"

namespace mail_core {

namespace {

using mail_base::ascii::hex_value;
using mail_base::ascii::is_alpha;
using mail_base::ascii::is_digit;
using mail_base::ascii::is_hex;
using mail_base::utf8::ascii_lower;

// Names which bytes get escaped in which piece of the address. The sets are not a simple ladder:
// the backtick is in fragment and path but not in query, while '#' is in query and path but not in
// fragment.
enum class Set { c0, fragment, query, special_query, path, userinfo };

// Each early return settles one set, so the order of the tests carries the meaning. '%' is in none
// of them, so escapes already written in the message pass through and are not escaped twice.
bool in_set(unsigned char c, Set set) {
  // Bytes above 0x7E cover DEL and every byte of a non-ASCII UTF-8 character, which are escaped in
  // each set.
  if (c < 0x20 || c > 0x7E) return true;
  if (set == Set::c0) return false;
  if (c == ' ' || c == '"' || c == '<' || c == '>') return true;
  if (set == Set::fragment) return c == '`';
  if (c == '#') return true;
  if (set == Set::query) return false;
  if (set == Set::special_query) return c == '\'';
  if (c == '?' || c == '`' || c == '{' || c == '}') return true;
  if (set == Set::path) return false;
  return c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' || c == ']' ||
         c == '^' || c == '|';
}

// Appends to `out` byte by byte; "a b" with the path set adds "a%20b".
void encode_into(std::string& out, std::string_view text, Set set) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      mail_base::encoding::put_percent_escape(out, c);
    } else {
      out.push_back(ch);
    }
  }
}

// The answer -1 can't equal a parsed port, which lies in 0 to 65535, so a scheme without a default
// keeps whatever port was written.
int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

// "file" has no default port and must be named here. Special schemes treat a backslash as a slash
// and send their hosts through domain mapping.
bool is_special(std::string_view scheme) { return default_port(scheme) > 0 || scheme == "file"; }

// ---- hosts ----

// One IPv4 part: decimal, 0x hexadecimal or 0-led octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  // The prefix tests need two characters, so a lone "0" stays decimal and gives 0.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  // Only a bare "0x" gets here empty, and it counts as zero.
  if (part.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : part) {
    int d = -1;
    if (radix == 16 && is_hex(c)) d = hex_value(c);
    if (radix == 10 && is_digit(c)) d = c - '0';
    if (radix == 8 && c >= '0' && c <= '7') d = c - '0';
    // A digit outside the radix refuses the part: "08" is octal by its leading zero, and 8 is no
    // octal digit.
    if (d < 0) return std::nullopt;
    n = n * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
    // The cap is just under 2^40, so the next multiplication by at most 16 fits in 64 bits however
    // long the part is.
    if (n > 0xFFFFFFFFull * 256) n = 0xFFFFFFFFull * 256;  // past every valid value; stop growing
  }
  return n;
}

// Gives at least one part even for an empty host, which is why callers may use back() unchecked.
// "1.2." gives "1", "2" and an empty part. The parts are views into `host`.
std::vector<std::string_view> split_dots(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Decides whether a host must be read as IPv4. It looks at the last part only, after dropping one
// trailing dot, so "example.0x10" counts as numeric and parse_ipv4 then refuses it because of
// "example".
bool ends_in_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // Needed beside ipv4_number: "09" is all digits but not valid octal, and it must still lead to a
  // refusal instead of passing as a name.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view p : parts) {
    auto n = ipv4_number(p);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  const std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t ip = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ip += numbers[i] << (8 * (3 - i));
  return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) + "." +
         std::to_string((ip >> 8) & 255) + "." + std::to_string(ip & 255);
}

// Takes the text between the brackets and returns the shortened form with brackets. `index` is the
// next piece to fill; `compress` is the piece index just after "::", or -1 while none was seen.
std::optional<std::string> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> pieces{};
  int index = 0;
  int compress = -1;
  std::size_t i = 0;
  if (i < in.size() && in[i] == ':') {
    // A leading colon is allowed only as the start of "::".
    if (in.size() < 2 || in[1] != ':') return std::nullopt;
    i += 2;
    compress = ++index;
  }
  while (i < in.size()) {
    if (index == 8) return std::nullopt;
    if (in[i] == ':') {
      // The separator after a piece is consumed further down, so a colon met here is the second
      // one of a "::". A second compression would be ambiguous and is refused.
      if (compress >= 0) return std::nullopt;
      ++i;
      compress = ++index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // Stops after four digits; a fifth is neither a dot nor a colon and is refused below.
    while (length < 4 && i < in.size() && is_hex(in[i])) {
      value = value * 16 + static_cast<unsigned>(hex_value(in[i]));
      ++i, ++length;
    }
    if (i < in.size() && in[i] == '.') {
      if (length == 0) return std::nullopt;
      // The digits before the dot were read as hexadecimal, so the position steps back and they
      // are read again as decimal.
      i -= length;
      // The IPv4 tail fills two pieces, so it can start at piece 6 at the latest.
      if (index > 6) return std::nullopt;
      int seen = 0;
      while (i < in.size()) {
        int piece = -1;
        if (seen > 0) {
          if (in[i] == '.' && seen < 4)
            ++i;
          else
            return std::nullopt;
        }
        if (i >= in.size() || !is_digit(in[i])) return std::nullopt;
        while (i < in.size() && is_digit(in[i])) {
          const int n = in[i] - '0';
          // -1 means no digit yet. A further digit after a leading zero is refused, so "0" is
          // accepted and "01" is not.
          if (piece < 0)
            piece = n;
          else if (piece == 0)
            return std::nullopt;
          else
            piece = piece * 10 + n;
          if (piece > 255) return std::nullopt;
          ++i;
        }
        // Two decimal parts share one piece: "1.2" gives 1 * 256 + 2, which is 0x0102. The index
        // moves on after the second and fourth part.
        pieces[static_cast<std::size_t>(index)] =
            static_cast<std::uint16_t>(pieces[static_cast<std::size_t>(index)] * 0x100 + piece);
        ++seen;
        if (seen == 2 || seen == 4) ++index;
      }
      if (seen != 4) return std::nullopt;
      break;
    }
    if (i < in.size() && in[i] == ':') {
      ++i;
      // A single colon at the end, as in "1:", has no piece after it.
      if (i >= in.size()) return std::nullopt;
    } else if (i < in.size()) {
      return std::nullopt;
    }
    pieces[static_cast<std::size_t>(index++)] = static_cast<std::uint16_t>(value);
  }
  // Moves the pieces after "::" to the end and leaves zeros in the gap. For "1::2" index is 3 and
  // compress 2, so one swap puts the 2 from piece 2 into piece 7.
  if (compress >= 0) {
    int swaps = index - compress;
    index = 7;
    while (index != 0 && swaps > 0) {
      std::swap(pieces[static_cast<std::size_t>(index)],
                pieces[static_cast<std::size_t>(compress + swaps - 1)]);
      --index, --swaps;
    }
  } else if (index != 8) {
    return std::nullopt;
  }
  // The first longest run of two or more zero pieces is written "::".
  int best = -1, best_len = 1;
  // The strict comparison keeps the first of equally long runs, and best_len starting at 1 leaves
  // a single zero piece written out as "0".
  for (int s = 0; s < 8;) {
    int e = s;
    while (e < 8 && pieces[static_cast<std::size_t>(e)] == 0) ++e;
    if (e - s > best_len) best = s, best_len = e - s;
    s = e == s ? s + 1 : e;
  }
  std::string out = "[";
  static constexpr char kHex[] = "0123456789abcdef";
  for (int k = 0; k < 8; ++k) {
    // After an earlier piece one colon is already written, so one more completes "::"; at the
    // start both are needed. The loop's own ++k covers the last piece of the run.
    if (k == best) {
      out += k == 0 ? "::" : ":";
      k += best_len - 1;
      continue;
    }
    const unsigned v = pieces[static_cast<std::size_t>(k)];
    bool started = false;
    // Skips leading zero digits, but the last digit is written in any case, so a zero piece gives
    // "0".
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned d = (v >> shift) & 15;
      if (d || started || shift == 0) out.push_back(kHex[d]), started = true;
    }
    if (k < 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// `domain` adds controls, '%' and DEL to the refused bytes. Hosts of other schemes may hold '%',
// because their escapes are kept as written.
bool forbidden_host_char(unsigned char c, bool domain) {
  if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' ||
      c == '<' || c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' ||
      c == '|')
    return true;
  return domain && (c <= 0x1F || c == '%' || c == 0x7F);
}

// UTS #46 to ASCII as browsers call it: non-transitional, joiners and bidi
// checked, hyphen positions and lengths not.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  UErrorCode status = U_ZERO_ERROR;
  // Opened once, on first use, and kept for the life of the process. If opening fails the pointer
  // is null and each later call refuses the host.
  static UIDNA* const idna = [] {
    UErrorCode s = U_ZERO_ERROR;
    return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &s);
  }();
  if (!idna) return std::nullopt;
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  // If the result did not fit, ICU would report it through `status`, and the host would be refused
  // rather than cut short.
  std::string out(domain.size() * 4 + 64, '\0');
  const int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                           out.data(), static_cast<int32_t>(out.size()), &info, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // ICU reports label problems in info.errors, separately from `status`. The kinds listed here are
  // let through, so "a..b" or a label with a leading hyphen still gets a key.
  constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                     UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (info.errors & ~kIgnored) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  // A name made only of characters that the mapping drops, such as a soft hyphen, ends up empty.
  if (out.empty()) return std::nullopt;
  return out;
}

// Special schemes get a mapped domain or an IPv4 address; other schemes keep their host's case and
// escapes. Brackets mean IPv6 for both.
std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    // Also refuses a lone "[", so the substr below has both brackets to strip.
    if (input.back() != ']') return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) {
    for (char c : input)
      if (forbidden_host_char(static_cast<unsigned char>(c), false)) return std::nullopt;
    std::string out;
    encode_into(out, input, Set::c0);
    return out;
  }
  // Decoded before mapping, so "ex%61mple.com" and "example.com" get the same key. The forbidden
  // characters are checked afterwards, since decoding can produce them: "a%2Fb" turns into "a/b"
  // and is refused.
  const std::string domain = mail_base::encoding::percent_decode(input);
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  for (char c : *ascii)
    if (forbidden_host_char(static_cast<unsigned char>(c), true)) return std::nullopt;
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// ---- paths ----

bool single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
// The mixed and escaped forms are compared in lower case, so "%2E." counts as well.
bool double_dot(std::string_view s) {
  if (s.size() == 2) return s == "..";
  std::string l;
  for (char c : s) l.push_back(ascii_lower(c));
  return l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Builds the path on a stack of segments: "/a/./b/../c" gives "/a/c". The last segment pushes an
// entry in every branch, so the result starts with "/" even for an empty path; the file branch of
// url_key relies on that.
std::string parse_path(std::string_view path, bool special) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  if (!path.empty() && (path[0] == '/' || (special && path[0] == '\\'))) start = 1;
  for (;;) {
    std::size_t end = start;
    while (end < path.size() && path[end] != '/' && !(special && path[end] == '\\')) ++end;
    const std::string_view seg = path.substr(start, end - start);
    const bool last = end >= path.size();
    if (double_dot(seg)) {
      // A ".." at the root has nothing to remove and is dropped.
      if (!segments.empty()) segments.pop_back();
      // A final dot segment leaves an empty one behind, which keeps the trailing slash: "/a/b/.."
      // gives "/a/".
      if (last) segments.emplace_back();
    } else if (single_dot(seg)) {
      if (last) segments.emplace_back();
    } else {
      std::string encoded;
      encode_into(encoded, seg, Set::path);
      segments.push_back(std::move(encoded));
    }
    if (last) break;
    start = end + 1;
  }
  std::string out;
  for (const std::string& s : segments) out.append("/").append(s);
  return out;
}

}  // namespace

// Gives no key for an address without a scheme or with a host or port that fails to parse. The
// pieces are cut from the back first, then joined again in normal form.
std::optional<std::string> url_key(std::string_view href) {
  // Leading and trailing C0 controls and spaces go, tabs and newlines anywhere.
  while (!href.empty() && static_cast<unsigned char>(href.front()) <= 0x20) href.remove_prefix(1);
  while (!href.empty() && static_cast<unsigned char>(href.back()) <= 0x20) href.remove_suffix(1);
  std::string input;
  for (char c : href)
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
  std::string_view rest = input;

  if (rest.empty() || !is_alpha(rest[0])) return std::nullopt;
  std::size_t colon = 1;
  while (colon < rest.size() && (is_alpha(rest[colon]) || is_digit(rest[colon]) || rest[colon] == '+' ||
                                 rest[colon] == '-' || rest[colon] == '.'))
    ++colon;
  if (colon >= rest.size() || rest[colon] != ':') return std::nullopt;
  std::string scheme;
  // Lower case makes "HTTP:" and "http:" equal, and the scheme comparisons below depend on it.
  for (char c : rest.substr(0, colon)) scheme.push_back(ascii_lower(c));
  rest.remove_prefix(colon + 1);
  const bool special = is_special(scheme);

  std::string fragment, query;
  bool has_fragment = false, has_query = false;
  // The fragment is cut before the query is looked for, because a '?' after '#' belongs to the
  // fragment. The flags keep an empty piece apart from a missing one, so a trailing "?" stays in
  // the key.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    has_fragment = true;
    encode_into(fragment, rest.substr(hash + 1), Set::fragment);
    rest = rest.substr(0, hash);
  }
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    has_query = true;
    encode_into(query, rest.substr(q + 1), special ? Set::special_query : Set::query);
    rest = rest.substr(0, q);
  }
  auto slash = [&](char c) { return c == '/' || (special && c == '\\'); };

  std::string out = scheme + ":";
  // Web schemes have an authority even without slashes; "file" and the schemes that aren't special
  // need two.
  const bool authority = special ? scheme != "file" || (rest.size() >= 2 && slash(rest[0]) && slash(rest[1]))
                                 : rest.size() >= 2 && rest[0] == '/' && rest[1] == '/';
  if (!authority) {
    if (scheme == "file") {
      out += "///";
      out += parse_path(rest, true).substr(1);
    } else if (!rest.empty() && rest[0] == '/') {
      out += parse_path(rest, false);
    } else {
      encode_into(out, rest, Set::c0);  // an opaque path such as mailto:'s
    }
  } else {
    if (special && scheme != "file")
      while (!rest.empty() && slash(rest.front())) rest.remove_prefix(1);
    else
      rest.remove_prefix(2);
    std::size_t end = 0;
    while (end < rest.size() && !slash(rest[end])) ++end;
    std::string_view auth = rest.substr(0, end);
    rest.remove_prefix(end);
    std::string userinfo;
    // The last '@' ends the credentials; earlier ones belong to them and are escaped, so "a@b@c"
    // has the host "c".
    if (const std::size_t at = auth.rfind('@'); at != std::string_view::npos) {
      const std::string_view creds = auth.substr(0, at);
      const std::size_t sep = creds.find(':');
      encode_into(userinfo, creds.substr(0, sep), Set::userinfo);
      // An empty password loses its colon: "user:@h" is keyed as "user@h".
      if (sep != std::string_view::npos && sep + 1 < creds.size()) {
        userinfo.push_back(':');
        encode_into(userinfo, creds.substr(sep + 1), Set::userinfo);
      }
      auth.remove_prefix(at + 1);
    }
    std::string_view host_text = auth;
    std::optional<int> port;
    const std::size_t bracket = auth.rfind(']');
    const std::size_t port_colon = auth.rfind(':');
    // A colon before the closing bracket is part of an IPv6 address, not the start of a port.
    if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
      const std::string_view digits = auth.substr(port_colon + 1);
      host_text = auth.substr(0, port_colon);
      if (!digits.empty()) {
        if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        std::size_t n = 0;
        for (char c : digits) {
          n = n * 10 + static_cast<std::size_t>(c - '0');
          // Checked at each digit, so a long run of digits can't overflow and leading zeros do no
          // harm.
          if (n > 65535) return std::nullopt;
        }
        if (static_cast<int>(n) != default_port(scheme)) port = static_cast<int>(n);
      }
    }
    std::string host;
    if (host_text.empty()) {
      if (special && scheme != "file") return std::nullopt;
    } else {
      auto parsed = parse_host(host_text, special);
      if (!parsed) return std::nullopt;
      host = std::move(*parsed);
      if (scheme == "file" && host == "localhost") host.clear();
    }
    if (scheme == "file" && (!userinfo.empty() || port)) return std::nullopt;
    out += "//";
    if (!userinfo.empty()) out += userinfo + "@";
    out += host;
    if (port) out += ":" + std::to_string(*port);
    if (special)
      out += rest.empty() ? std::string("/") : parse_path(rest, true);
    else if (!rest.empty())
      out += parse_path(rest, false);
  }
  if (has_query) out += "?" + query;
  if (has_fragment) out += "#" + fragment;
  return out;
}

}  // namespace mail_core
