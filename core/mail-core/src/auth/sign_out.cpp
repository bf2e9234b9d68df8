// Signing an address out of this device.
#include <future>

#include "mail_api/mailbox_endpoints.hpp"
#include "mail_base/background.hpp"
#include "mail_base/try.hpp"
#include "mail_core/account_removal.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_records/ids.hpp"
#include "push/push.hpp"

using mail_base::spawn_background_task;
using mail_records::AccountState;
using mail_records::CoreError;
using mail_records::new_idempotency_key;

namespace mail_core {

namespace {

constexpr auto kSignOutLimit = std::chrono::seconds(8);

// Runs `work` on its own thread and waits for it at most the sign-out limit;
// work that is still running then is left to finish on its own (its answer
// is dropped), so the caller never waits longer.
template <typename Work>
void within_sign_out_limit(Work work) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  spawn_background_task("ov-sign-out", [work = std::move(work), done]() mutable {
    work();
    done->set_value();
  });
  finished.wait_for(kSignOutLimit);
}

}  // namespace

std::expected<void, CoreError> sign_out(Engine& engine, std::string_view account_id) {
  std::optional<std::string> device_id;
  {
    DbGuard db(engine.store());
    OV_TRY(device, get_secret(db, account_id, "device_id"));
    device_id = std::move(*device);
  }
  auto account = find_account(engine.store(), account_id);
  const bool active = account && account->state == AccountState::active;
  const std::string id(account_id);
  if (active && device_id) {
    within_sign_out_limit([engine = engine.shared_from_this(), id, device = *device_id] {
      const std::string key = new_idempotency_key();
      unregister_push_device(*engine, id);
      (void)authorized_call(*engine, id, [&](const std::string& token) {
        return mail_api::delete_device(engine->api, token, device, key);
      });
    });
  }
  std::optional<std::string> operator_email;
  {
    DbGuard db(engine.store());
    OV_TRY(email, get_secret(db, account_id, "operator_email"));
    operator_email = std::move(*email);
  }
  if (!(active && device_id)) {
    if (active && operator_email) {
      within_sign_out_limit(
          [engine = engine.shared_from_this(), id] { unregister_push_device(*engine, id); });
    }
  }
  if (auto removed = remove_account_data(engine, account_id); !removed) return removed;
  if (operator_email) {
    // The workspace still lists this address; its next renewal must not sign
    // it in again. The mark names the workspace and goes when the address is
    // signed in again.
    DbGuard db(engine.store());
    if (auto kept = put_secret(db, account_id, "signed_out", *operator_email); !kept) return kept;
  }
  publish_event(engine, events::AccountsChanged{});
  publish_event(engine, events::MessagesChanged{std::nullopt});
  return {};
}

}  // namespace mail_core
