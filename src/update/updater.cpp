#include "updater.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <thread>

#include "install.hpp"

namespace updater {

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {}

UpdateStatus Updater::status() {
  std::lock_guard hold(mutex_);
  return UpdateStatus{config_.support, to_string(config_.current), state_};
}

void Updater::set_state(UpdateState s) {
  std::string json;
  {
    std::lock_guard hold(mutex_);
    state_ = std::move(s);
    json = write_update_status_json(UpdateStatus{config_.support, to_string(config_.current), state_});
  }
  // Published outside the lock; the publisher keeps the order of the calls.
  if (config_.publish) config_.publish(json);
}

bool Updater::has_pending() {
  std::lock_guard hold(mutex_);
  return pending_.has_value();
}

UpdateState Updater::run_check(const std::string& feed_url) {
  if (config_.support.mode != SupportMode::in_app) return status().state;
  UpdateState previous;
  {
    std::lock_guard hold(mutex_);
    if (checking_) return state_;
    checking_ = true;
    previous = state_;
  }
  const auto* previous_ready = std::get_if<state::Ready>(&previous);
  if (!previous_ready) set_state(state::Checking{});

  auto check_failed = [&](const std::string& text) -> UpdateState {
    config_.error_line(fmt::format("[updates] check failed: {}", text));
    if (previous_ready) return previous;
    return state::Failed{text};
  };

  auto finish = [&](UpdateState final_state) {
    {
      std::lock_guard hold(mutex_);
      checking_ = false;
    }
    set_state(final_state);
    return final_state;
  };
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
  auto fetched = config_.http(
      feed_url, "application/json",
      [&](const HttpHead& h) {
        head = h;
        return h.status >= 200 && h.status <= 299 && h.status != 204;
      },
      [&](std::string_view piece) {
        // A manifest is a few hundred bytes; a megabyte of it is garbage
        // that then fails to parse.
        if (body.size() + piece.size() <= (std::size_t{1} << 20)) body.append(piece);
      });
  if (!fetched) return finish(check_failed(fetched.error()));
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
    pending_.reset();
  }
  return finish(download(*release));
}

UpdateState Updater::download(const Release& release) {
  const std::string& version = release.version_text;
  set_state(state::Downloading{version, 0, std::nullopt});
  std::string bytes;
  HttpHead head;
  std::uint64_t received = 0, published = 0;
  auto fetched = config_.http(
      release.url, "application/octet-stream",
      [&](const HttpHead& h) {
        head = h;
        if (h.status < 200 || h.status > 299) return false;
        // One allocation for the whole package when its size is announced.
        if (h.length) bytes.reserve(static_cast<std::size_t>(*h.length));
        return true;
      },
      [&](std::string_view piece) {
        bytes.append(piece);
        received += piece.size();
        if (received - published >= kProgressStep) {
          published = received;
          set_state(state::Downloading{version, received, head.length});
        }
      });
  std::optional<std::string> failure;
  if (!fetched) {
    failure = fetched.error();
  } else if (head.status < 200 || head.status > 299) {
    failure = fmt::format("Download request failed with status: `{} {}`", head.status, head.reason);
  }
  if (failure) {
    config_.error_line(fmt::format("[updates] download of {} failed: {}", version, *failure));
    return state::Failed{*failure};
  }
  auto key = parse_public_key(config_.public_key);
  std::expected<void, std::string> verified =
      key ? verify_package(*key, release.signature, bytes, version) : std::unexpected(key.error());
  if (!verified) {
    config_.error_line(
        fmt::format("[updates] refused {}: the signature did not verify ({})", version, verified.error()));
    return state::Refused{version};
  }
  std::lock_guard hold(mutex_);
  state::Ready ready{version, release.notes};
  pending_ = Pending{release, std::move(bytes)};
  return ready;
}

std::string Updater::restart() {
  if (config_.before_restart) config_.before_restart();
  std::optional<Pending> pending;
  {
    std::lock_guard hold(mutex_);
    pending.swap(pending_);
  }
  if (!pending) return std::string(kNothingPending);
  // The bytes are checked once more: they sat in memory since the download.
  auto key = parse_public_key(config_.public_key);
  std::expected<void, std::string> verified =
      key ? verify_package(*key, pending->release.signature, pending->bytes, pending->release.version_text)
          : std::unexpected(key.error());
  if (!verified) {
    set_state(state::Refused{pending->release.version_text});
    return verified.error();
  }
  auto installed = install_package_bytes(pending->bytes, config_.install);
  if (!installed) {
    std::lock_guard hold(mutex_);
    pending_ = std::move(pending);
    return installed.error();
  }
  if (config_.restart) config_.restart();
  return {};
}

std::string_view channel_from(const std::optional<std::string>& setting) {
  return setting && *setting == "beta" ? "beta" : "stable";
}

std::string desktop_feed_url(std::string_view origin, std::string_view channel) {
  return fmt::format("{}/{}/latest.json", fmt::format("{}/downloads/mail", origin), channel);
}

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
