// The message store: writes the messages the service reports into messages,
// thread_facts and messages_fts (one transaction per answer), removes them
// again, marks a conversation's cached bodies stale, and the two set steps the
// folder sync uses. Functions taking the Engine take the db lock themselves;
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

#include "mail_core/engine.hpp"
#include "mail_core/store/database.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/message_row.hpp"

namespace mail_core {

// Writes one answer's rows in one transaction and answers the ids of the rows
// that were new to the device, in row order. Rows with a queued draft_delete
// are skipped; rows with any other queued operation keep their local flags.
std::expected<std::vector<std::string>, CoreError> upsert_server_message(Engine& engine,
                                                                         std::string_view account_id,
                                                                         const std::vector<MessageRow>& rows);

// Removes one message with its full-text row, cached body and part rows, all
// in one transaction. An id that is not stored changes nothing.
std::expected<void, CoreError> delete_local_message(Engine& engine, std::string_view message_id);

// Sets fetched_at = 0 on the body of the message and on the bodies of every
// message of the account in the given thread or the message's stored thread.
std::expected<void, CoreError> invalidate_thread_bodies(Database& db, std::string_view account_id,
                                                        const std::optional<std::string>& thread_id,
                                                        const std::optional<std::string>& message_id);

// The first column of every row of a prepared, bound statement; NULLs and
// non-text values are skipped, a stepping failure ends the set early.
std::set<std::string> collect_id_set(Statement& rows);

// The ids that are in neither set, in list order.
std::vector<std::string> retain_ids_not_in(std::vector<std::string> ids, const std::set<std::string>& a,
                                           const std::set<std::string>& b);

// Full-text rows carry an explicit rowid derived from the message id, so
// finding one is a rowid lookup instead of a scan of the UNINDEXED column.
// A message takes the first free of these slots; when all are taken by other
// ids it falls back to a rowid below FTS_FALLBACK_LIMIT.
inline constexpr std::size_t FTS_ROWID_SLOTS = 4;
inline constexpr std::int64_t FTS_FALLBACK_LIMIT = std::int64_t{1} << 32;
std::array<std::int64_t, FTS_ROWID_SLOTS> fts_rowid_slots(std::string_view message_id);

// Removes the message's full-text row, wherever it sits (caller holds the lock).
std::expected<void, CoreError> delete_fts_row(Database& db, std::string_view message_id);

// Writes the message's full-text row afresh (caller holds the lock).
std::expected<void, CoreError> write_fts_row(Database& db, std::string_view message_id,
                                             std::string_view subject, std::string_view people,
                                             std::string_view snippet, std::string_view body);

}  // namespace mail_core
