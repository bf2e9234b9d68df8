// The live mode: when the engine keeps a live event stream per account open
// (never, only while the window has the focus, or always). The desktop shell
// sets `always` at start-up. Any thread.
#pragma once

#include <cstdint>

namespace mail_core {

struct Engine;

enum class LiveMode : std::uint8_t { never = 0, focused = 1, always = 2 };

// Switches the live mode and wakes the live supervisor.
void set_live_mode(Engine& engine, LiveMode mode);

}  // namespace mail_core
