#include "notifications.hpp"

#include <cstdio>

namespace shell {

// Toasts are not part of this build yet; like every toast failure, saying so
// goes to the standard error stream rather than the log file.
void show_notifications(std::vector<ToastRequest> toasts) {
  if (toasts.empty()) return;
  std::fprintf(stderr,
               "ornevo-mail: %zu new-mail notification(s) not shown: notifications are not built yet\n",
               toasts.size());
}

}  // namespace shell
