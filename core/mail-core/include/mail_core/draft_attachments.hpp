// Draft attachments that live as files on this device: their upload to the
// service, the service's attachment errors turned into failed entries, and
// the queueing of a server draft's deletion. Every function takes the
// database lock itself: call them without a DbGuard. Any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/draft.hpp"

namespace mail_core {

// The key the service knows an entry by: its id, else its Files id.
std::optional<std::string> attached_key(const mail_records::DraftAttachment& entry);
std::vector<std::string> attached_keys(const std::vector<mail_records::DraftAttachment>& entries);

// Uploads the file at `local_path` for the entry at `position` of the stored
// draft and records the outcome on that entry ("ready" with its id, or
// "failed" with the error's message).
[[nodiscard]] std::expected<void, mail_records::CoreError> attach_local_file_to_draft(
    Engine& engine, std::string_view draft_id, const std::filesystem::path& local_path, std::size_t position);

// Marks the entries that the service's error names as failed; whether the
// stored draft changed.
[[nodiscard]] std::expected<bool, mail_records::CoreError> mark_failed_attachments(
    Engine& engine, std::string_view draft_id, const std::vector<std::string>& attachment_ids,
    const std::vector<std::string>& file_ids, const mail_records::CoreError& error);

// Queues a 'draft_delete' operation, due at once, and wakes the change worker.
[[nodiscard]] std::expected<void, mail_records::CoreError> queue_draft_delete(
    Engine& engine, std::string_view account_id, const nlohmann::json& payload,
    const std::optional<std::string>& message_id);

}  // namespace mail_core

namespace mail_core {

struct AttachmentLimits {
  std::uint64_t max_bytes = 7'340'032;
  std::uint64_t max_message_bytes = 7'340'032;
  std::uint32_t max_count = 20;

  bool operator==(const AttachmentLimits&) const = default;
};

// The stored limits, or all three defaults when the setting is missing or
// does not read as a whole.
[[nodiscard]] std::expected<AttachmentLimits, mail_records::CoreError> load_attachment_limits(Engine& engine);
// Whether one more file of `size` bytes fits beside the draft's entries.
[[nodiscard]] std::expected<void, mail_records::CoreError> check_attachment_limits(
    Engine& engine, const std::vector<mail_records::DraftAttachment>& entries, std::string_view name,
    std::uint64_t size);
mail_records::CoreError attachment_too_large_error(std::string_view name, std::uint64_t size,
                                                   std::uint64_t max);

// How long a path chosen by the user stays attachable.
inline constexpr std::int64_t kAttachGrantMs = 5 * 60 * 1000;
// Records that the user chose this file (the desktop's open dialog, or
// mailctl's --grant); `attach` takes only such paths, for a few minutes.
void grant_attach_path(Engine& engine, const std::filesystem::path& path);

// Whether a draft entry's local path names a file of the engine's own (a copy
// under the data directory). A draft handed in by the web view may name any
// path; only these are ever read for an upload or deleted.
bool is_engine_file(const Engine& engine, const std::string& local_path);

// Attaches a file of this device that the user chose, by its path.
[[nodiscard]] std::expected<mail_records::Draft, mail_records::CoreError> attach_path(
    Engine& engine, std::string_view draft_id, const std::filesystem::path& path);
// Attaches the given bytes under the given name.
[[nodiscard]] std::expected<mail_records::Draft, mail_records::CoreError> attach_bytes(
    Engine& engine, std::string_view draft_id, std::string_view name, std::string_view bytes);
// Takes the entry at `index` out of the draft (an index past the end changes nothing).
[[nodiscard]] std::expected<mail_records::Draft, mail_records::CoreError> remove_attachment(
    Engine& engine, std::string_view draft_id, std::uint64_t index);

}  // namespace mail_core
