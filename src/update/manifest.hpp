// The release manifest a feed publishes, and the lookup of this program's
// package in it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "semver.hpp"

namespace updater {

struct Release {
  SemVer version;
  std::string version_text;  // the version written back as semantic-version text
  std::optional<std::string> notes;
  std::string url;
  std::string signature;  // base64 of the minisign signature file
};

// Targets in the order they are tried, most specific first:
// "{os}-{arch}-{kind}", then "{os}-{arch}".
std::vector<std::string> targets_for(std::string_view os, std::string_view arch, std::string_view kind);

// Reads a manifest body for the first of `targets` with both "url" and
// "signature" (or the top-level pair when there is no "platforms" object).
// Answers the failure's text.
std::expected<Release, std::string> read_manifest(std::string_view body,
                                                  const std::vector<std::string>& targets);

}  // namespace updater
