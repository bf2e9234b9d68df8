// The error records every fallible operation returns (`CoreError` in the
// engine, `ApiError` in the service client), their constructors, the mapping
// of a failed service answer to an `ApiError`, the error's JSON form, and the
// shared clock and idempotency keys. Plain values and pure functions: callable
// from any thread (`new_idempotency_key` touches only the masking registry,
// which has its own lock).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace mail_records {

// The stored number is the enumerator's value; the JSON form writes its text.
enum class ErrorKind : std::uint8_t {
  Network = 0,      // no answer came from the service
  Auth = 1,         // the service answered 401
  RateLimited = 2,  // the service answered 429
  Validation = 3,   // the service answered 400 with field messages
  Refused = 4,      // any other refusal; every error the engine makes itself
  Server = 5,       // 500 and above, or a successful answer that did not read
};

// "Network", "Auth", "RateLimited", "Validation", "Refused" or "Server".
std::string_view error_kind_text(ErrorKind kind);

struct CoreError {
  ErrorKind kind = ErrorKind::Refused;
  std::string code;
  std::string message;
  std::vector<std::string> fields;
  // Never holds a JSON null: a null detail is kept as none.
  std::optional<nlohmann::json> detail;
  std::optional<std::uint64_t> retry_after_ms;

  bool operator==(const CoreError&) const = default;
};

struct ApiError {
  ErrorKind kind = ErrorKind::Refused;
  std::string code;
  std::string message;
  std::vector<std::string> fields;
  std::optional<nlohmann::json> detail;
  std::optional<std::uint64_t> retry_after_ms;
  // The HTTP status of the answer; none without an answer or for a successful
  // answer that did not read.
  std::optional<std::uint16_t> status;
  // Whether the answer's error object named the code itself; false when the
  // code was taken from the status (a bare 404 of a route the service does
  // not serve, for one).
  bool code_given = false;

  bool operator==(const ApiError&) const = default;
};

// Member for member; the HTTP status is dropped. Look at `status` first when
// the caller needs it.
CoreError to_core_error(ApiError error);

// ---- ApiError constructors (the service client) ----

// "network": the transport failed and no answer came.
ApiError network_error(std::string_view transport_error);

// The same for a request whose sending failed: the leftover request is
// released before the error is built, so the error never refers to it.
template <typename Request>
ApiError network_error_from_transport(Request&& leftover, std::string_view transport_error) {
  { [[maybe_unused]] auto released = std::forward<Request>(leftover); }
  return network_error(transport_error);
}

// Whether an answer's body may carry credentials (sign-in and token refresh).
enum class BodySecrets { none, credentials };

// "unexpected_response": a success status whose body the expected record's
// reader refused. The detail holds the first 300 bytes of the body as text.
// For bodies that may carry credentials every token-like member is registered
// with the log masking and the detail is left out, so no cut-off token can
// reach a log line or the web interface.
ApiError unexpected_response_error(std::string_view reader_error, std::string_view body,
                                   BodySecrets secrets = BodySecrets::none);

// Every status that is not a success. `retry_after_ms` is what the client read
// from the Retry-After header; it wins over the body's own hint.
ApiError api_error_from_response(std::uint16_t status, std::string_view body,
                                 std::optional<std::uint64_t> retry_after_ms);

// ---- CoreError constructors (kind Refused, no fields, detail or retry) ----

CoreError core_error(std::string code, std::string message);
CoreError core_error_text(std::string_view code, std::string_view message);
// "storage": a failed statement, transaction or row read; the database
// connection's error text goes into the message.
CoreError storage_error(std::string_view database_error);
// "data": stored data that the reader refused.
CoreError data_error(std::string_view reader_error);
// "file": a file-system failure.
CoreError file_error(std::string_view os_error);
CoreError file_error(const std::error_code& error);

// The codes callers tell errors apart by, as the engine and the service
// write them.
namespace codes {
inline constexpr std::string_view kAccountLocked = "account_locked";
inline constexpr std::string_view kAttachmentCountExceeded = "attachment_count_exceeded";
inline constexpr std::string_view kAttachmentNotFound = "attachment_not_found";
inline constexpr std::string_view kAttachmentRegionMismatch = "attachment_region_mismatch";
inline constexpr std::string_view kAttachmentTooLarge = "attachment_too_large";
inline constexpr std::string_view kAttachmentsTooLarge = "attachments_too_large";
inline constexpr std::string_view kBadArgument = "bad_argument";
inline constexpr std::string_view kDraftConflict = "draft_conflict";
inline constexpr std::string_view kDraftNotFound = "draft_not_found";
inline constexpr std::string_view kEventsUnsupported = "events_unsupported";
inline constexpr std::string_view kFileAttachmentMissing = "file_attachment_missing";
inline constexpr std::string_view kIdempotencyKeyInFlight = "idempotency_key_in_flight";
inline constexpr std::string_view kInvalidCredentials = "invalid_credentials";
inline constexpr std::string_view kInvalidCursor = "invalid_cursor";
inline constexpr std::string_view kLinkTextMismatch = "link_text_mismatch";
inline constexpr std::string_view kMessageTooLarge = "message_too_large";
inline constexpr std::string_view kNotFound = "not_found";
inline constexpr std::string_view kOperatorExpired = "operator_expired";
inline constexpr std::string_view kSessionExpired = "session_expired";
inline constexpr std::string_view kTemplateVariablesMissing = "template_variables_missing";
inline constexpr std::string_view kUnknownMethod = "unknown_method";
}  // namespace codes

// The six-key JSON form: kind, code, message, fields, detail, retryAfterMs.
nlohmann::json write_error_json(const CoreError& error);

// ---- shared utilities ----

// Wall-clock time as Unix milliseconds (UTC), sub-millisecond parts cut off.
std::int64_t now_ms();

// A fresh random UUID v4 as 36 lower-case hyphenated characters. A failing
// random source is a fault (the process stops).
std::string new_uuid_v4();

// A fresh random UUID v4 as 36 lower-case characters, already registered with
// the log masking. A failing random source is a fault (the process stops).
std::string new_idempotency_key();

}  // namespace mail_records
