/*
 * Builds the error values of the mail records code and writes them as JSON. Failures of the
 * service become an `ApiError`, either from a transport text, an answer that could not be read, or
 * a status with its body; `to_core_error` turns that into a `CoreError`. Local failures of
 * database, stored data and files start as a `CoreError` through `core_error`. `write_error_json`
 * gives the outward form of a `CoreError`. Bodies that may hold credentials take a separate path,
 * where their secret strings are registered and the body is not copied into the error.
 */
#include "mail_records/errors.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

#include "mail_base/diagnostics.hpp"
#include "mail_base/log.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/utf8.hpp"
#include "mail_records/json_read.hpp"

using mail_base::fault;
using mail_base::register_secret;
using mail_base::SecretKind;

namespace mail_records {

namespace {

constexpr std::size_t kDetailBodyBytes = 300;

// Keys whose string values are credentials in sign-in and refresh answers.
bool is_secret_key(std::string_view key) {
  // Matching by substring on the lowercased key covers compound names: `accessToken` and
  // `refresh_token` both contain "token".
  const std::string lower = mail_base::utf8::ascii_lowercase(key);
  return lower.find("token") != std::string::npos || lower.find("secret") != std::string::npos ||
         lower.find("password") != std::string::npos;
}

// Walks objects and arrays and registers string members whose key looks like a credential; other
// members are searched for nested ones. The depth limit bounds the recursion.
void register_secret_members(const nlohmann::json& value, int depth) {
  if (depth > 64) return;
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (member.is_string() && is_secret_key(key)) {
        register_secret(member.get_ref<const std::string&>(),
                        key.find("assword") != std::string::npos ? SecretKind::password : SecretKind::token);
      } else {
        register_secret_members(member, depth + 1);
      }
    }
  } else if (value.is_array()) {
    for (const auto& element : value) register_secret_members(element, depth + 1);
  }
}

// Supplies a code when the body gave none. The kind decides first and the status only splits up
// what is left: a 404 arrives as `Refused` and becomes `kNotFound`, while a 400 without field
// messages ends as `kRefused`.
std::string_view default_code(std::uint16_t status, ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Validation:
      return codes::kValidation;
    case ErrorKind::Auth:
      return codes::kUnauthorized;
    case ErrorKind::RateLimited:
      return codes::kRateLimited;
    case ErrorKind::Server:
      return codes::kServerError;
    default:
      break;
  }
  switch (status) {
    case 403:
      return codes::kForbidden;
    case 404:
      return codes::kNotFound;
    case 409:
      return codes::kConflict;
    case 413:
      return codes::kTooLarge;
    default:
      return codes::kRefused;
  }
}

}  // namespace

std::string_view error_kind_text(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Network:
      return "Network";
    case ErrorKind::Auth:
      return "Auth";
    case ErrorKind::RateLimited:
      return "RateLimited";
    case ErrorKind::Validation:
      return "Validation";
    case ErrorKind::Refused:
      return "Refused";
    case ErrorKind::Server:
      return "Server";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new kind is not handled.
  return "Refused";
}

CoreError to_core_error(ApiError error) { return CoreError(std::move(error)); }

ApiError network_error(std::string_view transport_error) {
  ApiError e;
  e.kind = ErrorKind::Network;
  e.code = codes::kNetwork;
  e.message = fmt::format("Can't reach Ornevo. Check your connection and try again. ({})", transport_error);
  return e;
}

ApiError unexpected_response_error(std::string_view reader_error, std::string_view body,
                                   BodySecrets secrets) {
  ApiError e;
  e.kind = ErrorKind::Server;
  e.code = codes::kUnexpectedResponse;
  e.message = fmt::format("Ornevo answered in a way this app does not understand ({}).", reader_error);
  // The body must not reach `detail` on this path. Parsing it serves only to find strings to
  // register; if it is not JSON, the error is returned with nothing registered from it.
  if (secrets == BodySecrets::credentials) {
    if (auto parsed = parse_json(body)) register_secret_members(*parsed, 0);
    return e;
  }
  // Cutting at 300 bytes can split a UTF-8 sequence, so the repair has to come after the cut. The
  // JSON library throws by default when it serializes invalid UTF-8.
  e.detail =
      nlohmann::json(mail_base::utf8::make_valid(body.substr(0, std::min(body.size(), kDetailBodyBytes))));
  return e;
}

ApiError api_error_from_response(std::uint16_t status, std::string_view body,
                                 std::optional<std::uint64_t> retry_after_ms) {
  // A body that is not JSON counts as null: the status's defaults apply.
  nlohmann::json value;
  if (auto parsed = parse_json(body)) value = std::move(*parsed);

  std::string code;
  std::string message;
  std::vector<std::string> fields;
  std::optional<nlohmann::json> detail;

  // Points into `value`, which must therefore stay unchanged while the members are read. The body
  // has two accepted shapes: an `error` object with `code`, `message` and `detail`, or a top-level
  // `message` that is a text or a list of texts. An `error` that is not an object falls through to
  // the second shape.
  const nlohmann::json* error_object = nullptr;
  if (value.is_object()) {
    auto it = value.find("error");
    if (it != value.end() && it->is_object()) error_object = &*it;
  }
  if (error_object != nullptr) {
    auto c = error_object->find("code");
    if (c != error_object->end() && c->is_string()) code = c->get<std::string>();
    auto m = error_object->find("message");
    if (m != error_object->end() && m->is_string()) message = m->get<std::string>();
    auto d = error_object->find("detail");
    if (d != error_object->end() && !d->is_null()) detail = *d;
  } else if (value.is_object()) {
    auto m = value.find("message");
    if (m != value.end()) {
      if (m->is_array()) {
        for (const auto& element : *m) {
          if (auto text = json_as_owned_string(element)) fields.push_back(std::move(*text));
        }
        // Copied, not moved, because `fields` is handed over whole later.
        if (!fields.empty()) message = fields.front();
      } else if (m->is_string()) {
        message = m->get<std::string>();
      }
    }
  }

  // The caller's value wins; `retryAfterMs` in the detail is only a fallback.
  std::optional<std::uint64_t> retry = retry_after_ms;
  if (!retry && detail && detail->is_object()) {
    auto r = detail->find("retryAfterMs");
    // Only a plain non-negative integer counts; our reader keeps fractions and
    // exponents as floating point and negatives as signed.
    if (r != detail->end() && r->is_number_unsigned()) retry = r->get<std::uint64_t>();
  }

  ErrorKind kind;
  // A 400 counts as validation only when the message list yielded texts. Statuses that match no
  // branch, including those below 400, end as `Refused`.
  if (status == 400 && !fields.empty()) {
    kind = ErrorKind::Validation;
  } else if (status == 401) {
    kind = ErrorKind::Auth;
  } else if (status == 429) {
    kind = ErrorKind::RateLimited;
  } else if (status >= 500) {
    kind = ErrorKind::Server;
  } else {
    kind = ErrorKind::Refused;
  }
  // Must be taken before the default is filled in, or it would be true for all answers. An empty
  // code in the body counts as not given.
  const bool code_given = !code.empty();
  if (code.empty()) code = default_code(status, kind);
  if (message.empty()) {
    if (kind == ErrorKind::RateLimited) {
      message = "Too many requests \u2014 trying again shortly.";
    } else if (kind == ErrorKind::Server) {
      message = "Ornevo had a problem. Try again in a moment.";
    } else {
      message = fmt::format("The request was refused ({}).", status);
    }
  }

  ApiError e;
  e.kind = kind;
  e.code = std::move(code);
  e.message = std::move(message);
  e.fields = std::move(fields);
  e.detail = std::move(detail);
  e.retry_after_ms = retry;
  e.status = status;
  e.code_given = code_given;
  return e;
}

// The other local error builders go through here; members not set keep the defaults of
// `CoreError`.
CoreError core_error(std::string_view code, std::string message) {
  CoreError e;
  e.code = std::string(code);
  e.message = std::move(message);
  return e;
}

CoreError core_error_text(std::string_view code, std::string_view message) {
  return core_error(code, std::string(message));
}

CoreError storage_error(std::string_view database_error) {
  return core_error(codes::kStorage,
                    fmt::format("The mail database on this device could not be read ({}).", database_error));
}

CoreError data_error(std::string_view reader_error) {
  return core_error(codes::kData, fmt::format("Stored data could not be read ({}).", reader_error));
}

CoreError file_error(std::string_view os_error) {
  return core_error(codes::kFile, fmt::format("A file on this device could not be used ({}).", os_error));
}

CoreError file_error(const std::error_code& error) { return file_error(error.message()); }

// Writes all six keys each time, with null for an absent detail or retry time and an empty array
// for no fields, so a reader need not test for missing keys.
nlohmann::json write_error_json(const CoreError& error) {
  nlohmann::json out = nlohmann::json::object();
  out["kind"] = std::string(error_kind_text(error.kind));
  out["code"] = error.code;
  out["message"] = error.message;
  out["fields"] = nlohmann::json::array();
  for (const auto& f : error.fields) out["fields"].push_back(f);
  // Both branches must be the same type, hence the explicit JSON null.
  out["detail"] = error.detail ? *error.detail : nlohmann::json(nullptr);
  out["retryAfterMs"] =
      error.retry_after_ms ? nlohmann::json(*error.retry_after_ms) : nlohmann::json(nullptr);
  return out;
}

}  // namespace mail_records
