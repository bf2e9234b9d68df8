// Pure helpers for the service's wire forms: path segments, form-encoded
// queries, header checks, Retry-After, Content-Disposition file names, the
// RFC 3339 times the service expects, and the checks on the API base URL and
// on pass-through paths. No I/O, no state: callable from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mail_api {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The value as one RFC 3986 path segment: every byte that may not stand in a
// segment ("/", "?", "#", "%" among them) is percent-encoded, and a value of
// only dots is encoded too, so that no value can reach another path.
std::string encode_path_segment(std::string_view value);

// application/x-www-form-urlencoded: ASCII letters, digits, "*", "-", ".",
// "_" kept, a space as "+", every other byte as %XX (upper-case hex).
std::string form_encode(std::string_view value);

// The URL with the pairs appended to its query in the given order (an
// existing query kept, no "?" left when the query ends up empty). A fragment
// of the URL stays last.
std::string append_query(std::string_view url, const QueryPairs& pairs);

// Only bytes 0x20..0x7E and tabs.
bool is_visible_ascii(std::string_view value);

// HTTP token characters only, at least one.
bool is_header_name(std::string_view name);
// No control character (CR, LF and NUL among them) and no DEL.
bool is_header_value(std::string_view value);

// A Retry-After value as milliseconds: a decimal number of seconds (sign,
// fraction and exponent allowed) times 1000, cut to whole milliseconds;
// negative gives 0, beyond 64 bits the largest value. An HTTP date, an empty
// value or any other text gives none.
std::optional<std::uint64_t> parse_retry_after(std::string_view value);

// The file name a Content-Disposition header value names (filename* in UTF-8
// first, then filename), or none.
std::optional<std::string> content_disposition_file_name(std::string_view value);

// A name usable as one path segment on any file system we run on: path
// separators and control characters become "_", surrounding white space is
// dropped, and a name that is empty, "." or ".." gives none.
std::optional<std::string> safe_file_name(std::string_view name);

// Unix milliseconds as "YYYY-MM-DDTHH:MM:SS.mmmZ" (UTC); none for none and for
// a time outside the years 0000 to 9999, which RFC 3339 cannot write.
std::optional<std::string> datetime_from_millis(std::optional<std::int64_t> ms);

// The API base without its trailing "/" characters, if it may receive our
// passwords and tokens: an https:// URL, or http:// to this computer, which
// means the host is "localhost", "[::1]" or a dotted-decimal IPv4 literal in
// 127.0.0.0/8 without leading zeros (anything else libcurl would resolve by
// DNS). Either way it names a host, and a port, when given, is 1 to 65535.
// Otherwise the rule it broke.
[[nodiscard]] std::expected<std::string, std::string> check_api_base(std::string_view base);

// Whether a pass-through path is a plain absolute path on the service: it
// begins with "/", holds no "//", no backslash, no control byte, no scheme or
// authority, and no "." or ".." segment, raw or percent-encoded. Its query
// (after "?") is not looked at beyond control bytes.
bool is_plain_service_path(std::string_view path);

}  // namespace mail_api
