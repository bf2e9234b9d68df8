// Push registration: telling the service where to reach this device for each
// active account. Blocks on the service; call without a DbGuard. Any thread.
#pragma once

#include <expected>
#include <string_view>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

// Registers the device's push token for the account when it changed since the
// last registration; nothing to do without a stored token.
std::expected<void, CoreError> register_push_device(Engine& engine, std::string_view account_id);

}  // namespace mail_core
