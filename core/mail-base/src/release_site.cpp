/*
 * Gives the release site's origin, which a non-empty environment variable overrides in test-hook
 * builds only.
 */
#include "mail_base/release_site.hpp"

#include <cstdlib>

namespace mail_core {

std::string release_site_origin() {
#ifdef OV_UPDATE_TEST_HOOKS
  if (const char* v = std::getenv("OV_UPDATE_ORIGIN"); v && *v) return v;
#endif
  return std::string(kReleaseSiteOrigin);
}

}  // namespace mail_core
