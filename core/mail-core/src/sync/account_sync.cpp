// Account sync through the change feed, with its fall-backs to folder pages.
#include "mail_core/sync/account_sync.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_map>
#include <utility>

#include "mail_api/message_endpoints.hpp"
#include "mail_base/try.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_core/sync/folder_sync.hpp"
#include "store/db_errors.hpp"
#include "store/message_rows.hpp"
#include "store/sql_steps.hpp"
#include "store/sync_store.hpp"
#include "sync/sync_helpers.hpp"

using mail_records::ApiError;
using mail_records::CoreError;
using mail_records::ErrorKind;
using mail_records::MessageRow;
using mail_records::read_record;
using mail_records::ReadResult;
using mail_records::unexpected_response_error;
namespace codes = mail_records::codes;

namespace mail_core {

ReadResult<ChangesResponse> read_changes_response(const nlohmann::json& value) {
  return read_record<ChangesResponse>(value);
}

std::expected<ChangesResponse, ApiError> get_changes(const mail_api::ApiClient& api, std::string_view token,
                                                     const std::optional<std::string>& cursor) {
  OV_TRY(value, mail_api::get_changes(api, token, cursor, kFeedPageLimit));
  auto changes = read_changes_response(*value);
  if (!changes)
    return std::unexpected(unexpected_response_error(
        changes.error().text(), value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
  return std::move(*changes);
}

std::expected<FeedState, CoreError> read_feed_state(Engine& engine, std::string_view account_id) {
  DbGuard db(engine.store());
  OV_DB_PREPARE(stmt, db.db(), "SELECT cursor, unsupported_until FROM feed_state WHERE account_id = ?1");
  OV_DB_TRY(stmt.bind_all(account_id));
  OV_DB_STEP(row, stmt);
  if (!row) return FeedState{};
  return FeedState{stmt.column_optional_text(0), stmt.column_int64(1)};
}

std::expected<void, CoreError> write_feed_state(Engine& engine, std::string_view account_id,
                                                const std::optional<std::string>& cursor,
                                                std::int64_t unsupported_until) {
  const std::int64_t now = engine.clock.wall_ms();
  DbGuard db(engine.store());
  OV_DB_TRY(
      db->run("INSERT INTO feed_state (account_id, cursor, unsupported_until, last_feed_at)"
              " VALUES (?1, ?2, ?3, ?4)\n"
              "ON CONFLICT(account_id) DO UPDATE SET cursor = excluded.cursor,\n"
              "unsupported_until = excluded.unsupported_until, last_feed_at = excluded.last_feed_at",
              account_id, cursor, unsupported_until, now));
  return {};
}

std::expected<bool, CoreError> apply_removed_change(Engine& engine, std::string_view account_id,
                                                    std::string_view message_id) {
  OV_TRY(held, account_has_message(engine.store(), account_id, message_id));
  if (!*held) return false;
  OV_CHECK(delete_local_message(engine.store(), message_id));
  DbGuard db(engine.store());
  OV_DB_TRY(db->run("DELETE FROM pending_ops WHERE message_id = ?1", message_id));
  return true;
}

namespace {

void publish_sync_status(Engine& engine, std::string_view account_id, bool ok, bool offline) {
  publish_event(engine, events::SyncStatus{std::string(account_id), ok, offline, engine.clock.wall_ms()});
}

// Messages the device holds under another account move to the account whose
// feed reports them, then every reported copy is stored, in transactions of
// kFeedTransactionRows rows. A failure part-way leaves the earlier rows
// stored and the cursor where it was: the page comes again and is stored
// again, which changes nothing for rows already stored.
[[nodiscard]] std::expected<std::vector<std::string>, CoreError> store_reported(
    Engine& engine, std::string_view account_id, const std::vector<MessageRow>& rows, ServiceRead& read) {
  std::vector<std::string> fresh;
  for (std::size_t start = 0; start < rows.size(); start += kFeedTransactionRows) {
    // The lock is no fair queue: a caller woken when it was let go would
    // mostly find it taken again at once. A moment between transactions
    // lets the list or the reading pane in.
    if (start > 0) std::this_thread::sleep_for(kFeedTransactionPause);
    const std::size_t end = std::min(rows.size(), start + kFeedTransactionRows);
    const std::vector<MessageRow> part(rows.begin() + static_cast<std::ptrdiff_t>(start),
                                       rows.begin() + static_cast<std::ptrdiff_t>(end));
    OV_CHECK(move_messages_to_account(engine.store(), account_id, part));
    auto stored = upsert_server_message(engine.store(), account_id, part, read);
    if (!stored) {
      // The rows already stored are not new when the page comes again: they
      // are announced now.
      if (!fresh.empty()) (void)announce_new_mail(engine, account_id, fresh);
      return std::unexpected(std::move(stored.error()));
    }
    fresh.insert(fresh.end(), stored->begin(), stored->end());
  }
  return fresh;
}

struct FeedPass {
  std::vector<std::string> new_ids;
  bool changed = false;
};

// Announces what the applied pages brought, once for all of them.
[[nodiscard]] std::expected<void, CoreError> announce_applied(Engine& engine, std::string_view account_id,
                                                              const FeedPass& pass) {
  if (!pass.new_ids.empty()) {
    if (auto told = announce_new_mail(engine, account_id, pass.new_ids); !told) return told;
  }
  if (pass.changed) publish_event(engine, events::MessagesChanged{std::string(account_id)});
  return {};
}

// The feed step's outcome, and with `restart` the new starting point, which
// is stored only once the folders were listed: a process stopped before that
// starts the feed afresh next time instead of following from a point whose
// earlier mail no listing brought.
struct FeedStep {
  FeedOutcome outcome;
  std::optional<std::string> restart_cursor;
};

[[nodiscard]] std::expected<FeedStep, CoreError> feed_step(Engine& engine, std::string_view account_id) {
  OV_TRY(state, read_feed_state(engine, account_id));
  if (state->unsupported_until > engine.clock.wall_ms()) return FeedStep{FeedOutcome::unusable, {}};

  const bool started_without_cursor = !state->cursor.has_value();
  std::optional<std::string> cursor = state->cursor;
  FeedPass pass;
  for (int pages = 0;; ++pages) {
    if (pages == kFeedMaxPages) break;
    ServiceRead read(engine.store());
    auto answer = authorized_call(
        engine, account_id, [&](const std::string& token) { return get_changes(engine.api, token, cursor); });
    if (!answer) {
      const CoreError& error = answer.error();
      if (error.code == codes::kInvalidCursor || error.code == codes::kNotFound) {
        const std::int64_t pause = error.code == codes::kNotFound ? engine.clock.wall_ms() + kFeedPauseMs : 0;
        OV_CHECK(write_feed_state(engine, account_id, std::nullopt, pause));
        return FeedStep{FeedOutcome::unusable, {}};
      }
      publish_sync_status(engine, account_id, false, error.kind == ErrorKind::Network);
      return std::unexpected(std::move(answer.error()));
    }
    if (answer->reset) {
      // Mail that earlier pages of this call stored is new to the user too:
      // the folder pages that follow find it already stored and stay silent.
      OV_CHECK(announce_applied(engine, account_id, pass));
      return FeedStep{FeedOutcome::restart, answer->cursor};
    }

    // The stored copies go in first and the removals after, so within one
    // page only an id's last entry counts: a removal followed by the message
    // again keeps it, the message followed by its removal removes it.
    std::unordered_map<std::string_view, std::size_t> last_entry;
    for (std::size_t i = 0; i < answer->changes.size(); ++i) last_entry[answer->changes[i].id] = i;
    auto is_last = [&](std::size_t i) { return last_entry[answer->changes[i].id] == i; };
    std::vector<MessageRow> reported;
    for (std::size_t i = 0; i < answer->changes.size(); ++i)
      if (answer->changes[i].message && is_last(i)) reported.push_back(*answer->changes[i].message);
    if (!reported.empty()) {
      OV_TRY(fresh, store_reported(engine, account_id, reported, read));
      pass.new_ids.insert(pass.new_ids.end(), fresh->begin(), fresh->end());
      pass.changed = true;
    }
    for (std::size_t i = 0; i < answer->changes.size(); ++i) {
      const auto& entry = answer->changes[i];
      if (entry.message || !is_last(i)) continue;
      OV_TRY(removed, apply_removed_change(engine, account_id, entry.id));
      if (*removed) pass.changed = true;
    }
    if (started_without_cursor) {
      sync_detail::recheck_crossed(engine, account_id, read);
      return FeedStep{FeedOutcome::restart, answer->cursor};
    }
    OV_CHECK(write_feed_state(engine, account_id, answer->cursor, 0));
    // The cursor moved past what this page reported: a message it set aside
    // is looked at now, or no later page would tell.
    sync_detail::recheck_crossed(engine, account_id, read);
    cursor = answer->cursor;
    if (!answer->has_more) break;
  }

  OV_CHECK(sync_detail::touch_last_sync(engine.store(), account_id, engine.clock.wall_ms()));
  OV_CHECK(announce_applied(engine, account_id, pass));
  publish_sync_status(engine, account_id, true, false);
  return FeedStep{FeedOutcome::followed, {}};
}

// One bounded pass of the checks of held mail a restart of the feed began;
// what stops it waits for the next sync of the account, which goes on from
// where it stopped.
void go_on_checking(Engine& engine, std::string_view account_id) {
  (void)sync_detail::reconcile_account(engine, account_id);
}

}  // namespace

std::expected<void, CoreError> sync_account(Engine& engine, std::string_view account_id) {
  OV_TRY(step, feed_step(engine, account_id));
  switch (step->outcome) {
    case FeedOutcome::followed: {
      OV_TRY(seeded, sync_detail::inbox_seeded(engine.store(), account_id));
      if (!*seeded) OV_CHECK(sync_folder_page(engine, account_id, "inbox"));
      go_on_checking(engine, account_id);
      return {};
    }
    case FeedOutcome::unusable:
      OV_CHECK(sync_folder_page(engine, account_id, "inbox"));
      go_on_checking(engine, account_id);
      return {};
    case FeedOutcome::restart:
      break;
  }
  // The feed's new starting point covers only what comes after it: what
  // changed before it, on mail of any age, no feed entry will tell. Every
  // folder the device holds mail in is checked against the service's listing
  // in full, beginning before the new point is stored, so that a process
  // stopped in between goes on checking when it starts again.
  OV_CHECK(sync_detail::begin_reconcile(engine.store(), account_id, engine.clock.wall_ms()));
  OV_CHECK(sync_folder_page(engine, account_id, "inbox"));
  std::vector<std::string> folders;
  {
    DbGuard db(engine.store());
    OV_DB_PREPARE(stmt, db.db(), "SELECT folder FROM sync_state WHERE account_id = ?1 AND folder != 'inbox'");
    OV_DB_TRY(stmt.bind_all(account_id));
    for (;;) {
      OV_DB_STEP(row, stmt);
      if (!row) break;
      if (auto folder = read_text(stmt, 0)) folders.push_back(std::move(*folder));
    }
  }
  for (const auto& folder : folders) (void)sync_folder_page(engine, account_id, folder);
  // A first page only sets the starting point; the folder pages seeded the
  // mailbox and said what arrived.
  OV_CHECK(write_feed_state(engine, account_id, step->restart_cursor, 0));
  go_on_checking(engine, account_id);
  return {};
}

}  // namespace mail_core
