// The device's push token and received pushes.
#include "push/push.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

namespace mail_core::rpc {

RpcResult m_set_push_token(Engine& engine, const nlohmann::json& args) {
  auto platform = read_text_arg(args, "platform");
  if (!platform) return std::unexpected(std::move(platform.error()));
  auto token = read_text_arg(args, "token");
  if (!token) return std::unexpected(std::move(token.error()));
  auto registered = set_push_token(engine, *platform, *token);
  if (!registered) return std::unexpected(std::move(registered.error()));
  return nlohmann::json{{"registered", *registered}};
}

RpcResult m_clear_push_token(Engine& engine, const nlohmann::json&) {
  if (auto done = clear_push_token(engine); !done) return std::unexpected(std::move(done.error()));
  return nullptr;
}

RpcResult m_push_received(Engine& engine, const nlohmann::json& args) {
  auto account = push_received(engine, read_push_data_arg(args).value_or(nullptr));
  if (!account) return std::unexpected(std::move(account.error()));
  return nlohmann::json{{"accountId", *account ? nlohmann::json(**account) : nlohmann::json(nullptr)}};
}

}  // namespace mail_core::rpc
