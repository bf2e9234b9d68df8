// Composing mail: the recipient check that sending and `validateRecipients`
// use, and the drafts the user starts, continues and throws away. The pure
// helpers run on any thread; the operations take the Engine, take the
// database lock themselves statement by statement and may call the service:
// call them without a DbGuard, from a blocking lane.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/draft.hpp"
#include "mail_records/records/thread_detail.hpp"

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

// ---- new drafts ----

// A subject without its leading run of reply and forward prefixes ("Re:",
// "FWD[2]:", "[3]" …), trimmed.
std::string base_subject(std::string_view subject);
// The first word of the name, or the address up to its "@" when the name is blank.
std::string greeting_name(std::string_view name, std::string_view address);
// The source item's to and cc addresses, trimmed and lower-cased, without
// blanks, own addresses, the reply target and repeats (all compared without
// regard to ASCII case), in order of first appearance.
std::vector<std::string> reply_all_recipients(const mail_records::ThreadItem& source,
                                              const std::vector<std::string>& own_addresses,
                                              std::string_view reply_target);

// Creates and stores a draft: blank (mode "new" or no source), or a reply,
// reply to all, forward or copy of the message `source_id`. A forward starts
// the background copy of the message's attachments into the draft.
std::expected<mail_records::Draft, mail_records::CoreError> new_draft(
    Engine& engine, const std::optional<std::string>& account_id, std::string_view mode,
    const std::optional<std::string>& source_id);

// ---- deleting and continuing ----

// Deletes a device draft (also by its list id "draft:{id}") with its
// uploads, files, queued send and server copy; or a server draft of the
// Drafts folder, whose removal on the service is queued.
std::expected<void, mail_records::CoreError> delete_draft(Engine& engine, std::string_view id);

// Turns a server draft (a message of the Drafts folder) into a device draft,
// or brings the device draft that already continues it up to date.
std::expected<mail_records::Draft, mail_records::CoreError> continue_draft(Engine& engine,
                                                                           std::string_view id);

}  // namespace mail_core
