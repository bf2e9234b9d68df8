// Folder page sync and older pages: the engine's basic pull of one folder of
// one account from the service's message list, and the fetch of the next
// older page of a folder when the list is scrolled to its end. Both block the
// calling thread on the service and take the database lock only for their own
// statements; call them without a DbGuard, from any thread, any number at once.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "mail_api/message_endpoints.hpp"
#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/list_response.hpp"
#include "mail_records/records/message_detail.hpp"

namespace mail_core {

// Pages of the folder list requested by the sync.
inline constexpr std::uint32_t kSyncPageLimit = 50;
// Catch-up follows new mail at most this many pages back.
inline constexpr int kCatchUpMaxPages = 5;
// Seeding a new inbox stops past this many messages or this age.
inline constexpr std::size_t kSeedMaxMessages = 500;
inline constexpr std::int64_t kSeedMaxAgeMs = 7'776'000'000;  // 90 days
// Local messages a call checks one by one when the service stopped listing them.
inline constexpr std::size_t kMissingCheckLimit = 20;

// Lists the folder's newest pages, stores them, records where the listing
// stopped, checks vanished messages, reconciles server drafts ("drafts"),
// announces new inbox mail and publishes messagesChanged and syncStatus.
[[nodiscard]] std::expected<void, mail_records::CoreError> sync_folder_page(Engine& engine,
                                                                            std::string_view account_id,
                                                                            std::string_view folder);

// One older page for the account, or for every active account without one;
// true when some account's page said more older mail exists.
[[nodiscard]] std::expected<bool, mail_records::CoreError> load_older(
    Engine& engine, const std::optional<std::string>& account_id, std::string_view folder);

// One page of the address's message list as the query asks for it (folder
// sync, older pages and remote search).
[[nodiscard]] std::expected<mail_records::ListResponse, mail_records::CoreError> fetch_message_page(
    Engine& engine, std::string_view account_id, const mail_api::MessagesQuery& query);

// One message's full detail from the service (GET /mailbox/messages/{id})
// through the authorised-call pattern; an answer that does not read as a
// detail is the unexpected-response error.
std::expected<mail_records::MessageDetail, mail_records::CoreError> fetch_message(
    Engine& engine, std::string_view account_id, std::string_view message_id);

}  // namespace mail_core
