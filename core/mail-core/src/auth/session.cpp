// Storing session answers, the account states and the secret writes.
#include <charconv>
#include <limits>

#include "auth/auth_state.hpp"
#include "mail_base/log.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/account_removal.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/store/account_data.hpp"
#include "store/db_errors.hpp"
#include "templates/templates_state.hpp"

using mail_base::register_secret;
using mail_base::SecretKind;
using mail_records::CoreError;
using mail_records::LoginResponse;

namespace mail_core {

namespace {

// Turns a login answer into stored secrets plus a token in memory, and undoes that when the
// session is locked or expires. store_session computes the expiry, writes the secrets through
// write_session in one transaction and then fills the token cache. set_account_state goes the
// other way: it records the new state, deletes secrets in the same transaction, and clears the
// token and templates from memory even if the store failed. Store access happens under a DbGuard,
// which is closed before the memory caches are touched and events are published.
constexpr std::string_view kTarget = "mail_core::auth";
// Twelve hours in seconds, the value expires_in_seconds takes when it can read no number.
constexpr std::int64_t kDefaultLifetime = 43'200;

// One value is kept per account and kind: writing a kind again replaces its value.
constexpr std::string_view kUpsertSecret =
    "INSERT INTO secrets (account_id, kind, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(account_id, kind) DO UPDATE SET value = excluded.value";

// Does not register the value for log masking; put_secret and store_session do that before they
// get here.
[[nodiscard]] std::expected<void, CoreError> write_secret(DbGuard& db, std::string_view account_id,
                                                          std::string_view kind, std::string_view value) {
  if (auto done = db->run(kUpsertSecret, account_id, kind, value); !done)
    return std::unexpected(db_storage_error(done.error()));
  return {};
}

// The session writes of store_session, inside its transaction.
[[nodiscard]] std::expected<void, CoreError> write_session(DbGuard& db, std::string_view account_id,
                                                           const LoginResponse& login,
                                                           const std::optional<std::string>& password,
                                                           bool ask_password, std::int64_t expiry) {
  // The token and its expiry are written whatever else the answer holds. If it has no refresh
  // token and no password was given, the other secrets stay as they are.
  if (auto w = write_secret(db, account_id, "token", login.token); !w) return w;
  if (auto w = write_secret(db, account_id, "token_exp", format_i64(expiry)); !w) return w;
  if (login.refresh_token) {
    // When the user wants to be asked each time, nothing that could renew the session may stay
    // stored, so an earlier refresh token is deleted as well.
    if (ask_password) {
      if (auto d = delete_secret(db, account_id, "refresh"); !d) return d;
    } else if (auto w = write_secret(db, account_id, "refresh", *login.refresh_token); !w) {
      return w;
    }
    // With a refresh token the session no longer depends on the password, so a stored one goes.
    if (auto d = delete_secret(db, account_id, "password"); !d) return d;
    if (login.device) {
      OV_TRY(stored, get_secret(db, account_id, "device_id"));
      // A new device session must announce its push registration again.
      if (!*stored || **stored != login.device->id) {
        if (auto d = delete_secret(db, account_id, "push_sent"); !d) return d;
      }
      if (auto w = write_secret(db, account_id, "device_id", login.device->id); !w) return w;
    }
  } else if (password) {
    if (ask_password) {
      if (auto d = delete_secret(db, account_id, "password"); !d) return d;
    } else if (auto w = write_secret(db, account_id, "password", *password); !w) {
      return w;
    }
    // This answer brought no refresh token, so the refresh token, device id and push mark of an
    // earlier session no longer apply.
    for (std::string_view kind : {"refresh", "device_id", "push_sent"}) {
      if (auto d = delete_secret(db, account_id, kind); !d) return d;
    }
  }
  return {};
}

}  // namespace

// Reads leading digits and one unit letter after trimming. For "12h" the digits give 12, the rest
// "h" gives 3,600, and the result is 43,200 seconds.
std::int64_t expires_in_seconds(std::string_view expires_in) {
  const std::string_view text = mail_base::utf8::trim(expires_in);
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + digits, value);
  if (digits == 0 || ec != std::errc() || end != text.data() + digits) value = kDefaultLifetime;
  const std::string_view rest = text.substr(digits);
  // A bare number or an unknown suffix counts as seconds: "90" and "90s" both give 90.
  std::int64_t unit = 1;
  if (rest == "m") unit = 60;
  if (rest == "h") unit = 3'600;
  if (rest == "d") unit = 86'400;
  // A lifetime beyond 64 bits is as good as forever.
  if (value > std::numeric_limits<std::int64_t>::max() / unit)
    return std::numeric_limits<std::int64_t>::max();
  return value * unit;
}

std::string format_i64(std::int64_t value) { return std::to_string(value); }

nlohmann::json device_info_json(const DeviceInfo& device) {
  return nlohmann::json{{"name", device.name}, {"platform", device.platform}};
}

// Registers the value before writing it, so a failure logged on the way already finds it known to
// the masking.
std::expected<void, CoreError> put_secret(DbGuard& db, std::string_view account_id, std::string_view kind,
                                          std::string_view value) {
  register_stored_secret(kind, value);
  return write_secret(db, account_id, kind, value);
}

std::expected<std::optional<std::string>, CoreError> get_operator_email(Engine& engine,
                                                                        std::string_view account_id) {
  DbGuard db(engine.store());
  return get_secret(db, account_id, "operator_email");
}

std::expected<void, CoreError> store_session(Engine& engine, std::string_view account_id,
                                             const LoginResponse& login,
                                             const std::optional<std::string>& password, bool ask_password) {
  // The secrets are registered before anything else happens, ahead of the first step that could
  // fail.
  register_secret(login.token, SecretKind::token);
  if (login.refresh_token) register_secret(*login.refresh_token, SecretKind::token);
  if (password) register_secret(*password, SecretKind::password);
  const std::int64_t now = engine.clock.wall_s();
  const std::int64_t lifetime = expires_in_seconds(login.expires_in);
  // Saturates instead of overflowing. The lifetime cannot be negative, since a sign is not read as
  // a digit, so the subtraction itself stays in range.
  const std::int64_t expiry = now > std::numeric_limits<std::int64_t>::max() - lifetime
                                  ? std::numeric_limits<std::int64_t>::max()
                                  : now + lifetime;
  {
    DbGuard db(engine.store());
    auto tx = db->begin();
    if (!tx) return std::unexpected(db_storage_error(tx.error()));
    if (auto w = write_session(db, account_id, login, password, ask_password, expiry); !w) return w;
    if (auto c = tx->commit(); !c) return std::unexpected(db_storage_error(c.error()));
  }
  // Filled after the commit, so the memory copy does not get ahead of the store when a write
  // fails.
  remember_token(engine, account_id, CachedToken{login.token, expiry});
  return {};
}

std::expected<void, CoreError> set_account_state(Engine& engine, std::string_view account_id,
                                                 LockState state) {
  const bool locked = state == LockState::locked;
  // A locked agent inbox is removed from the device altogether instead of being kept as locked.
  // The address is read in its own scope so the guard is closed before the removal starts. If it
  // cannot be read, the account is locked the ordinary way.
  if (locked) {
    std::optional<std::string> address;
    {
      DbGuard db(engine.store());
      if (auto stmt = db->prepare("SELECT address FROM accounts WHERE id = ?1")) {
        if (stmt->bind(1, account_id)) {
          if (auto row = stmt->step(); row && *row) address = read_text(*stmt, 0);
        }
      }
    }
    if (address && is_agent_inbox_address(*address)) {
      mail_base::log::info(kTarget, "agent inbox gone; removed from this device", {{"account", account_id}});
      if (auto removed = remove_account_data(engine, account_id); !removed) return removed;
      publish_event(engine, events::AccountsChanged{});
      publish_event(engine, events::MessagesChanged{std::nullopt});
      return {};
    }
  }
  // The state and the dropped secrets go together or not at all: a state
  // saying the session is gone while its token or password stays stored would
  // keep a secret the user believes deleted.
  std::expected<void, CoreError> written;
  {
    DbGuard db(engine.store());
    auto write = [&]() -> std::expected<void, CoreError> {
      auto tx = db->begin();
      if (!tx) return std::unexpected(db_storage_error(tx.error()));
      // Locking an account twice keeps the first time: locked at 1,000 and again at 5,000,
      // locked_since stays 1,000. An expired session clears it.
      if (auto done = db->run("UPDATE accounts SET state = ?2, locked_since = CASE WHEN ?2 = 'locked' THEN "
                              "coalesce(locked_since, ?3) ELSE NULL END WHERE id = ?1",
                              account_id, std::string_view(locked ? "locked" : "session_expired"),
                              engine.clock.wall_ms());
          !done)
        return std::unexpected(db_storage_error(done.error()));
      // The device id is left in place, because unlock_account reads it to end the old device
      // session.
      for (std::string_view kind : {"token", "refresh", "push_sent"}) {
        if (auto d = delete_secret(db, account_id, kind); !d) return d;
      }
      // An expired session keeps its stored password; a lock deletes it.
      if (locked) {
        if (auto d = delete_secret(db, account_id, "password"); !d) return d;
      }
      if (auto c = tx->commit(); !c) return std::unexpected(db_storage_error(c.error()));
      return {};
    };
    // The lambda lets the early returns end in `written`, so the memory cleanup below runs on
    // failure too. Cached files are removed after a successful commit.
    written = write();
    if (written) remove_files_cache_dir(engine.data_dir, account_id);
  }
  // The service refused the session or it ran out: the copy in memory is of
  // no use whether or not the store could record that.
  engine.auth_state().forget_token(std::string(account_id));
  // A locked account's templates must not stay previewable from memory.
  engine.templates_state().template_cache.lock()->forget_account(account_id);
  // Reported after the memory cleanup; no events are sent, since the stored state did not change.
  if (!written) {
    mail_base::log::error(kTarget, "account state not stored",
                          {{"account", account_id}, {"reason", written.error().message}});
    return written;
  }
  publish_event(engine, events::AccountsChanged{});
  publish_event(engine, events::MessagesChanged{std::nullopt});
  return {};
}

}  // namespace mail_core
