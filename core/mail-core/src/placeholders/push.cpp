// Refuses until push registration lands.
#include "mail_core/push.hpp"

namespace mail_core {

std::expected<void, CoreError> register_push_device(Engine&, std::string_view) {
  return std::unexpected(
      core_error("not_available", "Push registration is not available in this build yet."));
}

}  // namespace mail_core
