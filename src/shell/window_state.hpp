// Window-state persistence: each window's size, position, maximized state,
// visibility, decorations and full-screen state, kept in one JSON file with a
// member per window label. Plain file reads and writes; main thread.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace shell {

inline constexpr const char* kWindowStateFile = ".window-state.json";

struct WindowState {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  int prev_x = 0;
  int prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = false;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

using WindowStates = std::map<std::string, WindowState>;

// An unreadable or malformed file reads as no saved state; members that are
// missing or of the wrong type keep their defaults.
WindowStates read_window_states(const std::filesystem::path& file);

// Written to a temporary file and renamed over the old one; false on failure.
bool write_window_states(const std::filesystem::path& file, const WindowStates& states);

}  // namespace shell
