// Opening a message, the remote-picture allowances, part downloads and
// remote search.
#include "mail_base/utf8.hpp"
#include "mail_core/reading.hpp"
#include "mail_records/records/message_list.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

using mail_records::write_message_rows_json;
using mail_records::write_thread_detail_json;

namespace mail_core::rpc {

RpcResult m_open_message(Engine& engine, const nlohmann::json& args) {
  auto id = read_text_arg(args, "id");
  if (!id) return std::unexpected(std::move(id.error()));
  auto embed = read_opt_bool_arg(args, "embedParts");
  if (!embed) return std::unexpected(std::move(embed.error()));
  auto detail = open_message(engine, *id, embed->value_or(false));
  if (!detail) return std::unexpected(std::move(detail.error()));
  return write_thread_detail_json(*detail);
}

RpcResult m_allow_images(Engine& engine, const nlohmann::json& args) {
  auto id = read_text_arg(args, "id");
  if (!id) return std::unexpected(std::move(id.error()));
  auto always = read_opt_bool_arg(args, "alwaysForSender");
  if (!always) return std::unexpected(std::move(always.error()));
  auto done = allow_images(engine, *id, always->value_or(false));
  if (!done) return std::unexpected(std::move(done.error()));
  return nullptr;
}

RpcResult m_allowed_senders(Engine& engine, const nlohmann::json&) {
  auto senders = list_allowed_senders(engine);
  if (!senders) return std::unexpected(std::move(senders.error()));
  return nlohmann::json(*senders);
}

RpcResult m_remove_allowed_sender(Engine& engine, const nlohmann::json& args) {
  auto sender = read_text_arg(args, "sender");
  if (!sender) return std::unexpected(std::move(sender.error()));
  auto done = remove_allowed_sender(engine, *sender);
  if (!done) return std::unexpected(std::move(done.error()));
  return nullptr;
}

RpcResult m_download(Engine& engine, const nlohmann::json& args) {
  auto message_id = read_text_arg(args, "messageId");
  if (!message_id) return std::unexpected(std::move(message_id.error()));
  auto part_id = read_text_arg(args, "partId");
  if (!part_id) return std::unexpected(std::move(part_id.error()));
  auto path = download_part(engine, *message_id, *part_id);
  if (!path) return std::unexpected(std::move(path.error()));
  return mail_base::utf8::make_valid(path->string());
}

RpcResult m_search_remote(Engine& engine, const nlohmann::json& args) {
  auto text = read_text_arg(args, "text");
  if (!text) return std::unexpected(std::move(text.error()));
  auto account_id = read_opt_text_arg(args, "accountId");
  if (!account_id) return std::unexpected(std::move(account_id.error()));
  auto folder = read_opt_text_arg(args, "folder");
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto rows = search_remote(engine, *text, *account_id, *folder);
  if (!rows) return std::unexpected(std::move(rows.error()));
  return write_message_rows_json(*rows);
}

}  // namespace mail_core::rpc
