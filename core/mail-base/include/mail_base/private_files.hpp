// Files and folders that belong to the user alone, whatever the umask: the
// data directory and its logs folder are 0700; mail.db, logs, crash records
// and the diagnostics salt are 0600 (a readable salt would let anyone test
// guessed addresses against the log's address hashes). The umask can only
// take bits away, so the mode is set again after each creation.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace mail_base {

// Creates `dir` with any missing parents; `dir` itself, when this call made
// it, gets mode 0700 (the parents keep the ordinary mode). An existing
// directory is left as it is.
[[nodiscard]] inline std::error_code create_private_directory(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return ec;
  }
  if (::mkdir(dir.c_str(), 0700) != 0) {
    const int error = errno;
    if (error == EEXIST && std::filesystem::is_directory(dir, ec)) return {};
    return {error, std::generic_category()};
  }
  if (::chmod(dir.c_str(), 0700) != 0) return {errno, std::generic_category()};
  return {};
}

// Creates `dir` and every missing folder on the way to it with mode 0700
// (folders that exist keep theirs): for the trees inside the data directory
// (parts/, outgoing/) whose every level holds or names the user's mail.
[[nodiscard]] inline std::error_code create_private_directories(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto parent = create_private_directories(dir.parent_path())) return parent;
  }
  return create_private_directory(dir);
}

// Creates (or empties) `path` as a file of mode 0600 for a stream to write
// into: std::ofstream alone would make it 0644 under the usual umask.
[[nodiscard]] inline std::error_code create_private_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {errno, std::generic_category()};
  const bool set = ::fchmod(fd, 0600) == 0;
  const int error = errno;
  ::close(fd);
  if (!set) return {error, std::generic_category()};
  return {};
}

// open(2) with O_CREAT and O_CLOEXEC added and the file's mode made 0600.
// Async-signal-safe (open and fchmod only), so the fault handler may use it.
inline int open_private_file(const char* path, int flags) {
  const int fd = ::open(path, flags | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0 && ::fchmod(fd, 0600) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace mail_base
