// The message list query: one page of a folder (stored or virtual) of one or
// every address, read from the local store only, with device drafts and the
// outbox merged into the first page of Drafts and Sent, the totals, the
// sidebar counts and the labels in use. Also the shared row reading used by
// local search and the single-row read. Functions taking the Store take the
// db lock themselves; list_messages reads the whole page in one read
// transaction under one hold. Those taking a DbGuard run under it. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/store/database.hpp"
#include "mail_core/store/store.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/ids.hpp"
#include "mail_records/records/message_list.hpp"

namespace mail_core {

// The argument of the `list` method.
struct ListQuery {
  std::optional<std::string> account_id;
  std::string folder;
  std::optional<std::string> filter;  // "attachments", "starred", "unread"; others add nothing
  std::optional<std::string> label;
  std::optional<std::uint32_t> limit;   // none: 200
  std::optional<std::uint32_t> offset;  // none: 0
};

// The select list shared by the list, local search and the single-row read,
// over messages m JOIN accounts a.
extern const std::string_view kListColumns;

[[nodiscard]] std::expected<mail_records::MessagePage, mail_records::CoreError> list_messages(
    Store& store, const ListQuery& query);

// Reads one result row of kListColumns; none when a required column holds
// NULL or a value of another type. `now` decides whether a snooze has fallen
// due.
std::optional<mail_records::MessageRowView> read_list_row(Statement& row,
                                                          std::int64_t now = mail_records::now_ms());

// n copies of "?", for an IN list joined with ",".
std::vector<std::string> sql_placeholders(std::size_t n);

// The device drafts and the unsent outbox items of the accounts, as rows.
[[nodiscard]] std::expected<std::vector<mail_records::MessageRowView>, mail_records::CoreError>
local_draft_rows(Store& store, const std::vector<std::string>& ids);
[[nodiscard]] std::expected<std::vector<mail_records::MessageRowView>, mail_records::CoreError> outbox_rows(
    Store& store, const std::vector<std::string>& ids);
[[nodiscard]] std::expected<std::vector<mail_records::MessageRowView>, mail_records::CoreError>
local_draft_rows(DbHold& guard, std::int64_t now_ms, const std::vector<std::string>& ids);
[[nodiscard]] std::expected<std::vector<mail_records::MessageRowView>, mail_records::CoreError> outbox_rows(
    DbHold& guard, std::int64_t now_ms, const std::vector<std::string>& ids);

// The sidebar counts ("inbox", "drafts", "spam", "scheduled", "snoozed") and
// the labels that stored messages of the accounts carry.
[[nodiscard]] std::expected<std::vector<mail_records::FolderCount>, mail_records::CoreError> folder_counts(
    Store& store, const std::vector<std::string>& ids);

// Runs one counting statement whose "{ph}" stand for the account ids (caller
// holds the lock).
[[nodiscard]] std::expected<std::int64_t, mail_records::CoreError> count_for_accounts(
    DbHold& guard, std::string_view sql, std::string_view ph, const std::vector<std::string>& ids);

// One stored message as a list row, none when it is not stored.
[[nodiscard]] std::expected<std::optional<mail_records::MessageRowView>, mail_records::CoreError>
load_message_row(Store& store, std::string_view message_id);

// The first line of a draft body that holds more than white space, cut to
// 140 characters; empty when there is none.
std::string draft_snippet(std::string_view body);

}  // namespace mail_core
