// Work a sign-in starts and nobody waits for.
#include "mail_api/mailbox_endpoints.hpp"
#include "mail_base/background.hpp"
#include "mail_base/runtime.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/sync/account_sync.hpp"
#include "mail_records/ids.hpp"
#include "push/push.hpp"

using mail_base::spawn_background_task;
using mail_records::new_idempotency_key;

namespace mail_core {

// Starts background tasks whose results are dropped: the first refresh of a new account, and the
// ending of a device session. The follow-up task holds a shared pointer to the engine and its own
// copy of the account id, so both outlive the caller's references.
void spawn_account_followup(const std::shared_ptr<Engine>& engine, std::string_view account_id) {
  spawn_background_task("ov-followup",
                        [engine, id = std::string(account_id)] { run_account_followup(engine, id); });
}

void run_account_followup(const std::shared_ptr<Engine>& engine, const std::string& account_id) {
  // Each step's failure is its own business: the next step runs anyway.
  (void)refresh_addresses(*engine, account_id);
  (void)sync_account(*engine, account_id);
  (void)register_push_device(*engine, account_id);
}

// The client is copied and the strings are moved into the task, so the caller may return before
// the request is sent.
void delete_device_in_background(const mail_api::ApiClient& api, std::string token, std::string device_id) {
  spawn_background_task("ov-end-device", [api, token = std::move(token), device_id = std::move(device_id)] {
    (void)mail_api::delete_device(api, token, device_id, new_idempotency_key());
  });
}

}  // namespace mail_core
