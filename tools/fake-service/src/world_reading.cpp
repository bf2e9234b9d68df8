// The world's reading endpoints: a message part's bytes, delivered whole,
// slowly (a pause between the headers and the body) or cut short (the full
// length promised, then the connection closed), as the part was seeded.
#include "world_state.hpp"

namespace fake_service::detail {

std::optional<Reply> reading_route(World::State& st, Mailbox& mb, const RecordedRequest& r,
                                   const std::vector<std::string>& seg) {
  (void)st;
  if (r.method != "GET" || seg.size() != 5 || seg[0] != "mailbox" || seg[1] != "messages" ||
      seg[3] != "parts")
    return std::nullopt;
  const Message* msg = mb.find(seg[2]);
  if (!msg) return error_reply(404, "not_found", "That message does not exist.");
  for (const auto& a : msg->attachments) {
    if (a.id != seg[4]) continue;
    if (a.truncate_after && *a.truncate_after < a.bytes.size()) {
      Reply cut = Reply::truncated(200, a.bytes.substr(0, *a.truncate_after), a.bytes.size());
      cut.headers.emplace_back("Content-Type", a.content_type);
      return cut;
    }
    Reply whole = Reply::text(200, a.bytes, a.content_type);
    whole.body_delay = std::chrono::milliseconds(a.delay_ms);
    return whole;
  }
  return error_reply(404, "part_not_found", "That part of the message does not exist.");
}

}  // namespace fake_service::detail
