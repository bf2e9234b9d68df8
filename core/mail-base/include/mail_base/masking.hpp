// The process-wide log masking registry and scrubber. Secrets (tokens,
// passwords, idempotency keys) and personal values (addresses, subjects, ...)
// registered here never reach a log line or a crash text in the clear: scrub()
// replaces every registered text by a placeholder, then masks bearer tokens,
// JSON web tokens, API keys, e-mail addresses and home folders.
// Every function is thread-safe and never fails.
#pragma once

#include <string>
#include <string_view>

namespace mail_base {

enum class SecretKind { token = 0, password = 1, idempotency_key = 2 };

// The kinds of personal value; their labels ("key", "address", "subject",
// "snippet", "body", "name", "query") name the value in its placeholder.
enum class PersonalKind { key, address, subject, snippet, body, name, query };

// Every kind of masked text. Its word ("token", "password", "key", "address",
// "subject", "snippet", "body", "name", "query") is part of placeholders and
// of their hash input.
enum class RedactKind { token, password, key, address, subject, snippet, body, name, query };

std::string_view redact_word(RedactKind kind);
RedactKind redact_kind(SecretKind kind);
RedactKind redact_kind(PersonalKind kind);

// Registers a secret: ignored when shorter than 4 bytes after trimming white
// space, or when the trimmed text is already registered (under any kind).
void register_secret(std::string_view value, SecretKind kind);
void register_secret(std::string_view value, RedactKind kind);
// Registers a personal value: ignored when shorter than 5 characters after
// trimming, or already registered. The 5,000 newest stay registered.
void register_personal_value(std::string_view value, PersonalKind kind);
void register_personal_value(std::string_view value, RedactKind kind);

// What scrub() answers in place of a text it could not mask (out of memory):
// the text is withheld rather than let out unmasked.
inline constexpr std::string_view kScrubWithheld = "<withheld: masking failed>";

// The text with every registered value and every fixed pattern (bearer
// tokens, JWTs, API keys, e-mail addresses, user paths) masked.
std::string scrub(std::string_view text);

// The placeholder of one value: "<token>", "<password>", or "<{word}#{6 hex}>"
// from a hash of the installation's salt, the kind and the trimmed value
// (lower-cased for addresses), so one value masks alike across log lines.
std::string placeholder_for(RedactKind kind, std::string_view value);

}  // namespace mail_base
