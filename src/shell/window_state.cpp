/*
 * Keeps window sizes, positions and flags in one JSON object keyed by window label. Reading
 * tolerates damage: an unusable file gives no states, an unusable field its default. Writing goes
 * through a temporary file, and both sides must use the same key names.
 */
#include "window_state.hpp"

#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

namespace shell {

WindowStates read_window_states(const std::filesystem::path& file) {
  WindowStates states;
  std::ifstream in(file);
  if (!in) return states;
  // With exceptions off, bad JSON gives a discarded value, which is_object() below rejects too.
  auto doc = nlohmann::json::parse(in, nullptr, false);
  if (!doc.is_object()) return states;
  for (const auto& [label, v] : doc.items()) {
    if (!v.is_object()) continue;
    WindowState s;
    auto number = [&](const char* key, int& out) {
      // Only a JSON integer is taken; 800.5 or "800" leaves the default in place.
      if (auto it = v.find(key); it != v.end() && it->is_number_integer()) out = it->get<int>();
    };
    auto flag = [&](const char* key, bool& out) {
      if (auto it = v.find(key); it != v.end() && it->is_boolean()) out = it->get<bool>();
    };
    number("width", s.width);
    number("height", s.height);
    number("x", s.x);
    number("y", s.y);
    number("prev_x", s.prev_x);
    number("prev_y", s.prev_y);
    flag("maximized", s.maximized);
    flag("visible", s.visible);
    flag("decorated", s.decorated);
    flag("fullscreen", s.fullscreen);
    states[label] = s;
  }
  return states;
}

bool write_window_states(const std::filesystem::path& file, const WindowStates& states) {
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [label, s] : states) {
    doc[label] = {{"width", s.width},
                  {"height", s.height},
                  {"x", s.x},
                  {"y", s.y},
                  {"prev_x", s.prev_x},
                  {"prev_y", s.prev_y},
                  {"maximized", s.maximized},
                  {"visible", s.visible},
                  {"decorated", s.decorated},
                  {"fullscreen", s.fullscreen}};
  }
  std::error_code ec;
  // The error is not checked here, since a missing folder makes opening the temporary file fail.
  std::filesystem::create_directories(file.parent_path(), ec);
  auto tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return false;
    out << doc.dump();
    // Flushed and checked before the rename, so a failed write leaves the old file as it was.
    if (!out.flush()) return false;
  }
  std::filesystem::rename(tmp, file, ec);
  return !ec;
}

}  // namespace shell
