/*
 * Picks the path that a desktop entry should start, by testing candidates in order until one is an
 * absolute, executable regular file.
 */
#include "program_path.hpp"

#include <unistd.h>

#include <system_error>
#include <vector>

namespace shell {
namespace {

constexpr std::string_view kDeleted = " (deleted)";

bool is_program(const std::filesystem::path& path) {
  std::error_code ec;
  return path.is_absolute() && std::filesystem::is_regular_file(path, ec) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::expected<std::filesystem::path, std::string> entry_program_path(
    std::string_view link_target, std::span<const std::filesystem::path> installed) {
  std::vector<std::filesystem::path> candidates;
  if (!link_target.empty()) {
    // With the mark cut off, "/usr/bin/x (deleted)" is tried as /usr/bin/x, where an upgrade may
    // have put the new file. Without a file there, the installed paths follow.
    if (link_target.ends_with(kDeleted)) link_target.remove_suffix(kDeleted.size());
    candidates.emplace_back(link_target);
  }
  candidates.insert(candidates.end(), installed.begin(), installed.end());
  for (const auto& candidate : candidates) {
    if (is_program(candidate)) return candidate;
  }
  return std::unexpected(std::string(
      "Ornevo Mail's program file was moved or removed while it was running. Quit Ornevo Mail, start it "
      "again, and try once more."));
}

}  // namespace shell
