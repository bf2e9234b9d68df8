// Cancelling a scheduled send: not queued, since the user waits for the
// service's answer; the message comes back as the service now has it.
#include "mail_api/message_endpoints.hpp"
#include "mail_base/try.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/changes.hpp"
#include "mail_core/store/list_query.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_records/ids.hpp"
#include "mail_records/records/message_detail.hpp"
#include "store/sql_steps.hpp"

using mail_records::core_error;
using mail_records::CoreError;
using mail_records::ErrorKind;
using mail_records::MessageRowView;
using mail_records::new_idempotency_key;
using mail_records::read_message_detail;
using mail_records::to_core_error;
using mail_records::unexpected_response_error;
namespace codes = mail_records::codes;

namespace mail_core {

namespace {
CoreError no_longer_here() { return core_error(codes::kNotFound, "That message is no longer here."); }
}  // namespace

std::expected<MessageRowView, CoreError> cancel_scheduled(Engine& engine, std::string_view message_id) {
  // The account is copied out and the guard closed before the service is called, so the store is
  // not locked while the network answers.
  std::string account;
  {
    DbGuard guard(engine.store());
    OV_DB_PREPARE(row, guard.db(), "SELECT account_id FROM messages WHERE id = ?1");
    OV_DB_TRY(row.bind(1, message_id));
    OV_DB_STEP(found, row);
    if (!found) return std::unexpected(no_longer_here());
    account = row.column_text(0);
  }
  // The key is made outside the lambda, so every run of the lambda sends the same key for this one
  // request.
  const std::string key = new_idempotency_key();
  auto answer = authorized_call(engine, account, [&](const std::string& token) {
    return mail_api::delete_message_schedule(engine.api, token, message_id, key);
  });
  if (!answer) {
    CoreError error = std::move(answer.error());
    // The service no longer has the schedule, so the local copy is removed and announced. The call
    // still fails, which means a caller can see an error although the store has changed.
    if (error.code == codes::kNotFound) {
      OV_CHECK(delete_local_message(engine.store(), message_id));
      publish_event(engine, events::MessagesChanged{account});
      return std::unexpected(core_error(codes::kNotFound, "This message was already sent."));
    }
    // Only the text is replaced; the code and kind stay as they were for callers that test them.
    if (error.kind == ErrorKind::Network)
      error.message = "You're offline \u2014 connect to cancel the scheduled send.";
    return std::unexpected(std::move(error));
  }
  auto detail = read_message_detail(*answer);
  if (!detail)
    return std::unexpected(to_core_error(unexpected_response_error(detail.error().text(), answer->dump())));
  // Until this point a successful answer has changed nothing locally, so an answer that cannot be
  // read leaves the stored message as it was.
  OV_CHECK(upsert_server_message(engine.store(), account, {detail->row}));
  publish_event(engine, events::MessagesChanged{account});
  // The row is read back from the store instead of being built from the answer, so the caller gets
  // what the lists will show. It may have been removed in between, hence the second check.
  OV_TRY(row, load_message_row(engine.store(), message_id));
  if (!*row) return std::unexpected(no_longer_here());
  return std::move(**row);
}

}  // namespace mail_core
