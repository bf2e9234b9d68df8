// One installation's updates: the record that checks and commands share
// (support decision, current state, the verified package waiting for a
// restart, the flag that keeps checks from overlapping), one complete check
// against a feed, and the install-and-restart step. Everything that reaches
// outside (HTTP, publishing to the page, the installer, the restart, the
// standard error stream) comes in as a function, so the whole flow runs in
// tests without a desktop session.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "manifest.hpp"
#include "minisign.hpp"
#include "semver.hpp"
#include "update_state.hpp"

namespace updater {

inline constexpr std::uint64_t kProgressStep = 524'288;  // bytes between two published progress states
inline constexpr std::string_view kNothingPending = "There is no update ready to install.";
// The largest package the updater takes (512 MiB): the manifest announces no
// size, so a larger "Content-Length" or a body that runs past this is refused.
inline constexpr std::uint64_t kPackageLimit = std::uint64_t{512} << 20;

struct HttpHead {
  int status = 0;
  std::string reason;                   // the status line's reason phrase, or the standard one
  std::optional<std::uint64_t> length;  // Content-Length when it is a valid decimal number
};

// One GET with an "Accept" header. `on_head` sees the status and headers and
// answers whether to read the body; `on_chunk` gets each piece of it and
// answers whether to go on (false ends the transfer at once, and the call
// answers success: the caller knows why it stopped). The error is the
// transport's text.
using HttpGet = std::function<std::expected<void, std::string>(
    const std::string& url, const std::string& accept, const std::function<bool(const HttpHead&)>& on_head,
    const std::function<bool(std::string_view)>& on_chunk)>;

// Installs a verified package file; the error is the text for the page.
using Installer = std::function<std::expected<void, std::string>(const std::filesystem::path& package)>;

// A downloaded package file that belongs to its holder: it is removed when
// the holder lets it go (a dropped or replaced pending update).
class PackageFile {
 public:
  PackageFile() = default;
  explicit PackageFile(std::filesystem::path path) : path_(std::move(path)) {}
  PackageFile(PackageFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  PackageFile& operator=(PackageFile&& other) noexcept;
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;
  ~PackageFile();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Pending {
  Release release;
  PackageFile file;  // verified when it was downloaded, and again before it is installed
};

struct UpdaterConfig {
  Support support;
  SemVer current;
  std::string public_key;  // base64 of the minisign public-key file
  std::vector<std::string> targets;
  HttpGet http;
  std::function<void(const std::string& status_json)> publish;  // the "update-state" event
  std::function<void(const std::string& line)> error_line;      // a line for the standard error stream
  std::function<std::int64_t()> now_ms;                         // Unix milliseconds
  Installer install;
  // The package streams into a 0600 file here (a folder of its own, made
  // 0700), never into memory; left-overs of an earlier run go at start.
  std::filesystem::path download_dir;
  std::uint64_t package_limit = kPackageLimit;
  std::function<void()> restart;         // starts the program again and ends this process
  std::function<void()> before_restart;  // stops what must not outlive the process (the agent studio)
};

class Updater {
 public:
  explicit Updater(UpdaterConfig config);

  const Support& support() const { return config_.support; }
  UpdateStatus status();
  std::string status_json() { return write_update_status_json(status()); }
  // Makes `s` the current state and publishes the full status.
  void set_state(UpdateState s);

  // One complete check; answers the state it ended in.
  UpdateState run_check(const std::string& feed_url);

  // Installs the pending package and restarts; answers only on failure, with
  // the text the page shows.
  std::string restart();

  bool has_pending();

 private:
  enum class Outcome { ready, refused, failed };
  UpdateState download(const Release& release);

  UpdaterConfig config_;
  std::mutex mutex_;
  UpdateState state_ = state::Idle{};
  std::optional<Pending> pending_;
  bool checking_ = false;
};

// "beta" only for exactly "beta"; "stable" for anything else or nothing.
std::string_view channel_from(const std::optional<std::string>& setting);
// "{origin}/downloads/mail/{channel}/latest.json".
std::string desktop_feed_url(std::string_view origin, std::string_view channel);

// The background loop: waits `first`, checks, then waits `period` after the
// end of each check, until `stop` is requested (tests only; the program's
// loop never ends).
void run_update_loop(Updater& updater, const std::function<std::string()>& feed_url,
                     std::chrono::milliseconds first, std::chrono::milliseconds period, std::stop_token stop);

}  // namespace updater
