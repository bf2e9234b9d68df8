// Password sign-in and unlock of a mailbox address.
#include "mail_api/auth_endpoints.hpp"
#include "mail_base/log.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_core/workspace.hpp"
#include "store/db_errors.hpp"

namespace mail_core {

namespace {

constexpr std::string_view kTarget = "mail_core::auth";

mail_api::LoginDevice this_device(Engine& engine) {
  const DeviceInfo device = engine.device_info.get();
  return mail_api::LoginDevice{device.name, device.platform};
}

// The id of the active account that has this address, if any.
[[nodiscard]] std::expected<std::optional<std::string>, CoreError> active_account_with(
    Engine& engine, std::string_view address) {
  DbGuard db(engine);
  auto stmt = db->prepare("SELECT id, state FROM accounts WHERE address = ?1");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  if (auto b = stmt->bind(1, address); !b) return std::unexpected(db_storage_error(b.error()));
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(db_storage_error(row.error()));
    if (!*row) return std::optional<std::string>{};
    if (read_text(*stmt, 1) == "active") return read_text(*stmt, 0);
  }
}

}  // namespace

CoreError validation_error(std::string text) {
  CoreError e = core_error_text("validation", text);
  e.kind = ErrorKind::Validation;
  e.fields.push_back(std::move(text));
  return e;
}

std::string normalize_address(std::string_view typed) { return utf8::ascii_lowercase(utf8::trim(typed)); }

std::expected<Account, CoreError> sign_in(Engine& engine, std::string_view typed_address,
                                          const std::string& password, bool ask_password) {
  const std::string address = normalize_address(typed_address);
  register_secret(password, SecretKind::password);
  log::info(kTarget, "signing in", {{"address", address}, {"ask_each_time", ask_password}});
  if (address.find('@') == std::string::npos)
    return std::unexpected(validation_error("That address looks incomplete — use name@example.com."));
  if (password.empty()) return std::unexpected(validation_error("Enter the password for this address."));

  auto active = active_account_with(engine, address);
  if (!active) return std::unexpected(active.error());
  if (*active)
    return std::unexpected(core_error("already_signed_in", "You're already signed in to " + address + "."));

  auto login = mail_api::post_mailbox_login(engine.api, address, password, this_device(engine));
  if (!login) return std::unexpected(to_core_error(std::move(login.error())));

  // A second spelling of a mailbox that is already here (the service answers
  // its own address) must not replace that session: end the new one.
  const std::string answered = utf8::ascii_lowercase(login->mailbox.address);
  if (answered != address) {
    auto same = active_account_with(engine, answered);
    if (!same) return std::unexpected(same.error());
    if (*same) {
      if (login->device) delete_device_in_background(engine.api, login->token, login->device->id);
      return std::unexpected(
          core_error("already_signed_in", "You're already signed in to " + answered + "."));
    }
  }
  return save_signed_in_account(engine, *login, password, ask_password);
}

std::expected<Account, CoreError> unlock_account(Engine& engine, std::string_view account_id,
                                                 const std::string& password) {
  auto account = find_account(engine, account_id);
  if (!account) return std::unexpected(account.error());
  auto operator_email = get_operator_email(engine, account_id);
  if (!operator_email) return std::unexpected(operator_email.error());
  if (*operator_email) {
    auto signed_in =
        sign_in_workspace(engine, **operator_email, password, std::nullopt, account->ask_password);
    if (!signed_in) return std::unexpected(signed_in.error());
    return find_account(engine, account_id);
  }

  register_secret(password, SecretKind::password);
  std::optional<std::string> old_device;
  {
    DbGuard db(engine);
    auto device = get_secret(db, account_id, "device_id");
    if (!device) return std::unexpected(device.error());
    old_device = std::move(*device);
  }
  auto login = mail_api::post_mailbox_login(engine.api, account->address, password, this_device(engine));
  if (!login) return std::unexpected(to_core_error(std::move(login.error())));
  log::info(kTarget, "unlocked", {{"account", account_id}});
  {
    DbGuard db(engine);
    if (auto done =
            db->run("UPDATE accounts SET state = 'active', locked_since = NULL WHERE id = ?1", account_id);
        !done)
      return std::unexpected(db_storage_error(done.error()));
  }
  if (auto stored = store_session(engine, account_id, *login, password, account->ask_password); !stored)
    return std::unexpected(stored.error());
  if (old_device && login->device && login->device->id != *old_device)
    delete_device_in_background(engine.api, login->token, *old_device);
  publish_event(engine, events::AccountsChanged{});
  publish_event(engine, events::MessagesChanged{std::string(account_id)});
  engine.sync_wake.notify();
  return find_account(engine, account_id);
}

}  // namespace mail_core
