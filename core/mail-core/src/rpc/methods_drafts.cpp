// Drafts, the outbox and the recipient check.
#include "compose/compose.hpp"
#include "mail_core/draft_attachments.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_records/records/draft.hpp"
#include "mail_records/records/message_list.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"
#include "store/draft_sync.hpp"
#include "store/outbox.hpp"

using mail_records::Draft;
using mail_records::write_draft_json;
using mail_records::write_drafts_json;
using mail_records::write_outbox_items_json;

namespace mail_core::rpc {

RpcResult m_drafts(Engine& engine, const nlohmann::json&) {
  auto drafts = list_drafts(engine);
  if (!drafts) return std::unexpected(std::move(drafts.error()));
  return write_drafts_json(*drafts);
}

RpcResult m_draft(Engine& engine, const nlohmann::json& args) {
  auto id = read_text_arg(args, "id");
  if (!id) return std::unexpected(std::move(id.error()));
  auto draft = load_draft(engine, *id);
  if (!draft) return std::unexpected(std::move(draft.error()));
  return write_draft_json(*draft);
}

RpcResult m_new_draft(Engine& engine, const nlohmann::json& args) {
  auto account_id = read_opt_text_arg(args, "accountId");
  if (!account_id) return std::unexpected(std::move(account_id.error()));
  auto mode = read_opt_text_arg(args, "mode");
  if (!mode) return std::unexpected(std::move(mode.error()));
  auto source_id = read_opt_text_arg(args, "sourceId");
  if (!source_id) return std::unexpected(std::move(source_id.error()));
  auto draft = new_draft(engine, *account_id, mode->value_or("new"), *source_id);
  if (!draft) return std::unexpected(std::move(draft.error()));
  return write_draft_json(*draft);
}

RpcResult m_delete_draft(Engine& engine, const nlohmann::json& args) {
  auto id = read_text_arg(args, "id");
  if (!id) return std::unexpected(std::move(id.error()));
  if (auto done = delete_draft(engine, *id); !done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

RpcResult m_continue_draft(Engine& engine, const nlohmann::json& args) {
  auto id = read_text_arg(args, "id");
  if (!id) return std::unexpected(std::move(id.error()));
  auto draft = continue_draft(engine, *id);
  if (!draft) return std::unexpected(std::move(draft.error()));
  return write_draft_json(*draft);
}

RpcResult m_save_draft(Engine& engine, const nlohmann::json& args) {
  auto draft = read_arg<Draft>(args, "draft");
  if (!draft) return std::unexpected(std::move(draft.error()));
  auto saved = save_draft(engine, std::move(*draft), /*push=*/true);
  if (!saved) return std::unexpected(std::move(saved.error()));
  return write_draft_json(*saved);
}

RpcResult m_attach_bytes(Engine& engine, const nlohmann::json& args) {
  // The bytes are decoded before anything else is read, so a bad text is
  // refused whatever else is missing.
  auto base64 = read_text_arg(args, "base64");
  if (!base64) return std::unexpected(std::move(base64.error()));
  auto bytes = decode_base64_arg(*base64);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto draft_id = read_text_arg(args, "draftId");
  if (!draft_id) return std::unexpected(std::move(draft_id.error()));
  auto filename = read_text_arg(args, "filename");
  if (!filename) return std::unexpected(std::move(filename.error()));
  auto draft = attach_bytes(engine, *draft_id, *filename, *bytes);
  if (!draft) return std::unexpected(std::move(draft.error()));
  return write_draft_json(*draft);
}

RpcResult m_outbox(Engine& engine, const nlohmann::json&) {
  auto items = list_outbox(engine);
  if (!items) return std::unexpected(std::move(items.error()));
  return write_outbox_items_json(*items);
}

RpcResult m_validate_recipients(Engine&, const nlohmann::json& args) {
  auto to = read_text_list_arg(args, "to");
  if (!to) return std::unexpected(std::move(to.error()));
  auto cc = read_opt_text_list_arg(args, "cc");
  if (!cc) return std::unexpected(std::move(cc.error()));
  auto bcc = read_opt_text_list_arg(args, "bcc");
  if (!bcc) return std::unexpected(std::move(bcc.error()));
  return nlohmann::json(validate_recipients(*to, cc->value_or(std::vector<std::string>{}),
                                            bcc->value_or(std::vector<std::string>{})));
}

}  // namespace mail_core::rpc
