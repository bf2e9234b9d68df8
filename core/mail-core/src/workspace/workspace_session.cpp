// The workspace login's mailboxes, the workspace session's renewal and the
// operator token for the workspace API.

#include <algorithm>
#include <limits>
#include <mutex>

#include "mail_api/auth_endpoints.hpp"
#include "mail_base/background.hpp"
#include "mail_base/encoding.hpp"
#include "mail_base/log.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_core/sync/account_sync.hpp"
#include "mail_core/token_cache.hpp"
#include "push/push.hpp"
#include "store/db_errors.hpp"
#include "workspace/workspace.hpp"
#include "workspace/workspace_state.hpp"

using mail_base::register_secret;
using mail_base::SecretKind;
using mail_base::spawn_background_task;
using mail_records::Account;
using mail_records::core_error;
using mail_records::CoreError;
using mail_records::ErrorKind;
using mail_records::LoginResponse;
using mail_records::OperatorLogin;
using mail_records::to_core_error;
namespace codes = mail_records::codes;

namespace mail_core {

namespace {

constexpr std::string_view kTarget = "mail_core::workspace";
// Assumed when a token carries no usable "exp" claim, counted from the moment it is stored.
constexpr std::int64_t kDefaultOperatorLifetime = 518'400;  // six days
// One second short of the assumed lifetime. A token with the full 518400 s left is therefore used
// as it is, and one second later it becomes eligible for renewal.
constexpr std::int64_t kRenewWindowEnd = 518'399;
// More than this must be left for workspace_token to reuse a stored token.
constexpr std::int64_t kWorkspaceRequestMargin = 60;

// A signed decimal integer ("+" or "-" first allowed); anything else is 0.
std::int64_t read_i64_or_zero(const std::optional<std::string>& text) {
  // Missing or malformed text reads as 0, an expiry long past, so renew_operator_session treats
  // such a token as one it cannot rely on.
  if (!text || text->empty()) return 0;
  std::string_view s = *text;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // A lone sign has no digits and reads as 0.
  if (s.empty()) return 0;
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    const int d = c - '0';
    // Tested before the multiplication, because signed overflow is undefined. 9223372036854775807
    // is still accepted, while a last digit of 8 fails the test and gives 0, with a minus sign
    // too.
    if (value > (std::numeric_limits<std::int64_t>::max() - d) / 10) return 0;
    value = value * 10 + d;
  }
  return negative ? -value : value;
}

// An account belongs to a workspace when its operator_email secret equals the given address
// exactly. The account's state plays no part, so locked and expired accounts are listed as well.
std::expected<std::vector<std::string>, CoreError> list_operator_account_ids(Engine& engine,
                                                                             std::string_view email) {
  DbGuard db(engine.store());
  auto stmt = db->prepare("SELECT account_id FROM secrets WHERE kind = ?1 AND value = ?2");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  if (auto b = stmt->bind_all(std::string_view("operator_email"), email); !b)
    return std::unexpected(db_storage_error(b.error()));
  std::vector<std::string> ids;
  for (;;) {
    // A step has three outcomes: a storage error, a row, or the end of the rows, which is where
    // the collected ids are returned.
    auto row = stmt->step();
    if (!row) return std::unexpected(db_storage_error(row.error()));
    if (!*row) return ids;
    ids.push_back(stmt->column_text(0));
  }
}

// The kept token's text, and its expiry through `expiry` when asked.
std::optional<std::string> kept_token(Engine& engine, const std::string& account_id,
                                      std::int64_t* expiry = nullptr) {
  auto kept = cached_token(engine, account_id);
  if (!kept) return std::nullopt;
  // Written only when a token was found; otherwise the caller's own starting value stands.
  if (expiry) *expiry = kept->expiry;
  return std::move(kept->token);
}

// Every account is tried; the first failure to record a state is answered,
// so the caller does not report the sessions ended while one is still stored.
[[nodiscard]] std::expected<void, CoreError> expire_operator_accounts(Engine& engine,
                                                                      const std::vector<std::string>& known) {
  // Starts out as success and takes on the first failure only, while the loop still goes through
  // the remaining accounts.
  std::expected<void, CoreError> first;
  for (const auto& id : known) {
    {
      // The inner block releases the guard before set_account_state is called with the engine.
      DbGuard db(engine.store());
      (void)delete_secret(db, id, "operator_token");
    }
    if (auto ended = set_account_state(engine, id, LockState::session_expired); !ended && first)
      first = ended;
  }
  return first;
}

// Best effort: the three results are dropped, so a failed address refresh does not stop the sync
// or the push registration. The shared pointer keeps the engine alive while this runs in the
// background.
void run_workspace_followup(const std::shared_ptr<Engine>& engine, const std::string& account_id) {
  (void)refresh_addresses(*engine, account_id);
  (void)sync_account(*engine, account_id);
  (void)register_push_device(*engine, account_id);
}

// Writes the operator token and its expiry for every known account, so that
// a renewed token is never lost when what follows it fails.
void store_operator_token(Engine& engine, const std::vector<std::string>& known, const std::string& token) {
  // Worked out once, so that every account records the same expiry. Without an "exp" claim and
  // with the clock at 1000000 it becomes 1518400.
  const std::int64_t exp = token_exp_claim(token).value_or(engine.clock.wall_s() + kDefaultOperatorLifetime);
  for (const auto& id : known) {
    DbGuard db(engine.store());
    (void)put_secret(db, id, "operator_token", token);
    (void)put_secret(db, id, "operator_exp", format_i64(exp));
  }
}

// Takes its own guard for a single read. Code that already holds a guard calls get_secret directly
// instead.
std::expected<std::optional<std::string>, CoreError> read_secret(Engine& engine, std::string_view account_id,
                                                                 std::string_view kind) {
  DbGuard db(engine.store());
  return get_secret(db, account_id, kind);
}

// What sign_in_operator_mailboxes needs to know about an existing row. Any state other than
// "active" leaves the second flag false, whether the account is locked or its session expired.
struct StoredRow {
  bool ask_password = false;
  bool active = false;
};

// The row of an account already on this device, if any.
std::expected<std::optional<StoredRow>, CoreError> stored_row(Engine& engine, const std::string& id) {
  DbGuard db(engine.store());
  auto stmt = db->prepare("SELECT ask_password, state FROM accounts WHERE id = ?1");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  if (auto b = stmt->bind(1, id); !b) return std::unexpected(db_storage_error(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(db_storage_error(row.error()));
  // A missing row is a success with nothing in it, which the caller reads as an address new to
  // this device.
  if (!*row) return std::optional<StoredRow>{};
  return std::optional<StoredRow>{StoredRow{stmt->column_int64(0) != 0, stmt->column_text(1) == "active"}};
}

}  // namespace

// Takes the text between the first and second dot, so "h.p.s" yields "p"; if there is no second
// dot, everything after the first is used. Any failure to split, decode or parse, or a missing
// claim, gives an empty result and no exception.
std::optional<nlohmann::json> token_claim(std::string_view token, std::string_view name) {
  const auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view middle = token.substr(first + 1);
  middle = middle.substr(0, middle.find('.'));
  while (!middle.empty() && middle.back() == '=') middle.remove_suffix(1);
  auto bytes = mail_base::encoding::base64url_decode(middle);
  if (!bytes) return std::nullopt;
  // The last argument turns parse exceptions off; bad input comes back as a discarded value, which
  // the next line tests.
  auto claims = nlohmann::json::parse(*bytes, nullptr, false);
  if (claims.is_discarded() || !claims.is_object()) return std::nullopt;
  auto it = claims.find(std::string(name));
  if (it == claims.end()) return std::nullopt;
  return *it;
}

std::optional<std::int64_t> token_exp_claim(std::string_view token) {
  auto exp = token_claim(token, "exp");
  if (!exp) return std::nullopt;
  // The JSON library counts unsigned numbers as integers too and parses non-negative ones as
  // unsigned. This branch is thus left with the negative values, and an ordinary expiry goes
  // through the range check below.
  if (exp->is_number_integer() && !exp->is_number_unsigned()) return exp->get<std::int64_t>();
  if (exp->is_number_unsigned() &&
      exp->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(exp->get<std::uint64_t>());
  // Reached by strings, fractions and values beyond 64 signed bits; callers then fall back to an
  // expiry of their own.
  return std::nullopt;
}

// The provider is what the browser sign-in recorded under "operator_via". Anything but the two
// known names, including none at all, gets the wording for a password.
CoreError session_ended_error(std::string_view email, const std::optional<std::string>& via) {
  const std::string who(email);
  if (via == "google")
    return core_error(codes::kSessionExpired,
                      "Your Ornevo sign-in ended — continue with Google as " + who + " to keep reading.");
  if (via == "apple")
    return core_error(codes::kSessionExpired,
                      "Your Ornevo sign-in ended — continue with Apple as " + who + " to keep reading.");
  return core_error(codes::kSessionExpired,
                    "Your Ornevo sign-in ended — enter the password for " + who + " to continue.");
}

std::expected<bool, CoreError> add_operator_account(Engine& engine, const LoginResponse& login,
                                                    bool ask_password) {
  // The id comes from the service's answer, so it is examined before a row is written under it.
  if (auto refused = refuse_unsafe_account_id(login.mailbox)) return std::unexpected(std::move(*refused));
  DbGuard db(engine.store());
  return upsert_account_row(db, login.mailbox, ask_password, engine.clock.wall_ms());
}

// Fetches the mailbox list once, then stores a session and the workspace secrets for each mailbox
// in turn. Without `known` this is a first sign-in; with it, a renewal, which respects sign-outs,
// leaves accounts waiting for their password alone and locks those no longer listed. An error
// part-way returns at once, and the mailboxes handled before it keep what was stored.
std::expected<std::vector<std::string>, CoreError> sign_in_operator_mailboxes(
    Engine& engine, const std::string& operator_token, std::string_view email,
    const std::optional<std::string>& password, const std::optional<std::vector<std::string>>& known,
    bool ask_password) {
  register_secret(operator_token, SecretKind::token);
  auto answer = mail_api::post_operator_mailboxes(engine.api, operator_token);
  if (!answer) {
    // A 404 is taken to mean that the server has no such endpoint, hence the separate message;
    // other errors are passed on converted.
    if (answer.error().status == 404)
      return std::unexpected(
          core_error(codes::kWorkspaceSigninUnavailable,
                     "This Ornevo server does not offer signing in with your account yet — "
                     "sign in with an address instead."));
    return std::unexpected(to_core_error(std::move(answer.error())));
  }
  // An empty list is an error only for a first sign-in. In a renewal it goes on, so that the known
  // accounts are locked further down.
  if (answer->mailboxes.empty() && !known)
    return std::unexpected(core_error(codes::kNoAddresses,
                                      "This Ornevo account has no addresses yet. Create one in the dashboard "
                                      "under Inbox, then sign in again."));
  // One operator token serves all the mailboxes, so they share one expiry.
  const std::int64_t exp =
      token_exp_claim(operator_token).value_or(engine.clock.wall_s() + kDefaultOperatorLifetime);
  const bool have_password = password && !password->empty();
  const auto is_known = [&](const std::string& id) {
    return known && std::find(known->begin(), known->end(), id) != known->end();
  };
  // Three results of the loop: the ids stored in this run, those among them whose row is new, and
  // those skipped because they wait for their password. The last group is kept so that the locking
  // pass does not mistake it for removed addresses.
  std::vector<std::string> listed;
  std::vector<std::string> fresh;
  std::vector<std::string> held_back;
  for (const LoginResponse& mailbox : answer->mailboxes) {
    const std::string& id = mailbox.mailbox.id;
    // Each address keeps its own ask-password switch; the flag given here is
    // that of a new row (the one the user chose at sign-in, or during a
    // renewal that of the address being renewed).
    OV_TRY(row, stored_row(engine, id));
    bool ask = ask_password;
    // An address with a row, or one in the known list, is not subject to the sign-out mark.
    if (!*row && !is_known(id)) {
      // The user signed this address out of this device: a renewal or an
      // unlock of the workspace does not bring it back, only signing in with
      // the workspace again does (forget_sign_outs).
      OV_TRY(gone, read_secret(engine, id, "signed_out"));
      // The mark holds the e-mail of the workspace it was signed out from, so one that belongs to
      // a different workspace does not keep the address away.
      if (*gone && **gone == email) continue;
    }
    if (known) {
      // Waiting for its password: only the password opens it again.
      if (*row && (*row)->ask_password && !(*row)->active) {
        // Noted so that the pass below neither locks it nor takes it for gone from the workspace.
        held_back.push_back(id);
        continue;
      }
    }
    if (*row) ask = (*row)->ask_password;
    // Read before store_session runs, so that the comparison below still sees the earlier device
    // id.
    OV_TRY(old_device, read_secret(engine, id, "device_id"));
    OV_TRY(added, add_operator_account(engine, mailbox, ask));
    OV_CHECK(store_session(engine, id, mailbox, std::nullopt, ask));
    // A new device session replaces this device's earlier one (an address
    // signed in on its own before, or the last renewal's): the service would
    // otherwise list this computer twice.
    if (*old_device && mailbox.device && mailbox.device->id != **old_device)
      delete_device_in_background(engine.api, mailbox.token, **old_device);
    {
      DbGuard db(engine.store());
      // A lambda, so that each write can stop the sequence with its own error while the guard
      // covers them all.
      auto write = [&]() -> std::expected<void, CoreError> {
        if (auto d = delete_secret(db, id, "refresh"); !d) return d;
        if (auto d = delete_secret(db, id, "password"); !d) return d;
        if (auto w = put_secret(db, id, "operator_token", operator_token); !w) return w;
        if (auto w = put_secret(db, id, "operator_exp", format_i64(exp)); !w) return w;
        if (auto w = put_secret(db, id, "operator_email", email); !w) return w;
        // Three cases. A password given for an address that does not ask for it is stored. A
        // renewal without one leaves an existing row that does not ask untouched. Everything else
        // deletes it: an address that asks, a new row without a password, or a first sign-in
        // without one.
        if (!ask && have_password) return put_secret(db, id, "operator_password", *password);
        // A renewal without the password (the renewed address asks for it)
        // leaves another address's kept password as it is.
        if (!ask && known && *row) return {};
        return delete_secret(db, id, "operator_password");
      };
      OV_CHECK(write());
    }
    listed.push_back(id);
    if (*added) fresh.push_back(id);
  }
  if (known) {
    // Known accounts that were neither stored nor held back are missing from the workspace's
    // answer, so they are locked; their rows are not deleted here.
    for (const auto& id : *known) {
      if (std::find(listed.begin(), listed.end(), id) != listed.end()) continue;
      if (std::find(held_back.begin(), held_back.end(), id) != held_back.end()) continue;
      mail_base::log::info(kTarget, "address no longer in the workspace; locked", {{"account", id}});
      OV_CHECK(set_account_state(engine, id, LockState::locked));
    }
  }
  publish_event(engine, events::AccountsChanged{});
  for (const auto& id : listed) {
    // A first sign-in starts the follow-up for every listed address, a renewal only for rows it
    // has just created, so that renewing does not set off a full round of syncs.
    if (known && std::find(fresh.begin(), fresh.end(), id) == fresh.end()) continue;
    // The captured shared pointer keeps the engine alive until the task ends, which requires the
    // engine itself to be owned by one.
    spawn_background_task("ov-ws-followup",
                          [engine = engine.shared_from_this(), id] { run_workspace_followup(engine, id); });
  }
  return listed;
}

std::expected<void, CoreError> forget_sign_outs(Engine& engine, std::string_view email) {
  DbGuard db(engine.store());
  // Removes the marks of this one workspace, whichever accounts they belong to. Finding none is a
  // success as well.
  if (auto done = db->run("DELETE FROM secrets WHERE kind = 'signed_out' AND value = ?1", email); !done)
    return std::unexpected(db_storage_error(done.error()));
  return {};
}

std::expected<std::vector<Account>, CoreError> complete_workspace_login(Engine& engine,
                                                                        std::string_view email,
                                                                        const std::string& password,
                                                                        const OperatorLogin& answer,
                                                                        bool ask_password) {
  // Without a token the answer is either a two-factor demand with its challenge or something this
  // code cannot use.
  if (!answer.token) {
    if (answer.mfa_required && answer.challenge_token) {
      register_secret(*answer.challenge_token, SecretKind::token);
      *engine.workspace_state().pending_two_factor.lock() =
          PendingTwoFactor{std::string(email), *answer.challenge_token, password, ask_password};
      return std::unexpected(
          core_error(codes::kMfaRequired, "Enter the 6-digit code from your authenticator app."));
    }
    return std::unexpected(core_error(codes::kUnexpectedAnswer,
                                      "Ornevo answered in a way this app does not understand. Try again."));
  }
  // Kept only for the addresses that do not ask for it (decided per address).
  std::optional<std::string> keep;
  // An empty password stays an empty optional, so it cannot be stored as if it were a real one.
  if (!password.empty()) keep = password;
  // No known accounts are passed, so the rules of a first sign-in apply.
  OV_TRY(ids, sign_in_operator_mailboxes(engine, *answer.token, email, keep, std::nullopt, ask_password));
  OV_TRY(accounts, list_accounts(engine.store()));
  return retain_listed_accounts(std::move(*accounts), *ids);
}

std::vector<Account> retain_listed_accounts(std::vector<Account> accounts,
                                            const std::vector<std::string>& ids) {
  // Removes in place, so the result keeps the order of the account list and not that of the ids.
  // An id without an account is ignored.
  std::erase_if(accounts,
                [&](const Account& a) { return std::find(ids.begin(), ids.end(), a.id) == ids.end(); });
  return accounts;
}

// Goes from the cheapest way to the most costly: a token another thread has just fetched, the
// stored operator token (extended first when the service allows it), then a fresh login with the
// kept password. Only when these are exhausted are the workspace's accounts marked as expired.
// Runs without a database guard because it makes network calls.
std::expected<std::string, CoreError> renew_operator_session(Engine& engine, std::string_view account_id,
                                                             std::string_view workspace_email) {
  assert_no_db_guard("renew_operator_session");
  const std::string id(account_id);
  const std::string email(workspace_email);
  // Read before waiting for the lock, so that a different token found afterwards shows that
  // another thread renewed in the meantime.
  const std::optional<std::string> seen = kept_token(engine, id);

  // One lock per workspace: two of its mailboxes renewing at once would each spend the shared
  // operator token. The prefix keeps this key apart from one made of a bare account id. The
  // account's own renewal lock is already held here, so the order is account first, workspace
  // second.
  const std::shared_ptr<std::mutex> lock = renewal_lock(engine, "operator:" + email);
  std::lock_guard hold(*lock);

  {
    std::int64_t expiry = 0;
    auto now_cached = kept_token(engine, id, &expiry);
    // The cached token is accepted only if it has enough time left and is not the one seen before
    // the wait. An unchanged token is not enough, since the caller already had it and asked for a
    // new one.
    if (now_cached && expiry - engine.clock.wall_s() > kTokenFreshnessSeconds &&
        (!seen || *now_cached != *seen))
      return std::move(*now_cached);
  }

  // Listed under the workspace lock, after any other renewal of the same workspace has finished.
  OV_TRY(known, list_operator_account_ids(engine, email));

  // Matters only for addresses that are new to this device; existing rows keep their own switch in
  // sign_in_operator_mailboxes.
  bool ask_password = false;
  std::optional<std::string> token;
  std::int64_t stored_exp = 0;
  std::optional<std::string> password;
  {
    // All stored values are read under one guard, which is released before the network calls
    // below.
    DbGuard db(engine.store());
    if (auto stmt = db->prepare("SELECT ask_password FROM accounts WHERE id = ?1")) {
      if (stmt->bind(1, id)) {
        if (auto row = stmt->step(); row && *row) ask_password = stmt->column_int64(0) != 0;
      }
    }
    OV_TRY(t, get_secret(db, id, "operator_token"));
    OV_TRY(e, get_secret(db, id, "operator_exp"));
    OV_TRY(p, get_secret(db, id, "operator_password"));
    token = std::move(*t);
    stored_exp = read_i64_or_zero(*e);
    password = std::move(*p);
  }

  const std::int64_t now = engine.clock.wall_s();
  // Extends the token only inside a window: more than the freshness margin left, but no more than
  // 518399 s. A token outside it is not sent for renewal; one with 518400 s left goes straight on
  // to the mailbox request.
  if (token && stored_exp - now > kTokenFreshnessSeconds && stored_exp - now <= kRenewWindowEnd) {
    auto renewed = mail_api::post_workspace_renew(engine.api, *token);
    if (!renewed) {
      // A refused extension is only logged, as the old token may still have time left and is tried
      // below.
      mail_base::log::info(kTarget, "account sign-in not renewed",
                           {{"code", renewed.error().code},
                            {"status", renewed.error().status ? std::to_string(*renewed.error().status)
                                                              : std::string("none")}});
    } else if (renewed->token) {
      register_secret(*renewed->token, SecretKind::token);
      mail_base::log::info(kTarget, "account sign-in renewed", {{"account", id}});
      token = *renewed->token;
      // Kept at once: the service may have ended the old token already.
      store_operator_token(engine, *known, *token);
    }
  }

  // Stands for "no usable token" until a request replaces it. The empty text does not reach the
  // caller, because the password step below acts on this code and either returns another error or
  // assigns a new result.
  std::expected<std::vector<std::string>, CoreError> result =
      std::unexpected(core_error(codes::kOperatorExpired, ""));
  if (token) {
    // The token's own claim comes first, since after an extension stored_exp still describes the
    // old token.
    const std::int64_t exp = token_exp_claim(*token).value_or(stored_exp);
    if (exp - engine.clock.wall_s() > kTokenFreshnessSeconds)
      result = sign_in_operator_mailboxes(engine, *token, email, password, *known, ask_password);
  }

  // Only a refusal or an expired token leads to the password. A network failure, for instance,
  // skips this and is returned further down, leaving the accounts' states as they are for a later
  // attempt.
  if (!result && (result.error().kind == ErrorKind::Auth || result.error().code == codes::kOperatorExpired)) {
    OV_TRY(via, read_secret(engine, id, "operator_via"));
    if (!password) {
      // Recording comes before reporting: if a state cannot be written, that error is returned in
      // place of the message that the session ended.
      OV_CHECK(expire_operator_accounts(engine, *known));
      return std::unexpected(session_ended_error(email, *via));
    }
    auto login = mail_api::post_workspace_login(engine.api, email, *password);
    if (!login) {
      if (login.error().kind == ErrorKind::Auth || login.error().code == codes::kInvalidCredentials) {
        // A refused password is removed from every account of the workspace, so that none of them
        // tries it again. Other login errors leave the passwords in place.
        for (const auto& k : *known) {
          DbGuard db(engine.store());
          (void)delete_secret(db, k, "operator_password");
        }
        OV_CHECK(expire_operator_accounts(engine, *known));
        return std::unexpected(session_ended_error(email, std::nullopt));
      }
      return std::unexpected(to_core_error(std::move(login.error())));
    }
    // A login that is accepted but carries no token, as with a two-factor demand, cannot be
    // finished without the user, so the sessions end here.
    if (!login->token) {
      OV_CHECK(expire_operator_accounts(engine, *known));
      return std::unexpected(session_ended_error(email, std::nullopt));
    }
    // Runs the same renewal rules as the first attempt, now with the token from the fresh login.
    // There is no third way, so its error is final.
    result = sign_in_operator_mailboxes(engine, *login->token, email, password, *known, ask_password);
    if (!result) return std::unexpected(result.error());
  }
  if (!result) return std::unexpected(result.error());

  // The call above renews the workspace as a whole, so its success does not mean that this address
  // was among the mailboxes stored.
  if (std::find(result->begin(), result->end(), id) == result->end()) {
    // Kind Auth as every account_locked: callers that branch on the kind
    // treat a lock alike wherever it came from.
    CoreError locked =
        core_error(codes::kAccountLocked, "This address was removed from your Ornevo account.");
    locked.kind = ErrorKind::Auth;
    return std::unexpected(std::move(locked));
  }
  // sign_in_operator_mailboxes answers ids and not tokens, so the new access token is read back
  // from the cache.
  if (auto fresh = kept_token(engine, id)) return std::move(*fresh);
  return std::unexpected(session_ended_error(email, std::nullopt));
}

// Reuses the stored operator token when its own "exp" claim leaves more than 60 s: 61 s is enough,
// 60 s leads to a renewal. A token without a readable claim is renewed too, whatever expiry is
// stored beside it.
std::expected<std::string, CoreError> workspace_token(Engine& engine, std::string_view account_id,
                                                      std::string_view workspace_email, bool force) {
  if (!force) {
    OV_TRY(token, read_secret(engine, account_id, "operator_token"));
    if (*token) {
      auto exp = token_exp_claim(**token);
      if (exp && *exp - engine.clock.wall_s() > kWorkspaceRequestMargin) return std::move(**token);
    }
  }
  // Called for its effect and its errors. What it returns is the mailbox's access token; the
  // operator token that is wanted here has been stored along the way and is read next.
  OV_TRY(renewed, renew_operator_session(engine, account_id, workspace_email));
  OV_TRY(token, read_secret(engine, account_id, "operator_token"));
  // The read itself worked, but the account holds no operator token.
  if (!*token)
    return std::unexpected(
        core_error(codes::kWorkspaceSigninRequired,
                   "Contacts come from your Ornevo account. Sign in with it to see them here."));
  return std::move(**token);
}

std::expected<std::optional<std::pair<std::string, std::string>>, CoreError> pick_workspace_account(
    Engine& engine, const std::optional<std::string>& requested) {
  DbGuard db(engine.store());
  // The join leaves out accounts without a workspace e-mail. The comparison is 1 for the requested
  // id and 0 for others, so descending order puts that account first; if it is not among the rows,
  // the lowest position wins.
  auto stmt = db->prepare(
      "SELECT a.id, s.value FROM accounts a\n"
      "  JOIN secrets s ON s.account_id = a.id AND s.kind = ?1\n"
      "  WHERE a.state = 'active'\n"
      "  ORDER BY (a.id = ?2) DESC, a.position ASC\n"
      "  LIMIT 1");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  if (auto b = stmt->bind_all(std::string_view("operator_email"), requested); !b)
    return std::unexpected(db_storage_error(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(db_storage_error(row.error()));
  // No such account is a success with nothing in it, not an error.
  if (!*row) return std::optional<std::pair<std::string, std::string>>{};
  std::string id = stmt->column_text(0);
  std::string email = stmt->column_text(1);
  return std::optional<std::pair<std::string, std::string>>{std::pair{std::move(id), std::move(email)}};
}

std::expected<std::optional<std::string>, CoreError> contacts_account(
    Engine& engine, const std::optional<std::string>& requested) {
  OV_TRY(picked, pick_workspace_account(engine, requested));
  if (!*picked) return std::optional<std::string>{};
  // Hands on only the workspace e-mail; the id of the account that was picked is dropped.
  return std::optional<std::string>{(*picked)->second};
}

}  // namespace mail_core
