// The engine's side of diagnostics: the settings switch that turns crash
// sharing on and off. Takes the database lock itself; any thread.
#pragma once

#include <expected>
#include <string_view>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

// Stores the setting; for "share_diagnostics" then switches crash sharing on
// when the value is exactly "on" and off otherwise.
[[nodiscard]] std::expected<void, CoreError> set_setting(Engine& engine, std::string_view key,
                                                         std::string_view value);

}  // namespace mail_core
