// The workspace module's state: a login waiting for its two-factor code and
// the browser sign-in in progress, both in memory only. Held by the engine
// (`Engine::workspace_state`). Any thread.
#pragma once

#include <optional>
#include <string>

#include "mail_core/guarded.hpp"

namespace mail_core {

// A workspace login waiting for its two-factor code (memory only).
struct PendingTwoFactor {
  std::string email;  // the workspace e-mail as the login used it
  std::string challenge_token;
  std::string password;  // possibly empty (browser sign-in)
  bool ask_password = false;
};

// The browser (Google/Apple) sign-in in progress: its PKCE verifier and which
// provider the last start was for, each behind its own mutex.
struct PendingBrowserSignIn {
  Guarded<std::optional<std::string>> verifier;
  Guarded<std::optional<std::string>> provider;
};

struct WorkspaceState {
  Guarded<std::optional<PendingTwoFactor>> pending_two_factor;
  PendingBrowserSignIn browser_sign_in;
};

}  // namespace mail_core
