// The token cache and the renewal of mailbox sessions.
#include <mutex>

#include "auth/auth_state.hpp"
#include "mail_api/auth_endpoints.hpp"
#include "mail_base/log.hpp"
#include "mail_base/try.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/store/account_data.hpp"
#include "store/db_errors.hpp"
#include "workspace/workspace.hpp"

using mail_records::core_error_text;
using mail_records::CoreError;
using mail_records::ErrorKind;
using mail_records::to_core_error;
namespace codes = mail_records::codes;

namespace mail_core {

namespace {

constexpr std::string_view kTarget = "mail_core::auth";

// A copy of the cached token when more than the freshness margin is left.
std::optional<std::string> fresh_cached(Engine& engine, std::string_view account_id) {
  // The lock on the cache is held only for this lookup, and the token is copied out, so the caller
  // can use it while another thread replaces the entry. A token with exactly the margin left
  // counts as stale, because the test is "less than or equal".
  const std::int64_t now = engine.clock.wall_s();
  auto cache = engine.auth_state().token_cache.lock();
  auto it = cache->find(std::string(account_id));
  if (it == cache->end() || it->second.expiry - now <= kTokenFreshnessSeconds) return std::nullopt;
  return it->second.token;
}

CoreError account_not_found() {
  return core_error_text(codes::kAccountNotFound, "That address is not signed in on this device.");
}

struct AccountRow {
  std::string address;
  std::string state;
  bool ask_password = false;
};

// The guard lasts for this one read. The caller gets copies of the columns, so no store lock is
// held when a renewal goes on to call the service.
[[nodiscard]] std::expected<AccountRow, CoreError> read_account(Engine& engine, std::string_view account_id) {
  DbGuard db(engine.store());
  auto stmt = db->prepare("SELECT address, state, ask_password FROM accounts WHERE id = ?1");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  if (auto b = stmt->bind(1, account_id); !b) return std::unexpected(db_storage_error(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(db_storage_error(row.error()));
  if (!*row) return std::unexpected(account_not_found());
  auto address = read_text(*stmt, 0);
  if (!address) return std::unexpected(db_storage_error(column_type_error(*stmt, 0, "Text")));
  auto state = read_text(*stmt, 1);
  if (!state) return std::unexpected(db_storage_error(column_type_error(*stmt, 1, "Text")));
  return AccountRow{std::move(*address), std::move(*state), stmt->column_int64(2) != 0};
}

// Takes a guard for a single lookup, which lets renew_locked mix secret reads with service calls
// without holding the store across the network. An empty optional means the secret is not stored;
// an error means the read itself failed.
[[nodiscard]] std::expected<std::optional<std::string>, CoreError> read_secret(Engine& engine,
                                                                               std::string_view account_id,
                                                                               std::string_view kind) {
  DbGuard db(engine.store());
  return get_secret(db, account_id, kind);
}

// Steps 3 to 8 of a renewal; the caller holds the account's renewal lock.
[[nodiscard]] std::expected<std::string, CoreError> renew_locked(Engine& engine,
                                                                 const std::string& account_id) {
  OV_TRY(account, read_account(engine, account_id));

  // This test comes before any credential is looked at, so an address whose password or refresh
  // secret was refused is not tried again while it stays locked.
  if (account->state == "locked") {
    OV_TRY(device, read_secret(engine, account_id, "device_id"));
    return std::unexpected(account_locked_error(account->address, device->has_value()));
  }

  // An address that asks for its password every time and has not been given
  // it in this run stays ended: only the typed password opens it (and a
  // workspace renewal from here would end its workspace's other addresses).
  if (account->state == "session_expired" && account->ask_password)
    return std::unexpected(
        core_error_text(codes::kSessionExpired, "Your session ended — enter your password to continue."));

  OV_TRY(operator_email, read_secret(engine, account_id, "operator_email"));
  // An operator address is renewed through its workspace alone: the refresh and password secrets
  // below are not consulted, even when that renewal fails.
  if (*operator_email) return renew_operator_session(engine, account_id, **operator_email);

  OV_TRY(refresh, read_secret(engine, account_id, "refresh"));
  // A stored refresh secret goes before a stored password. If it is refused or the call fails, the
  // function returns here and does not fall back to the password.
  if (*refresh) {
    auto answer = mail_api::post_mailbox_refresh(engine.api, **refresh);
    if (!answer) {
      // Only a refusal of the credential locks the address. A network or server failure leaves the
      // state as it is, so a later call can try the same secret again.
      if (answer.error().kind == ErrorKind::Auth) {
        OV_CHECK(set_account_state(engine, account_id, LockState::locked));
        return std::unexpected(account_locked_error(account->address, true));
      }
      return std::unexpected(to_core_error(std::move(answer.error())));
    }
    // The session is stored before the token is moved out of the answer; the other order would
    // hand store_session an emptied token. If storing fails, the caller gets that error and no
    // token.
    OV_CHECK(store_session(engine, account_id, *answer, std::nullopt, false));
    return std::move(answer->token);
  }

  OV_TRY(password, read_secret(engine, account_id, "password"));
  if (*password) {
    const DeviceInfo device = engine.device_info.get();
    auto answer = mail_api::post_mailbox_login(engine.api, account->address, **password,
                                               mail_api::LoginDevice{device.name, device.platform});
    if (!answer) {
      // A refused password can show as the error kind or as the error code, so either one locks
      // the address. Other failures are passed on and leave the state alone.
      if (answer.error().kind == ErrorKind::Auth || answer.error().code == codes::kInvalidCredentials) {
        mail_base::log::warn(kTarget, "password refused on renewal; account locked",
                             {{"account", account_id}});
        OV_CHECK(set_account_state(engine, account_id, LockState::locked));
        return std::unexpected(account_locked_error(account->address, false));
      }
      return std::unexpected(to_core_error(std::move(answer.error())));
    }
    mail_base::log::info(kTarget, "session renewed", {{"account", account_id}});
    OV_CHECK(store_session(engine, account_id, *answer, *password, false));
    return std::move(answer->token);
  }

  // Reached when the address has no operator email, no refresh secret and no password, so nothing
  // is left to renew with and the user has to type the password.
  mail_base::log::info(kTarget, "session ended; password needed", {{"account", account_id}});
  OV_CHECK(set_account_state(engine, account_id, LockState::session_expired));
  return std::unexpected(
      core_error_text(codes::kSessionExpired, "Your session ended — enter your password to continue."));
}

}  // namespace

// The usual path takes no renewal lock: a fresh cached token is returned at once. Otherwise
// renew_session looks in the cache again once it holds the lock, since another thread may have
// renewed by then.
std::expected<std::string, CoreError> get_access_token(Engine& engine, std::string_view account_id) {
  if (auto token = fresh_cached(engine, account_id)) return std::move(*token);
  return renew_session(engine, account_id);
}

// One renewal runs at a time for each address. Suppose two threads both had token A refused and
// pass it as `rejected`: the first renews and caches B, and the second, after waiting, finds that
// B differs from A and returns it without a second renewal. If the cache still holds A, the
// renewal goes ahead although A looks fresh.
std::expected<std::string, CoreError> renew_session(Engine& engine, std::string_view account_id,
                                                    const std::optional<std::string>& rejected) {
  // The steps below take their own guards and call the service, so a guard held by the caller
  // would stay held for that whole time.
  assert_no_db_guard("renew_session");
  const std::string id(account_id);
  // The shared pointer is declared before the lock guard, so the mutex is still alive when the
  // guard releases it.
  const std::shared_ptr<std::mutex> lock = engine.auth_state().renew_lock(id);
  std::lock_guard hold(*lock);
  // A renewal that finished while we waited already stored what we need,
  // unless its token is the one the service has just refused.
  if (auto token = fresh_cached(engine, id); token && (!rejected || *token != *rejected)) {
    return std::move(*token);
  }
  return renew_locked(engine, id);
}

std::expected<void, CoreError> wait_out_backoff(Engine& engine) {
  const std::int64_t left = api_backoff_remaining(engine);
  // A wait longer than the limit comes back as a rate-limit error carrying the time left, so the
  // caller can plan a retry. A wait of exactly the limit is still slept through here.
  if (left > kLongestBackoffWaitMs) {
    CoreError error = core_error_text(codes::kRateLimited, "Too many requests \u2014 trying again shortly.");
    error.kind = ErrorKind::RateLimited;
    error.retry_after_ms = static_cast<std::uint64_t>(left);
    return std::unexpected(std::move(error));
  }
  if (left > 0) engine.clock.sleep_for(std::chrono::milliseconds(left));
  return {};
}

// Unlike fresh_cached, this returns the entry whatever its expiry, so the caller has to judge the
// expiry itself.
std::optional<CachedToken> cached_token(Engine& engine, std::string_view account_id) {
  auto cache = engine.auth_state().token_cache.lock();
  auto it = cache->find(std::string(account_id));
  if (it == cache->end()) return std::nullopt;
  return it->second;
}

void remember_token(Engine& engine, std::string_view account_id, CachedToken token) {
  engine.auth_state().token_cache.lock()->insert_or_assign(std::string(account_id), std::move(token));
}

std::shared_ptr<std::mutex> renewal_lock(Engine& engine, const std::string& key) {
  return engine.auth_state().renew_lock(key);
}

// Callers with the same key get the same mutex, created on first use. The lock on the map is held
// only while the slot is found or filled, not while a caller waits for the mutex it got, so a slow
// renewal of one address does not hold up the others.
std::shared_ptr<std::mutex> AuthState::renew_lock(const std::string& account_id) {
  auto locks = renew_locks.lock();
  auto& slot = (*locks)[account_id];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

}  // namespace mail_core
