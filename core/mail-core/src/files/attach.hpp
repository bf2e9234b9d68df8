// Attaching files of the Files list to a draft without uploading them again,
// and whether the account's server can do that (remembered in the setting
// "files_attachable:{account}"). Blocking; call without a DbGuard, on a
// blocking lane. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/draft.hpp"

namespace mail_core {

struct PickedFileRef {
  std::string id;
  std::string filename;
  std::string content_type;
  std::uint64_t size_bytes = 0;
};

// The Files id as 36 lower-case characters with hyphens, from the accepted
// UUID forms (plain 32 digits, hyphenated, in braces, "urn:uuid:"); none otherwise.
std::optional<std::string> read_files_id(std::string_view text);

// Adds the picked files the draft does not hold yet, saves it and pushes it
// at once, waiting for that push at most 8 seconds.
std::expected<mail_records::Draft, mail_records::CoreError> attach_from_files(
    Engine& engine, std::string_view draft_id, const std::vector<PickedFileRef>& files);

// A stored "1", or a fresh probe of the service (GET /mailbox/files?limit=1);
// every failure is false.
bool probe_files_attachable(Engine& engine, std::string_view account_id);
std::expected<void, mail_records::CoreError> store_files_attachable(Engine& engine,
                                                                    std::string_view account_id,
                                                                    bool attachable);

}  // namespace mail_core
