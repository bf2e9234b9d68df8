// The service API client: the engine's one road to the Ornevo service. An
// `ApiClient` is a cheap, copyable handle on two libcurl-based HTTP clients
// (the main one with a 60 s limit per request, the stream one without a limit
// of its own) whose connection pools every copy shares. Requests are built
// with the builder functions below and sent with `send_request`, which turns
// every outcome into the answer record or an `ApiError`; it never retries.
// Every function is safe to call from any thread, any number at once; each
// call blocks its own thread until its answer (or open body) is there.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "mail_api/wire.hpp"
#include "mail_base/try.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/json_read.hpp"

namespace mail_api {

using mail_records::ApiError;

// Which of the two HTTP clients carries a request.
enum class Transport { main, stream };

// The one file part of a multipart/form-data upload.
struct MultipartFile {
  std::string field_name;
  std::string file_name;
  std::string content_type;
  std::string bytes;
};

// A request under construction. `failure` set means a building step failed:
// later steps leave it alone and sending it reports the failure without
// contacting anyone.
struct Request {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::optional<MultipartFile> multipart;
  Transport transport = Transport::main;
  std::optional<std::chrono::milliseconds> time_limit;  // replaces the client's own limit
  std::optional<std::string> failure;

  bool failed() const { return failure.has_value(); }
  // First header of that name (ASCII case-insensitive).
  const std::string* header(std::string_view name) const;
};

class ApiClient {
 public:
  // Builds both HTTP clients for `base`. The base must be https://, or
  // http:// to a loopback host (see check_api_base); otherwise the refusal
  // "api_base_refused" comes back and nothing is built.
  [[nodiscard]] static std::expected<ApiClient, ApiError> create(std::string_view base);

  // The base URL without trailing "/".
  const std::string& base() const;

  struct Impl;
  const std::shared_ptr<Impl>& impl() const { return impl_; }

 private:
  explicit ApiClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

inline constexpr std::string_view kUserAgent = "OrnevoMail/0.1.0";

// Building steps. Each takes the request by value and hands it back.
Request build_unauthorized_request(const ApiClient& api, std::string_view method, std::string_view path);
Request build_authorized_request(const ApiClient& api, std::string_view method, std::string_view path,
                                 std::string_view token);
Request add_header(Request request, std::string_view name, std::string_view value);
// Compact JSON text as the body; "Content-Type: application/json" unless one is set.
// A plain json object writes its keys in byte order; ordered_json keeps its order.
Request with_json_body(Request request, const nlohmann::json& value);
Request with_json_body(Request request, const nlohmann::ordered_json& value);
Request encode_url_query(Request request, const QueryPairs& pairs);
Request with_time_limit(Request request, std::chrono::milliseconds limit);
Request on_stream_client(Request request);

// Lower level: one exchange, for the few endpoints that read their answers
// themselves. No log line is written here.
struct Answer {
  std::uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, values trimmed
  std::string body;
  // First header of that name (lower case) when its value is visible ASCII.
  std::optional<std::string> visible_header(std::string_view name) const;
  const std::string* header(std::string_view name) const;
};

// How an exchange failed: before anything was sent, before the status line
// and headers arrived, while the body was read, or because the body grew
// past the reader's limit (the transfer is then ended).
struct ExchangeError {
  enum class Stage { not_built, no_answer, body, too_large } stage;
  std::string text;  // the transport's description, the URL left out
};

// An answer whose body is still arriving; read it piece by piece. Owned by
// one thread; only `interrupt` may be called from another.
class BodyStream {
 public:
  enum class Read { data, end, timeout, interrupted };

  BodyStream(BodyStream&&) noexcept;
  BodyStream& operator=(BodyStream&&) noexcept;
  ~BodyStream();

  // Appends what has arrived to `out` (waiting for at least one byte), or
  // says that the body ended, the deadline passed or `interrupt` was called.
  // A transport failure (including the request's own time limit) is an error.
  [[nodiscard]] std::expected<Read, ExchangeError> read_some(
      std::string& out, std::optional<std::chrono::steady_clock::time_point> deadline = {});
  // The rest of the body; a body longer than `limit` bytes ends the transfer
  // with the too_large error, so no answer can fill the memory.
  [[nodiscard]] std::expected<std::string, ExchangeError> read_to_end(
      std::size_t limit = std::numeric_limits<std::size_t>::max());
  // Wakes a waiting read_some, which then answers `interrupted`. Thread-safe.
  void interrupt();

  struct State;
  explicit BodyStream(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

struct OpenAnswer {
  std::uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  BodyStream body;
  std::optional<std::string> visible_header(std::string_view name) const;
};

// Sends and waits for the status line and headers; `ms` gets the time that took.
[[nodiscard]] std::expected<OpenAnswer, ExchangeError> open_request(const ApiClient& api,
                                                                    const Request& request,
                                                                    std::int64_t* ms = nullptr);
// Sends and reads the whole answer.
[[nodiscard]] std::expected<Answer, ExchangeError> exchange(const ApiClient& api, const Request& request);

// The most a JSON answer (or an error answer's body) may hold: 32 MiB. A
// longer one is "unexpected_response". Downloads have their own limits.
inline constexpr std::size_t kJsonAnswerLimit = std::size_t{32} << 20;

// The network error of a failed exchange.
ApiError network_error_of(const ExchangeError& error);
// The same for a failed read of an error answer's body: "unexpected_response"
// when it was longer than kJsonAnswerLimit.
ApiError error_body_failure(const ExchangeError& error);

// The error of an answer whose status is not a success: the rest of the body
// is read and mapped with its Retry-After hint (a body that breaks off is a
// network error). Every road that opens answers itself uses this one.
ApiError refused_answer_error(OpenAnswer& open);

// The pipeline. A JSON-value answer: JSON null for 204 or an empty body,
// "__replayed": true added to an object answer marked replayed.
struct JsonAnswer {
  nlohmann::json value;
  std::string body;
};
[[nodiscard]] std::expected<JsonAnswer, ApiError> send_request_json(
    const ApiClient& api, Request request,
    mail_records::BodySecrets secrets = mail_records::BodySecrets::none);

[[nodiscard]] inline std::expected<nlohmann::json, ApiError> send_request(const ApiClient& api,
                                                                          Request request) {
  OV_TRY(answer, send_request_json(api, std::move(request)));
  return std::move(answer->value);
}

inline std::string_view reader_error_text(const std::string& error) { return error; }
inline std::string reader_error_text(const mail_records::ReadError& error) { return error.text(); }

// A record answer: `reader(const nlohmann::json&)` answers std::expected<T, E>
// with E a text or a ReadError; its text goes into "unexpected_response".
// `secrets` = credentials for answers that carry tokens: their refused body
// then never reaches the error's detail.
template <typename Reader>
[[nodiscard]] auto send_request(const ApiClient& api, Request request, Reader&& reader,
                                mail_records::BodySecrets secrets = mail_records::BodySecrets::none)
    -> std::expected<typename std::invoke_result_t<Reader, const nlohmann::json&>::value_type, ApiError> {
  OV_TRY(answer, send_request_json(api, std::move(request), secrets));
  auto record = reader(static_cast<const nlohmann::json&>(answer->value));
  if (!record)
    return std::unexpected(
        mail_records::unexpected_response_error(reader_error_text(record.error()), answer->body, secrets));
  return std::move(*record);
}

// A reader that checks the answer against its record with `record_reader`
// (so a wrong shape fails with the record's own text) and hands back the
// JSON value itself, for callers that read the record later.
template <typename RecordReader>
auto checked_json(RecordReader record_reader) {
  return [record_reader](const nlohmann::json& v) -> std::expected<nlohmann::json, mail_records::ReadError> {
    OV_TRY(record, record_reader(v));
    return v;
  };
}

// The reader for answers whose records live with later subsystems: the
// checked JSON object itself. Null (a 204 or empty answer) and the wrong shape fail.
[[nodiscard]] std::expected<nlohmann::json, std::string> read_json_object(const nlohmann::json& value,
                                                                          std::string_view record);

}  // namespace mail_api
