/*
 * Turns a release manifest's JSON text into a Release, or into a message saying what is wrong with
 * it. targets_for lists the names a package may be filed under, and read_manifest walks such a
 * list in order to pick the entry. The signature is copied here, not checked.
 */
#include "manifest.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace updater {

std::vector<std::string> targets_for(std::string_view os, std::string_view arch, std::string_view kind) {
  // The more specific name comes first: `linux`, `x86_64` and `deb` give `linux-x86_64-deb`, then
  // `linux-x86_64`.
  return {fmt::format("{}-{}-{}", os, arch, kind), fmt::format("{}-{}", os, arch)};
}

std::expected<Release, std::string> read_manifest(std::string_view body,
                                                  const std::vector<std::string>& targets) {
  // With exceptions off, bad JSON comes back as a discarded value.
  auto doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    return std::unexpected("the release manifest is not a JSON object");
  if (!doc.contains("version") || !doc["version"].is_string())
    return std::unexpected("the release manifest has no version");
  auto version = parse_semver(doc["version"].get<std::string>());
  if (!version)
    return std::unexpected(fmt::format("the release manifest's version {} is not a semantic version",
                                       doc["version"].get<std::string>()));
  Release release;
  release.version = std::move(*version);
  release.version_text = to_string(release.version);
  // A null counts as no notes; other non-text is an error.
  if (doc.contains("notes") && !doc["notes"].is_null()) {
    if (!doc["notes"].is_string()) return std::unexpected("the release manifest's notes are not text");
    release.notes = doc["notes"].get<std::string>();
  }
  auto usable = [](const nlohmann::json& entry) {
    return entry.is_object() && entry.contains("url") && entry["url"].is_string() &&
           entry.contains("signature") && entry["signature"].is_string();
  };
  const nlohmann::json* entry = nullptr;
  // A `platforms` key rules out the url and signature at the top level, even when no target
  // matches.
  if (doc.contains("platforms")) {
    const auto& platforms = doc["platforms"];
    if (!platforms.is_object()) return std::unexpected("the release manifest's platforms are not an object");
    for (const auto& target : targets) {
      // An entry lacking a url or signature is passed over, so a broken specific one still lets
      // the general one be used.
      if (platforms.contains(target) && usable(platforms[target])) {
        entry = &platforms[target];
        break;
      }
    }
    if (!entry)
      return std::unexpected(
          fmt::format("the release manifest has no package for {}", targets.empty() ? "" : targets.front()));
  } else {
    if (!usable(doc)) return std::unexpected("the release manifest has no package url and signature");
    entry = &doc;
  }
  release.url = (*entry)["url"].get<std::string>();
  release.signature = (*entry)["signature"].get<std::string>();
  return release;
}

}  // namespace updater
