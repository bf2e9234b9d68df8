// How the change worker and cancelling a schedule call the service for one
// account: wait out the API back-off, take the account's access token, send,
// and hand a failure to the rate-limit bookkeeping. Private to the engine.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include "mail_core/engine.hpp"
#include "mail_core/store/settings.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

// The account's cached access token; "session_expired" when there is none.
std::expected<std::string, CoreError> change_access_token(Engine& engine, const std::string& account_id);

// `send(token)` answers std::expected<T, ApiError>.
template <typename Send>
auto call_for_account(Engine& engine, const std::string& account_id, Send&& send)
    -> std::expected<typename std::invoke_result_t<Send&, const std::string&>::value_type, CoreError> {
  assert_no_db_guard("call_for_account");
  if (const std::int64_t wait = api_backoff_remaining(engine); wait > 0)
    engine.clock.sleep_for(std::chrono::milliseconds(wait));
  auto token = change_access_token(engine, account_id);
  if (!token) return std::unexpected(std::move(token.error()));
  auto answer = send(static_cast<const std::string&>(*token));
  if (!answer) {
    CoreError error = to_core_error(std::move(answer.error()));
    note_rate_limit(engine, error);
    return std::unexpected(std::move(error));
  }
  return std::move(*answer);
}

}  // namespace mail_core
