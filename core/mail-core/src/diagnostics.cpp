#include "mail_core/diagnostics.hpp"

#include "mail_base/diagnostics.hpp"
#include "mail_base/log.hpp"
#include "mail_core/store/settings.hpp"

namespace mail_core {

std::expected<void, CoreError> set_setting(Engine& engine, std::string_view key, std::string_view value) {
  {
    DbGuard db(engine);
    if (auto stored = put_setting(db, key, value); !stored) return stored;
  }
  if (key == "share_diagnostics") {
    bool on = value == "on";
    crash_sharing.store(on);
    log::info("mail_core::diagnostics", "share diagnostics changed", {{"on", on}});
  }
  return {};
}

}  // namespace mail_core
