// Password sign-in and unlock of a mailbox address.
#include "mail_api/auth_endpoints.hpp"
#include "mail_base/log.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_core/store/accounts.hpp"
#include "store/db_errors.hpp"
#include "workspace/workspace.hpp"

using mail_base::register_secret;
using mail_base::SecretKind;
using mail_records::Account;
using mail_records::core_error;
using mail_records::core_error_text;
using mail_records::CoreError;
using mail_records::ErrorKind;
using mail_records::LoginResponse;
using mail_records::OperatorLogin;
using mail_records::SignInAnswer;
using mail_records::to_core_error;

namespace codes = mail_records::codes;

namespace mail_core {

namespace {

// Signs a mailbox or workspace address in, and unlocks an account already known here. Input is
// normalised and checked locally before the service is asked; the answer is then checked against
// the accounts already active, so that a live session is not replaced. An accepted mailbox login
// goes through save_signed_in_account, which writes the account row, stores the session, publishes
// the change and starts the follow-up work. Workspace logins are handed to the workspace functions
// instead. Unlocking reuses the existing row and swaps its session.
constexpr std::string_view kTarget = "mail_core::auth";

mail_api::LoginDevice this_device(Engine& engine) {
  const DeviceInfo device = engine.device_info.get();
  return mail_api::LoginDevice{device.name, device.platform};
}

// The id of the active account that has this address, if any.
[[nodiscard]] std::expected<std::optional<std::string>, CoreError> active_account_with(
    Engine& engine, std::string_view address) {
  DbGuard db(engine.store());
  auto stmt = db->prepare("SELECT id, state FROM accounts WHERE address = ?1");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  if (auto b = stmt->bind(1, address); !b) return std::unexpected(db_storage_error(b.error()));
  // Rows in another state are skipped, so a locked or expired account does not block signing in
  // again.
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(db_storage_error(row.error()));
    if (!*row) return std::optional<std::string>{};
    if (read_text(*stmt, 1) == "active") return read_text(*stmt, 0);
  }
}

// Whether the mailbox the service answered is already active here, under its
// id or its address: a second spelling of one mailbox must not replace the
// session it has.
std::expected<bool, CoreError> answered_mailbox_active(Engine& engine, const LoginResponse& login) {
  // Looks by id as well as address, because the service may answer with a mailbox whose main
  // address is not the one typed. The answered address is lowercased like typed ones are.
  DbGuard db(engine.store());
  auto stmt = db->prepare("SELECT 1 FROM accounts WHERE (id = ?1 OR address = ?2) AND state = 'active'");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  if (auto b = stmt->bind_all(login.mailbox.id, mail_base::utf8::ascii_lowercase(login.mailbox.address)); !b)
    return std::unexpected(db_storage_error(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(db_storage_error(row.error()));
  return *row;
}

// Refuses a fresh mailbox session of a mailbox that is active here already,
// ending that session on the service again.
std::expected<void, CoreError> refuse_if_signed_in(Engine& engine, const LoginResponse& login,
                                                   const std::string& typed, bool typed_active) {
  // If the caller already found the typed address active, the second lookup is skipped.
  bool active = typed_active;
  if (!active) {
    OV_TRY(answered, answered_mailbox_active(engine, login));
    active = *answered;
  }
  if (!active) return {};
  // The login has just created this device session, and nothing here will store its token, so it
  // is ended in the background. An answer without a device has nothing to end.
  if (login.device) delete_device_in_background(engine.api, login.token, login.device->id);
  return std::unexpected(core_error(codes::kAlreadySignedIn, "You're already signed in to " + typed + "."));
}

}  // namespace

// The order matters: the row exists before the session secrets are written for it, and the session
// is stored before the event and the follow-up, whose calls need a token.
std::expected<Account, CoreError> save_signed_in_account(Engine& engine, const LoginResponse& login,
                                                         const std::optional<std::string>& password,
                                                         bool ask_password) {
  const mail_records::LoginMailbox& mailbox = login.mailbox;
  // The id comes from the service, so it is checked before it is logged or stored.
  if (auto refused = refuse_unsafe_account_id(mailbox)) return std::unexpected(std::move(*refused));
  mail_base::log::info("mail_core::auth", "signed in", {{"account", mailbox.id}});
  {
    DbGuard db(engine.store());
    OV_CHECK(upsert_account_row(db, mailbox, ask_password, engine.clock.wall_ms()));
  }
  OV_CHECK(store_session(engine, mailbox.id, login, password, ask_password));
  publish_event(engine, events::AccountsChanged{});
  // shared_from_this requires the engine to be owned by a shared_ptr; the task then keeps it
  // alive.
  spawn_account_followup(engine.shared_from_this(), mailbox.id);
  return find_account(engine.store(), mailbox.id);
}

// The same text serves as the error's message and as its single field entry.
CoreError validation_error(std::string text) {
  CoreError e = core_error_text(codes::kValidation, text);
  e.kind = ErrorKind::Validation;
  e.fields.push_back(std::move(text));
  return e;
}

std::string normalize_address(std::string_view typed) {
  return mail_base::utf8::ascii_lowercase(mail_base::utf8::trim(typed));
}

std::expected<Account, CoreError> sign_in(Engine& engine, std::string_view typed_address,
                                          const std::string& password, bool ask_password) {
  const std::string address = normalize_address(typed_address);
  register_secret(password, SecretKind::password);
  mail_base::log::info(kTarget, "signing in", {{"address", address}, {"ask_each_time", ask_password}});
  if (address.find('@') == std::string::npos)
    return std::unexpected(validation_error("That address looks incomplete — use name@example.com."));
  if (password.empty()) return std::unexpected(validation_error("Enter the password for this address."));

  // Checked before the request, so a plain repeat does not open a device session that must be
  // ended again.
  OV_TRY(active, active_account_with(engine, address));
  if (*active)
    return std::unexpected(
        core_error(codes::kAlreadySignedIn, "You're already signed in to " + address + "."));

  auto login = mail_api::post_mailbox_login(engine.api, address, password, this_device(engine));
  if (!login) return std::unexpected(to_core_error(std::move(login.error())));

  // Catches the case the first check cannot see: an alias was typed and the service answered with
  // a mailbox active here. The typed address itself is known to be inactive, hence false.
  OV_CHECK(refuse_if_signed_in(engine, *login, address, false));
  return save_signed_in_account(engine, *login, password, ask_password);
}

std::expected<std::vector<Account>, CoreError> sign_in_any(Engine& engine, std::string_view typed_email,
                                                           const std::string& password,
                                                           const std::optional<std::string>& code,
                                                           bool ask_password) {
  // A code that is blank after trimming counts as no code; a real one goes straight to the
  // workspace sign-in.
  if (code && !mail_base::utf8::trim(*code).empty())
    return sign_in_workspace(engine, typed_email, password, code, ask_password);
  const std::string email = normalize_address(typed_email);
  register_secret(password, SecretKind::password);
  mail_base::log::info(kTarget, "signing in", {{"email", email}, {"ask_each_time", ask_password}});
  if (email.find('@') == std::string::npos)
    return std::unexpected(validation_error("Enter your email address — name@example.com."));
  if (password.empty()) return std::unexpected(validation_error("Enter your password."));

  const mail_api::LoginDevice device = this_device(engine);
  SignInAnswer answer;
  auto unified = mail_api::post_sign_in(engine.api, email, password, device);
  if (unified) {
    answer = std::move(*unified);
  } else if (unified.error().status == 404) {
    // A service without the unified sign-in: a workspace account first, then a mailbox.
    auto workspace = mail_api::post_workspace_login(engine.api, email, password);
    if (workspace) {
      // Only a refused login moves on to the mailbox attempt. Another failure, such as a server
      // error, is returned at once, because it says nothing about which kind of account this is.
      // If both are refused, the caller sees the mailbox error.
      answer = std::move(*workspace);
    } else if (workspace.error().kind == ErrorKind::Auth) {
      auto mailbox = mail_api::post_mailbox_login(engine.api, email, password, device);
      if (!mailbox) return std::unexpected(to_core_error(std::move(mailbox.error())));
      answer = std::move(*mailbox);
    } else {
      return std::unexpected(to_core_error(std::move(workspace.error())));
    }
  } else {
    return std::unexpected(to_core_error(std::move(unified.error())));
  }

  if (auto* login = std::get_if<OperatorLogin>(&answer)) {
    // An answer without a token skips this step and goes directly to complete_workspace_login.
    if (login->token) {
      OV_CHECK(forget_sign_outs(engine, email));
    }
    return complete_workspace_login(engine, email, password, *login, ask_password);
  }

  const LoginResponse& login = std::get<LoginResponse>(answer);
  bool typed_active = false;
  {
    // Asked after the answer, unlike in sign_in: until then it is unknown whether the email
    // belongs to a workspace login or a mailbox. The scope closes the guard before
    // refuse_if_signed_in opens its own.
    DbGuard db(engine.store());
    auto stmt = db->prepare("SELECT id FROM accounts WHERE address = ?1 AND state = 'active'");
    if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
    if (auto b = stmt->bind(1, email); !b) return std::unexpected(db_storage_error(b.error()));
    auto row = stmt->step();
    if (!row) return std::unexpected(db_storage_error(row.error()));
    typed_active = *row;
  }
  OV_CHECK(refuse_if_signed_in(engine, login, email, typed_active));
  OV_TRY(account, save_signed_in_account(engine, login, password, ask_password));
  return std::vector<Account>{std::move(*account)};
}

// A refused password returns before the account's state or secrets are touched here. Accounts with
// a stored operator email are unlocked through the workspace sign-in, with no code; the others log
// in to their mailbox directly.
std::expected<Account, CoreError> unlock_account(Engine& engine, std::string_view account_id,
                                                 const std::string& password) {
  OV_TRY(account, find_account(engine.store(), account_id));
  OV_TRY(operator_email, get_operator_email(engine, account_id));
  if (*operator_email) {
    OV_TRY(signed_in,
           sign_in_workspace(engine, **operator_email, password, std::nullopt, account->ask_password, false));
    return find_account(engine.store(), account_id);
  }

  register_secret(password, SecretKind::password);
  std::optional<std::string> old_device;
  {
    // Read now, because store_session overwrites the stored device id.
    DbGuard db(engine.store());
    OV_TRY(device, get_secret(db, account_id, "device_id"));
    old_device = std::move(*device);
  }
  auto login = mail_api::post_mailbox_login(engine.api, account->address, password, this_device(engine));
  if (!login) return std::unexpected(to_core_error(std::move(login.error())));
  mail_base::log::info(kTarget, "unlocked", {{"account", account_id}});
  {
    DbGuard db(engine.store());
    if (auto done =
            db->run("UPDATE accounts SET state = 'active', locked_since = NULL WHERE id = ?1", account_id);
        !done)
      return std::unexpected(db_storage_error(done.error()));
  }
  // Keeps the account's own ask-each-time choice, which decides whether the password or refresh
  // token is stored.
  OV_CHECK(store_session(engine, account_id, *login, password, account->ask_password));
  // The old device session is ended with the new token, once the new session is stored. With "d1"
  // stored and "d2" answered, "d1" is ended; if the service answers "d1" again, nothing is, as
  // that would end the session just opened.
  if (old_device && login->device && login->device->id != *old_device)
    delete_device_in_background(engine.api, login->token, *old_device);
  publish_event(engine, events::AccountsChanged{});
  publish_event(engine, events::MessagesChanged{std::string(account_id)});
  // Wakes the sync after the session is in place.
  engine.sync_wake.notify();
  return find_account(engine.store(), account_id);
}

}  // namespace mail_core
