// The push module's state: when a failed push registration may be tried
// again. Held by the engine (`Engine::push_state`). Any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "mail_core/guarded.hpp"

namespace mail_core {

struct PushState {
  // Account id -> Unix ms before which no push registration is tried again.
  Guarded<std::map<std::string, std::int64_t>> push_retry;
};

}  // namespace mail_core
