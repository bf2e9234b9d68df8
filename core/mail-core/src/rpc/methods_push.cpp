// The device's push token and received pushes.
#include "push/push.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

namespace mail_core::rpc {

// Registers or clears the device's push token and hands received pushes to the engine. Registering
// answers with the flag from set_push_token, so a call can succeed and still report "registered"
// as false.
RpcResult m_set_push_token(Engine& engine, const nlohmann::json& args) {
  OV_TRY(platform, read_text_arg(args, "platform"));
  OV_TRY(token, read_text_arg(args, "token"));
  OV_TRY(registered, set_push_token(engine, *platform, *token));
  return nlohmann::json{{"registered", *registered}};
}

RpcResult m_clear_push_token(Engine& engine, const nlohmann::json&) {
  OV_TRY(done, clear_push_token(engine));
  return nullptr;
}

RpcResult m_push_received(Engine& engine, const nlohmann::json& args) {
  // Push data that cannot be read is not refused: it becomes JSON null and push_received is still
  // called.
  OV_TRY(account, push_received(engine, read_push_data_arg(args).value_or(nullptr)));
  // A push that yields no account is still a success, answered with "accountId" set to null.
  return nlohmann::json{{"accountId", *account ? nlohmann::json(**account) : nlohmann::json(nullptr)}};
}

}  // namespace mail_core::rpc
