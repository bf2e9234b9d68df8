// The error records every fallible operation returns (`CoreError` in the
// engine, `ApiError` in the service client), their constructors, the mapping
// of a failed service answer to an `ApiError`, and the error's JSON form
// (the shared clock and the ids are in ids.hpp). Plain values and pure
// functions: callable from any thread.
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

// A service error is an engine error plus what the answer said about itself.
struct ApiError : CoreError {
  // The HTTP status of the answer; none without an answer or for a successful
  // answer that did not read.
  std::optional<std::uint16_t> status;
  // Whether the answer's error object named the code itself; false when the
  // code was taken from the status (a bare 404 of a route the service does
  // not serve, for one).
  bool code_given = false;

  bool operator==(const ApiError&) const = default;
};

// The engine error inside; the HTTP status is dropped. Look at `status` first
// when the caller needs it.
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

CoreError core_error(std::string_view code, std::string message);
CoreError core_error_text(std::string_view code, std::string_view message);
// "storage": a failed statement, transaction or row read; the database
// connection's error text goes into the message.
CoreError storage_error(std::string_view database_error);
// "data": stored data that the reader refused.
CoreError data_error(std::string_view reader_error);
// "file": a file-system failure.
CoreError file_error(std::string_view os_error);
CoreError file_error(const std::error_code& error);

// Every error code the engine writes and every service code it tells apart,
// each named once; the text is what travels in the error's JSON form.
namespace codes {
inline constexpr std::string_view kAccountLocked = "account_locked";
inline constexpr std::string_view kAccountNotFound = "account_not_found";
inline constexpr std::string_view kAliasEmpty = "alias_empty";
inline constexpr std::string_view kAlreadySending = "already_sending";
inline constexpr std::string_view kAlreadySignedIn = "already_signed_in";
inline constexpr std::string_view kApiBaseRefused = "api_base_refused";
inline constexpr std::string_view kAttachmentCountExceeded = "attachment_count_exceeded";
inline constexpr std::string_view kAttachmentFailed = "attachment_failed";
inline constexpr std::string_view kAttachmentGone = "attachment_gone";
inline constexpr std::string_view kAttachmentNotFound = "attachment_not_found";
inline constexpr std::string_view kAttachmentRegionMismatch = "attachment_region_mismatch";
inline constexpr std::string_view kAttachmentTooLarge = "attachment_too_large";
inline constexpr std::string_view kAttachmentsTooLarge = "attachments_too_large";
inline constexpr std::string_view kAttachmentsUploading = "attachments_uploading";
inline constexpr std::string_view kBadArgument = "bad_argument";
inline constexpr std::string_view kConflict = "conflict";
inline constexpr std::string_view kCurrentDevice = "current_device";
inline constexpr std::string_view kData = "data";
inline constexpr std::string_view kDevicesUnavailable = "devices_unavailable";
inline constexpr std::string_view kDraftConflict = "draft_conflict";
inline constexpr std::string_view kDraftNotFound = "draft_not_found";
inline constexpr std::string_view kDraftSyncFailed = "draft_sync_failed";
inline constexpr std::string_view kEventsUnsupported = "events_unsupported";
inline constexpr std::string_view kFile = "file";
inline constexpr std::string_view kFileAttachmentMissing = "file_attachment_missing";
inline constexpr std::string_view kFileNoTable = "file_no_table";
inline constexpr std::string_view kFileNotFound = "file_not_found";
inline constexpr std::string_view kFileNotMarked = "file_not_marked";
inline constexpr std::string_view kFileOpenFailed = "file_open_failed";
inline constexpr std::string_view kFileOpenRefused = "file_open_refused";
inline constexpr std::string_view kFileTooLarge = "file_too_large";
inline constexpr std::string_view kFileUnreadable = "file_unreadable";
inline constexpr std::string_view kFilesAttachUnavailable = "files_attach_unavailable";
inline constexpr std::string_view kFilesUnavailable = "files_unavailable";
inline constexpr std::string_view kForbidden = "forbidden";
inline constexpr std::string_view kGoogleCancelled = "google_cancelled";
inline constexpr std::string_view kGoogleTimeout = "google_timeout";
inline constexpr std::string_view kIdempotencyKeyInFlight = "idempotency_key_in_flight";
inline constexpr std::string_view kInvalidCredentials = "invalid_credentials";
inline constexpr std::string_view kInvalidCursor = "invalid_cursor";
inline constexpr std::string_view kIo = "io";
inline constexpr std::string_view kLinkTextMismatch = "link_text_mismatch";
inline constexpr std::string_view kMessageTooLarge = "message_too_large";
inline constexpr std::string_view kMfaExpired = "mfa_expired";
inline constexpr std::string_view kMfaRequired = "mfa_required";
inline constexpr std::string_view kNetwork = "network";
inline constexpr std::string_view kNoAccount = "no_account";
inline constexpr std::string_view kNoAddresses = "no_addresses";
inline constexpr std::string_view kNotAvailable = "not_available";
inline constexpr std::string_view kNotFound = "not_found";
inline constexpr std::string_view kNotInTrash = "not_in_trash";
inline constexpr std::string_view kOperatorExpired = "operator_expired";
inline constexpr std::string_view kPartTooLarge = "part_too_large";
inline constexpr std::string_view kRateLimited = "rate_limited";
inline constexpr std::string_view kRefused = "refused";
inline constexpr std::string_view kSendAtInvalid = "send_at_invalid";
inline constexpr std::string_view kServerError = "server_error";
inline constexpr std::string_view kSessionExpired = "session_expired";
inline constexpr std::string_view kSnoozeUnavailable = "snooze_unavailable";
inline constexpr std::string_view kSnoozeUntilInvalid = "snooze_until_invalid";
inline constexpr std::string_view kStorage = "storage";
inline constexpr std::string_view kTemplateVariablesMissing = "template_variables_missing";
inline constexpr std::string_view kTooLarge = "too_large";
inline constexpr std::string_view kTooManyAttachments = "too_many_attachments";
inline constexpr std::string_view kUnauthorized = "unauthorized";
inline constexpr std::string_view kUnexpectedAnswer = "unexpected_answer";
inline constexpr std::string_view kUnexpectedResponse = "unexpected_response";
inline constexpr std::string_view kUnknownMethod = "unknown_method";
inline constexpr std::string_view kUpdateCorrupt = "update_corrupt";
inline constexpr std::string_view kUpdateFeed = "update_feed";
inline constexpr std::string_view kUpdateNone = "update_none";
inline constexpr std::string_view kUpdateUnreachable = "update_unreachable";
inline constexpr std::string_view kValidation = "validation";
inline constexpr std::string_view kWorkspaceAnswerTooLarge = "workspace_answer_too_large";
inline constexpr std::string_view kWorkspaceRequestTooLarge = "workspace_request_too_large";
inline constexpr std::string_view kWorkspaceRouteNotAllowed = "workspace_route_not_allowed";
inline constexpr std::string_view kWorkspaceSigninRequired = "workspace_signin_required";
inline constexpr std::string_view kWorkspaceSigninUnavailable = "workspace_signin_unavailable";
}  // namespace codes

// The six-key JSON form: kind, code, message, fields, detail, retryAfterMs.
nlohmann::json write_error_json(const CoreError& error);

}  // namespace mail_records
