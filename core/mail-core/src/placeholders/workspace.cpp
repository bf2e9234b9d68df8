// Workspace sign-in has not landed: a workspace-managed mailbox cannot renew.
#include "mail_core/workspace.hpp"

namespace mail_core {

// The error is the one outcome, so a caller cannot mistake an empty string for a renewed session.
std::expected<std::string, CoreError> renew_operator_session(Engine&, std::string_view, std::string_view) {
  return std::unexpected(core_error_text("not_available", "Workspace sign-in is not available yet."));
}

// Refuses instead of returning an empty list, which would read as a sign-in that worked but
// brought no accounts.
std::expected<std::vector<Account>, CoreError> sign_in_workspace(Engine&, std::string_view,
                                                                 const std::string&,
                                                                 const std::optional<std::string>&, bool) {
  return std::unexpected(core_error_text("not_available", "Workspace sign-in is not available yet."));
}

}  // namespace mail_core
