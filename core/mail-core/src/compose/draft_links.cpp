/*
 * Manages the link between a device draft and its copy on the service, kept as a draft_sync row
 * beside queued rows in pending_ops. Local edits take precedence: the server's version is adopted
 * only when nothing waits to be pushed. Retiring a link drops queued pushes first, then queues the
 * server deletion, and removes the link row last.
 */
#include "compose/draft_links.hpp"

#include "mail_api/message_endpoints.hpp"
#include "mail_api/wire.hpp"
#include "mail_base/background.hpp"
#include "mail_base/try.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/draft_attachments.hpp"
#include "mail_core/drafts.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_core/sync/folder_sync.hpp"
#include "mail_records/records/message_detail.hpp"
#include "store/draft_sync.hpp"
#include "store/sql_steps.hpp"

using mail_base::spawn_background_task;
using mail_records::CoreError;
using mail_records::data_error;
using mail_records::Draft;
using mail_records::read_message_detail;
namespace codes = mail_records::codes;

namespace mail_core {

// A row in state 'sent' still counts, while a refused one does not, so a refused draft is again
// open to changes.
std::expected<bool, CoreError> is_draft_being_sent(Engine& engine, std::string_view draft_id) {
  DbGuard guard(engine.store());
  OV_DB_PREPARE(stmt, guard.db(),
                "SELECT 1 FROM outbox WHERE draft_id = ?1 AND state IN ('queued','sending','sent')");
  OV_DB_TRY(stmt.bind(1, draft_id));
  OV_DB_STEP(found, stmt);
  return found;
}

std::expected<void, CoreError> drop_pending_draft_push(Engine& engine, std::string_view draft_id) {
  DbGuard guard(engine.store());
  // For pushes the message_id column holds the device draft's id, unlike draft_delete rows, which
  // hold the server id there.
  OV_DB_TRY(guard->run("DELETE FROM pending_ops WHERE kind = 'draft_push' AND message_id = ?1", draft_id));
  return {};
}

std::expected<bool, CoreError> has_unpushed_draft_changes(Engine& engine, const Draft& draft,
                                                          std::int64_t pushed_at) {
  // An edit at 150 after a push at 100 is unpushed. Equal or later push times are not enough on
  // their own, as a push may still be queued.
  if (pushed_at < draft.updated_at) return true;
  return has_pending_draft_push(engine.store(), draft.id);
}

std::expected<std::optional<std::string>, CoreError> find_draft_by_server_id(Engine& engine,
                                                                             std::string_view server_id) {
  DbGuard guard(engine.store());
  OV_DB_PREPARE(stmt, guard.db(), "SELECT draft_id FROM draft_sync WHERE server_id = ?1");
  OV_DB_TRY(stmt.bind(1, server_id));
  OV_DB_STEP(found, stmt);
  if (!found) return std::nullopt;
  return stmt.column_text(0);
}

std::expected<void, CoreError> forget_server_draft(Engine& engine, const Draft& draft) {
  // A push left in the queue could write the server copy again after its deletion was queued.
  if (auto dropped = drop_pending_draft_push(engine, draft.id); !dropped) return dropped;
  OV_TRY(stored, load_draft_sync_row(engine.store(), draft.id));
  std::optional<DraftSyncRow> row = *stored;
  // Without a link row, the server id stored on the draft itself still lets the copy be deleted.
  if (!row && draft.server_draft_id) {
    row.emplace();
    row->server_id = draft.server_draft_id;
  }
  if (row && row->server_id) {
    if (auto queued =
            queue_draft_delete(engine, draft.account_id, {{"serverId", *row->server_id}}, row->server_id);
        !queued)
      return queued;
    (void)delete_local_message(engine.store(), *row->server_id);
  } else if (row && row->attempt_body && row->attempt_key) {
    // No server id is known, but a create was attempted. Its body goes along with the original
    // key, so that the replay can be recognised as the same create. Parsing reports bad JSON as a
    // discarded value and does not throw.
    auto body = nlohmann::json::parse(*row->attempt_body, nullptr, false);
    if (body.is_discarded()) return std::unexpected(data_error("the stored draft push is not JSON"));
    if (auto queued =
            queue_draft_delete(engine, draft.account_id,
                               {{"create", std::move(body)}, {"createKey", *row->attempt_key}}, std::nullopt);
        !queued)
      return queued;
  }
  // Last, because the row holds the id or the attempt needed above: if queueing fails, it is still
  // there for another try.
  DbGuard guard(engine.store());
  OV_DB_TRY(guard->run("DELETE FROM draft_sync WHERE draft_id = ?1", draft.id));
  return {};
}

void sync_server_draft(Engine& engine, const Draft& draft) {
  auto link = load_draft_sync_row(engine.store(), draft.id);
  if (!link || !*link || !(*link)->server_id) return;
  const DraftSyncRow row = **link;
  // The device's edits win until their push settles any conflict.
  auto unpushed = has_unpushed_draft_changes(engine, draft, row.pushed_at);
  // A failed check is treated like unpushed edits, so the server's version never replaces the
  // draft on uncertain grounds.
  if (!unpushed || *unpushed) return;
  auto fetched = authorized_call(engine, draft.account_id, [&](const std::string& token) {
    return mail_api::get_message(engine.api, token, *row.server_id);
  });
  if (!fetched) {
    // A failed delete leaves the draft for the next reconcile to try again.
    if (fetched.error().code == codes::kNotFound) (void)delete_local_draft(engine, draft);
    return;
  }
  auto server = read_message_detail(*fetched);
  if (!server) return;
  if (server->row.folder != "drafts") {
    (void)delete_local_draft(engine, draft);  // sent or moved away elsewhere; retried on failure
    return;
  }
  // The received time, formatted as a date string, serves as the version; when it equals the
  // stored one there is nothing to adopt.
  const std::optional<std::string> version =
      mail_api::datetime_from_millis(server->row.received_at.unix_ms());
  if (version == row.server_version) return;
  (void)adopt_server_draft(engine, draft, *server);
}

void spawn_sent_folder_sync(const std::shared_ptr<Engine>& engine, std::string_view account_id) {
  // The task may outlive the caller, so it shares ownership of the engine and copies the account
  // id out of the view.
  spawn_background_task("ov-sync-sent", [engine, account = std::string(account_id)] {
    (void)sync_folder_page(*engine, account, "sent");
  });
}

}  // namespace mail_core
