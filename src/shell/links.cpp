// Links for the web interface (second launches, the start-up link) and the
// agent studio's pending route. Main thread.
#include <nlohmann/json.hpp>

#include "agent_studio_view.hpp"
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

void navigate_agent_studio(const std::string& route) { agent_studio().navigate(route); }

}  // namespace shell
