#include "release.hpp"

#include <cstdlib>

namespace updater {

const char* update_test_hook(const char* name) {
#ifdef OV_UPDATE_TEST_HOOKS
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
#else
  (void)name;
  return nullptr;
#endif
}

std::string release_public_key() {
  if (const char* v = update_test_hook("OV_UPDATE_PUBKEY")) return v;
  return std::string(kReleasePublicKey);
}

}  // namespace updater
