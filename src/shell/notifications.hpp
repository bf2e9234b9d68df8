// New-mail toasts: what the forwarder hands over for each "newMail" event.
// Never waits; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "forwarder_rules.hpp"

namespace shell {

void show_notifications(std::vector<ToastRequest> toasts);

// {"state":"unknown","banners":true,"sound":true,"error":null}: the shell does
// not read the desktop's notification settings.
nlohmann::json notification_status();

}  // namespace shell
