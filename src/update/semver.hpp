// Semantic versions as the updater compares them: major, minor and patch as
// numbers, a pre-release ranking below the same version without one, its
// identifiers by semantic-versioning precedence, and the build metadata
// compared last (as text), so no two different versions compare equal.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers, empty for none
  std::vector<std::string> build;  // the same for the build metadata
};

// Strict "X.Y.Z[-pre][+build]"; a leading "v" and surrounding blanks are not
// accepted, nor are leading zeros in numbers.
std::optional<SemVer> parse_semver(std::string_view text);

// major.minor.patch, then "-" pre-release and "+" build when present.
std::string to_string(const SemVer& v);

std::strong_ordering compare(const SemVer& a, const SemVer& b);
inline bool operator<(const SemVer& a, const SemVer& b) { return compare(a, b) < 0; }
inline bool operator==(const SemVer& a, const SemVer& b) { return compare(a, b) == 0; }

}  // namespace updater
