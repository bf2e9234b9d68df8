// The JSON text of an engine event as the web view's "core-event" carries it:
// compact, "type" first, the other members in their fixed order. Used by the
// shell's event forwarder and by mailctl. Pure; any thread.
#pragma once

#include <string>

#include "mail_core/core_event.hpp"

namespace mail_core {

std::string core_event_json(const CoreEvent& event);

}  // namespace mail_core
