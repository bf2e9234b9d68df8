// The check of everything the device holds against the service, after the
// change feed took a new starting point. What changed elsewhere before that
// point reaches the device through no feed entry, and a folder page looks
// only at the newest page's time window: mail deleted or moved elsewhere
// below it would stay on the device for good. The check pages each folder's
// listing from the newest down past the oldest mail the device holds there,
// a bounded number of pages and looks per pass, and keeps where it stopped
// in reconcile_state, so a process stopped part-way goes on from there.
#include <algorithm>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "mail_api/message_endpoints.hpp"
#include "mail_base/log.hpp"
#include "mail_base/try.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_core/sync/account_sync.hpp"
#include "mail_core/sync/folder_sync.hpp"
#include "store/sync_store.hpp"
#include "sync/sync_helpers.hpp"

using mail_records::CoreError;
using mail_records::ErrorKind;
using mail_records::MessageRow;
namespace codes = mail_records::codes;

namespace mail_core::sync_detail {

namespace {

constexpr std::string_view kTarget = "mail_core::sync";
constexpr std::int64_t kBeforeEverything = std::numeric_limits<std::int64_t>::min();

// What one pass spent and found.
struct Pass {
  int pages_left = kReconcilePagesPerPass;
  std::size_t looks_left = kReconcileLooksPerPass;
  int pages = 0;
  std::size_t looked = 0;
  std::size_t removed = 0;
  std::size_t folders_done = 0;
  std::vector<std::string> new_inbox_ids;
  bool changed = false;
};

// A failure that a later pass may not meet: the check waits for it. Any other
// refusal is the service's word about that one request.
bool waits_for_later(const CoreError& error) {
  switch (error.kind) {
    case ErrorKind::Network:
    case ErrorKind::RateLimited:
    case ErrorKind::Server:
    case ErrorKind::Auth:
      return true;
    default:
      return error.code == codes::kSessionExpired || error.code == codes::kAccountLocked;
  }
}

// The listed rows, stored as the feed stores its pages: a few rows per
// transaction, so the list and the reading pane never wait on a whole page.
[[nodiscard]] std::expected<std::vector<std::string>, CoreError> store_listed(
    Engine& engine, std::string_view account_id, const std::vector<MessageRow>& rows, ServiceRead& read) {
  std::vector<std::string> fresh;
  for (std::size_t start = 0; start < rows.size(); start += kFeedTransactionRows) {
    if (start > 0) std::this_thread::sleep_for(kFeedTransactionPause);
    const std::size_t end = std::min(rows.size(), start + kFeedTransactionRows);
    const std::vector<MessageRow> part(rows.begin() + static_cast<std::ptrdiff_t>(start),
                                       rows.begin() + static_cast<std::ptrdiff_t>(end));
    OV_TRY(stored, upsert_server_message(engine.store(), account_id, part, read));
    fresh.insert(fresh.end(), stored->begin(), stored->end());
  }
  return fresh;
}

// One local message the listing passed without showing, looked at on its
// own: stored where it now is, or removed when the service has it no more.
// Answers the error only when the check should wait for a later pass.
[[nodiscard]] std::expected<void, CoreError> look_again(Engine& engine, std::string_view account_id,
                                                        const std::string& id, Pass& pass) {
  ServiceRead read(engine.store());
  auto detail = fetch_message(engine, account_id, id);
  ++pass.looked;
  if (detail) {
    OV_CHECK(upsert_server_message(engine.store(), account_id, {detail->row}, read));
    pass.changed = true;
    return {};
  }
  // Only the service's own code: a text that merely mentions "not found"
  // (a proxy's page, a missing account) must never delete mail.
  if (detail.error().code == codes::kNotFound) {
    // A change queued meanwhile settles its own not_found.
    OV_TRY(queued, message_has_pending_op(engine.store(), id));
    if (*queued) return {};
    OV_CHECK(delete_local_message(engine.store(), id));
    ++pass.removed;
    pass.changed = true;
    return {};
  }
  if (waits_for_later(detail.error())) return std::unexpected(std::move(detail.error()));
  return {};
}

ReconcileRow with_position(const ReconcileRow& row, std::optional<std::string> cursor,
                           std::optional<std::int64_t> below_ms, std::string below_id) {
  ReconcileRow next = row;
  next.cursor = std::move(cursor);
  next.below_ms = below_ms;
  next.below_id = std::move(below_id);
  return next;
}

// The check's position after a page whose oldest message is `lower`: the
// lower of that and where it stood, since the listing's order is the
// service's and a key moved up would only look at mail looked at before.
ReconcileRow moved_past(const ReconcileRow& row, std::optional<std::string> cursor, std::int64_t lower) {
  if (row.below_ms && *row.below_ms < lower)
    return with_position(row, std::move(cursor), row.below_ms, row.below_id);
  return with_position(row, std::move(cursor), lower, "");
}

// Moves one folder's check on while the pass has pages and looks left.
[[nodiscard]] std::expected<void, CoreError> reconcile_folder(Engine& engine, std::string_view account_id,
                                                              ReconcileRow row, Pass& pass) {
  while (pass.pages_left > 0 && pass.looks_left > 0) {
    ServiceRead read(engine.store());
    mail_api::MessagesQuery query;
    query.folder = row.folder;
    query.cursor = row.cursor;
    query.limit = kReconcilePageLimit;
    auto page = fetch_message_page(engine, account_id, query);
    --pass.pages_left;
    ++pass.pages;
    if (!page && !waits_for_later(page.error()) && page.error().code != codes::kInvalidCursor) {
      // A service that takes no pages this long still takes the folder
      // page's.
      query.limit = kSyncPageLimit;
      page = fetch_message_page(engine, account_id, query);
      ++pass.pages;
    }

    std::vector<MessageRow> items;
    std::optional<std::string> next_cursor;
    bool last = true;
    if (page) {
      items = std::move(page->items);
      if (page->page && page->page->has_more && page->page->cursor) {
        next_cursor = page->page->cursor;
        last = false;
      }
    } else if (waits_for_later(page.error())) {
      return std::unexpected(std::move(page.error()));
    } else if (page.error().code == codes::kInvalidCursor && row.cursor) {
      // The service no longer knows where the listing stopped: it starts
      // from the newest again, and what was looked at stays looked at.
      OV_TRY(moved, move_reconcile(engine.store(), account_id, row,
                                   with_position(row, std::nullopt, row.below_ms, row.below_id)));
      if (!*moved) return {};
      row.cursor.reset();
      ++row.step;
      continue;
    }
    // A folder the service will not list: every held message of it is
    // looked at on its own.

    OV_TRY(fresh, store_listed(engine, account_id, items, read));
    if (!items.empty()) pass.changed = true;
    if (row.folder == "inbox")
      pass.new_inbox_ids.insert(pass.new_inbox_ids.end(), fresh->begin(), fresh->end());
    recheck_crossed(engine, account_id, read);

    if (!last && items.empty()) {
      OV_TRY(moved, move_reconcile(engine.store(), account_id, row,
                                   with_position(row, next_cursor, row.below_ms, row.below_id)));
      if (!*moved) return {};
      row.cursor = next_cursor;
      ++row.step;
      continue;
    }

    // The listing's newest-first order puts every local message received
    // from this page's oldest on (and before where the check stood) on this
    // page, unless it left the folder; below the last page, every one.
    std::int64_t lower = kBeforeEverything;
    if (!last) {
      lower = items.front().received_at.unix_ms();
      for (const auto& item : items) lower = std::min(lower, item.received_at.unix_ms());
    }
    std::vector<std::string> listed;
    listed.reserve(items.size());
    for (const auto& item : items) listed.push_back(item.id);
    const std::int64_t now = engine.clock.wall_ms();
    OV_TRY(candidates, reconcile_candidates(engine.store(), account_id, row, lower, listed, now));

    std::size_t done = 0;
    std::optional<CoreError> stopped;
    for (; done < candidates->size() && pass.looks_left > 0; ++done) {
      --pass.looks_left;
      if (auto looked = look_again(engine, account_id, (*candidates)[done].id, pass); !looked) {
        stopped = std::move(looked.error());
        break;
      }
    }
    if (done < candidates->size()) {
      // The pass ends inside this page: the next one lists it again and
      // looks on from the last message looked at.
      if (done > 0) {
        const HeldMessage& last_looked = (*candidates)[done - 1];
        (void)move_reconcile(engine.store(), account_id, row,
                             with_position(row, row.cursor, last_looked.received_at, last_looked.id));
      }
      if (stopped) return std::unexpected(std::move(*stopped));
      return {};
    }

    std::optional<ReconcileRow> next;
    if (!last) {
      OV_TRY(older, holds_older(engine.store(), account_id, row.folder, lower, now));
      if (*older) next = moved_past(row, next_cursor, lower);
    }
    OV_TRY(moved, move_reconcile(engine.store(), account_id, row, next));
    if (!*moved) return {};  // another pass is at it, or the feed restarted again
    if (!next) {
      ++pass.folders_done;
      return {};
    }
    row = *next;
    ++row.step;
  }
  return {};
}

}  // namespace

std::expected<void, CoreError> reconcile_account(Engine& engine, std::string_view account_id) {
  if (!reconcile_pending(engine.store(), account_id)) return {};
  OV_TRY(rows, load_reconcile(engine.store(), account_id));
  Pass pass;
  std::optional<CoreError> failure;
  for (const auto& row : *rows) {
    if (pass.pages_left == 0 || pass.looks_left == 0) break;
    if (auto done = reconcile_folder(engine, account_id, row, pass); !done) {
      failure = std::move(done.error());
      break;
    }
  }
  mail_base::log::info(kTarget, "checked held mail",
                       {{"account", account_id},
                        {"pages", pass.pages},
                        {"looked", pass.looked},
                        {"removed", pass.removed},
                        {"folders_done", pass.folders_done},
                        {"folders", rows->size()}});
  if (!pass.new_inbox_ids.empty()) {
    if (auto told = announce_new_mail(engine, account_id, pass.new_inbox_ids); !told && !failure)
      failure = std::move(told.error());
  }
  if (pass.changed) publish_event(engine, events::MessagesChanged{std::string(account_id)});
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

}  // namespace mail_core::sync_detail
