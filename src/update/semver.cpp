/*
 * Turns version text into numbers and identifier lists, writes it back, and orders two versions.
 * parse_semver cuts off the build and then the pre-release before it splits the three numbers, and
 * one broken part makes the whole text invalid. compare relies on what parsing has ensured, above
 * all that numeric pre-release identifiers carry no leading zeros.
 */
#include "semver.hpp"

#include <algorithm>
#include <charconv>

namespace updater {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> number(std::string_view s) {
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  // A value beyond 64 bits comes back as an error, so such a version is refused instead of
  // wrapping round.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Keeps empty pieces: "1..2" gives "1", "" and "2", and an empty text gives one empty piece. This
// is how number and identifiers come to refuse stray dots.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    auto at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

bool identifier_ok(std::string_view id) {
  return !id.empty() && std::ranges::all_of(id, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::optional<std::vector<std::string>> identifiers(std::string_view s, bool numeric_rule) {
  std::vector<std::string> out;
  for (auto id : split(s, '.')) {
    if (!identifier_ok(id)) return std::nullopt;
    // A numeric pre-release identifier has no leading zero.
    if (numeric_rule && is_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    out.emplace_back(id);
  }
  return out;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool an = is_digits(a), bn = is_digits(b);
  if (an && bn) {
    // Without leading zeros the longer run of digits is the larger number, so no length can
    // overflow: "9" is below "10" by size, and "10" below "11" as text. Build identifiers may have
    // leading zeros, and there "01" ranks above "1" rather than equal to it.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a <=> b;
  }
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  // When the shared identifiers are equal the longer list ranks higher: "alpha" comes before
  // "alpha.1".
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    if (!out.empty()) out += '.';
    out += id;
  }
  return out;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  // The build goes first because it may itself contain '-': in "1.0.0+a-b" a search for the dash
  // would otherwise find a pre-release that is not there.
  auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto build = identifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    v.build = std::move(*build);
    text = text.substr(0, plus);
  }
  auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    auto pre = identifiers(text.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre = std::move(*pre);
    text = text.substr(0, dash);
  }
  auto parts = split(text, '.');
  if (parts.size() != 3) return std::nullopt;
  auto ma = number(parts[0]), mi = number(parts[1]), pa = number(parts[2]);
  if (!ma || !mi || !pa) return std::nullopt;
  v.major = *ma;
  v.minor = *mi;
  v.patch = *pa;
  return v;
}

std::string to_string(const SemVer& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre.empty()) out += "-" + join(v.pre);
  if (!v.build.empty()) out += "+" + join(v.build);
  return out;
}

std::strong_ordering compare(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // Has to be settled before the lists are compared, where the empty one would rank lower by its
  // length; 1.0.0 must rank above 1.0.0-rc.
  if (a.pre.empty() != b.pre.empty())
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_lists(a.pre, b.pre); c != 0) return c;
  return compare_lists(a.build, b.build);
}

}  // namespace updater
