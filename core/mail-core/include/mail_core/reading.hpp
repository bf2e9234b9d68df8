// Reading: what the engine shows of a received message beyond its HTML. For
// now the sender-authentication chip; pure, any thread.
#pragma once

#include <optional>
#include <string>

namespace mail_core {

// "DMARC fail", "SPF fail", "DKIM fail" or "Spam" for the first of dmarc,
// spf, dkim, spam (in that order) that reads "fail" in any letter case; no
// text when none failed.
std::optional<std::string> auth_fail_chip_text(const std::optional<std::string>& spf,
                                               const std::optional<std::string>& dkim,
                                               const std::optional<std::string>& dmarc,
                                               const std::optional<std::string>& spam);

}  // namespace mail_core
