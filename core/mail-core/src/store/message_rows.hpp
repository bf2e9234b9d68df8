// Single-row reads and edits of stored messages and drafts that the change
// queue, the outbox worker, reading and sync make. Those taking the Store take
// the database lock themselves, those taking a DbGuard run under it; any
// thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/store/store.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/message_row.hpp"

namespace mail_core {

// The message's account as stored: none when the message is not on the
// device; an inner none when its account is NULL.
[[nodiscard]] std::expected<std::optional<std::optional<std::string>>, mail_records::CoreError>
stored_message_account(DbGuard& db, std::string_view message_id);

// Whether the account holds the message on this device.
[[nodiscard]] std::expected<bool, mail_records::CoreError> account_has_message(Store& store,
                                                                               std::string_view account_id,
                                                                               std::string_view message_id);

// Moves the messages the device holds under another account to `account_id`,
// in one transaction.
[[nodiscard]] std::expected<void, mail_records::CoreError> move_messages_to_account(
    Store& store, std::string_view account_id, const std::vector<mail_records::MessageRow>& rows);

// Puts back the flags a refused change set: each value given replaces the
// stored one, none keeps it.
[[nodiscard]] std::expected<void, mail_records::CoreError> restore_message_flags(
    Store& store, std::string_view message_id, std::optional<bool> unread, std::optional<bool> starred,
    const std::optional<std::string>& folder);

// Puts back a refused snooze: the snooze time as given, the folder when given.
[[nodiscard]] std::expected<void, mail_records::CoreError> restore_message_snooze(
    Store& store, std::string_view message_id, std::optional<std::int64_t> snoozed_until,
    const std::optional<std::string>& folder);

// A deleted message's list row as its snapshot kept it.
struct DeletedMessageRow {
  std::optional<std::string> id;
  std::optional<std::string> account_id;
  std::optional<std::string> folder;
  std::optional<std::string> thread_id;
  std::string from_addr;
  std::string from_name;
  std::string to_addr;
  std::string subject;
  std::string snippet;
  std::optional<std::string> label;
  std::optional<std::string> avatar_color;
  std::int64_t unread = 0;
  std::int64_t starred = 0;
  std::int64_t received_at = 0;
  std::optional<std::string> status;
};
// Inserts the row again unless a row with its id is stored.
[[nodiscard]] std::expected<void, mail_records::CoreError> restore_message_row(Store& store,
                                                                               const DeletedMessageRow& row);

[[nodiscard]] std::expected<void, mail_records::CoreError> set_message_has_attachments(
    DbGuard& db, std::string_view message_id, bool has_attachments);

// What a fetched detail tells of the stored row: attachments and the
// authentication summary and chip.
[[nodiscard]] std::expected<void, mail_records::CoreError> set_message_detail_facts(
    DbGuard& db, std::string_view message_id, bool has_attachments,
    const std::optional<std::string>& auth_summary, const std::optional<std::string>& auth_fail_chip);

// Allows remote images from the stored message's sender (lower-cased); a
// message not stored adds none.
[[nodiscard]] std::expected<void, mail_records::CoreError> allow_images_from_message_sender(
    DbGuard& db, std::string_view message_id);

// Drops the draft's row (its other tables are the caller's).
[[nodiscard]] std::expected<void, mail_records::CoreError> delete_draft_row(DbGuard& db,
                                                                            std::string_view draft_id);

}  // namespace mail_core
