// The sync's one road to an authorised service call for an account: wait out
// the API back-off, take the account's token, send, and hand a failure to the
// back-off record. Private to the sync code; call without a DbGuard.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "mail_core/engine.hpp"
#include "mail_core/store/settings.hpp"
#include "mail_records/errors.hpp"

namespace mail_core::sync_detail {

// The account's access token. Stands in for the session code's
// get_access_token until that lands: the cached or stored token, no renewal.
std::expected<std::string, CoreError> account_token(Engine& engine, std::string_view account_id);

template <typename T>
std::expected<T, CoreError> account_call(
    Engine& engine, std::string_view account_id,
    const std::function<std::expected<T, ApiError>(std::string_view)>& send) {
  assert_no_db_guard("service call");
  if (auto wait = api_backoff_remaining(engine); wait > 0)
    engine.clock.sleep_for(std::chrono::milliseconds(wait));
  auto token = account_token(engine, account_id);
  if (!token) return std::unexpected(std::move(token.error()));
  auto answer = send(*token);
  if (answer) return std::move(*answer);
  CoreError error = to_core_error(std::move(answer.error()));
  note_rate_limit(engine, error);
  return std::unexpected(std::move(error));
}

}  // namespace mail_core::sync_detail
