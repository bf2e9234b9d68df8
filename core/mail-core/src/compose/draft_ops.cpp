// Deleting drafts (device drafts and server drafts of the Drafts folder) and
// continuing a server draft on this device.
#include <fmt/format.h>

#include "compose/compose.hpp"
#include "compose/draft_links.hpp"
#include "mail_api/compose_endpoints.hpp"
#include "mail_api/message_endpoints.hpp"
#include "mail_base/log.hpp"
#include "mail_base/try.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/draft_attachments.hpp"
#include "mail_core/drafts.hpp"
#include "mail_core/reading.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_records/records/message_detail.hpp"
#include "store/draft_sync.hpp"
#include "store/sql_steps.hpp"

using mail_records::core_error_text;
using mail_records::CoreError;
using mail_records::Draft;
using mail_records::MessageDetail;
using mail_records::read_message_detail;
using mail_records::to_core_error;
using mail_records::unexpected_response_error;
namespace codes = mail_records::codes;

namespace mail_core {

namespace {

constexpr std::string_view kTarget = "mail_core::compose";

// A send queued from the draft (still inside its undo window, or refused)
// would otherwise go out without the draft, or come back as a row that
// names a draft that no longer exists. A row already being sent stays.
constexpr std::string_view kSqlCancelSends =
    "DELETE FROM outbox WHERE draft_id = ?1 AND state IN ('queued', 'refused')";

// Removes the local draft first, then its uploads, its files and its server copy. The steps after
// the first work from the `draft` argument, since the stored row is already gone.
std::expected<void, CoreError> delete_device_draft(Engine& engine, const Draft& draft) {
  bool cancelled_send = false;
  {
    // The guard covers just these statements: the service calls should not hold the database, and
    // forget_server_draft takes the lock itself.
    DbGuard guard(engine.store());
    OV_DB_TRY(guard->run("DELETE FROM drafts WHERE id = ?1", draft.id));
    OV_DB_TRY(guard->run(kSqlCancelSends, draft.id));
    // Read directly after the outbox delete, as the count belongs to the last statement run.
    cancelled_send = guard->changes() > 0;
  }
  for (const auto& a : draft.attachments) {
    // An entry without an id has no upload to delete.
    if (!a.id) continue;
    // The service keeps an upload nobody sends for a while anyway; its
    // answer changes nothing here.
    (void)authorized_call(engine, draft.account_id, [&](const std::string& token) {
      return mail_api::delete_attachment(engine.api, token, *a.id);
    });
  }
  (void)remove_dir_tree(draft_outgoing_dir(engine, draft.account_id, draft.id));
  if (auto forgotten = forget_server_draft(engine, draft); !forgotten) return forgotten;
  mail_base::log::info(kTarget, "draft deleted", {{"draft", draft.id}, {"cancelled_send", cancelled_send}});
  if (cancelled_send) publish_event(engine, events::OutboxChanged{});
  publish_event(engine, events::MessagesChanged{draft.account_id});
  return {};
}

// Gives the account that owns a stored message, or nullopt when no row matches. With
// `drafts_only`, a message in another folder counts as not found, which keeps delete_draft from
// removing ordinary mail.
std::expected<std::optional<std::string>, CoreError> message_account(Engine& engine, std::string_view id,
                                                                     bool drafts_only) {
  DbGuard guard(engine.store());
  OV_DB_PREPARE(stmt, guard.db(),
                drafts_only ? "SELECT account_id FROM messages WHERE id = ?1 AND folder = 'drafts'"
                            : "SELECT account_id FROM messages WHERE id = ?1");
  OV_DB_TRY(stmt.bind(1, id));
  OV_DB_STEP(found, stmt);
  if (!found) return std::nullopt;
  return stmt.column_text(0);
}

}  // namespace

// Resolves the id in three steps: a device draft, a server draft that a device draft continues,
// and a server draft on its own. The first two end in delete_device_draft, which also retires the
// server copy.
std::expected<void, CoreError> delete_draft(Engine& engine, std::string_view id) {
  auto device = load_draft(engine.store(), id);
  if (device) return delete_device_draft(engine, *device);

  OV_TRY(account, message_account(engine, id, /*drafts_only=*/true));
  // Neither kind of draft matched, so the caller gets the error of the first lookup.
  if (!*account) return std::unexpected(std::move(device.error()));
  OV_TRY(linked, find_draft_by_server_id(engine, id));
  if (*linked) {
    OV_TRY(continued, load_draft(engine.store(), **linked));
    return delete_device_draft(engine, *continued);
  }
  // Queued before the local row goes: if queueing fails, the message stays visible and can be
  // deleted again.
  if (auto queued = queue_draft_delete(engine, **account, {{"serverId", std::string(id)}}, std::string(id));
      !queued)
    return queued;
  if (auto removed = delete_local_message(engine.store(), id); !removed) return removed;
  publish_event(engine, events::MessagesChanged{**account});
  return {};
}

// Reuses the device draft already linked to this message, so continuing twice does not create a
// second one. Otherwise it fetches the message, falls back to the cached detail, and adopts the
// result as a new device draft.
std::expected<Draft, CoreError> continue_draft(Engine& engine, std::string_view id) {
  OV_TRY(linked, find_draft_by_server_id(engine, id));
  if (*linked) {
    if (auto device = load_draft(engine.store(), **linked)) {
      sync_server_draft(engine, *device);
      // Loaded again because the sync may have rewritten the draft, or deleted it when the server
      // copy is gone; in that case the caller gets the load error.
      return load_draft(engine.store(), **linked);
    }
  }

  OV_TRY(account, message_account(engine, id, /*drafts_only=*/false));
  if (!*account)
    return std::unexpected(core_error_text(codes::kNotFound, "This draft is no longer on this device."));

  std::optional<MessageDetail> detail;
  auto fetched = authorized_call(engine, **account, [&](const std::string& token) {
    return mail_api::get_message(engine.api, token, id);
  });
  if (fetched) {
    auto read = read_message_detail(*fetched);
    if (!read) {
      // An answer that cannot be read is an error in its own right and does not fall back to the
      // cache.
      return std::unexpected(to_core_error(unexpected_response_error(read.error().text(), fetched->dump())));
    }
    OV_CHECK(store_message_detail(engine, **account, *read));
    detail = std::move(*read);
  } else if (fetched.error().code == codes::kNotFound) {
    // The service no longer has the message, so the stale local row is removed before the error is
    // returned.
    OV_CHECK(delete_local_message(engine.store(), id));
    return std::unexpected(
        core_error_text(codes::kDraftNotFound, "This draft was sent or discarded on another device."));
  } else {
    // Any other failure, such as a lost connection, can be bridged by a cached detail. Without
    // one, the fetch error is returned, as it tells more than an empty cache.
    OV_TRY(cached, load_cached_detail(engine, id));
    if (!cached->detail) return std::unexpected(std::move(fetched.error()));
    detail = std::move(cached->detail);
  }

  // Carries just the account and the mode; the content comes from the server's detail during
  // adoption.
  Draft base;
  base.account_id = **account;
  base.mode = "draft";
  OV_TRY(adopted, adopt_server_draft(engine, base, *detail));
  {
    // Scoped so that the lock is released before load_draft runs below.
    DbGuard guard(engine.store());
    OV_DB_TRY(guard->run("UPDATE draft_sync SET replaced_at = NULL WHERE draft_id = ?1", adopted->id));
  }
  mail_base::log::info(kTarget, "server draft continued", {{"draft", adopted->id}});
  // Returns the draft as stored, not the value adoption handed back.
  return load_draft(engine.store(), adopted->id);
}

}  // namespace mail_core
