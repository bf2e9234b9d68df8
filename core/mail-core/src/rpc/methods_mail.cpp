// The message list, the view state and local search.
#include "mail_core/store/list_query.hpp"
#include "mail_core/store/search.hpp"
#include "mail_core/store/settings.hpp"
#include "mail_core/sync/folder_sync.hpp"
#include "mail_records/records/message_list.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"
#include "sync/refresh.hpp"

using mail_records::write_message_page_json;
using mail_records::write_message_rows_json;

namespace mail_core::rpc {

// Serves the message list and local search from the store, and passes refresh, loading older mail
// and the view state to the engine. A list request becomes a query, the query a page, and the page
// JSON.
RpcResult m_list(Engine& engine, const nlohmann::json& args) {
  OV_TRY(query, read_list_query_arg(args));
  OV_TRY(page, list_messages(engine.store(), *query));
  return write_message_page_json(*page);
}

// Runs the same reader and query as m_list and differs only in the last step, which writes text
// directly without building a JSON value. A change to the steps of one belongs in the other too,
// or the two answers drift apart.
std::expected<std::string, mail_records::CoreError> m_list_text(Engine& engine, const nlohmann::json& args) {
  OV_TRY(query, read_list_query_arg(args));
  OV_TRY(page, list_messages(engine.store(), *query));
  return mail_records::write_message_page_text(*page);
}

RpcResult m_refresh(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_opt_text_arg(args, "accountId"));
  OV_TRY(folder, read_opt_text_arg(args, "folder"));
  // A missing folder means "inbox"; a missing account is passed on as no value for refresh_mail to
  // handle.
  OV_TRY(done, refresh_mail(engine, *account_id, folder->value_or("inbox")));
  return nullptr;
}

RpcResult m_load_older(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_opt_text_arg(args, "accountId"));
  OV_TRY(folder, read_text_arg(args, "folder"));
  OV_TRY(more, load_older(engine, *account_id, *folder));
  // Hands the caller the bare value from load_older, not wrapped in an object.
  return *more;
}

RpcResult m_set_view(Engine& engine, const nlohmann::json& args) {
  OV_TRY(view, read_view_state_arg(args));
  // Has no result to check, so once the view has been read this handler cannot refuse. The view is
  // moved in and is not used again.
  set_view(engine, std::move(*view));
  return nullptr;
}

RpcResult m_search(Engine& engine, const nlohmann::json& args) {
  OV_TRY(search, read_search_args(args));
  OV_TRY(rows, search_local(engine.store(), search->text, search->account_id, search->folder));
  return write_message_rows_json(*rows);
}

}  // namespace mail_core::rpc
