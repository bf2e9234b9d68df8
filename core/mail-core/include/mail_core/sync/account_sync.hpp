// Account sync: one account brought up to date through the service's change
// feed (GET /mailbox/changes, a cursor per account in feed_state), falling
// back to folder pages when the feed is paused, refused, reset or not yet
// started. Also the feed's records and its stored state. Blocks the calling
// thread on the service; takes the database lock only for its own statements,
// so call it without a DbGuard. Any thread; nothing keeps two calls for the
// same account apart beyond the lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "mail_api/client.hpp"
#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/json_read.hpp"
#include "mail_records/records/message_row.hpp"

namespace mail_core {

inline constexpr std::uint32_t kFeedPageLimit = 200;
inline constexpr int kFeedMaxPages = 10;
// A feed page is stored this many rows per transaction: the database lock is
// let go between them, so the list and the reading pane wait on one short
// transaction at most, never on the whole page.
inline constexpr std::size_t kFeedTransactionRows = 50;
inline constexpr std::chrono::microseconds kFeedTransactionPause{500};
// The feed is not asked again for this long after the service said it has none.
inline constexpr std::int64_t kFeedPauseMs = 21'600'000;

// One change of the feed; no message means it is gone from the mailbox.
struct ChangeEntry {
  std::string id;
  std::string kind;  // read, never interpreted
  std::optional<mail_records::MessageRow> message;
  bool operator==(const ChangeEntry&) const = default;
};

struct ChangesResponse {
  std::vector<ChangeEntry> changes;
  std::string cursor;
  bool has_more = false;
  bool reset = false;  // start over from `cursor`; `changes` are not applied
  bool operator==(const ChangesResponse&) const = default;
};

[[nodiscard]] mail_records::ReadResult<ChangesResponse> read_changes_response(const nlohmann::json& value);

// GET /mailbox/changes with the cursor (when given) and limit 200.
[[nodiscard]] std::expected<ChangesResponse, mail_records::ApiError> get_changes(
    const mail_api::ApiClient& api, std::string_view token, const std::optional<std::string>& cursor);

struct FeedState {
  std::optional<std::string> cursor;   // none: the account does not follow the feed
  std::int64_t unsupported_until = 0;  // Unix ms; the feed is paused before it
  bool operator==(const FeedState&) const = default;
};

// No row reads as no cursor and 0.
[[nodiscard]] std::expected<FeedState, mail_records::CoreError> read_feed_state(Engine& engine,
                                                                                std::string_view account_id);
[[nodiscard]] std::expected<void, mail_records::CoreError> write_feed_state(
    Engine& engine, std::string_view account_id, const std::optional<std::string>& cursor,
    std::int64_t unsupported_until);

// Removes the account's message and every pending operation of it; false when
// the account holds no such message.
[[nodiscard]] std::expected<bool, mail_records::CoreError> apply_removed_change(Engine& engine,
                                                                                std::string_view account_id,
                                                                                std::string_view message_id);

// How the feed step ended; chooses the folder pages that follow.
enum class FeedOutcome { followed, unusable, restart };

[[nodiscard]] std::expected<void, mail_records::CoreError> sync_account(Engine& engine,
                                                                        std::string_view account_id);

// Makes the calling thread the sync loop's: named, and in the background
// class, so that its wake-ups do not preempt the calls a person waits on. Its
// weight stays, so a writer waiting on the lock its transactions hold is not
// starved with it.
void set_up_sync_thread();

}  // namespace mail_core

template <>
struct mail_records::RecordSpec<mail_core::ChangeEntry> {
  using R = mail_core::ChangeEntry;
  static constexpr std::string_view name = "ChangeEntry";
  static constexpr auto members =
      std::make_tuple(field::required("id", &R::id), field::required("kind", &R::kind),
                      field::defaulted("message", &R::message));
};

template <>
struct mail_records::RecordSpec<mail_core::ChangesResponse> {
  using R = mail_core::ChangesResponse;
  static constexpr std::string_view name = "ChangesResponse";
  static constexpr auto members =
      std::make_tuple(field::required("changes", &R::changes), field::required("cursor", &R::cursor),
                      field::defaulted("hasMore", &R::has_more), field::defaulted("reset", &R::reset));
};
