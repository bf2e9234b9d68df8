#include "files/attach.hpp"

#include <chrono>
#include <future>
#include <memory>

#include "compose/draft_links.hpp"
#include "files/files.hpp"
#include "mail_api/compose_endpoints.hpp"
#include "mail_base/ascii.hpp"
#include "mail_base/background.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/changes.hpp"
#include "mail_core/draft_attachments.hpp"
#include "mail_core/draft_push.hpp"
#include "mail_core/drafts.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_core/store/settings.hpp"

using mail_base::spawn_background_task;
using mail_records::core_error_text;
using mail_records::CoreError;
using mail_records::Draft;
using mail_records::DraftAttachment;
using mail_records::read_record;

namespace codes = mail_records::codes;

namespace mail_core {
namespace {

using mail_base::ascii::is_hex;

constexpr std::string_view kFilesMarker = "file:";
// How long attaching waits for the draft's push, counted from its start.
constexpr auto kPushWait = std::chrono::seconds(8);

std::string setting_key(std::string_view account_id) { return "files_attachable:" + std::string(account_id); }

bool holds_files_id(const std::vector<DraftAttachment>& entries, const std::string& files_id) {
  const std::string marker = std::string(kFilesMarker) + files_id;
  for (const auto& e : entries) {
    if (!e.id && e.state == marker) return true;
    if (e.source_file_id && *e.source_file_id == files_id) return true;
  }
  return false;
}

// Runs one push of the draft on a thread of its own and waits for it at most
// kPushWait. A push still running then is left to end on its own, its outcome
// dropped: the 'draft_push' operation the save queued stays and covers it.
std::optional<std::expected<void, CoreError>> push_within_limit(Engine& engine, const std::string& draft_id) {
  auto done = std::make_shared<std::promise<std::expected<void, CoreError>>>();
  auto outcome = done->get_future();
  spawn_background_task("ov-files-push", [engine = engine.shared_from_this(), draft_id, done] {
    done->set_value(push_draft_outcome(*engine, draft_id));
  });
  if (outcome.wait_for(kPushWait) != std::future_status::ready) return std::nullopt;
  return outcome.get();
}

}  // namespace

std::optional<std::string> read_files_id(std::string_view text) {
  std::string_view s = mail_base::utf8::trim(text);
  if (s.size() == 45 && mail_base::utf8::ascii_lowercase(s.substr(0, 9)) == "urn:uuid:") {
    s.remove_prefix(9);
  } else if (s.size() == 38 && s.front() == '{' && s.back() == '}') {
    s = s.substr(1, 36);
  }
  std::string hex;
  if (s.size() == 32) {
    if (!std::ranges::all_of(s, is_hex)) return std::nullopt;
    hex = s;
  } else if (s.size() == 36) {
    for (std::size_t i = 0; i < 36; ++i) {
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      if (dash ? s[i] != '-' : !is_hex(s[i])) return std::nullopt;
      if (!dash) hex += s[i];
    }
  } else {
    return std::nullopt;
  }
  hex = mail_base::utf8::ascii_lowercase(hex);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

std::expected<void, CoreError> store_files_attachable(Engine& engine, std::string_view account_id,
                                                      bool attachable) {
  DbGuard db(engine.store());
  return put_setting(db, setting_key(account_id), attachable ? "1" : "0");
}

bool probe_files_attachable(Engine& engine, std::string_view account_id) {
  {
    DbGuard db(engine.store());
    auto stored = get_setting(db, setting_key(account_id));
    // Only "1" is trusted: a server that could not attach may have learnt to.
    if (stored && *stored && **stored == "1") return true;
  }
  mail_api::FilesQuery query;
  query.limit = 1;
  auto answer = authorized_call(engine, account_id, [&](const std::string& token) {
    return mail_api::get_files(engine.api, token, query);
  });
  if (!answer) return false;
  auto page = read_record<FilesPage>(*answer);
  if (!page) return false;
  (void)store_files_attachable(engine, account_id, page->attachable);
  return page->attachable;
}

std::expected<Draft, CoreError> attach_from_files(Engine& engine, std::string_view draft_id,
                                                  const std::vector<PickedFileRef>& files) {
  OV_TRY(draft, load_draft(engine.store(), draft_id));
  const Draft loaded = *draft;
  bool added = false;
  for (const auto& picked : files) {
    auto files_id = read_files_id(picked.id);
    if (!files_id) return std::unexpected(core_error_text(codes::kBadArgument, "files: not a file id"));
    if (holds_files_id(draft->attachments, *files_id)) continue;
    if (auto fits = check_attachment_limits(engine, draft->attachments, picked.filename, picked.size_bytes);
        !fits)
      return std::unexpected(std::move(fits.error()));
    DraftAttachment entry;
    entry.state = std::string(kFilesMarker) + *files_id;
    entry.filename = picked.filename;
    entry.size_bytes = picked.size_bytes;
    entry.content_type =
        mail_base::utf8::trim(picked.content_type).empty() ? "application/octet-stream" : picked.content_type;
    draft->attachments.push_back(std::move(entry));
    added = true;
  }
  if (!added) return loaded;
  if (!probe_files_attachable(engine, draft->account_id)) {
    return std::unexpected(
        core_error_text(codes::kFilesAttachUnavailable,
                        "This server cannot attach from Files yet. Save the file and attach it instead."));
  }
  OV_TRY(saved, save_draft(engine, std::move(*draft), /*push=*/true));
  // Pushed at once, so that the service turns the Files entries into
  // attachments while the user looks at the draft. A failed or slow push is
  // not the caller's concern: the queued operation retries it.
  if (auto pushed = push_within_limit(engine, saved->id); pushed && *pushed) {
    OV_TRY(settled, is_draft_push_settled(engine, saved->id));
    if (*settled) {
      OV_CHECK(drop_pending_draft_push(engine, saved->id));
    }
  }
  return load_draft(engine.store(), saved->id);
}

}  // namespace mail_core
