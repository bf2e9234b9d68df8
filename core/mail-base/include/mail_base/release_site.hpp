// The maker's release site: the desktop and mobile update feeds live under
// its "/downloads/mail". Builds with the update test hooks read
// OV_UPDATE_ORIGIN instead (loopback feeds); release builds never do.
#pragma once

#include <string>
#include <string_view>

namespace mail_core {

inline constexpr std::string_view kReleaseSiteOrigin = "https://releases.ornevo.com";

std::string release_site_origin();

}  // namespace mail_core
