// A signed test release and an updater wired to record what it publishes.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "minisign.hpp"
#include "test_support/temp_dir.hpp"
#include "updater.hpp"

namespace updater::testing {

// Makes filler that opens with the eight-byte header of an ar archive, the container format of a
// .deb. Pass a size of at least 8: a shorter string would grow to 8 bytes, and the result would no
// longer have the requested length.
inline std::string package_of(std::size_t size, char fill = 'p') {
  std::string bytes(size, fill);
  bytes.replace(0, 8, "!<arch>\n");
  return bytes;
}

// Binds the signature to the bytes and puts the version in the comment handed to the signer.
// Signing other bytes than those served is how a test gets a mismatch.
inline std::string signature_for(const KeyPair& keys, const std::string& bytes, const std::string& version) {
  return sign_package(keys, bytes,
                      fmt::format("timestamp:1765000000\tfile:ornevo-mail.deb\tversion:{}", version), true);
}

// The platform key has to match a target that config_for asks for, or the updater finds no package
// in this manifest.
inline std::string manifest_for(const std::string& version, const std::string& url,
                                const std::string& signature, const char* notes = "Quicker start") {
  nlohmann::json doc = {{"version", version},
                        {"notes", notes},
                        {"pub_date", "2026-12-01T00:00:00Z"},
                        {"platforms", {{"linux-x86_64-deb", {{"url", url}, {"signature", signature}}}}}};
  return doc.dump();
}

// What the updater published, as the page would receive it, and the data
// folder its downloads go to.
struct Recorder {
  // Declared before `downloads`, whose initializer reads its path.
  test_support::TempDir data;
  std::filesystem::path downloads = data.path() / "updates" / "desktop";
  // Guards events and errors, because a check may publish from another thread while the test polls
  // states().
  std::mutex mutex;
  std::vector<nlohmann::ordered_json> events;
  std::vector<std::string> errors;

  std::vector<std::string> states() {
    std::lock_guard hold(mutex);
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e["state"]["state"].get<std::string>());
    return out;
  }
  // The files left in the download folder.
  std::vector<std::string> files() {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code overloads turn a missing folder into an empty list instead of an exception,
    // so tests can call this before any download.
    for (std::filesystem::directory_iterator it(downloads, ec), end; !ec && it != end; it.increment(ec))
      out.push_back(it->path().filename().string());
    return out;
  }
};

// The callbacks keep a reference to `rec`, so the recorder must outlive the updater built from
// this config. `current` must be a valid version, as the parse result is dereferenced unchecked.
inline UpdaterConfig config_for(Recorder& rec, const KeyPair& keys, HttpGet http,
                                const char* current = "0.1.30") {
  UpdaterConfig c;
  c.support = {SupportMode::in_app, "deb"};
  c.current = *parse_semver(current);
  c.public_key = keys.public_key_base64;
  c.targets = targets_for("linux", "x86_64", "deb");
  c.http = std::move(http);
  c.publish = [&rec](const std::string& json) {
    std::lock_guard hold(rec.mutex);
    // ordered_json keeps the members in the order they were written, which lets tests compare
    // dump() with exact text.
    rec.events.push_back(nlohmann::ordered_json::parse(json));
  };
  c.error_line = [&rec](const std::string& line) {
    std::lock_guard hold(rec.mutex);
    rec.errors.push_back(line);
  };
  // A fixed clock makes checkedAt predictable.
  c.now_ms = [] { return std::int64_t{1765000000123}; };
  c.download_dir = rec.downloads;
  return c;
}

}  // namespace updater::testing
