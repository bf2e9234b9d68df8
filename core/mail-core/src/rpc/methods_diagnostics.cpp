// Diagnostics: the settings dialog's status, the support export and errors
// the web interface reports.
#include "mail_core/diagnostics.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

namespace mail_core::rpc {

// Reports the diagnostics state, exports logs and records errors sent by the interface. The status
// is a plain struct and not a result that can fail, so it needs no OV_TRY, and its fields are
// copied one by one under the JSON names the caller reads.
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
  OV_TRY(path, read_opt_text_arg(args, "path"));
  // Turns an optional string into an optional view, keeping "no path given" distinct from a path.
  // The view points into the string held by `path`, which must stay alive for the call.
  OV_TRY(saved,
         save_logs_for_support(engine, *path ? std::optional<std::string_view>(**path) : std::nullopt));
  return nlohmann::json{{"path", saved->path}, {"bytes", saved->bytes}};
}

RpcResult m_report_error(Engine& engine, const nlohmann::json& args) {
  OV_TRY(source, read_opt_text_arg(args, "source"));
  OV_TRY(message, read_text_arg(args, "message"));
  OV_TRY(stack, read_opt_text_arg(args, "stack"));
  // A missing source is passed on as no value, while a missing stack becomes empty text, so the
  // two absences look different to record_ui_error.
  OV_TRY(recorded, record_ui_error(engine, *source ? std::optional<std::string_view>(**source) : std::nullopt,
                                   *message, stack->value_or("")));
  return nullptr;
}

}  // namespace mail_core::rpc
