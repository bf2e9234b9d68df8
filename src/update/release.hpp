// Where releases come from and the key they are signed with. A release build
// takes both only from here; a build with the update test hooks may point
// them elsewhere (loopback feeds and a test key) through OV_UPDATE_ORIGIN
// and OV_UPDATE_PUBKEY.
#pragma once

#include <string>
#include <string_view>

#include "mail_base/release_site.hpp"

namespace updater {

// The release-signing public key: base64 of a minisign public-key file.
inline constexpr std::string_view kReleasePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDhFQTkyQzJDQzhGMDk2REQKUldUZGx2RElMQ3lwamd5VmplaTRX"
    "RU1uSGkrRXlNd2V2K1hST3JwMkdSVmp4b1Q4SXFnQ1R4Q0YK";

using mail_core::release_site_origin;  // the engine's mobile feed shares the site
std::string release_public_key();

// The environment variable `name` when this build has the update test hooks
// and it is set and not empty; otherwise nullptr, whatever the environment.
const char* update_test_hook(const char* name);

// What a test run of the build-tree program sets for the desktop updater: it
// plays an installed copy, installs through a stand-in program, caps the
// package's size, or delays the loop's first check. The names are read here,
// where the hooks' definition reaches, so a build without the hooks holds
// none of them; there every field is empty.
struct DesktopTestSettings {
  bool as_installed = false;
  const char* installer = nullptr;
  const char* package_limit = nullptr;
  const char* loop_delay_ms = nullptr;
};
DesktopTestSettings desktop_test_settings();

}  // namespace updater
