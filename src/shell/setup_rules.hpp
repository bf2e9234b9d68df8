// The parts of start-up that need no desktop: the service address, the
// device name's cleaning, the keep-in-tray switch, the data and config
// folders. Pure apart from reading the environment; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "mail_core/store/settings.hpp"

namespace shell {

// OV_API_BASE exactly as set (even empty) when it is valid UTF-8; otherwise
// the built-in address. Read again on every call.
std::string api_base_url();

// The host name trimmed, then ".local" and then ".lan" cut off its end as
// often as they occur (exact, case-sensitive).
std::string clean_host_name(std::string_view host);
std::string host_device_name();

// The engine's device-name rule: control characters dropped, the first 80
// characters kept, white space trimmed; none when nothing is left.
std::optional<std::string> device_name_candidate(std::string_view name);

// On exactly for "on"; a missing key or unreadable settings count as on.
bool keep_in_tray_from(const std::optional<mail_core::Settings>& settings);

// Whether the web view's GL would be Mesa's software rasteriser (llvmpipe,
// softpipe, swrast). Every hardware driver works through a DRI render node,
// so GL is software when no render node under `dev_dri` ("renderD*") can be
// opened for reading and writing, or when each one belongs to a virtual
// device without a GPU (vgem, vkms: the driver `sys_class_drm`/<node>/device/
// driver links to), or when Mesa is told to use software (`always_software`
// is LIBGL_ALWAYS_SOFTWARE set to anything but "0" or empty, `gallium` is
// GALLIUM_DRIVER naming llvmpipe, softpipe or swrast). Asking GL itself for
// its renderer string would mean loading the driver and making a context
// before the window, which costs more than the answer saves.
bool gl_is_software(const std::filesystem::path& dev_dri, const std::filesystem::path& sys_class_drm,
                    const char* always_software, const char* gallium);

// Before WebKit starts: where GL is software, the web process draws with
// the CPU (WEBKIT_SKIA_ENABLE_CPU_RENDERING=1) instead of compiling shaders
// in the software driver, which is where most of its start-up time went.
// A value the user set stays. Answers whether CPU drawing is on.
bool choose_cpu_rendering();

// Before WebKit starts (any thread of it, in any process): the counts after
// which JavaScriptCore compiles a function with its baseline compiler and
// then optimises it. Its defaults suit pages that run briefly; the start of
// our page runs most of its code a few hundred to a few thousand times and
// then waits, and what the compilers made of that start stays in the web
// process for as long as the window is open (about 12 MiB of it idle). With
// higher counts the start stays mostly in the interpreter, while code that
// keeps running (a long list being scrolled, a PDF parsed in its worker)
// still reaches both compilers. The web processes inherit the variables
// (JSC_<option>); a value the user set stays. Answers how many it set.
int choose_script_tiers();

// $XDG_DATA_HOME (or ~/.local/share) / com.ornevo.mail; none when neither
// can be found.
std::optional<std::filesystem::path> app_data_dir();
// $XDG_CONFIG_HOME (or ~/.config) / com.ornevo.mail.
std::optional<std::filesystem::path> app_config_dir();

}  // namespace shell
