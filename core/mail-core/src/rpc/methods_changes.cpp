// The local-first changes to messages and cancelling a scheduled send.
#include "mail_core/changes.hpp"
#include "mail_records/records/message_list.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

using mail_records::write_message_row_json;

namespace mail_core::rpc {

// Applies changes to messages by handing ids to the engine's change functions, which take the
// whole engine and not just its store. Arguments are all read before the change starts, so a bad
// one leaves the messages as they were.
RpcResult m_set_flags(Engine& engine, const nlohmann::json& args) {
  OV_TRY(ids, read_text_list_arg(args, "ids"));
  OV_TRY(change, read_flag_change_arg(args));
  OV_TRY(done, set_flags(engine, *ids, *change));
  return nullptr;
}

RpcResult m_snooze(Engine& engine, const nlohmann::json& args) {
  OV_TRY(ids, read_text_list_arg(args, "ids"));
  OV_TRY(until, read_opt_i64_arg(args, "until"));
  // The time stays optional all the way down: a missing "until" reaches snooze_messages as no
  // value, not as zero.
  OV_TRY(done, snooze_messages(engine, *ids, *until));
  return nullptr;
}

RpcResult m_delete_forever(Engine& engine, const nlohmann::json& args) {
  OV_TRY(id, read_text_arg(args, "id"));
  OV_TRY(conversation, read_opt_bool_arg(args, "conversation"));
  // A missing flag counts as false, so the wider deletion of a whole conversation happens only
  // when the caller asks for it outright.
  if (conversation->value_or(false)) {
    // The result is bound only to catch an error; the answer is null in both branches.
    OV_TRY(removed, delete_conversation_forever(engine, *id));
  } else {
    OV_TRY(done, delete_forever(engine, *id));
  }
  return nullptr;
}

RpcResult m_empty_trash(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_text_arg(args, "accountId"));
  OV_TRY(removed, queue_empty_trash(engine, *account_id));
  // The cast fixes the width, so the count becomes an unsigned JSON number whatever type the
  // engine counts in.
  return static_cast<std::uint64_t>(*removed);
}

RpcResult m_cancel_scheduled(Engine& engine, const nlohmann::json& args) {
  OV_TRY(message_id, read_text_arg(args, "messageId"));
  OV_TRY(row, cancel_scheduled(engine, *message_id));
  return write_message_row_json(*row);
}

}  // namespace mail_core::rpc
