// Three small pieces of shared engine state: the user's settings (text values
// under text keys in the settings table), the API back-off that a rate-limited
// answer of the service leaves behind, and the view state the web interface
// reports. put_setting/get_setting run under the caller's DbGuard; the others
// take their own locks and may be called from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

// Every settings row; a key without a row means that setting's default.
using Settings = std::map<std::string, std::string>;

[[nodiscard]] std::expected<void, mail_records::CoreError> put_setting(DbGuard& db, std::string_view key,
                                                                       std::string_view value);
// None when the key has no row; a value that is not text is the storage error.
[[nodiscard]] std::expected<std::optional<std::string>, mail_records::CoreError> get_setting(
    DbHold& db, std::string_view key);
// Takes the database lock itself; rows that do not read as two texts are skipped.
[[nodiscard]] std::expected<Settings, mail_records::CoreError> load_settings(Engine& engine);

// Records a RateLimited error: no call before now + retryAfterMs (1 s without
// one), and a slower sync loop for 10 minutes. Other kinds change nothing.
void note_rate_limit(Engine& engine, const mail_records::CoreError& error);
// How long the next service call must wait, in ms; never negative.
std::int64_t api_backoff_remaining(Engine& engine);

// Replaces the view state; wakes the sync loop when the window gains focus or
// the folder changes, then the live loop when focus changes.
void set_view(Engine& engine, ViewState view);

}  // namespace mail_core
