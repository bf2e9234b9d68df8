// Small pieces the sync, live and push code share: which accounts are served,
// whether an account follows the change feed, whether a folder was synced
// before, and the jitter that keeps many clients from polling in step. The
// queries take the database lock themselves (call them without a DbGuard);
// jitter_duration touches only the calling thread's generator. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

// The accounts in the state `active`, in display order.
[[nodiscard]] std::expected<std::vector<std::string>, mail_records::CoreError> list_active_account_ids(
    Engine& engine);
// The given account, or every active one when none is given.
[[nodiscard]] std::expected<std::vector<std::string>, mail_records::CoreError> given_or_active_account_ids(
    Engine& engine, const std::optional<std::string>& account_id);

// Publishes one newMail event with the unread inbox messages among the ids,
// in the ids' order; nothing when there is none or the account's notify
// switch is off.
[[nodiscard]] std::expected<void, mail_records::CoreError> announce_new_mail(
    Engine& engine, std::string_view account_id, const std::vector<std::string>& message_ids);

// A cursor is stored and the feed is not paused; a failing read answers false.
bool change_feed_active(Engine& engine, std::string_view account_id);

// Whether the folder has a sync_state row; a failing read answers false.
bool has_sync_state(Engine& engine, std::string_view account_id, std::string_view folder);

namespace sync_detail {

// The messages whose answer `read` set aside, because a write crossed it, are
// looked at afresh (at most 20, one request each); a message the service no
// longer has leaves the device unless a change of it is queued. A failure
// ends the look quietly: the next answer about the message tells.
void recheck_crossed(Engine& engine, std::string_view account_id, const ServiceRead& read);
// The same for the given messages.
void recheck_messages(Engine& engine, std::string_view account_id, const std::vector<std::string>& ids);

// A folder page sync that pages on as deep as a first sync of the inbox does
// (500 messages, 90 days), whether or not the folder was synced before: after
// the feed took a new starting point, what came before it is listed in full.
[[nodiscard]] std::expected<void, mail_records::CoreError> sync_folder_deep(Engine& engine,
                                                                            std::string_view account_id,
                                                                            std::string_view folder);

}  // namespace sync_detail

// `ms` times a uniform factor in [0.8, 1.2), truncated; clamped to the range.
std::uint64_t jitter_duration(std::uint64_t ms);
// The same with a given uniform value u in [0, 1) in place of the draw.
std::uint64_t jitter_duration_at(std::uint64_t ms, double u);

}  // namespace mail_core
