// The Files list, opening and previewing its files, and attaching them to drafts.
#include "files/attach.hpp"
#include "files/files.hpp"
#include "mail_records/records/draft.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

using mail_records::write_draft_json;
using mail_records::write_file_table_json;
using mail_records::write_opened_file_json;

namespace mail_core::rpc {

// Lists an account's files, opens or previews one of them and attaches picked ones to a draft. The
// list handler also stores the attachable flag found on its page, while m_files_attachable asks
// for that flag by itself. Opening and previewing share one argument reader, so they refuse the
// same requests in the same order.
RpcResult m_files_list(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account, read_text_arg(args, "accountId"));
  FilesListQuery query;
  // Reads three optional texts into the query fields through pointers. Only the first pair is
  // spelt out; the bare braces after it take its type, so the fields must all have the same type.
  for (auto [name, target] : {std::pair{"kind", &query.kind}, {"q", &query.q}, {"cursor", &query.cursor}}) {
    OV_TRY(value, read_opt_text_arg(args, name));
    *target = std::move(*value);
  }
  OV_TRY(limit, read_limit_arg(args));
  query.limit = *limit;
  OV_TRY(page, list_files(engine, *account, query));
  // The page is answered only once its attachable flag is recorded.
  OV_TRY(stored, store_files_attachable(engine, *account, page->attachable));
  return write_files_page_json(*page);
}

namespace {

// Names one file for the open and table handlers. The strings are owned here, so they stay valid
// for the whole engine call.
struct FileArgs {
  std::string account_id;
  std::string part_id;
  // Stays empty when the caller gives no name, and is passed on that way.
  std::optional<std::string> filename;
};

// Reads the account, then the part, then the filename, so with both ids missing the error is about
// "accountId". The caller's OV_TRY passes that error on unchanged.
Arg<FileArgs> read_file_args(const nlohmann::json& args) {
  OV_TRY(account, read_text_arg(args, "accountId"));
  OV_TRY(part, read_text_arg(args, "partId"));
  OV_TRY(filename, read_opt_text_arg(args, "filename"));
  return FileArgs{std::move(*account), std::move(*part), std::move(*filename)};
}

}  // namespace

RpcResult m_files_open(Engine& engine, const nlohmann::json& args) {
  OV_TRY(file, read_file_args(args));
  OV_TRY(opened, open_workspace_file(engine, file->account_id, file->part_id, file->filename));
  return write_opened_file_json(*opened);
}

RpcResult m_files_table(Engine& engine, const nlohmann::json& args) {
  OV_TRY(file, read_file_args(args));
  OV_TRY(table, read_file_table(engine, file->account_id, file->part_id, file->filename));
  return write_file_table_json(*table);
}

RpcResult m_files_attachable(Engine& engine, const nlohmann::json& args) {
  OV_TRY(account, read_text_arg(args, "accountId"));
  // The probe's result goes straight into the answer with no error path of its own, so a bad
  // "accountId" is the one refusal made here.
  return nlohmann::json{{"attachable", probe_files_attachable(engine, *account)}};
}

RpcResult m_attach_from_files(Engine& engine, const nlohmann::json& args) {
  OV_TRY(draft_id, read_text_arg(args, "draftId"));
  OV_TRY(picked, read_picked_files_arg(args));
  std::vector<PickedFileRef> files;
  // Copies the picked entries into the engine's own type in the order given. The reference is not
  // const because the texts are moved out, which leaves `picked` unfit for use after the loop.
  for (auto& p : *picked)
    files.push_back({std::move(p.id), std::move(p.filename), std::move(p.content_type), p.size_bytes});
  OV_TRY(draft, attach_from_files(engine, *draft_id, files));
  return write_draft_json(*draft);
}

}  // namespace mail_core::rpc
