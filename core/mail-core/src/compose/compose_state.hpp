// The compose module's state: the files the user chose to attach. Held by the
// engine (`Engine::compose_state`). Any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "mail_core/guarded.hpp"

namespace mail_core {

struct ComposeState {
  // Files the user chose to attach, by canonical path, with the Unix ms until
  // which `attach` may read them (draft_attachments.hpp).
  Guarded<std::map<std::string, std::int64_t>> attach_grants;
};

}  // namespace mail_core
