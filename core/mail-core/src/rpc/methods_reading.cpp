// Opening a message and the remote-picture allowances.
#include "mail_core/reading.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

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

}  // namespace mail_core::rpc
