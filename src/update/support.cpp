#include "support.hpp"

#include <fstream>
#include <string>

namespace updater {
namespace {

bool under(const std::filesystem::path& path, const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  auto rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

// dpkg keeps one line per file it installed for the package; the file
// exists exactly while the package's files are on the disk.
bool dpkg_owns(const std::filesystem::path& info, const std::filesystem::path& exe) {
  std::ifstream list(info / "ornevo-mail.list");
  if (!list) return false;
  std::string line;
  while (std::getline(list, line))
    if (line == exe.string()) return true;
  return false;
}

}  // namespace

Support detect_update_support(const SupportProbe& probe) {
  if (!probe.executable.empty() && dpkg_owns(probe.dpkg_info, probe.executable))
    return {SupportMode::in_app, "deb"};
  if (under(probe.executable, probe.build_tree)) return {SupportMode::off, "dev"};
  return {SupportMode::off, "system"};
}

SupportProbe running_process_probe() {
  SupportProbe probe;
  std::error_code ec;
  probe.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
#ifdef OV_BUILD_TREE
  probe.build_tree = OV_BUILD_TREE;
#endif
  return probe;
}

}  // namespace updater
