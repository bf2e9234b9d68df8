/*
 * Takes one installation from a release feed to an installed package. A check reads the manifest,
 * streams a newer package into a part file, renames it, verifies its signature through a memory
 * map and leaves it pending; the restart step takes it from there, verifies it again and hands its
 * path to the installer. The state, the pending package and the checking flag share one mutex that
 * is not recursive, so code holding it must not call set_state(). Transfers, signature checks and
 * callbacks run with it released.
 */
#include "updater.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "install.hpp"
#include "mail_base/private_files.hpp"
#include "mail_base/try.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;

// One check runs at a time, so one name for the download in progress and one
// for the verified package serve every check.
constexpr const char* kPartName = "ornevo-mail-update.deb.part";
constexpr const char* kPackageName = "ornevo-mail-update.deb";
constexpr std::size_t kManifestLimit = std::size_t{1} << 20;

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

std::string saving_failed(int error) {
  return fmt::format("The update package could not be saved ({}).", std::strerror(error));
}

// A package file mapped for reading: the signature is checked over the file
// without a copy of it in memory (its pages are the file's own, dropped again
// when the map goes).
class MappedFile {
 public:
  // A symbolic link as the last part of the path is refused by O_NOFOLLOW. No way out leaves the
  // descriptor open; the map does not need it.
  static std::expected<MappedFile, std::string> open(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::unexpected(reading_failed(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      // Kept before close(), which may set errno itself.
      const int error = errno;
      ::close(fd);
      return std::unexpected(reading_failed(error));
    }
    MappedFile file;
    file.size_ = static_cast<std::size_t>(st.st_size);
    // mmap() refuses a length of zero, so an empty file stays unmapped and bytes() answers an
    // empty view.
    if (file.size_ > 0) {
      void* at = ::mmap(nullptr, file.size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (at == MAP_FAILED) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(reading_failed(error));
      }
      (void)::madvise(at, file.size_, MADV_SEQUENTIAL);
      file.data_ = at;
    }
    ::close(fd);
    return file;
  }
  // The source is left with a null pointer, so its destructor does not unmap the pages a second
  // time.
  MappedFile(MappedFile&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(data_, size_);
  }
  std::string_view bytes() const { return {static_cast<const char*>(data_), data_ ? size_ : 0}; }

 private:
  MappedFile() = default;
  static std::string reading_failed(int error) {
    return fmt::format("The update package could not be read back ({}).", std::strerror(error));
  }
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// A public key that does not parse comes back as an error just like a signature that fails, so
// both callers refuse the package.
std::expected<void, std::string> verify_file(const std::string& public_key, const MappedFile& file,
                                             const Release& release) {
  OV_TRY(key, parse_public_key(public_key));
  return verify_package(*key, release.signature, file.bytes(), release.version_text);
}

}  // namespace

// Removes the file held so far, then takes over the other's path. If both name the same path, this
// deletes the very file being taken.
PackageFile& PackageFile::operator=(PackageFile&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) remove_quietly(path_);
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

PackageFile::~PackageFile() {
  if (!path_.empty()) remove_quietly(path_);
}

// http and error_line are called without a test and must be set; the other functions may be empty.
// With an empty download_dir, a later download() fails with its own text.
Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {
  // A download cut short by the end of the process, or a package that waited
  // for a restart that never came: neither means anything to this process.
  if (!config_.download_dir.empty()) {
    remove_quietly(config_.download_dir / kPartName);
    remove_quietly(config_.download_dir / kPackageName);
  }
}

UpdateStatus Updater::status() {
  std::lock_guard hold(mutex_);
  return UpdateStatus{config_.support, to_string(config_.current), state_};
}

void Updater::set_state(UpdateState s) {
  std::string json;
  {
    std::lock_guard hold(mutex_);
    state_ = std::move(s);
    // Written under the same lock as the change, so the text describes exactly this state even if
    // another thread sets the next one at once.
    json = write_update_status_json(UpdateStatus{config_.support, to_string(config_.current), state_});
  }
  // Published outside the lock; the publisher keeps the order of the calls.
  if (config_.publish) config_.publish(json);
}

bool Updater::has_pending() {
  std::lock_guard hold(mutex_);
  return pending_.has_value();
}

// Every return past the checking_ test goes through finish(), which clears the flag; a new return
// without it would turn away all later checks.
UpdateState Updater::run_check(const std::string& feed_url) {
  if (config_.support.mode != SupportMode::in_app) return status().state;
  UpdateState previous;
  {
    std::lock_guard hold(mutex_);
    // A second caller does not wait: it gets the state as it stands, such as Downloading.
    if (checking_) return state_;
    checking_ = true;
    previous = state_;
  }
  // Points into the local copy, so it stays valid while state_ changes. A waiting package keeps
  // its Ready state on show during the check, and a failed feed request falls back to it.
  const auto* previous_ready = std::get_if<state::Ready>(&previous);
  if (!previous_ready) set_state(state::Checking{});

  auto check_failed = [&](const std::string& text) -> UpdateState {
    config_.error_line(fmt::format("[updates] check failed: {}", text));
    if (previous_ready) return previous;
    return state::Failed{text};
  };

  // The flag is cleared in a scope of its own because set_state() locks the mutex again.
  auto finish = [&](UpdateState final_state) {
    {
      std::lock_guard hold(mutex_);
      checking_ = false;
    }
    set_state(final_state);
    return final_state;
  };
  // Drops a waiting package too, and its file with it: the feed no longer offers anything newer.
  auto up_to_date = [&]() -> UpdateState {
    {
      std::lock_guard hold(mutex_);
      pending_.reset();
    }
    std::int64_t now = config_.now_ms ? config_.now_ms() : 0;
    return state::UpToDate{now < 0 ? 0 : now};
  };

  std::string body;
  HttpHead head;
  bool feed_too_long = false;
  auto fetched = config_.http(
      feed_url, "application/json",
      [&](const HttpHead& h) {
        // Kept for the status tests below: stopping here makes the call answer success, so the
        // status must tell why.
        head = h;
        return h.status >= 200 && h.status <= 299 && h.status != 204;
      },
      [&](std::string_view piece) {
        // A manifest is a few hundred bytes; a megabyte of it is no manifest.
        if (body.size() + piece.size() > kManifestLimit) {
          feed_too_long = true;
          return false;
        }
        body.append(piece);
        return true;
      });
  if (!fetched) return finish(check_failed(fetched.error()));
  if (feed_too_long)
    return finish(check_failed("the release feed sent more than 1 MiB, which is no manifest"));
  if (head.status == 204) return finish(up_to_date());
  if (head.status < 200 || head.status > 299)
    return finish(check_failed(
        fmt::format("the release feed answered with status: `{} {}`", head.status, head.reason)));
  auto release = read_manifest(body, config_.targets);
  if (!release) return finish(check_failed(release.error()));
  // No downgrades and no reinstall of the running version.
  if (!(config_.current < release->version)) return finish(up_to_date());
  if (previous_ready && previous_ready->version == release->version_text) return finish(previous);
  {
    std::lock_guard hold(mutex_);
    // Must come before the download: both packages use one file name, and dropping the old holder
    // afterwards would delete the new file.
    pending_.reset();
  }
  return finish(download(*release));
}

UpdateState Updater::download(const Release& release) {
  const std::string& version = release.version_text;
  set_state(state::Downloading{version, 0, std::nullopt});
  auto failed = [&](const std::string& text) -> UpdateState {
    config_.error_line(fmt::format("[updates] download of {} failed: {}", version, text));
    return state::Failed{text};
  };
  if (config_.download_dir.empty()) return failed("The update package has no folder to be saved in.");
  if (std::error_code ec = mail_base::create_private_directories(config_.download_dir))
    return failed(saving_failed(ec.value()));
  const fs::path part = config_.download_dir / kPartName;
  const int fd = mail_base::open_private_file(part.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW);
  if (fd < 0) return failed(saving_failed(errno));

  // The body goes straight to the file; nothing of it is kept in memory, and
  // the transfer stops at the first byte past the limit.
  HttpHead head;
  std::uint64_t limit = config_.package_limit, received = 0, published = 0;
  std::optional<std::string> refusal;
  auto fetched = config_.http(
      release.url, "application/octet-stream",
      [&](const HttpHead& h) {
        head = h;
        if (h.status < 200 || h.status > 299) return false;
        if (h.length && *h.length > config_.package_limit) {
          refusal = fmt::format(
              "The update package announced {} bytes, more than the {} bytes an update may have, so it was "
              "not downloaded.",
              *h.length, config_.package_limit);
          return false;
        }
        if (h.length) limit = *h.length;
        return true;
      },
      [&](std::string_view piece) {
        // Written as a subtraction so that nothing overflows: received stays within limit. With a
        // limit of 1,000 and 900 received, a piece of 100 passes and one of 101 is refused before
        // any of it is written.
        if (piece.size() > limit - received) {
          refusal = head.length
                        ? fmt::format(
                              "The update package ran past the {} bytes it announced, so the download "
                              "was stopped.",
                              limit)
                        : fmt::format(
                              "The update package ran past {} bytes, more than an update may have, so "
                              "the download was stopped.",
                              limit);
          return false;
        }
        // write() may take less than the whole piece, so the loop goes on from `done`. A result of
        // 0 is reported as a full disk, which keeps the loop from spinning.
        for (std::size_t done = 0; done < piece.size();) {
          const ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            refusal = saving_failed(n < 0 ? errno : ENOSPC);
            return false;
          }
          done += static_cast<std::size_t>(n);
        }
        received += piece.size();
        // With pieces of 200,000 bytes the first progress state comes at 600,000 and the next at
        // 1,200,000: each step counts from the last published figure.
        if (received - published >= kProgressStep) {
          published = received;
          set_state(state::Downloading{version, received, head.length});
        }
        return true;
      });
  // Some file systems report a failed write at close, so its result counts as part of the save.
  const bool closed = ::close(fd) == 0;
  std::optional<std::string> failure;
  if (!fetched) {
    failure = fetched.error();
  } else if (head.status < 200 || head.status > 299) {
    failure = fmt::format("Download request failed with status: `{} {}`", head.status, head.reason);
  } else if (refusal) {
    failure = refusal;
  } else if (!closed) {
    failure = saving_failed(errno);
  }
  if (failure) {
    remove_quietly(part);
    return failed(*failure);
  }
  // The holder exists before the rename, so every return from here on removes the file unless it
  // was moved into pending_.
  PackageFile package(config_.download_dir / kPackageName);
  std::error_code ec;
  fs::rename(part, package.path(), ec);
  if (ec) {
    remove_quietly(part);
    return failed(saving_failed(ec.value()));
  }
  auto mapped = MappedFile::open(package.path());
  if (!mapped) return failed(mapped.error());
  if (auto verified = verify_file(config_.public_key, *mapped, release); !verified) {
    config_.error_line(
        fmt::format("[updates] refused {}: the signature did not verify ({})", version, verified.error()));
    return state::Refused{version};  // the file goes with `package`
  }
  std::lock_guard hold(mutex_);
  state::Ready ready{version, release.notes};
  // Set before run_check() publishes Ready, so a page that sees Ready finds the package waiting.
  pending_ = Pending{release, std::move(package)};
  return ready;
}

std::string Updater::restart() {
  if (config_.before_restart) config_.before_restart();
  std::optional<Pending> pending;
  {
    std::lock_guard hold(mutex_);
    // Taken out under the lock, so two calls at once cannot install the same package.
    pending.swap(pending_);
  }
  if (!pending) return std::string(kNothingPending);
  // The file is checked once more: it sat on disk since the download.
  std::expected<void, std::string> verified = [&]() -> std::expected<void, std::string> {
    OV_TRY(mapped, MappedFile::open(pending->file.path()));
    return verify_file(config_.public_key, *mapped, pending->release);
  }();
  if (!verified) {
    // The package is not put back, so its file goes when this function returns.
    set_state(state::Refused{pending->release.version_text});
    return verified.error();
  }
  std::expected<void, std::string> installed =
      config_.install ? config_.install(pending->file.path())
                      : std::unexpected(std::string("There is no installer for this update."));
  if (!installed) {
    std::lock_guard hold(mutex_);
    // The verified package goes back, so another try needs no new download.
    pending_ = std::move(pending);
    return installed.error();
  }
  if (config_.restart) config_.restart();
  return {};
}

// Both answers are string literals, so the view does not depend on the setting's lifetime.
std::string_view channel_from(const std::optional<std::string>& setting) {
  return setting && *setting == "beta" ? "beta" : "stable";
}

// The origin comes without a trailing slash: "O" and "beta" give
// "O/downloads/mail/beta/latest.json".
std::string desktop_feed_url(std::string_view origin, std::string_view channel) {
  return fmt::format("{}/{}/latest.json", fmt::format("{}/downloads/mail", origin), channel);
}

// The mutex is local and guards no data; the condition variable needs it for a sleep that the stop
// token can cut short. A stop during a check takes effect when that check ends. feed_url is called
// anew for each check.
void run_update_loop(Updater& updater, const std::function<std::string()>& feed_url,
                     std::chrono::milliseconds first, std::chrono::milliseconds period,
                     std::stop_token stop) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  if (cv.wait_for(lock, stop, first, [&] { return stop.stop_requested(); })) return;
  while (!stop.stop_requested()) {
    lock.unlock();
    (void)updater.run_check(feed_url());
    lock.lock();
    // The period runs from the end of the check.
    if (cv.wait_for(lock, stop, period, [&] { return stop.stop_requested(); })) return;
  }
}

}  // namespace updater
