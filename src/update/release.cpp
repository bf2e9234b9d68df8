/*
 * Gives the updater its release key and test settings: with OV_UPDATE_TEST_HOOKS defined the
 * environment may override them, otherwise update_test_hook answers nullptr and the built-in
 * values stand.
 */
#include "release.hpp"

#include <cstdlib>

namespace updater {

const char* update_test_hook(const char* name) {
#ifdef OV_UPDATE_TEST_HOOKS
  // The pointer leads into the environment itself and nothing is copied, so a later change of that
  // variable may invalidate it.
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
#else
  (void)name;
  return nullptr;
#endif
}

DesktopTestSettings desktop_test_settings() {
  DesktopTestSettings s;
#ifdef OV_UPDATE_TEST_HOOKS
  s.as_installed = update_test_hook("OV_UPDATE_AS_INSTALLED") != nullptr;
  s.installer = update_test_hook("OV_UPDATE_INSTALLER");
  s.package_limit = update_test_hook("OV_UPDATE_PACKAGE_LIMIT");
  s.loop_delay_ms = update_test_hook("OV_UPDATE_LOOP_DELAY_MS");
#endif
  return s;
}

std::string release_public_key() {
  if (const char* v = update_test_hook("OV_UPDATE_PUBKEY")) return v;
  return std::string(kReleasePublicKey);
}

}  // namespace updater
