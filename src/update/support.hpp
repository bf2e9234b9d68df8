// Whether this copy of the program may update itself. A copy that dpkg
// installed from our package (the file list dpkg-query gives for
// "ornevo-mail" names the running executable) installs updates itself
// through the package tool; a
// copy in the build tree it was compiled in is a development build; any
// other copy (a distribution's package, a copy moved elsewhere) leaves
// updates to whoever installed it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "update_state.hpp"

namespace updater {

// The files dpkg lists for a package, one a line, or none when it is not
// installed (or dpkg cannot be asked).
using PackageFiles = std::function<std::optional<std::string>(const std::string& package)>;

struct SupportProbe {
  std::filesystem::path executable;  // the running program, links resolved
  PackageFiles package_files;
  std::filesystem::path build_tree;  // the build folder this program was compiled in (may be empty)
};

// `dpkg-query -L`: dpkg's public interface to its file lists.
std::optional<std::string> dpkg_package_files(const std::string& package);

Support detect_update_support(const SupportProbe& probe);

// The probe of the running process: /proc/self/exe and the compiled-in build folder.
SupportProbe running_process_probe();

}  // namespace updater
