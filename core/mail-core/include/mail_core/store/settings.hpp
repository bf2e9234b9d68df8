// The user's settings: text values under text keys in the settings table.
// put_setting/get_setting run under the caller's DbGuard; load_settings takes
// the lock itself. Any thread.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "mail_core/store/store.hpp"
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
[[nodiscard]] std::expected<Settings, mail_records::CoreError> load_settings(Store& store);

}  // namespace mail_core
