// Refresh: a sync on demand, outside the sync loop, of one account (whatever
// its state) or of every active account, plus the folder on screen when the
// change feed does not cover it. Blocks the calling thread; call it without a
// DbGuard. Any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

// Every account's sync and folder page run; the last failure is the answer.
[[nodiscard]] std::expected<void, mail_records::CoreError> refresh_mail(
    Engine& engine, const std::optional<std::string>& account_id, std::string_view folder);

}  // namespace mail_core
