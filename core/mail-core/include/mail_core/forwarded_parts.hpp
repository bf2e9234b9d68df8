// Forwarding a message carries its attachments: the forward draft lists each
// one at once with the marker "forward:{message id}:{part id}", and a
// background task fetches each part into the parts cache and uploads it to
// the draft, one after another. At open, entries whose copy or upload a
// stopped process left behind are taken up again or marked failed.
//
// Everything here takes the database lock itself; call it without a DbGuard.
// Any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

// Fetches one part of a stored message into the parts cache (or finds it
// there) and answers the cached file.
using PartDownload = std::function<std::expected<std::filesystem::path, mail_records::CoreError>(
    Engine& engine, std::string_view message_id, std::string_view part_id)>;

// The download the copies use; by default the parts cache's own download.
void set_part_download(PartDownload download);

// Copies the forwarded parts of the draft as it is now. Never fails: a part
// that cannot be fetched is marked failed in the draft, an upload records
// its own outcome, and a draft that is gone ends the copy.
void copy_forwarded_parts(Engine& engine, std::string_view draft_id);
// The same on a background task of its own.
void spawn_forwarded_parts_copy(Engine& engine, std::string_view draft_id);

// Takes up what a stopped process left unfinished: every draft that still
// holds forwarded-part markers gets its copy again, and an entry left
// "uploading" is uploaded again from its local copy, or marked failed when
// there is none. Runs its uploads on a background task.
void resume_interrupted_attachments(Engine& engine);

}  // namespace mail_core
