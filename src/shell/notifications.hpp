// New-mail toasts: what the forwarder hands over for each "newMail" event.
// Never waits; any thread.
#pragma once

#include <vector>

#include "forwarder_rules.hpp"

namespace shell {

void show_notifications(std::vector<ToastRequest> toasts);

}  // namespace shell
