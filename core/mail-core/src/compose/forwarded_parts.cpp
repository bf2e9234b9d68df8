// Copying the attachments of a forwarded message into its draft, and taking
// up at open the copies and uploads that a stopped process left unfinished.
#include "mail_core/forwarded_parts.hpp"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "mail_api/message_endpoints.hpp"
#include "mail_base/background.hpp"
#include "mail_base/log.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/draft_attachments.hpp"
#include "mail_core/drafts.hpp"
#include "mail_core/reading.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_records/safe_path.hpp"
#include "store/draft_sync.hpp"
#include "store/sql_steps.hpp"

using mail_base::spawn_background_task;
using mail_records::Draft;
using mail_records::DraftAttachment;

namespace mail_core {

namespace {

constexpr std::string_view kTarget = "mail_core::compose";
constexpr std::string_view kMarker = "forward:";

// Until the parts cache serves message parts, the copy fetches the part
// itself into a folder of its own (each id made one safe path segment).
std::mutex& download_mutex() {
  static std::mutex m;
  return m;
}

PartDownload& download_slot() {
  static PartDownload download = download_part;
  return download;
}

PartDownload current_download() {
  std::lock_guard lock(download_mutex());
  return download_slot();
}

// The entry the copy works on in the draft as it is now: the one at its old
// place when it still holds the same marker, else the first one that does.
DraftAttachment* find_marked(Draft& draft, const std::string& state, std::size_t position) {
  if (position < draft.attachments.size() && draft.attachments[position].state == state)
    return &draft.attachments[position];
  for (auto& a : draft.attachments)
    if (a.state == state) return &a;
  return nullptr;
}

std::size_t position_of(const Draft& draft, const DraftAttachment* entry) {
  return static_cast<std::size_t>(entry - draft.attachments.data());
}

void mark_failed(Engine& engine, std::string_view draft_id, const std::string& state, std::size_t position,
                 const std::string& message) {
  auto draft = load_draft(engine.store(), draft_id);
  if (!draft) return;
  DraftAttachment* entry = find_marked(*draft, state, position);
  if (!entry) return;
  entry->state = "failed";
  entry->error = message;
  (void)save_draft(engine, std::move(*draft), /*push=*/true);
}

std::vector<std::string> drafts_with(Engine& engine, auto&& wanted) {
  std::vector<std::string> ids;
  auto drafts = list_drafts(engine.store());
  if (!drafts) return ids;
  for (const auto& d : *drafts)
    if (std::ranges::any_of(d.attachments, wanted)) ids.push_back(d.id);
  return ids;
}

}  // namespace

void set_part_download(PartDownload download) {
  std::lock_guard lock(download_mutex());
  download_slot() = download ? std::move(download) : PartDownload(download_part);
}

void copy_forwarded_parts(Engine& engine, std::string_view draft_id) {
  auto draft = load_draft(engine.store(), draft_id);
  if (!draft) return;
  const PartDownload download = current_download();
  for (std::size_t i = 0; i < draft->attachments.size(); ++i) {
    const std::string state = draft->attachments[i].state;
    if (!state.starts_with(kMarker)) continue;
    const std::string_view rest = std::string_view(state).substr(kMarker.size());
    const auto colon = rest.find(':');
    const std::string message_id(rest.substr(0, colon));
    std::string part_id;
    if (colon != std::string_view::npos) {
      const std::string_view after = rest.substr(colon + 1);
      part_id = std::string(after.substr(0, after.find(':')));
    }
    auto file = download(engine, message_id, part_id);
    if (!file) {
      mail_base::log::warn(kTarget, "forwarded part not copied",
                           {{"draft", draft->id}, {"code", file.error().code}});
      mark_failed(engine, draft->id, state, i, file.error().message);
      continue;
    }
    // The upload finds its entry by position; hand it the entry's place in
    // the draft as it is now, so that the outcome reaches only that entry.
    auto latest = load_draft(engine.store(), draft->id);
    if (!latest) continue;
    DraftAttachment* entry = find_marked(*latest, state, i);
    if (!entry) continue;
    (void)attach_local_file_to_draft(engine, draft->id, *file, position_of(*latest, entry));
  }
}

void spawn_forwarded_parts_copy(Engine& engine, std::string_view draft_id) {
  spawn_background_task("ov-forward-parts", [engine = engine.shared_from_this(), id = std::string(draft_id)] {
    copy_forwarded_parts(*engine, id);
  });
}

void resume_interrupted_attachments(Engine& engine) {
  const auto forwarding =
      drafts_with(engine, [](const DraftAttachment& a) { return a.state.starts_with(kMarker); });
  const auto uploading = drafts_with(engine, [](const DraftAttachment& a) { return a.state == "uploading"; });
  if (forwarding.empty() && uploading.empty()) return;
  mail_base::log::info(kTarget, "taking up interrupted attachments",
                       {{"forwarding", forwarding.size()}, {"uploading", uploading.size()}});
  spawn_background_task("ov-resume-attachments", [engine = engine.shared_from_this(), forwarding, uploading] {
    for (const auto& id : forwarding) copy_forwarded_parts(*engine, id);
    for (const auto& id : uploading) {
      auto draft = load_draft(engine->store(), id);
      if (!draft) continue;
      for (std::size_t i = 0; i < draft->attachments.size(); ++i) {
        const DraftAttachment& a = draft->attachments[i];
        if (a.state != "uploading") continue;
        std::error_code ec;
        if (a.local_path && is_engine_file(*engine, *a.local_path) &&
            std::filesystem::is_regular_file(*a.local_path, ec)) {
          (void)attach_local_file_to_draft(*engine, id, *a.local_path, i);
          continue;
        }
        auto latest = load_draft(engine->store(), id);
        if (!latest || i >= latest->attachments.size() || latest->attachments[i].state != "uploading")
          continue;
        latest->attachments[i].state = "failed";
        latest->attachments[i].error = "The upload was interrupted. Attach the file again.";
        (void)save_draft(*engine, std::move(*latest), /*push=*/true);
      }
    }
  });
}

}  // namespace mail_core
