// The process-wide log masking registry and scrubber. Secrets (tokens,
// passwords, idempotency keys) and personal values (addresses, subjects, ...)
// registered here never reach a log line or a crash text in the clear.
// Every function is thread-safe and never fails.
#pragma once

#include <string>
#include <string_view>

namespace mail_core {

enum class SecretKind { token = 0, password = 1, idempotency_key = 2 };

// The kinds of personal value; their labels ("key", "address", "subject",
// "snippet", "body", "name", "query") name the value in its placeholder.
enum class PersonalKind { key, address, subject, snippet, body, name, query };

void register_secret(std::string_view value, SecretKind kind);
void register_personal_value(std::string_view value, PersonalKind kind);

// The text with every registered value and every fixed pattern (bearer
// tokens, JWTs, API keys, e-mail addresses, user paths) masked.
std::string scrub(std::string_view text);

}  // namespace mail_core
