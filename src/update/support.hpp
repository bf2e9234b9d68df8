// Whether this copy of the program may update itself. A copy that dpkg
// installed from our package (dpkg's file list of "ornevo-mail" names the
// running executable) installs updates itself through the package tool; a
// copy in the build tree it was compiled in is a development build; any
// other copy (a distribution's package, a copy moved elsewhere) leaves
// updates to whoever installed it.
#pragma once

#include <filesystem>

#include "update_state.hpp"

namespace updater {

struct SupportProbe {
  std::filesystem::path executable;  // the running program, links resolved
  std::filesystem::path dpkg_info = "/var/lib/dpkg/info";
  std::filesystem::path build_tree;  // the build folder this program was compiled in (may be empty)
};

Support detect_update_support(const SupportProbe& probe);

// The probe of the running process: /proc/self/exe and the compiled-in build folder.
SupportProbe running_process_probe();

}  // namespace updater
