// The local-first changes to messages and cancelling a scheduled send.
#include "mail_core/changes.hpp"
#include "mail_records/records/message_list.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

using mail_records::write_message_row_json;

namespace mail_core::rpc {

RpcResult m_set_flags(Engine& engine, const nlohmann::json& args) {
  auto ids = read_text_list_arg(args, "ids");
  if (!ids) return std::unexpected(std::move(ids.error()));
  auto change = read_flag_change_arg(args);
  if (!change) return std::unexpected(std::move(change.error()));
  if (auto done = set_flags(engine, *ids, *change); !done) return std::unexpected(std::move(done.error()));
  return nullptr;
}

RpcResult m_snooze(Engine& engine, const nlohmann::json& args) {
  auto ids = read_text_list_arg(args, "ids");
  if (!ids) return std::unexpected(std::move(ids.error()));
  auto until = read_opt_i64_arg(args, "until");
  if (!until) return std::unexpected(std::move(until.error()));
  if (auto done = snooze_messages(engine, *ids, *until); !done)
    return std::unexpected(std::move(done.error()));
  return nullptr;
}

RpcResult m_delete_forever(Engine& engine, const nlohmann::json& args) {
  auto id = read_text_arg(args, "id");
  if (!id) return std::unexpected(std::move(id.error()));
  auto conversation = read_opt_bool_arg(args, "conversation");
  if (!conversation) return std::unexpected(std::move(conversation.error()));
  if (conversation->value_or(false)) {
    if (auto done = delete_conversation_forever(engine, *id); !done)
      return std::unexpected(std::move(done.error()));
  } else if (auto done = delete_forever(engine, *id); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return nullptr;
}

RpcResult m_empty_trash(Engine& engine, const nlohmann::json& args) {
  auto account_id = read_text_arg(args, "accountId");
  if (!account_id) return std::unexpected(std::move(account_id.error()));
  auto removed = queue_empty_trash(engine, *account_id);
  if (!removed) return std::unexpected(std::move(removed.error()));
  return static_cast<std::uint64_t>(*removed);
}

RpcResult m_cancel_scheduled(Engine& engine, const nlohmann::json& args) {
  auto message_id = read_text_arg(args, "messageId");
  if (!message_id) return std::unexpected(std::move(message_id.error()));
  auto row = cancel_scheduled(engine, *message_id);
  if (!row) return std::unexpected(std::move(row.error()));
  return write_message_row_json(*row);
}

}  // namespace mail_core::rpc
