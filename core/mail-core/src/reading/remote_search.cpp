// Remote search: the service's search over each address's whole mailbox,
// stored like synced mail and answered as ordinary message rows.
#include "mail_api/message_endpoints.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/try.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/reading.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_core/store/list_query.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_core/sync/folder_sync.hpp"
#include "mail_records/records/list_response.hpp"
#include "store/sender_names.hpp"

using mail_base::RedactKind;
using mail_base::register_personal_value;
using mail_records::CoreError;
using mail_records::ListResponse;
using mail_records::MessageRow;
using mail_records::MessageRowView;

namespace mail_core {

namespace {

// Applies to each account's request, not to the whole search: three accounts can ask for up to 150
// messages together.
constexpr std::uint32_t kRemoteSearchLimit = 50;

std::expected<ListResponse, CoreError> search_page(Engine& engine, std::string_view account_id,
                                                   std::string_view text,
                                                   const std::optional<std::string>& folder) {
  mail_api::MessagesQuery query;
  query.folder = folder.value_or("all");
  query.search = std::string(text);
  query.limit = kRemoteSearchLimit;
  return fetch_message_page(engine, account_id, query);
}

}  // namespace

// Works in two passes: first each account's page is fetched and stored, then the rows are read
// back from the store by id. Results stay grouped by account, in the order the service gave them.
// An error from one account ends the search, though pages stored before it remain.
std::expected<std::vector<MessageRowView>, CoreError> search_remote(
    Engine& engine, std::string_view text, const std::optional<std::string>& account_id,
    const std::optional<std::string>& folder) {
  // Comes first, so that the search text is registered for masking before any request is made.
  register_personal_value(text, RedactKind::query);
  OV_TRY(accounts, resolve_account_scope(engine.store(), account_id));

  std::vector<std::string> ids;
  for (const std::string& account : *accounts) {
    // Created before the request and handed to the upsert together with the page that request
    // returned; keep that order and use a fresh one per account.
    ServiceRead read(engine.store());
    OV_TRY(page, search_page(engine, account, text, folder));
    OV_TRY(stored, upsert_server_message(engine.store(), account, page->items, read));
    for (const MessageRow& row : page->items) ids.push_back(row.id);
  }

  std::vector<MessageRowView> rows;
  for (const std::string& id : ids) {
    OV_TRY(row, load_message_row(engine.store(), id));
    // An id that no longer has a row is left out quietly.
    if (*row) rows.push_back(std::move(**row));
  }
  OV_TRY(named, sender_display_names(engine.store(), rows));
  return rows;
}

}  // namespace mail_core
