// The update feed of the mobile builds: whether a newer build exists for a
// platform, and the Android package downloaded into the engine's "updates"
// folder and checked against the feed's SHA-256. Releases are told apart by
// build number. Any thread; no lock of its own.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "mail_records/errors.hpp"
#include "mail_records/records/file_answers.hpp"

namespace mail_core {

struct MobileRelease {
  std::string version;
  std::uint64_t build = 0;
  std::optional<std::string> notes;
  std::optional<std::uint64_t> size;
  std::string url;
  std::optional<std::string> sha256;
};

struct MobileFeed {
  std::optional<MobileRelease> android;
  std::optional<MobileRelease> ios;
};

inline constexpr std::size_t kFeedLimit = 65'536;
inline constexpr std::uint64_t kPackageLimit = 314'572'800;  // 300 MiB

bool is_https_url(std::string_view text);
// is_https_url; builds with the update test hooks also take plain http to a
// loopback address, for feeds served by the tests.
bool update_address_allowed(std::string_view url);
std::string mobile_feed_url(std::string_view origin, std::string_view channel);
// The feed read from its text; a repeated member, a missing required one or
// a wrong type makes it unreadable.
std::expected<MobileFeed, std::string> read_mobile_feed(std::string_view body);
// None when the address answers 404.
std::expected<std::optional<MobileFeed>, mail_records::CoreError> fetch_update_feed(
    const std::string& address);
std::optional<MobileRelease> pick_release(const MobileFeed& feed, std::string_view platform,
                                          std::uint64_t build);
void clean_update_downloads(const std::filesystem::path& folder, std::uint64_t build);
std::string package_file_name(const MobileRelease& release);
std::expected<std::string, mail_records::CoreError> sha256_file_hex(const std::filesystem::path& path);

// The two methods' bodies; `origin` is the release site. A package is never
// taken past `package_limit` bytes, nor past the size the feed announces.
std::expected<std::optional<mail_records::UpdateOffer>, mail_records::CoreError> check_app_update(
    const std::filesystem::path& updates_folder, std::string_view origin, std::string_view platform,
    std::uint64_t build, std::string_view channel);
std::expected<std::filesystem::path, mail_records::CoreError> download_app_update(
    const std::filesystem::path& updates_folder, std::string_view origin, std::uint64_t build,
    std::string_view channel, std::uint64_t package_limit = kPackageLimit);

}  // namespace mail_core
