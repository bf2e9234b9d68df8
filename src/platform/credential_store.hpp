// The operating system's credential store (the Secret Service through
// libsecret): one text per service name and user name. Blocking calls with a
// time limit, since a locked or absent keyring can otherwise block forever;
// callable from any thread that is not running a GLib main loop it needs.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The store's own words for a failure ("no Secret Service", "timed out", ...).
using StoreError = std::string;

// The text kept under (service, user); none when there is no such entry.
[[nodiscard]] std::expected<std::optional<std::string>, StoreError> read_credential(
    std::string_view service, std::string_view user,
    std::chrono::milliseconds limit = std::chrono::seconds(15));

// Keeps `value` under (service, user), replacing what was there.
[[nodiscard]] std::expected<void, StoreError> store_credential(
    std::string_view service, std::string_view user, std::string_view value,
    std::chrono::milliseconds limit = std::chrono::seconds(15));

// The database key under the user name "database-key": a stored value of
// exactly 64 bytes is used as it is; when there is no entry at all, 32 random
// bytes are written as 64 lower-case hex characters and stored. A value of
// another length, or a store that refuses, is locked or does not answer, is
// the error (the sentence the desktop program fails its start-up with): an
// existing entry is never written over.
[[nodiscard]] std::expected<std::string, std::string> ensure_database_key(std::string_view service);

}  // namespace shell
