// Handing drafts to the outbox and taking them back.
#include "mail_core/draft_attachments.hpp"
#include "mail_core/sending.hpp"
#include "mail_records/records/draft.hpp"
#include "mail_records/records/message_list.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

using mail_records::write_draft_json;
using mail_records::write_outbox_item_json;

namespace mail_core::rpc {

RpcResult m_send(Engine& engine, const nlohmann::json& args) {
  auto draft_id = read_text_arg(args, "draftId");
  if (!draft_id) return std::unexpected(std::move(draft_id.error()));
  auto undo = read_undo_ms_arg(args);
  if (!undo) return std::unexpected(std::move(undo.error()));
  auto send_at = read_opt_i64_arg(args, "sendAt");
  if (!send_at) return std::unexpected(std::move(send_at.error()));
  auto item = queue_send(engine, *draft_id, undo->value_or(0), *send_at);
  if (!item) return std::unexpected(std::move(item.error()));
  return write_outbox_item_json(*item);
}

RpcResult m_cancel_send(Engine& engine, const nlohmann::json& args) {
  auto id = read_text_arg(args, "outboxId");
  if (!id) return std::unexpected(std::move(id.error()));
  auto removed = cancel_send(engine, *id);
  if (!removed) return std::unexpected(std::move(removed.error()));
  return *removed;
}

RpcResult m_retry_send(Engine& engine, const nlohmann::json& args) {
  auto id = read_text_arg(args, "outboxId");
  if (!id) return std::unexpected(std::move(id.error()));
  if (auto done = retry_send(engine, *id); !done) return std::unexpected(std::move(done.error()));
  return nullptr;
}

RpcResult m_attach(Engine& engine, const nlohmann::json& args) {
  auto draft_id = read_text_arg(args, "draftId");
  if (!draft_id) return std::unexpected(std::move(draft_id.error()));
  auto path = read_text_arg(args, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  auto draft = attach_path(engine, *draft_id, std::filesystem::path(*path));
  if (!draft) return std::unexpected(std::move(draft.error()));
  return write_draft_json(*draft);
}

RpcResult m_remove_attachment(Engine& engine, const nlohmann::json& args) {
  auto draft_id = read_text_arg(args, "draftId");
  if (!draft_id) return std::unexpected(std::move(draft_id.error()));
  auto index = read_index_arg(args);
  if (!index) return std::unexpected(std::move(index.error()));
  auto draft = remove_attachment(engine, *draft_id, *index);
  if (!draft) return std::unexpected(std::move(draft.error()));
  return write_draft_json(*draft);
}

}  // namespace mail_core::rpc
