// Opening a message, the remote-picture allowances, part downloads and
// remote search.
#include "mail_base/utf8.hpp"
#include "mail_core/reading.hpp"
#include "mail_records/records/message_list.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

using mail_records::write_message_rows_json;
using mail_records::write_thread_detail_json;

namespace mail_core::rpc {

// Opens messages, manages the senders whose pictures may load, downloads parts and searches
// remotely. All of these take the engine and not only its store. The two optional switches, for
// embedding parts and for allowing a sender lastingly, count as false when left out, so the caller
// gets the narrower behaviour unless it asks for more.
RpcResult m_open_message(Engine& engine, const nlohmann::json& args) {
  OV_TRY(id, read_text_arg(args, "id"));
  OV_TRY(embed, read_opt_bool_arg(args, "embedParts"));
  OV_TRY(detail, open_message(engine, *id, embed->value_or(false)));
  return write_thread_detail_json(*detail);
}

RpcResult m_allow_images(Engine& engine, const nlohmann::json& args) {
  OV_TRY(id, read_text_arg(args, "id"));
  OV_TRY(always, read_opt_bool_arg(args, "alwaysForSender"));
  // With "alwaysForSender" missing or false, the request is made for this message id without the
  // lasting permission.
  OV_TRY(done, allow_images(engine, *id, always->value_or(false)));
  return nullptr;
}

RpcResult m_allowed_senders(Engine& engine, const nlohmann::json&) {
  OV_TRY(senders, list_allowed_senders(engine));
  return nlohmann::json(*senders);
}

RpcResult m_remove_allowed_sender(Engine& engine, const nlohmann::json& args) {
  OV_TRY(sender, read_text_arg(args, "sender"));
  OV_TRY(done, remove_allowed_sender(engine, *sender));
  return nullptr;
}

RpcResult m_download(Engine& engine, const nlohmann::json& args) {
  OV_TRY(message_id, read_text_arg(args, "messageId"));
  OV_TRY(part_id, read_text_arg(args, "partId"));
  OV_TRY(path, download_part(engine, *message_id, *part_id));
  // A file path may hold bytes that are not valid UTF-8, and nlohmann::json throws by default when
  // it writes such a string out. Repairing it first avoids that, though a path with such bytes is
  // then answered in altered form.
  return mail_base::utf8::make_valid(path->string());
}

RpcResult m_search_remote(Engine& engine, const nlohmann::json& args) {
  OV_TRY(search, read_search_args(args));
  // Takes the same arguments as m_search and answers with the same kind of rows, so a caller can
  // send one request to either.
  OV_TRY(rows, search_remote(engine, search->text, search->account_id, search->folder));
  return write_message_rows_json(*rows);
}

}  // namespace mail_core::rpc
