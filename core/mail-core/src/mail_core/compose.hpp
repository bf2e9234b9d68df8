// Composing and sending mail. For now the recipient check that both sending
// and the `validateRecipients` call use. Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mail_core {

// Whether a trimmed entry looks like a whole address: a local part, one "@",
// and a domain with a dot that has at least two characters after it; no white
// space, "<", ">", "," or ";" anywhere.
bool looks_like_address(std::string_view entry);

// The problems with a message's recipients, one sentence each, empty when all
// is well: "Add an address to send to." when `to` has no entry that is not
// blank, then one sentence per entry of to, cc and bcc that is not blank and
// does not look like an address.
std::vector<std::string> validate_recipients(const std::vector<std::string>& to,
                                             const std::vector<std::string>& cc,
                                             const std::vector<std::string>& bcc);

}  // namespace mail_core
