// Stores nothing and starts nothing until sign-in and sessions land.
#include "mail_core/auth.hpp"

namespace mail_core {

std::expected<void, CoreError> store_session(Engine&, std::string_view, const LoginResponse&,
                                             const std::optional<std::string>&, bool) {
  return {};
}

void spawn_account_followup(const std::shared_ptr<Engine>&, std::string_view) {}

}  // namespace mail_core
