// The view state the web interface reports.
#include "mail_core/store/settings.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

namespace mail_core::rpc {

RpcResult m_set_view(Engine& engine, const nlohmann::json& args) {
  auto view = read_view_state_arg(args);
  if (!view) return std::unexpected(std::move(view.error()));
  set_view(engine, std::move(*view));
  return nullptr;
}

}  // namespace mail_core::rpc
