// Links for the web interface (second launches, the start-up link) and the
// agent studio's pending route. Main thread.
#include <nlohmann/json.hpp>

#include "app.hpp"
#include "link_rules.hpp"

namespace shell {

void forward_open_urls(const std::vector<std::string>& texts) {
  for (const auto& text : texts) {
    if (!is_open_url(text)) continue;
    show_main_window();
    emit_event("open-url",
               nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

void navigate_agent_studio(const std::string& route) {
  if (!valid_agent_route(route)) return;
  // The agent studio's view is not part of this build, so the route waits.
  Shell& s = the_shell();
  std::lock_guard hold(s.route_mutex);
  s.pending_route = route;
}

}  // namespace shell
