// Drafts, the outbox and the recipient check.
#include "compose/compose.hpp"
#include "mail_core/draft_attachments.hpp"
#include "mail_core/drafts.hpp"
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

// Lists, loads, creates, saves and deletes drafts, lists the outbox and checks recipients. Plain
// reads take only the store, while whatever changes or continues a draft takes the whole engine.
// Handlers that yield a single draft answer with the full record from the engine, and the caller
// should carry on with that one.
RpcResult m_drafts(Engine& engine, const nlohmann::json&) {
  OV_TRY(drafts, list_drafts(engine.store()));
  return write_drafts_json(*drafts);
}

RpcResult m_draft(Engine& engine, const nlohmann::json& args) {
  OV_TRY(id, read_text_arg(args, "id"));
  OV_TRY(draft, load_draft(engine.store(), *id));
  return write_draft_json(*draft);
}

RpcResult m_new_draft(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account_id, read_opt_text_arg(args, "accountId"));
  OV_TRY(mode, read_opt_text_arg(args, "mode"));
  OV_TRY(source_id, read_opt_text_arg(args, "sourceId"));
  // Without a mode the draft is started as "new". The account and the source message stay
  // optional, so new_draft sees for itself that they were not given.
  OV_TRY(draft, new_draft(engine, *account_id, mode->value_or("new"), *source_id));
  return write_draft_json(*draft);
}

RpcResult m_delete_draft(Engine& engine, const nlohmann::json& args) {
  OV_TRY(id, read_text_arg(args, "id"));
  OV_TRY(done, delete_draft(engine, *id));
  return nlohmann::json(nullptr);
}

RpcResult m_continue_draft(Engine& engine, const nlohmann::json& args) {
  OV_TRY(id, read_text_arg(args, "id"));
  // Unlike m_draft, which only loads from the store, this goes through the engine, and the draft
  // it answers with is the one continue_draft returns.
  OV_TRY(draft, continue_draft(engine, *id));
  return write_draft_json(*draft);
}

RpcResult m_save_draft(Engine& engine, const nlohmann::json& args) {
  // The whole draft arrives as one argument and is parsed into the record type, so a malformed
  // draft is refused before anything is saved.
  OV_TRY(draft, read_arg<Draft>(args, "draft"));
  // The draft is moved into the call and must not be used afterwards; the answer is built from
  // `saved`, which may differ from what was sent.
  OV_TRY(saved, save_draft(engine, std::move(*draft), /*push=*/true));
  return write_draft_json(*saved);
}

RpcResult m_attach_bytes(Engine& engine, const nlohmann::json& args) {
  // The bytes are decoded before anything else is read, so a bad text is
  // refused whatever else is missing.
  OV_TRY(base64, read_text_arg(args, "base64"));
  OV_TRY(bytes, decode_base64_arg(*base64));
  OV_TRY(draft_id, read_text_arg(args, "draftId"));
  OV_TRY(filename, read_text_arg(args, "filename"));
  // Runs last, once the bytes, the draft id and the filename have all been read, so a refused
  // argument leaves the draft untouched.
  OV_TRY(draft, attach_bytes(engine, *draft_id, *filename, *bytes));
  return write_draft_json(*draft);
}

RpcResult m_outbox(Engine& engine, const nlohmann::json&) {
  OV_TRY(items, list_outbox(engine.store()));
  return write_outbox_items_json(*items);
}

RpcResult m_validate_recipients(Engine&, const nlohmann::json& args) {
  OV_TRY(to, read_text_list_arg(args, "to"));
  OV_TRY(cc, read_opt_text_list_arg(args, "cc"));
  OV_TRY(bcc, read_opt_text_list_arg(args, "bcc"));
  // Missing cc and bcc lists become empty ones, so a request with only "to" is checked like one
  // that sends [] for both. A missing "to" is refused.
  return nlohmann::json(validate_recipients(*to, cc->value_or(std::vector<std::string>{}),
                                            bcc->value_or(std::vector<std::string>{})));
}

}  // namespace mail_core::rpc
