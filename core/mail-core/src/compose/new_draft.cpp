// New drafts: blank ones from one of the user's addresses, and replies,
// replies to all, forwards and copies of a message the user has open.
#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <set>

#include "compose/compose.hpp"
#include "mail_base/log.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/drafts.hpp"
#include "mail_core/forwarded_parts.hpp"
#include "mail_core/reading.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_core/store/settings.hpp"
#include "mail_html/html.hpp"
#include "store/sql_steps.hpp"
#include "store/unicode_text.hpp"

using mail_html::html_to_text;
using mail_records::Account;
using mail_records::core_error_text;
using mail_records::CoreError;
using mail_records::Draft;
using mail_records::DraftAttachment;
using mail_records::ThreadDetail;
using mail_records::ThreadItem;

namespace codes = mail_records::codes;

namespace mail_core {

namespace {

constexpr std::string_view kTarget = "mail_core::compose";
constexpr std::string_view kEmDash = "\u2014";

// The outer group repeats, so stacked prefixes go in one match: "Re: [2] FWD: Plan" leaves "Plan".
// The colon is required after a word, so "Regards" stays whole.
const RE2& subject_prefix_regex() {
  static const RE2 pattern(R"((?i)^\s*((re|fwd|fw|aw|sv|antw)\s*(\[\d+\])?\s*:\s*|\[\d+\]\s*)+)");
  if (!pattern.ok()) std::abort();  // a fixed pattern: failing to compile is a fault
  return pattern;
}

// The first piece of a comma-separated text (all of it without a comma), trimmed.
std::string first_address(std::string_view list) {
  return std::string(mail_base::utf8::trim(list.substr(0, list.find(','))));
}

std::vector<std::string> split_at_commas(std::string_view list) {
  std::vector<std::string> out;
  for (;;) {
    const auto comma = list.find(',');
    const std::string_view piece = mail_base::utf8::trim(list.substr(0, comma));
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return out;
}

std::expected<std::vector<std::string>, CoreError> own_addresses(Engine& engine) {
  std::vector<std::string> out;
  DbGuard guard(engine.store());
  OV_DB_PREPARE(stmt, guard.db(), "SELECT address FROM addresses");
  for (;;) {
    OV_DB_STEP(row, stmt);
    if (!row) break;
    out.push_back(stmt.column_text(0));
  }
  return out;
}

// The account a blank draft is written from: the one asked for, else the
// last one mail was sent from, else the first unlocked one.
std::expected<Account, CoreError> blank_draft_account(Engine& engine,
                                                      const std::optional<std::string>& asked) {
  std::optional<std::string> last;
  {
    // The guard lives just for this block and is released before the store is used again below.
    DbGuard guard(engine.store());
    OV_TRY(setting, get_setting(guard, "last_from_account"));
    last = std::move(*setting);
  }
  std::optional<std::string> id = asked;
  // The remembered account is used if it can still be found; otherwise the choice falls to the
  // first unlocked one. An account asked for skips both steps.
  if (!id && last && find_account(engine.store(), *last)) id = last;
  if (!id) {
    if (auto unlocked = list_unlocked_account_ids(engine.store()); unlocked && !unlocked->empty())
      id = unlocked->front();
  }
  if (!id) return std::unexpected(core_error_text(codes::kNoAccount, "Sign in to an address first."));
  return find_account(engine.store(), *id);
}

// Searches from the newest end for the item with the opened message's id and falls back to the
// last item. Null for an empty thread. The pointer leads into detail and is valid as long as that
// is.
const ThreadItem* source_item(const ThreadDetail& detail) {
  for (auto it = detail.items.rbegin(); it != detail.items.rend(); ++it)
    if (it->id == detail.row.id) return &*it;
  return detail.items.empty() ? nullptr : &detail.items.back();
}

// Any mode other than reply, replyAll and forward makes a copy of the message.
void fill_from_source(Draft& draft, const ThreadDetail& source, std::string_view mode,
                      const std::vector<std::string>& own) {
  draft.account_id = source.row.account_id;
  if (source.reply_from) {
    draft.from_address = source.reply_from->address;
    draft.from_alias_id = source.reply_from->alias_id;
  }
  const ThreadItem* item = source_item(source);
  const std::string subject = base_subject(source.subject);
  if (mode == "reply" || mode == "replyAll") {
    draft.reply_to_id = source.row.id;
    draft.subject = fmt::format("Re: {}", subject);
    std::string target = source.row.from;
    std::string name = source.row.from_name;
    if (source.row.outgoing) {
      target = first_address(source.row.to);
      name.clear();
    }
    draft.to = {target};
    if (mode == "replyAll" && item) draft.cc = reply_all_recipients(*item, own, target);
    draft.body = fmt::format("Hi {} {} ", greeting_name(name, target), kEmDash);
  } else if (mode == "forward") {
    draft.subject = fmt::format("Fwd: {}", subject);
    std::string text;
    // Plain text is preferred, HTML is converted when there is no text, and with neither the
    // quoted part stays empty.
    if (item && item->text) {
      text = *item->text;
    } else if (item && item->html) {
      text = html_to_text(*item->html);
    }
    draft.body = fmt::format("\n\n{0}{0} Forwarded message {0}{0}\nFrom: {1} <{2}>\nSubject: {3}\n\n{4}",
                             kEmDash, source.row.from_name, source.row.from, source.row.subject, text);
    if (item) {
      for (const auto& a : item->attachments) {
        DraftAttachment entry;
        entry.filename = a.filename;
        entry.content_type = a.content_type;
        entry.size_bytes = a.size_bytes;
        // The entry has no content yet. This marker, such as "forward:m1:p2", tells
        // copy_forwarded_parts which message and part to fetch, so both must agree on its form.
        entry.state = fmt::format("forward:{}:{}", source.row.id, a.id);
        draft.attachments.push_back(std::move(entry));
      }
    }
  } else {
    // A copy keeps the subject as it stands, prefixes included.
    draft.subject = source.row.subject;
    draft.to = split_at_commas(source.row.to);
    if (item && item->text) draft.body = *item->text;
  }
}

}  // namespace

// Stripping old prefixes keeps them from piling up: a reply to "Re: Fwd: Plan" is titled "Re:
// Plan".
std::string base_subject(std::string_view subject) {
  std::string out(subject);
  RE2::Replace(&out, subject_prefix_regex(), "");
  return std::string(mail_base::utf8::trim(out));
}

std::string greeting_name(std::string_view name, std::string_view address) {
  const std::string_view trimmed = mail_base::utf8::trim(name);
  if (!trimmed.empty()) {
    for (std::size_t i = 0; i < trimmed.size();) {
      // Goes by whole code points, so a name is not cut inside a character and white space outside
      // ASCII ends the word too.
      const auto d = mail_base::utf8::decode(trimmed, i);
      if (mail_base::utf8::is_white_space(d.cp)) return std::string(trimmed.substr(0, i));
      i += d.len;
    }
    return std::string(trimmed);
  }
  return std::string(address.substr(0, address.find('@')));
}

std::vector<std::string> reply_all_recipients(const ThreadItem& source,
                                              const std::vector<std::string>& own_addresses,
                                              std::string_view reply_target) {
  // Addresses are compared without regard to letter case: an own address
  // stored as "Me@Example.com" is still the user's, and a second copy of an
  // address anywhere in the list is still a duplicate.
  std::set<std::string> seen;
  for (const auto& own : own_addresses)
    seen.insert(mail_base::utf8::ascii_lowercase(mail_base::utf8::trim(own)));
  // The target is already the reply's To, so it counts as seen and is not repeated in Cc.
  seen.insert(mail_base::utf8::ascii_lowercase(mail_base::utf8::trim(reply_target)));
  std::vector<std::string> candidates = split_at_commas(source.to);
  candidates.insert(candidates.end(), source.cc.begin(), source.cc.end());
  std::vector<std::string> out;
  for (const auto& c : candidates) {
    std::string address = mail_base::utf8::ascii_lowercase(mail_base::utf8::trim(c));
    // insert reports false for an address already in the set, which covers own addresses, the
    // target and repeats in one test.
    if (address.empty() || !seen.insert(address).second) continue;
    out.push_back(std::move(address));
  }
  return out;
}

// The draft is saved after everything it needs has been read, so a failure before that leaves no
// half-filled draft behind. A reply or forward without a source becomes a blank draft that keeps
// its mode.
std::expected<Draft, CoreError> new_draft(Engine& engine, const std::optional<std::string>& account_id,
                                          std::string_view mode,
                                          const std::optional<std::string>& source_id) {
  Draft draft;
  draft.mode = std::string(mode);
  std::optional<ThreadDetail> source;
  if (source_id) {
    OV_TRY(opened, open_message(engine, *source_id, /*embed_parts=*/false));
    source = std::move(*opened);
  }
  OV_TRY(own, own_addresses(engine));

  if (mode == "new" || !source) {
    OV_TRY(account, blank_draft_account(engine, account_id));
    draft.account_id = account->id;
    draft.from_address = account->address;
  } else {
    fill_from_source(draft, *source, mode, *own);
  }

  // Saved before the copy of forwarded parts starts, because that background task loads the draft
  // by its id. No push is woken for a draft the user has not yet edited.
  OV_TRY(saved, save_draft(engine, std::move(draft), /*push=*/false));
  mail_base::log::info(
      kTarget, "draft created",
      {{"draft", saved->id}, {"mode", std::string(mode)}, {"attachments", saved->attachments.size()}});
  const bool forwards = std::ranges::any_of(
      saved->attachments, [](const DraftAttachment& a) { return a.state.starts_with("forward:"); });
  if (forwards) spawn_forwarded_parts_copy(engine, saved->id);
  return saved;
}

}  // namespace mail_core
