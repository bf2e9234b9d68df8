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

// Queues a draft for sending, cancels or retries a queued item, and adds or removes attachments.
// Queueing takes a draft id and answers with an outbox item; cancelling and retrying then work by
// outbox id, so the caller has to keep the one from that item.
RpcResult m_send(Engine& engine, const nlohmann::json& args) {
  OV_TRY(draft_id, read_text_arg(args, "draftId"));
  OV_TRY(undo, read_undo_ms_arg(args));
  OV_TRY(send_at, read_opt_i64_arg(args, "sendAt"));
  // A missing undo time becomes 0, while a missing "sendAt" stays without a value, so queue_send
  // can tell an unscheduled send from one with a time.
  OV_TRY(item, queue_send(engine, *draft_id, undo->value_or(0), *send_at));
  return write_outbox_item_json(*item);
}

RpcResult m_cancel_send(Engine& engine, const nlohmann::json& args) {
  OV_TRY(id, read_text_arg(args, "outboxId"));
  OV_TRY(removed, cancel_send(engine, *id));
  // The answer is the result of cancel_send itself, so the caller should read it and not take a
  // successful call as proof that the item was removed.
  return *removed;
}

RpcResult m_retry_send(Engine& engine, const nlohmann::json& args) {
  OV_TRY(id, read_text_arg(args, "outboxId"));
  OV_TRY(done, retry_send(engine, *id));
  return nullptr;
}

RpcResult m_attach(Engine& engine, const nlohmann::json& args) {
  OV_TRY(draft_id, read_text_arg(args, "draftId"));
  OV_TRY(path, read_text_arg(args, "path"));
  OV_TRY(draft, attach_path(engine, *draft_id, std::filesystem::path(*path)));
  return write_draft_json(*draft);
}

RpcResult m_remove_attachment(Engine& engine, const nlohmann::json& args) {
  OV_TRY(draft_id, read_text_arg(args, "draftId"));
  OV_TRY(index, read_index_arg(args));
  // The index refers to the draft as it stands now. Take the index for a further removal from the
  // draft answered here, not from an older copy.
  OV_TRY(draft, remove_attachment(engine, *draft_id, *index));
  return write_draft_json(*draft);
}

}  // namespace mail_core::rpc
