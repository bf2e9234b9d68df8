// The drafts routes' own rules and controls: a service that does not serve
// drafts at all, a draft that replies to a message the mailbox no longer
// has, and edits of a server draft made on another device.
#include <fmt/format.h>

#include "world_state.hpp"

namespace fake_service::detail {

namespace {

std::optional<std::string> text_member(const json& o, const char* key) {
  if (!o.is_object() || !o.contains(key) || !o[key].is_string()) return std::nullopt;
  return o[key].get<std::string>();
}

}  // namespace

std::optional<Reply> drafts_route(World::State& st, Mailbox& mb, const RecordedRequest& r,
                                  const std::vector<std::string>& seg) {
  if (seg.size() < 2 || seg[0] != "mailbox" || seg[1] != "drafts") return std::nullopt;
  if (!st.drafts.served) {
    // The framework's own answer for a path nobody serves: no error object.
    return Reply::json(404, {{"message", fmt::format("Cannot {} {}", r.method, r.path)},
                             {"error", "Not Found"},
                             {"statusCode", 404}});
  }
  if (r.method == "POST" || r.method == "PATCH") {
    auto body = r.json_body();
    if (auto reply_to = text_member(body, "replyToId"); reply_to && !mb.find(*reply_to))
      return error_reply(404, "not_found", "Cannot find the message this draft replies to.");
  }
  return std::nullopt;
}

std::optional<Reply> drafts_control(World::State& st, const std::string& name, const json& body) {
  if (name == "drafts-route") {
    std::lock_guard lock(st.mutex);
    st.drafts.served = body.value("served", true);
    return Reply::json(200, json::object());
  }
  if (name != "edit-draft") return std::nullopt;
  std::lock_guard lock(st.mutex);
  Mailbox* mb = st.by_address(text_member(body, "mailbox").value_or(""));
  if (!mb) return validation_reply({"mailbox must name a mailbox of this world"});
  Message* d = mb->find(text_member(body, "id").value_or(""));
  if (!d || d->folder() != "drafts")
    return error_reply(404, "draft_not_found", "That draft no longer exists.");
  if (auto subject = text_member(body, "subject")) d->fields["subject"] = *subject;
  if (auto text = text_member(body, "body")) {
    d->fields["bodyText"] = *text;
    d->fields["snippet"] = *text;
  }
  if (auto to = text_member(body, "to")) d->fields["to"] = *to;
  d->received_ms = st.stamp();  // a new version of the draft
  st.record_change(*mb, d->id(), "updated");
  return Reply::json(200, detail_json(*mb, *d));
}

}  // namespace fake_service::detail
