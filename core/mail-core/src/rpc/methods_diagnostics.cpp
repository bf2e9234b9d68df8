// Diagnostics: the settings dialog's status, the support export and errors
// the web interface reports.
#include "mail_core/diagnostics.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

namespace mail_core::rpc {

RpcResult m_diagnostics(Engine& engine, const nlohmann::json&) {
  const DiagnosticsStatus s = diagnostics_status(engine);
  return nlohmann::json{{"shareDiagnostics", s.share_diagnostics},
                        {"reportingAvailable", s.reporting_available},
                        {"appVersion", s.app_version},
                        {"engineVersion", s.engine_version},
                        {"crashReports", s.crash_reports},
                        {"pendingReports", s.pending_reports}};
}

RpcResult m_save_logs(Engine& engine, const nlohmann::json& args) {
  auto path = read_opt_text_arg(args, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  auto saved = save_logs_for_support(engine, *path ? std::optional<std::string_view>(**path) : std::nullopt);
  if (!saved) return std::unexpected(std::move(saved.error()));
  return nlohmann::json{{"path", saved->path}, {"bytes", saved->bytes}};
}

RpcResult m_report_error(Engine& engine, const nlohmann::json& args) {
  auto source = read_opt_text_arg(args, "source");
  if (!source) return std::unexpected(std::move(source.error()));
  auto message = read_text_arg(args, "message");
  if (!message) return std::unexpected(std::move(message.error()));
  auto stack = read_opt_text_arg(args, "stack");
  if (!stack) return std::unexpected(std::move(stack.error()));
  auto recorded = record_ui_error(engine, *source ? std::optional<std::string_view>(**source) : std::nullopt,
                                  *message, stack->value_or(""));
  if (!recorded) return std::unexpected(std::move(recorded.error()));
  return nullptr;
}

}  // namespace mail_core::rpc
