// The message store: writes the messages the service reports into messages,
// thread_facts and messages_fts (one transaction per answer), removes them
// again, marks a conversation's cached bodies stale, and the two set steps the
// folder sync uses. Functions taking the Store take the db lock themselves;
// those taking a Database run under the caller's hold. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/store/database.hpp"
#include "mail_core/store/store.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/message_row.hpp"

namespace mail_core {

// One read of the service whose answer will be stored: take it before the
// request is sent and hand it to upsert_server_message with the answer. The
// messages a later write changed while it was under way are not overwritten
// by its answer; their ids are kept in `crossed()` for a fresh look.
class ServiceRead {
 public:
  explicit ServiceRead(Store& store);
  ~ServiceRead();
  ServiceRead(const ServiceRead&) = delete;
  ServiceRead& operator=(const ServiceRead&) = delete;

  std::uint64_t stamp() const { return stamp_; }
  // The ids whose answer was set aside, in the order met.
  const std::vector<std::string>& crossed() const { return crossed_; }
  void note_crossed(std::string id) { crossed_.push_back(std::move(id)); }

 private:
  Store& store_;
  std::uint64_t stamp_;
  std::vector<std::string> crossed_;
};

// Writes one answer's rows in one transaction and answers the ids of the rows
// that were new to the device, in row order. Rows with a queued draft_delete
// or delete are skipped; rows with any other queued operation keep their
// local flags; rows of messages written after `read` was sent keep what is
// stored (or stay away when the message was removed) and go to
// `read.crossed()`. Without a read, the answer counts as read now.
[[nodiscard]] std::expected<std::vector<std::string>, mail_records::CoreError> upsert_server_message(
    Store& store, std::string_view account_id, const std::vector<mail_records::MessageRow>& rows,
    ServiceRead& read);
[[nodiscard]] std::expected<std::vector<std::string>, mail_records::CoreError> upsert_server_message(
    Store& store, std::string_view account_id, const std::vector<mail_records::MessageRow>& rows);

// Stamps a write of the message that no answer sent before may undo: a local
// change the service confirmed, a removal. Call it under the DbGuard of the
// write, so no answer is stored between the two.
void note_message_written(Store& store, std::string_view message_id);

// Removes one message with its full-text row, cached body and part rows, all
// in one transaction. An id that is not stored changes nothing.
[[nodiscard]] std::expected<void, mail_records::CoreError> delete_local_message(Store& store,
                                                                                std::string_view message_id);

// Sets fetched_at = 0 on the body of the message and on the bodies of every
// message of the account in the given thread or the message's stored thread.
[[nodiscard]] std::expected<void, mail_records::CoreError> invalidate_thread_bodies(
    DbGuard& guard, std::string_view account_id, const std::optional<std::string>& thread_id,
    const std::optional<std::string>& message_id);

// The first column of every row of a prepared, bound statement; NULLs and
// non-text values are skipped; a stepping failure is the storage error.
[[nodiscard]] std::expected<std::set<std::string>, mail_records::CoreError> collect_id_set(Statement& rows);

// The ids that are in neither set, in list order.
std::vector<std::string> retain_ids_not_in(std::vector<std::string> ids, const std::set<std::string>& a,
                                           const std::set<std::string>& b);

// Full-text rows sit at rowids that follow the message's receive time, so
// search reads its hits newest first straight from the full-text index and
// stops at the page. Each millisecond has kSearchTimeSlots rowids; the
// message_search_rows table maps each rowid to its message id, so neither a
// search hit nor a delete reads the row's stored text. A message whose time
// is out of range or whose millisecond is full falls back to a rowid in
// [0, kFtsFallbackLimit), as rows written by older builds do; while any such
// row exists, search sorts its hits by time instead.
inline constexpr std::int64_t kSearchTimeSlots = 1024;
inline constexpr std::int64_t kSearchTimeLimit = std::int64_t{1} << 51;  // |received_at| below this
inline constexpr std::int64_t kSearchTimeBase = -(std::int64_t{1} << 62);
inline constexpr std::int64_t kFtsFallbackLimit = std::int64_t{1} << 32;
// The rowid of one slot of a time; none when the time is out of range. Every
// such rowid is negative, apart from what older builds wrote.
std::optional<std::int64_t> search_time_rowid(std::int64_t received_at, std::int64_t slot);
// Picks a free rowid for the message at that time in messages_fts and
// records it in message_search_rows.
[[nodiscard]] std::expected<std::int64_t, mail_records::CoreError> claim_search_rowid(
    DbGuard& guard, std::string_view message_id, std::int64_t received_at);
// The same in `table` ("messages_fts" or the table an open rebuilds it into),
// for the schema code that runs while the engine opens: its connection has
// no lock yet because nothing else can reach it.
[[nodiscard]] std::expected<std::int64_t, mail_records::CoreError> claim_search_rowid_at_open(
    Database& db, std::string_view message_id, std::int64_t received_at, std::string_view table);
// Whether a full-text row sits at a rowid of 0 or above without a search
// entry: written by an older build, so the open rebuilds the table. Runs
// while the engine opens (see claim_search_rowid_at_open).
[[nodiscard]] std::expected<bool, mail_records::CoreError> search_rows_need_rebuild(Database& db);
// Whether every full-text row sits at a time rowid (none at 0 or above).
[[nodiscard]] std::expected<bool, mail_records::CoreError> search_rows_all_timed(DbHold& guard);

// Removes the message's full-text row, wherever it sits.
[[nodiscard]] std::expected<void, mail_records::CoreError> delete_fts_row(DbGuard& guard,
                                                                          std::string_view message_id);

}  // namespace mail_core
