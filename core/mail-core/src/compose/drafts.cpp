#include "mail_core/drafts.hpp"

#include <string>
#include <utility>

#include "mail_base/try.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_records/ids.hpp"
#include "mail_records/safe_path.hpp"
#include "store/draft_sync.hpp"

using mail_records::CoreError;
using mail_records::Draft;
using mail_records::MessageDetail;
using mail_records::new_uuid_v4;
using mail_records::safe_path_segment;

namespace mail_core {
namespace {

// The editor may save a copy it loaded before the service's copy replaced
// the draft: keep the replaced content apart instead of losing it.
[[nodiscard]] std::expected<void, CoreError> apply_stale_copy_rule(Engine& engine, const Draft& incoming) {
  Store& store = engine.store();
  OV_TRY(link, load_draft_sync_row(store, incoming.id));
  if (!*link || !(*link)->replaced_at || incoming.updated_at < 1 ||
      incoming.updated_at >= *(*link)->replaced_at) {
    return {};
  }
  OV_TRY(stored, load_draft(store, incoming.id));
  if (local_draft_content(*stored) != local_draft_content(incoming)) {
    OV_CHECK(save_draft_copy(engine, *stored));
    notify_draft_conflict(engine, stored->subject);
  }
  return clear_draft_replaced(store, incoming.id);
}

}  // namespace

std::filesystem::path draft_outgoing_dir(const Engine& engine, std::string_view account_id,
                                         std::string_view draft_id) {
  // Both ids come from the web interface: only safe segments, so no id can
  // name a folder outside the data directory.
  return engine.data_dir / "outgoing" / account_folder_segment(account_id) / safe_path_segment(draft_id);
}

std::expected<Draft, CoreError> save_draft(Engine& engine, Draft draft, bool push) {
  if (draft.id.empty()) draft.id = new_uuid_v4();
  draft.id = draft_row_id(draft.id);

  if (push) {
    OV_CHECK(apply_stale_copy_rule(engine, draft));
  }

  OV_CHECK(write_draft(engine.store(), draft, push));
  if (push) engine.change_wake.notify();
  publish_event(engine, events::MessagesChanged{draft.account_id});
  OV_CHECK(draft_sync_state(engine.store(), draft));
  return draft;
}

std::expected<void, CoreError> delete_local_draft(Engine& engine, const Draft& draft) {
  OV_CHECK(delete_draft_rows(engine.store(), draft.id));
  // The rows are gone, so the folder is of no use; one left behind (already
  // gone, or busy) is swept with the other orphans later.
  (void)remove_dir_tree(draft_outgoing_dir(engine, draft.account_id, draft.id));
  publish_event(engine, events::MessagesChanged{draft.account_id});
  return {};
}

std::expected<Draft, CoreError> adopt_server_draft(Engine& engine, const Draft& base,
                                                   const MessageDetail& server) {
  Draft draft = base;
  OV_CHECK(draft_from_server(engine.store(), draft, server));
  OV_TRY(saved, save_draft(engine, std::move(draft), false));
  OV_CHECK(link_draft_to_server(engine.store(), *saved, server));
  publish_event(engine, events::DraftReplaced{saved->id});
  return saved;
}

std::expected<Draft, CoreError> save_draft_copy(Engine& engine, const Draft& draft) {
  Draft copy;
  copy.account_id = draft.account_id;
  copy.from_alias_id = draft.from_alias_id;
  copy.from_address = draft.from_address;
  copy.to = draft.to;
  copy.cc = draft.cc;
  copy.bcc = draft.bcc;
  copy.subject = draft.subject;
  copy.body = draft.body;
  copy.reply_to_id = draft.reply_to_id;
  copy.template_id = draft.template_id;
  copy.template_name = draft.template_name;
  copy.variables = draft.variables;
  copy.mode = "draft";
  copy.updated_at = 0;
  return save_draft(engine, std::move(copy), true);
}

void notify_draft_conflict(Engine& engine, std::string_view subject) {
  publish_event(engine, events::Notice{std::string(mail_records::codes::kDraftConflict),
                                       draft_conflict_message(subject)});
}

}  // namespace mail_core
