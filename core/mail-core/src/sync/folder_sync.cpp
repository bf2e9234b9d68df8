// Folder page sync and older pages.
#include "mail_core/sync/folder_sync.hpp"

#include <chrono>
#include <set>
#include <utility>
#include <vector>

#include "mail_api/message_endpoints.hpp"
#include "mail_base/log.hpp"
#include "mail_base/try.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_core/store/settings.hpp"
#include "mail_records/records/list_response.hpp"
#include "mail_records/records/message_detail.hpp"
#include "store/db_errors.hpp"
#include "store/draft_sync.hpp"
#include "store/sql_steps.hpp"
#include "store/sync_store.hpp"
#include "sync/draft_reconcile.hpp"
#include "sync/sync_helpers.hpp"

using mail_records::ApiError;
using mail_records::CoreError;
using mail_records::ErrorKind;
using mail_records::format_rfc3339;
using mail_records::LabelView;
using mail_records::ListResponse;
using mail_records::MessageDetail;
using mail_records::MessageRow;
using mail_records::read_list_response;
using mail_records::read_message_detail;
using mail_records::unexpected_response_error;
using mail_records::write_attachment_limits_text;
namespace codes = mail_records::codes;

namespace mail_core {

namespace {

constexpr std::string_view kTarget = "mail_core::sync";

std::string answer_text(const nlohmann::json& value) {
  // With the default handler, dump throws on invalid UTF-8; replacing the bad bytes keeps the
  // error path from failing itself.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The sync and load_older both page through here, so a stored cursor is continued with the same
// page size as the listing that produced it.
[[nodiscard]] std::expected<ListResponse, CoreError> list_page(Engine& engine, std::string_view account_id,
                                                               std::string_view folder,
                                                               const std::optional<std::string>& cursor) {
  mail_api::MessagesQuery query;
  query.folder = std::string(folder);
  query.cursor = cursor;
  query.limit = kSyncPageLimit;
  return fetch_message_page(engine, account_id, query);
}

}  // namespace

std::expected<ListResponse, CoreError> fetch_message_page(Engine& engine, std::string_view account_id,
                                                          const mail_api::MessagesQuery& query) {
  // An answer that does not read as a list becomes an ApiError inside the call, so callers handle
  // it on the same path as a failed request.
  return authorized_call(
      engine, account_id, [&](const std::string& token) -> std::expected<ListResponse, ApiError> {
        OV_TRY(value, mail_api::get_messages(engine.api, token, query));
        auto page = read_list_response(*value);
        if (!page)
          return std::unexpected(unexpected_response_error(page.error().text(), answer_text(*value)));
        return std::move(*page);
      });
}

std::expected<MessageDetail, CoreError> fetch_message(Engine& engine, std::string_view account_id,
                                                      std::string_view message_id) {
  return authorized_call(
      engine, account_id, [&](const std::string& token) -> std::expected<MessageDetail, ApiError> {
        OV_TRY(value, mail_api::get_message(engine.api, token, message_id));
        auto detail = read_message_detail(*value);
        if (!detail)
          return std::unexpected(unexpected_response_error(detail.error().text(), answer_text(*value)));
        return std::move(*detail);
      });
}

namespace {

// Scans every row instead of trusting the page's order. An empty page gives 0, which list_folder
// relies on twice: as window_start it puts all local mail of the folder in the window, and while
// seeding it counts as old enough to stop.
std::int64_t oldest_received(const std::vector<MessageRow>& rows) {
  if (rows.empty()) return 0;
  std::int64_t oldest = rows.front().received_at.unix_ms();
  for (const auto& row : rows) oldest = std::min(oldest, row.received_at.unix_ms());
  return oldest;
}

void publish_sync_status(Engine& engine, std::string_view account_id, bool ok, bool offline) {
  publish_event(engine, events::SyncStatus{std::string(account_id), ok, offline, engine.clock.wall_ms()});
}

// What the listing of one call gathered over its pages.
struct Listing {
  int pages = 0;
  std::size_t fetched = 0;
  std::vector<std::string> new_ids;
  // Taken from the first page only, like window_start: the two belong together, since the search
  // for missing mail covers just the stretch of time that page spans.
  std::vector<std::string> first_ids;
  std::int64_t window_start = 0;
  std::vector<LabelView> labels;
  std::optional<std::string> next_cursor;
  bool has_more = false;
  std::vector<MessageRow> drafts;  // every listed row of the Drafts folder
};

// The checks of local messages the listing no longer shows: the service's
// copy is stored where it now is, or the message goes when the service says
// it has none.
[[nodiscard]] std::expected<void, CoreError> check_missing(Engine& engine, std::string_view account_id,
                                                           const std::vector<std::string>& candidates) {
  // Each candidate costs one request, so a call checks a bounded number; the rest stay untouched,
  // and a later sync selects its candidates afresh.
  const std::size_t count = std::min(candidates.size(), kMissingCheckLimit);
  for (std::size_t i = 0; i < count; ++i) {
    ServiceRead read(engine.store());
    auto detail = fetch_message(engine, account_id, candidates[i]);
    if (detail) {
      // The service's row is stored as it stands, so a message that was moved elsewhere lands in
      // its present folder instead of being deleted here.
      OV_TRY(stored, upsert_server_message(engine.store(), account_id, {detail->row}, read));
      continue;
    }
    // Only the service's own code: an error text that merely mentions "not
    // found" (a proxy's page, a missing account) must never delete mail.
    if (detail.error().code != codes::kNotFound) return std::unexpected(std::move(detail.error()));
    if (auto gone = delete_local_message(engine.store(), candidates[i]); !gone) return gone;
  }
  return {};
}

// The linked server drafts whose copy on the service changed, or vanished
// from a complete listing, go to draft sync.
[[nodiscard]] std::expected<void, CoreError> reconcile_drafts(Engine& engine, std::string_view account_id,
                                                              const std::vector<MessageRow>& listed,
                                                              bool complete) {
  struct Link {
    std::string draft_id, server_id;
    std::optional<std::string> server_version;
  };
  // The links are copied out first so that the lock is released before the loop below: the draft
  // sync functions take it themselves and must be called without a DbGuard.
  std::vector<Link> links;
  {
    DbGuard db(engine.store());
    OV_DB_PREPARE(stmt, db.db(),
                  "SELECT draft_id, server_id, server_version FROM draft_sync"
                  " WHERE account_id = ?1 AND server_id IS NOT NULL");
    OV_DB_TRY(stmt.bind_all(account_id));
    for (;;) {
      OV_DB_STEP(row, stmt);
      if (!row) break;
      auto draft_id = read_text(stmt, 0);
      auto server_id = read_text(stmt, 1);
      if (!draft_id || !server_id) continue;
      links.push_back({std::move(*draft_id), std::move(*server_id), stmt.column_optional_text(2)});
    }
  }
  for (const auto& link : links) {
    auto draft = load_draft(engine.store(), link.draft_id);
    // A draft that cannot be loaded is passed over, so it does not hold up the others; only a
    // failing read of the links ends the function with an error.
    if (!draft) continue;
    auto listed_row = std::ranges::find(listed, link.server_id, &MessageRow::id);
    if (listed_row != listed.end()) {
      const std::string version = format_rfc3339(listed_row->received_at);
      // The version is the row's received time as RFC 3339 text, so server_version has to be
      // written in the same format to compare equal. A link with no stored version differs from
      // any text and is handed over too.
      if (link.server_version != version) sync_server_draft(engine, *draft);
      continue;
    }
    // A draft absent from a listing that stopped early may simply be on a later page; only a
    // listing that ran to its end shows that it vanished.
    if (!complete) continue;
    auto row = load_draft_sync_row(engine.store(), link.draft_id);
    if (!row || !*row) continue;
    // The hand-over may drop the device copy, so a vanished draft goes there only when it has no
    // unpushed edits and is not being sent. A question that fails counts as a reason to leave the
    // draft alone.
    auto unpushed = has_unpushed_draft_changes(engine, *draft, (*row)->pushed_at);
    if (!unpushed || *unpushed) continue;
    auto sending = is_draft_being_sent(engine, link.draft_id);
    if (!sending || *sending) continue;
    sync_server_draft(engine, *draft);
  }
  return {};
}

}  // namespace

namespace sync_detail {

// Call it after the page was given to upsert_server_message with the same read; the callers here
// and in the feed keep that order.
void recheck_crossed(Engine& engine, std::string_view account_id, const ServiceRead& read) {
  recheck_messages(engine, account_id, read.crossed());
}

// Best effort: it returns nothing, and the first failure other than not_found ends the run with
// the remaining ids unchecked, so callers cannot count on every id having been settled.
void recheck_messages(Engine& engine, std::string_view account_id, const std::vector<std::string>& ids) {
  const std::size_t count = std::min(ids.size(), kMissingCheckLimit);
  for (std::size_t i = 0; i < count; ++i) {
    ServiceRead fresh(engine.store());
    auto detail = fetch_message(engine, account_id, ids[i]);
    if (detail) {
      // The ids that crossed this fresh read are not followed up, so a message that keeps changing
      // cannot keep the loop going.
      if (!upsert_server_message(engine.store(), account_id, {detail->row}, fresh)) return;
      continue;
    }
    // Any other failure: the next answer about the message tells.
    if (detail.error().code != codes::kNotFound) return;
    // Starts as true so that a failing prepare or bind keeps the message. A failing step does the
    // same; only a query that ran and found no row clears the flag and allows the delete.
    bool queued = true;
    {
      DbGuard db(engine.store());
      auto stmt = db->prepare("SELECT 1 FROM pending_ops WHERE message_id = ?1");
      if (stmt && stmt->bind_all(ids[i])) {
        auto row = stmt->step();
        queued = !row || *row;
      }
    }
    // A queued change of it settles its own not_found.
    if (!queued && !delete_local_message(engine.store(), ids[i])) return;
  }
}

}  // namespace sync_detail

namespace {

// Pages are fetched from the newest on and each is stored as it arrives. The position is recorded
// after the last one, then missing mail and drafts are checked, and the events go out at the end.
// A failure part-way keeps the pages already stored but leaves the recorded position as it was.
[[nodiscard]] std::expected<void, CoreError> list_folder(Engine& engine, std::string_view account_id,
                                                         std::string_view folder) {
  OV_TRY(seeded, sync_detail::inbox_seeded(engine.store(), account_id));
  // Read once before the first page, so the whole call keeps one mode. The mark is set only by
  // record_folder_listing, so a seeding that fails earlier is begun again by the next inbox sync.
  const bool seeding = folder == "inbox" && !*seeded;
  const auto started = engine.clock.monotonic();

  Listing listing;
  std::optional<std::string> cursor;
  for (;;) {
    // Begun before the request, one for each page, so that it spans the time the answer is under
    // way; the store receives it together with that answer.
    ServiceRead read(engine.store());
    auto page = list_page(engine, account_id, folder, cursor);
    if (!page) {
      const CoreError& error = page.error();
      mail_base::log::warn(
          kTarget, "sync failed",
          {{"account", account_id}, {"folder", folder}, {"code", error.code}, {"reason", error.message}});
      publish_sync_status(engine, account_id, false, error.kind == ErrorKind::Network);
      return std::unexpected(std::move(page.error()));
    }
    ++listing.pages;
    if (listing.pages == 1) {
      listing.labels = page->labels;
      if (page->attachment_limits) {
        DbGuard db(engine.store());
        // A limit that cannot be stored leaves the old one: compose keeps working.
        (void)put_setting(db, "attachment_limits", write_attachment_limits_text(*page->attachment_limits));
      }
      // If the first page holds mail received at 900, 700 and 500, window_start is 500: a local
      // message from 600 that the page lacks gets checked, while one from 400 is merely older than
      // the page and is left alone.
      for (const auto& row : page->items) listing.first_ids.push_back(row.id);
      listing.window_start = oldest_received(page->items);
    }
    OV_TRY(fresh, upsert_server_message(engine.store(), account_id, page->items, read));
    sync_detail::recheck_crossed(engine, account_id, read);
    const bool brought_new = !fresh->empty();
    listing.new_ids.insert(listing.new_ids.end(), fresh->begin(), fresh->end());
    // Gathered over all pages, unlike first_ids, because reconcile_drafts takes a draft missing
    // from these rows as vanished once the listing is complete.
    if (folder == "drafts")
      listing.drafts.insert(listing.drafts.end(), page->items.begin(), page->items.end());
    listing.fetched += page->items.size();
    listing.next_cursor = page->page ? page->page->cursor : std::nullopt;
    listing.has_more = page->page && page->page->has_more;

    // Both are needed: going on without a cursor would fetch the first page again.
    if (!listing.has_more || !listing.next_cursor) break;
    if (seeding) {
      const std::int64_t oldest = oldest_received(page->items);
      // Tested after a page is stored, so seeding can pass the message limit by part of a page:
      // with a limit of 500 and pages of 200 it would stop at 600. Whichever bound is met first
      // ends it.
      if (listing.fetched >= kSeedMaxMessages || oldest <= engine.clock.wall_ms() - kSeedMaxAgeMs) break;
    } else if (!brought_new || listing.pages >= kCatchUpMaxPages) {
      break;
    }
    cursor = listing.next_cursor;
  }

  const std::int64_t now = engine.clock.wall_ms();
  // A catch-up of a single page is not deep, so the position load_older has reached is kept
  // instead of falling back to the second page. The labels are only pointed to, so the listing
  // must outlive the call that records them.
  sync_detail::FolderRecord record{
      std::string(account_id), std::string(folder),           now,     listing.next_cursor,
      listing.has_more,        seeding || listing.pages >= 2, seeding, &listing.labels};
  if (auto done = sync_detail::record_folder_listing(engine.store(), record); !done) return done;

  // Being a candidate proves nothing yet: a message with the same time as the page's oldest row
  // may sit on the next page. That is why check_missing asks the service about each one before
  // anything is deleted.
  OV_TRY(candidates, sync_detail::missing_candidates(engine.store(), account_id, folder, listing.window_start,
                                                     listing.first_ids, now));
  if (auto checked = check_missing(engine, account_id, *candidates); !checked) return checked;

  if (folder == "drafts") {
    if (auto done = reconcile_drafts(engine, account_id, listing.drafts, !listing.has_more); !done)
      return done;
  }

  // Mail stored while seeding is the existing mailbox, not new arrivals; without this test a first
  // sync would announce all of it. New mail in other folders is not announced either.
  if (folder == "inbox" && !seeding && !listing.new_ids.empty()) {
    if (auto told = announce_new_mail(engine, account_id, listing.new_ids); !told) return told;
  }

  const auto ms = (engine.clock.monotonic() - started).count();
  mail_base::log::info(kTarget, "synced folder",
                       {{"account", account_id},
                        {"folder", folder},
                        {"fetched", listing.fetched},
                        {"new", listing.new_ids.size()},
                        {"pages", listing.pages},
                        {"seeding", seeding},
                        {"ms", static_cast<std::int64_t>(ms)}});
  // Sent even when no message was new, since stored rows, labels or removals may still have
  // changed what is shown.
  publish_event(engine, events::MessagesChanged{std::string(account_id)});
  publish_sync_status(engine, account_id, true, false);
  return {};
}

}  // namespace

std::expected<void, CoreError> sync_folder_page(Engine& engine, std::string_view account_id,
                                                std::string_view folder) {
  return list_folder(engine, account_id, folder);
}

// Fetches one page per account from its stored position and answers true when at least one account
// has more. A failure ends the call, but accounts handled before it keep their new mail and their
// moved position.
std::expected<bool, CoreError> load_older(Engine& engine, const std::optional<std::string>& account_id,
                                          std::string_view folder) {
  OV_TRY(accounts, given_or_active_account_ids(engine, account_id));
  bool more = false;
  for (const auto& id : *accounts) {
    std::optional<std::string> older;
    bool has_more = false;
    {
      // The lock covers only the reading of the position; it is released before the request so
      // that other users of the store do not wait on the network.
      DbGuard db(engine.store());
      OV_DB_PREPARE(stmt, db.db(),
                    "SELECT older_cursor, has_more FROM sync_state WHERE account_id = ?1 AND folder = ?2");
      OV_DB_TRY(stmt.bind_all(id, folder));
      OV_DB_STEP(row, stmt);
      // Without a row this folder was not listed for the account yet, so there is no position to
      // go on from.
      if (!row) continue;
      older = stmt.column_optional_text(0);
      has_more = stmt.column_int64(1) == 1;
    }
    if (!older || !has_more) continue;
    ServiceRead read(engine.store());
    OV_TRY(page, list_page(engine, id, folder, older));
    // The rows go in before the position moves: if storing fails, the next call fetches the same
    // page again instead of skipping it. The new ids are ignored because older mail is not
    // announced.
    OV_CHECK(upsert_server_message(engine.store(), id, page->items, read));
    std::optional<std::string> next = page->page ? page->page->cursor : std::nullopt;
    // More mail without a cursor cannot be reached, so it is stored as no more; the next call then
    // skips the account.
    const bool next_more = page->page && page->page->has_more && next.has_value();
    {
      DbGuard db(engine.store());
      OV_DB_TRY(db->run(
          "UPDATE sync_state SET older_cursor = ?3, has_more = ?4 WHERE account_id = ?1 AND folder = ?2", id,
          folder, next, next_more));
    }
    if (next_more) more = true;
  }
  publish_event(engine, events::MessagesChanged{account_id});
  return more;
}

}  // namespace mail_core
