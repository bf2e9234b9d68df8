// The Files list, opening and previewing its files, and attaching them to drafts.
#include "files/attach.hpp"
#include "files/files.hpp"
#include "mail_core/files_table/files_table.hpp"
#include "mail_records/records/draft.hpp"
#include "rpc/args.hpp"
#include "rpc/methods.hpp"

using mail_records::write_draft_json;
using mail_records::write_file_table_json;
using mail_records::write_opened_file_json;

namespace mail_core::rpc {

RpcResult m_files_list(Engine& engine, const nlohmann::json& args) {
  auto account = read_text_arg(args, "accountId");
  if (!account) return std::unexpected(std::move(account.error()));
  FilesListQuery query;
  for (auto [name, target] : {std::pair{"kind", &query.kind}, {"q", &query.q}, {"cursor", &query.cursor}}) {
    auto value = read_opt_text_arg(args, name);
    if (!value) return std::unexpected(std::move(value.error()));
    *target = std::move(*value);
  }
  auto limit = read_limit_arg(args);
  if (!limit) return std::unexpected(std::move(limit.error()));
  query.limit = *limit;
  auto page = list_files(engine, *account, query);
  if (!page) return std::unexpected(std::move(page.error()));
  // The page is answered only once its attachable flag is recorded.
  if (auto stored = store_files_attachable(engine, *account, page->attachable); !stored)
    return std::unexpected(std::move(stored.error()));
  return write_files_page_json(*page);
}

namespace {

struct FileArgs {
  std::string account_id;
  std::string part_id;
  std::optional<std::string> filename;
};

Arg<FileArgs> read_file_args(const nlohmann::json& args) {
  auto account = read_text_arg(args, "accountId");
  if (!account) return std::unexpected(std::move(account.error()));
  auto part = read_text_arg(args, "partId");
  if (!part) return std::unexpected(std::move(part.error()));
  auto filename = read_opt_text_arg(args, "filename");
  if (!filename) return std::unexpected(std::move(filename.error()));
  return FileArgs{std::move(*account), std::move(*part), std::move(*filename)};
}

}  // namespace

RpcResult m_files_open(Engine& engine, const nlohmann::json& args) {
  auto file = read_file_args(args);
  if (!file) return std::unexpected(std::move(file.error()));
  auto opened = open_workspace_file(engine, file->account_id, file->part_id, file->filename);
  if (!opened) return std::unexpected(std::move(opened.error()));
  return write_opened_file_json(*opened);
}

RpcResult m_files_table(Engine& engine, const nlohmann::json& args) {
  auto file = read_file_args(args);
  if (!file) return std::unexpected(std::move(file.error()));
  auto table = read_file_table(engine, file->account_id, file->part_id, file->filename);
  if (!table) return std::unexpected(std::move(table.error()));
  return write_file_table_json(*table);
}

RpcResult m_files_attachable(Engine& engine, const nlohmann::json& args) {
  auto account = read_text_arg(args, "accountId");
  if (!account) return std::unexpected(std::move(account.error()));
  return nlohmann::json{{"attachable", probe_files_attachable(engine, *account)}};
}

RpcResult m_attach_from_files(Engine& engine, const nlohmann::json& args) {
  auto draft_id = read_text_arg(args, "draftId");
  if (!draft_id) return std::unexpected(std::move(draft_id.error()));
  auto picked = read_picked_files_arg(args);
  if (!picked) return std::unexpected(std::move(picked.error()));
  std::vector<PickedFileRef> files;
  for (auto& p : *picked)
    files.push_back({std::move(p.id), std::move(p.filename), std::move(p.content_type), p.size_bytes});
  auto draft = attach_from_files(engine, *draft_id, files);
  if (!draft) return std::unexpected(std::move(draft.error()));
  return write_draft_json(*draft);
}

}  // namespace mail_core::rpc
