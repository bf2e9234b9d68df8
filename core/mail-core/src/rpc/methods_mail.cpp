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

RpcResult m_list(Engine& engine, const nlohmann::json& args) {
  auto query = read_list_query_arg(args);
  if (!query) return std::unexpected(std::move(query.error()));
  auto page = list_messages(engine, *query);
  if (!page) return std::unexpected(std::move(page.error()));
  return write_message_page_json(*page);
}

RpcResult m_refresh(Engine& engine, const nlohmann::json& args) {
  auto account_id = read_opt_text_arg(args, "accountId");
  if (!account_id) return std::unexpected(std::move(account_id.error()));
  auto folder = read_opt_text_arg(args, "folder");
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto done = refresh_mail(engine, *account_id, folder->value_or("inbox"));
  if (!done) return std::unexpected(std::move(done.error()));
  return nullptr;
}

RpcResult m_load_older(Engine& engine, const nlohmann::json& args) {
  auto account_id = read_opt_text_arg(args, "accountId");
  if (!account_id) return std::unexpected(std::move(account_id.error()));
  auto folder = read_text_arg(args, "folder");
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto more = load_older(engine, *account_id, *folder);
  if (!more) return std::unexpected(std::move(more.error()));
  return *more;
}

RpcResult m_set_view(Engine& engine, const nlohmann::json& args) {
  auto view = read_view_state_arg(args);
  if (!view) return std::unexpected(std::move(view.error()));
  set_view(engine, std::move(*view));
  return nullptr;
}

RpcResult m_search(Engine& engine, const nlohmann::json& args) {
  auto text = read_text_arg(args, "text");
  if (!text) return std::unexpected(std::move(text.error()));
  auto account_id = read_opt_text_arg(args, "accountId");
  if (!account_id) return std::unexpected(std::move(account_id.error()));
  auto folder = read_opt_text_arg(args, "folder");
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto rows = search_local(engine, *text, *account_id, *folder);
  if (!rows) return std::unexpected(std::move(rows.error()));
  return write_message_rows_json(*rows);
}

}  // namespace mail_core::rpc
