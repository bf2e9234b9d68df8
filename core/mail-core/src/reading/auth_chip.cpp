/*
 * Picks at most one warning text from four optional check results: the first failed one in a fixed
 * order, or nothing.
 */
#include <array>
#include <string_view>

#include "mail_core/reading.hpp"

namespace mail_core {

namespace {

// Compares the whole value without regard to ASCII case: "FAIL" matches, while "softfail" and an
// absent result do not.
bool failed(const std::optional<std::string>& check) {
  if (!check || check->size() != 4) return false;
  constexpr std::string_view fail = "fail";
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = (*check)[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != fail[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> auth_fail_chip_text(const std::optional<std::string>& spf,
                                               const std::optional<std::string>& dkim,
                                               const std::optional<std::string>& dmarc,
                                               const std::optional<std::string>& spam) {
  // The order decides which text wins: with both spf and dmarc failed, the answer is "DMARC fail".
  const std::array<std::pair<const std::optional<std::string>*, const char*>, 4> order{
      {{&dmarc, "DMARC fail"}, {&spf, "SPF fail"}, {&dkim, "DKIM fail"}, {&spam, "Spam"}}};
  for (const auto& [check, chip] : order)
    if (failed(*check)) return std::string(chip);
  return std::nullopt;
}

}  // namespace mail_core
