// The diagnostics module's state: the destinations the user chose for a
// saved diagnostics file. Held by the engine (`Engine::diagnostics_state`).
// Any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "mail_core/guarded.hpp"

namespace mail_core {

struct DiagnosticsState {
  // Destinations the user chose in a save dialog, by canonical path, with the
  // Unix ms until which they may be written (diagnostics.hpp).
  Guarded<std::map<std::string, std::int64_t>> save_grants;
};

}  // namespace mail_core
