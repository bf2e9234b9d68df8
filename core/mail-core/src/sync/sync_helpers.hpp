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

// Pages of the service's listing one check asks for, and what one pass of
// the account's checks may spend: list requests, and single-message looks.
inline constexpr std::uint32_t kReconcilePageLimit = 200;
inline constexpr int kReconcilePagesPerPass = 20;
inline constexpr std::size_t kReconcileLooksPerPass = 100;

// Moves the account's checks of its held mail on (begin_reconcile,
// store/sync_store.hpp) by one bounded pass: each folder's listing is paged
// from where its check stopped; every listed message is stored as the
// service has it, and every local message of the folder that the listing
// passed without showing is looked at on its own, so it moves to where it now
// is or leaves the device when the service has it no more. A check ends once
// the listing has passed the oldest mail the device holds there. The first
// failure that a later pass may not meet (no answer, a server error, a busy
// service, a session to renew) ends the pass with that error, and the check
// goes on from there next time; nothing is announced of it but new inbox
// mail and messagesChanged.
[[nodiscard]] std::expected<void, mail_records::CoreError> reconcile_account(Engine& engine,
                                                                             std::string_view account_id);

}  // namespace sync_detail

// `ms` times a uniform factor in [0.8, 1.2), truncated; clamped to the range.
std::uint64_t jitter_duration(std::uint64_t ms);
// The same with a given uniform value u in [0, 1) in place of the draw.
std::uint64_t jitter_duration_at(std::uint64_t ms, double u);

}  // namespace mail_core
