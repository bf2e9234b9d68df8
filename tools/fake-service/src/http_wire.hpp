// The HTTP/1.1 wire pieces of the stand-in server: reading one request from a
// connection's byte buffer and writing an answer's head. Pure functions over
// strings, so they are tested without sockets. Any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "fake_service/fake_server.hpp"

namespace fake_service::wire {

inline constexpr std::size_t max_head_bytes = 64 * 1024;
inline constexpr std::size_t max_body_bytes = 64 * 1024 * 1024;

enum class ParseStatus { incomplete, complete, bad };

struct ParseResult {
  ParseStatus status = ParseStatus::incomplete;
  std::size_t consumed = 0;  // bytes of the buffer that made up the request (complete only)
  std::string error;         // bad only
};

// The request head (request line and header lines) alone; `consumed` covers the
// blank line that ends it. Fills method, target, path, query and headers.
ParseResult parse_head(std::string_view buffer, RecordedRequest& out);

// How the body after a head is framed.
struct BodyFraming {
  bool chunked = false;
  std::size_t length = 0;  // when not chunked
};
// Reads the framing from the headers; nullopt when it is unusable (a bad or
// conflicting Content-Length, a transfer coding other than chunked).
std::optional<BodyFraming> body_framing(const Headers& headers);

// Decodes a chunked body from the front of `buffer` into `out`.
ParseResult parse_chunked(std::string_view buffer, std::string& out);

// Whether the client wants the connection closed after this request.
bool wants_close(const RecordedRequest& request);

// The status line's reason phrase: the standard one, "Status" for a code without one.
std::string_view reason_phrase(int status);
bool status_has_body(int status);

// "HTTP/1.1 {status} {reason}\r\n", the headers, and Content-Length unless the
// headers hold one or the status has no body; "Connection: close" when closing.
std::string response_head(int status, const Headers& headers, std::size_t body_length, bool add_length,
                          bool closing);

// "%41" -> "A", "+" -> " " (form encoding); a bad escape is kept as it stands.
std::string form_decode(std::string_view text);

}  // namespace fake_service::wire
