/*
 * Finds, downloads and checks new versions of the mobile app. A JSON feed is fetched over libcurl
 * and read into records, and pick_release decides whether its entry for the platform is newer than
 * the running build and usable. check_app_update turns that entry into an offer;
 * download_app_update does not take the offer but reads the feed again, streams the package into a
 * ".part" file while hashing it, and renames it once size and checksum agree. The two share no
 * memory, only the updates folder, which both clear of old packages through
 * clean_update_downloads.
 */
#include "app_update/app_update.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <fstream>

#include "mail_base/encoding.hpp"
#include "mail_base/log.hpp"
#include "mail_base/private_files.hpp"
#include "mail_base/release_site.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/engine.hpp"
#include "mail_records/json_read.hpp"

namespace codes = mail_records::codes;

namespace mail_records {

// An entry without version, build or url fails the reading of the feed. The checksum is optional
// here because only Android needs it, which pick_release enforces.
template <>
struct RecordSpec<mail_core::MobileRelease> {
  using R = mail_core::MobileRelease;
  static constexpr std::string_view name = "Release";
  static constexpr auto members =
      std::make_tuple(field::required("version", &R::version), field::required("build", &R::build),
                      field::optional("notes", &R::notes), field::optional("size", &R::size),
                      field::required("url", &R::url), field::optional("sha256", &R::sha256));
};

// Either platform may be absent, so a feed for one of them still reads; pick_release then finds
// nothing for the other.
template <>
struct RecordSpec<mail_core::MobileFeed> {
  using R = mail_core::MobileFeed;
  static constexpr std::string_view name = "Feed";
  static constexpr auto members =
      std::make_tuple(field::optional("android", &R::android), field::optional("ios", &R::ios));
};

}  // namespace mail_records

namespace mail_core {

using namespace mail_records;
using namespace mail_base;

namespace {

constexpr std::string_view kTarget = "mail_core::app_update";

// For transport failures and unwanted statuses. The Network kind sets them apart from a feed that
// arrived but is too large or cannot be read.
CoreError unreachable(std::string message) {
  CoreError e = core_error(codes::kUpdateUnreachable, std::move(message));
  e.kind = ErrorKind::Network;
  return e;
}

}  // namespace

bool update_address_allowed(std::string_view url) {
  if (is_https_url(url)) return true;
#ifdef OV_UPDATE_TEST_HOOKS
  // Each prefix ends in ":" or "/", so a longer host name that merely begins like a loopback one
  // does not match.
  for (std::string_view prefix :
       {"http://127.0.0.1:", "http://127.0.0.1/", "http://[::1]:", "http://localhost:"})
    if (url.starts_with(prefix)) return true;
#endif
  return false;
}

namespace {

// Cleans up the handle on every return path of http_get. It must not be copied, as both copies
// would clean up the same handle.
struct Get {
  CURL* curl = curl_easy_init();
  ~Get() {
    if (curl) curl_easy_cleanup(curl);
  }
};

using ChunkFn = std::function<bool(std::string_view)>;  // false ends the transfer

// libcurl takes a count other than the one it passed as a failed write, so 0 ends the transfer
// with CURLE_WRITE_ERROR. `user` must point to a ChunkFn itself, not to a bare lambda.
size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* fn = static_cast<ChunkFn*>(user);
  return (*fn)(std::string_view(data, size * n)) ? size * n : 0;
}

// One GET. `on_chunk` sees each piece once the status is known to be a
// success; answers the status, or the transport's text. `stopped` is set when
// `on_chunk` ended the transfer.
std::expected<long, std::string> http_get(const std::string& url, long seconds,
                                          const std::vector<std::string>& headers, ChunkFn on_chunk,
                                          bool& stopped) {
  // A local static is initialised once even when several threads arrive together, so this function
  // runs the global set-up a single time.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  Get get;
  if (!ready || !get.curl) return std::unexpected(std::string("the HTTP client could not be made"));
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  long status = 0;
  // The status is read from the handle when the first piece arrives. Pieces of an error answer are
  // dropped but still accepted, so the transfer ends normally and the caller gets the status
  // instead of a write error.
  ChunkFn guarded = [&](std::string_view piece) {
    if (status == 0) curl_easy_getinfo(get.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return true;  // an error body is not read into anything
    if (!on_chunk(piece)) {
      stopped = true;
      return false;
    }
    return true;
  };
  curl_easy_setopt(get.curl, CURLOPT_URL, url.c_str());
  // Plain http is open to the first address only, which the callers have already passed through
  // update_address_allowed; a redirect may lead to https alone.
  curl_easy_setopt(get.curl, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(get.curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(get.curl, CURLOPT_FOLLOWLOCATION, 1L);
  // The limit covers the whole transfer, not just the connection: 20 seconds for the feed, 900 for
  // a package.
  curl_easy_setopt(get.curl, CURLOPT_TIMEOUT, seconds);
  // Keeps libcurl from using signals for its timeouts, which would not work well with several
  // threads.
  curl_easy_setopt(get.curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(get.curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(get.curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(get.curl, CURLOPT_WRITEDATA, &guarded);
  CURLcode rc = curl_easy_perform(get.curl);
  curl_slist_free_all(list);
  // Read again because an answer with an empty body may never have reached the callback.
  curl_easy_getinfo(get.curl, CURLINFO_RESPONSE_CODE, &status);
  // A stop asked for by on_chunk is no transport error: the status is returned, and the caller
  // must look at its own flags to learn why it stopped.
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && stopped))
    return std::unexpected(std::string(curl_easy_strerror(rc)));
  return status;
}

// True for empty text too, so pick_release also refuses an empty version.
bool only_white_space(std::string_view s) {
  return std::ranges::all_of(s, [](unsigned char c) { return std::isspace(c); });
}

bool hex64(std::string_view s) {
  return s.size() == 64 && std::ranges::all_of(s, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

std::string hex_of(const unsigned char* p, std::size_t n) { return mail_base::encoding::hex_encode(p, n); }

// "+123" or "123" without overflow.
std::optional<std::uint64_t> build_number(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || !std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t v = 0;
  // A number past 64 bits, such as 18446744073709551616, sets ec and gives none instead of a
  // wrapped value.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Holds one SHA-256 run: any number of updates, then hex() once, after which the context is
// finished. Do not copy it, as the context would be freed twice.
struct EvpMd {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EvpMd() { EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr); }
  ~EvpMd() { EVP_MD_CTX_free(ctx); }
  void update(std::string_view s) { EVP_DigestUpdate(ctx, s.data(), s.size()); }
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, digest, &len);
    return hex_of(digest, len);
  }
};

}  // namespace

bool is_https_url(std::string_view text) {
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = false;
  // libcurl needs a terminated string, which a string_view does not promise.
  std::string s(text);
  // With no flags set, text without a scheme is refused here rather than completed with a guessed
  // one.
  if (curl_url_set(u, CURLUPART_URL, s.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK)
      ok = std::string_view(scheme) == "https" && host && *host;
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(u);
  return ok;
}

// Any channel other than "beta", an empty one included, reads the stable feed. `origin` should
// come without a trailing "/", since one is added.
std::string mobile_feed_url(std::string_view origin, std::string_view channel) {
  std::string base = fmt::format("{}/downloads/mail/mobile", origin);
  return fmt::format("{}/{}/latest.json", base, channel == "beta" ? "beta" : "stable");
}

std::expected<MobileFeed, std::string> read_mobile_feed(std::string_view body) {
  auto feed = read_record_text<MobileFeed>(body);
  if (!feed) return std::unexpected(feed.error().text());
  return std::move(*feed);
}

// An empty optional means that no feed is published (status 404), which callers treat as no update
// and not as a failure.
std::expected<std::optional<MobileFeed>, CoreError> fetch_update_feed(const std::string& address) {
  if (!update_address_allowed(address))
    return std::unexpected(core_error_text(codes::kUpdateFeed, "The update feed must be https."));
  std::string body;
  bool too_large = false, stopped = false;
  auto status = http_get(
      address, 20, {"cache-control: no-cache"},
      [&](std::string_view piece) {
        // Tested before the append, so the body never grows past kFeedLimit; a feed of exactly
        // that size is still accepted.
        if (body.size() + piece.size() > kFeedLimit) {
          too_large = true;
          return false;
        }
        body.append(piece);
        return true;
      },
      stopped);
  // Must come before the status checks: a stopped transfer still reports a success status, and the
  // cut-off body would otherwise go to the reader.
  if (too_large) return std::unexpected(core_error_text(codes::kUpdateFeed, "The update feed is too large."));
  if (!status) return std::unexpected(unreachable(status.error()));
  if (*status == 404) return std::optional<MobileFeed>();
  if (*status < 200 || *status > 299)
    return std::unexpected(unreachable(fmt::format("The update feed answered {}.", *status)));
  auto feed = read_mobile_feed(body);
  if (!feed)
    return std::unexpected(core_error_text(codes::kUpdateFeed, "The update feed could not be read."));
  return std::optional<MobileFeed>(std::move(*feed));
}

std::optional<MobileRelease> pick_release(const MobileFeed& feed, std::string_view platform,
                                          std::uint64_t build) {
  const std::optional<MobileRelease>* chosen = platform == "android" ? &feed.android
                                               : platform == "ios"   ? &feed.ios
                                                                     : nullptr;
  if (!chosen || !*chosen) return std::nullopt;
  const MobileRelease& r = **chosen;
  // The same build is no update: with build 45 running, an entry for 45 gives none and one for 46
  // is taken.
  if (r.build <= build || only_white_space(r.version) || !update_address_allowed(r.url)) return std::nullopt;
  // download_app_update dereferences sha256 without a test of its own and relies on this line.
  if (platform == "android" && !(r.sha256 && hex64(*r.sha256))) return std::nullopt;
  return r;
}

// Removes packages up to the running build and every ".part" file, whatever its name. No download
// may be writing into the folder meanwhile, as its part file would go too. A folder that cannot be
// opened is left alone, and failed removals are ignored.
void clean_update_downloads(const std::filesystem::path& folder, std::uint64_t build) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    std::string name = it->path().filename().string();
    constexpr std::string_view kHead = "Ornevo-Mail-", kTail = ".apk";
    // The length test keeps the subtraction below from wrapping round on a short name.
    if (name.size() >= kHead.size() + kTail.size() && name.starts_with(kHead) && name.ends_with(kTail)) {
      std::string_view middle =
          std::string_view(name).substr(kHead.size(), name.size() - kHead.size() - kTail.size());
      // The version may hold dashes itself, so the build is what follows the last one:
      // "2.1-rc1-45" gives 45. If that is no number, the package is kept.
      auto dash = middle.rfind('-');
      std::string_view last = dash == std::string_view::npos ? middle : middle.substr(dash + 1);
      if (auto number = build_number(last)) {
        std::error_code rm;
        // A newer package stays, so that download_app_update can use it without fetching it again.
        if (*number <= build) std::filesystem::remove(it->path(), rm);
        continue;
      }
    }
    if (name.ends_with(".part")) {
      std::error_code rm;
      std::filesystem::remove(it->path(), rm);
    }
  }
}

// Drops all but ASCII letters, digits, "-" and ".", so the version cannot bring a path separator
// into the name: "2.1/rc 1" becomes "2.1rc1". The build must stay last after a dash, where
// clean_update_downloads looks for it.
std::string package_file_name(const MobileRelease& release) {
  std::string kept;
  for (char c : release.version) {
    if (kept.size() == 32) break;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.')
      kept += c;
  }
  return fmt::format("Ornevo-Mail-{}-{}.apk", kept, release.build);
}

std::expected<std::string, CoreError> sha256_file_hex(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(file_error(std::make_error_code(std::errc::no_such_file_or_directory)));
  EvpMd md;
  std::string buffer(65'536, '\0');
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually falls short and fails the stream, yet its bytes count, hence gcount:
    // 70,000 bytes come as 65,536 and then 4,464.
    md.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  // The loop ends on end of file as well as on an error; only bad() marks the latter.
  if (in.bad()) return std::unexpected(file_error(std::make_error_code(std::errc::io_error)));
  return md.hex();
}

std::expected<std::optional<UpdateOffer>, CoreError> check_app_update(
    const std::filesystem::path& updates_folder, std::string_view origin, std::string_view platform,
    std::uint64_t build, std::string_view channel) {
  // Done before the fetch, so leftovers go even when the feed cannot be reached.
  clean_update_downloads(updates_folder, build);
  OV_TRY(feed, fetch_update_feed(mobile_feed_url(origin, channel)));
  if (!*feed) return std::optional<UpdateOffer>();
  auto release = pick_release(**feed, platform, build);
  if (!release) return std::optional<UpdateOffer>();
  UpdateOffer offer;
  offer.version = release->version;
  offer.build = release->build;
  if (release->notes && !only_white_space(*release->notes)) offer.notes = release->notes;
  offer.size = release->size;
  // An install offer carries no url, since download_app_update takes it from the feed; a store
  // offer has to hand its url over.
  if (platform == "android") {
    offer.how = UpdateHow::install;
  } else {
    offer.how = UpdateHow::store;
    offer.url = release->url;
  }
  return std::optional<UpdateOffer>(std::move(offer));
}

std::expected<std::filesystem::path, CoreError> download_app_update(
    const std::filesystem::path& updates_folder, std::string_view origin, std::uint64_t build,
    std::string_view channel, std::uint64_t package_limit) {
  // Fetched anew, so the package may be newer than the one offered earlier, or there may be none
  // left.
  OV_TRY(feed, fetch_update_feed(mobile_feed_url(origin, channel)));
  std::optional<MobileRelease> release = *feed ? pick_release(**feed, "android", build) : std::nullopt;
  if (!release)
    return std::unexpected(core_error_text(codes::kUpdateNone, "There is no newer version to install."));
  clean_update_downloads(updates_folder, build);
  // Lower-cased because the feed may use either case while the comparisons below are exact.
  const std::string expected = mail_base::utf8::ascii_lowercase(*release->sha256);
  std::error_code ec = mail_base::create_private_directories(updates_folder);
  if (ec) return std::unexpected(file_error(ec));
  const auto final_path = updates_folder / package_file_name(*release);
  auto logged = [&] {
    log::info(kTarget, "app update downloaded and verified",
              {{"version", release->version}, {"build", release->build}});
    return final_path;
  };
  // A finished package with the right checksum is used again without a download. One that does not
  // match is fetched anew and replaced by the rename at the end.
  if (std::filesystem::is_regular_file(final_path, ec)) {
    auto present = sha256_file_hex(final_path);
    if (present && *present == expected) return logged();
  }

  // The smaller bound wins: 30 MB announced under a limit of 200 MB stops the transfer at the
  // first byte past 30 MB.
  const std::uint64_t limit = release->size ? std::min(*release->size, package_limit) : package_limit;
  auto part_path = final_path;
  part_path += ".part";
  // Made before the stream opens it, so that the stream truncates an existing private file instead
  // of creating one with default permissions.
  if (auto made = mail_base::create_private_file(part_path)) return std::unexpected(file_error(made));
  std::ofstream part(part_path, std::ios::binary | std::ios::trunc);
  if (!part) return std::unexpected(file_error(std::make_error_code(std::errc::permission_denied)));
  // Whatever ends the download short, nothing half-written stays behind.
  auto dropped = [&](CoreError error) -> std::expected<std::filesystem::path, CoreError> {
    part.close();
    std::error_code rm;
    std::filesystem::remove(part_path, rm);
    return std::unexpected(std::move(error));
  };
  EvpMd md;
  std::uint64_t received = 0;
  bool over = false, write_failed = false, stopped = false;
  auto status = http_get(
      release->url, 900, {},
      [&](std::string_view piece) {
        // Counted before the test, so the piece that crosses the limit is neither hashed nor
        // written.
        received += piece.size();
        if (received > limit) {
          over = true;
          return false;
        }
        md.update(piece);
        part.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (!part) {
          write_failed = true;
          return false;
        }
        return true;
      },
      stopped);
  if (!status) return dropped(unreachable(status.error()));
  if (*status < 200 || *status > 299)
    return dropped(unreachable(fmt::format("The download answered {}.", *status)));
  // Tells which bound was crossed: the announced size if it was within package_limit, otherwise
  // package_limit itself. Both cases arrive with a success status, so they need their own test.
  if (over && release->size && *release->size <= package_limit)
    return dropped(core_error_text(codes::kUpdateCorrupt, "The download is larger than announced."));
  if (over)
    return dropped(core_error_text(
        codes::kUpdateCorrupt,
        fmt::format("The download ran past {}, more than an update may be, so it was deleted. Nothing "
                    "was installed.",
                    package_limit % 1'048'576 == 0 ? fmt::format("{} MB", package_limit / 1'048'576)
                                                   : fmt::format("{} bytes", package_limit))));
  if (write_failed) return dropped(file_error(std::make_error_code(std::errc::io_error)));
  part.close();
  // Closing writes out what is still buffered, so a full disk may show only here. The hash covers
  // the bytes received, not those on disk, and would not reveal it.
  if (!part) return dropped(file_error(std::make_error_code(std::errc::io_error)));
  if (md.hex() != expected || (release->size && received != *release->size)) {
    std::error_code rm;
    std::filesystem::remove(part_path, rm);
    log::warn(kTarget, "app update refused: the download did not match the feed's checksum");
    return std::unexpected(core_error_text(
        codes::kUpdateCorrupt,
        "The download didn\u2019t match Ornevo\u2019s checksum, so it was deleted. Nothing was installed."));
  }
  // Comes last, so the final name never holds a package from this download that has not been
  // checked. Both paths lie in one folder, so nothing is copied; if the rename fails, the part
  // file waits for the next clean-up.
  std::filesystem::rename(part_path, final_path, ec);
  if (ec) return std::unexpected(file_error(ec));
  return logged();
}

}  // namespace mail_core
