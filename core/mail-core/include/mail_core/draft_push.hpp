// Pushing device drafts to the service: one 'draft_push' operation creates or
// updates the server draft, keeps the draft's link row, and settles the
// cases where the server copy was sent, discarded or changed elsewhere.
// Pushes of every draft and account run one at a time. Every function takes
// the database lock itself, statement by statement, never across a request:
// call them without a DbGuard, from a blocking lane. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_api/compose_endpoints.hpp"
#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/draft.hpp"
#include "mail_records/records/message_detail.hpp"

namespace mail_core {

inline constexpr int kMaxDraftPushAttempts = 8;

// The request of a draft, without baseVersion: trimmed recipients (`to` as
// one text), the ready attachments by id and the Files ones by Files id.
mail_api::DraftRequest build_draft_request(const mail_records::Draft& draft);
// Its JSON text, members in the service's order.
std::string write_draft_request_json(const mail_api::DraftRequest& request);

// The draft's attachments, then the server's that none of them stands for.
std::vector<mail_records::DraftAttachment> merge_server_attachments(
    const std::vector<mail_records::DraftAttachment>& draft,
    const std::vector<mail_records::AttachmentView>& server);

// Replaces the draft's Files attachments by the attachments the service made
// of them. Answers the draft's new updatedAt when it was stored again.
std::expected<std::optional<std::int64_t>, mail_records::CoreError> adopt_file_attachments(
    Engine& engine, std::string_view draft_id, const std::vector<std::string>& attachment_ids_sent,
    const std::optional<std::vector<std::string>>& file_ids_sent,
    const std::vector<mail_records::AttachmentView>& server);

// Whether a push answered with this error found no drafts route at all: a
// code the service named decides; only a code taken from a bare 404 falls
// back to the framework's "Cannot …" text.
bool is_drafts_route_missing(const mail_records::CoreError& error, bool code_given);

// Runs one push of the draft. Success also covers runs with nothing to send.
std::expected<void, mail_records::CoreError> push_draft_outcome(Engine& engine, std::string_view draft_id);

}  // namespace mail_core
