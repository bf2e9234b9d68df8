/*
 * Reads and writes a full message, whose JSON object mixes the members of a MessageRow with the
 * members that only the detail has. Both readers sort the members by key: the detail's own are
 * decoded at once, and the rest are set aside and read together as the row. One reader walks a
 * parsed value and the other a text cursor, so a change to the members has to reach both read_own
 * overloads, own_member and write. The writer goes the other way, starting from the row's object
 * and adding the detail's members to it.
 */
#include "mail_records/records/message_detail.hpp"

namespace mail_records {

namespace {

// The numeric value of each member but none is also its bit position in the text reader's record
// of keys already seen.
enum class Own { body_text, body_html, body_expired_at, thread, attachments, authentication, safety, none };

// Keys match exactly, case included. A key that is not listed here is not an error at this point,
// since it may belong to the row.
Own own_member(std::string_view key) {
  if (key == "bodyText") return Own::body_text;
  if (key == "bodyHtml") return Own::body_html;
  if (key == "bodyExpiredAt") return Own::body_expired_at;
  if (key == "thread") return Own::thread;
  if (key == "attachments") return Own::attachments;
  if (key == "authentication") return Own::authentication;
  if (key == "safety") return Own::safety;
  return Own::none;
}

// A false result stops the whole read. The readers set aside members of kind none before calling,
// so that case only completes the switch.
bool read_own(Own which, const nlohmann::json& v, MessageDetail& out, std::string& error) {
  switch (which) {
    case Own::body_text:
      return Codec<std::optional<std::string>>::read(v, out.body_text, error);
    case Own::body_html:
      return Codec<std::optional<std::string>>::read(v, out.body_html, error);
    case Own::body_expired_at:
      return Codec<std::optional<DateTime>>::read(v, out.body_expired_at, error);
    case Own::thread:
      return Codec<std::optional<ThreadView>>::read(v, out.thread, error);
    case Own::attachments:
      return Codec<std::vector<AttachmentView>>::read(v, out.attachments, error);
    case Own::authentication:
      return Codec<std::optional<Authentication>>::read(v, out.authentication, error);
    case Own::safety:
      // The lenient result is stored and the read goes on whatever it holds, so a poor safety
      // verdict does not cost the reader the message.
      out.safety = read_lenient<MessageSafety>(v);
      return true;
    case Own::none:
      break;
  }
  return true;
}

// Follows the same choices as the overload above, but the cursor keeps the error, so there is no
// error argument. Here the safety branch passes on the result of the lenient read, so it can still
// stop the message.
bool read_own(Own which, json_text::Cursor& c, MessageDetail& out) {
  switch (which) {
    case Own::body_text:
      return Codec<std::optional<std::string>>::read(c, out.body_text);
    case Own::body_html:
      return Codec<std::optional<std::string>>::read(c, out.body_html);
    case Own::body_expired_at:
      return Codec<std::optional<DateTime>>::read(c, out.body_expired_at);
    case Own::thread:
      return Codec<std::optional<ThreadView>>::read(c, out.thread);
    case Own::attachments:
      return Codec<std::vector<AttachmentView>>::read(c, out.attachments);
    case Own::authentication:
      return Codec<std::optional<Authentication>>::read(c, out.authentication);
    case Own::safety:
      return read_lenient_text<MessageSafety>(c, out.safety);
    case Own::none:
      break;
  }
  return true;
}

constexpr std::string_view kName = "struct MessageDetail";

}  // namespace

// Members are decoded straight into out and the row is assigned last, so after a failure out may
// be partly filled and must not be used.
bool Codec<MessageDetail>::read(const nlohmann::json& v, MessageDetail& out, std::string& error) {
  if (!v.is_object()) {
    error = invalid_type_text(describe_value(v), kName);
    return false;
  }
  SetAsideMembers rest;
  for (const auto& [key, member] : v.items()) {
    const Own which = own_member(key);
    if (which == Own::none) {
      // Row members can only be judged as a set, for instance for a missing one, so they wait
      // until the object has been walked.
      rest.emplace_back(key, member);
    } else if (!read_own(which, member, out, error)) {
      return false;
    }
  }
  auto row = read_flattened<MessageRow>(rest);
  if (!row) {
    error = std::move(row.error().message);
    return false;
  }
  out.row = std::move(*row);
  return true;
}

bool Codec<MessageDetail>::read(json_text::Cursor& c, MessageDetail& out) {
  // A negative result means the text ended before any value began, which is reported differently
  // from a value of the wrong type.
  const int p = c.peek_ws();
  if (p < 0) return c.peek_error("EOF while parsing a value");
  if (p != '{') return c.invalid_type(kName);
  if (!c.enter()) return false;
  // The lambda gives every failure inside the object one way out, so the closing steps after it
  // run for failed and successful reads alike.
  bool ok = [&] {
    SetAsideMembers rest;
    unsigned seen = 0;
    bool first = true;
    for (;;) {
      std::string_view key;
      auto next = c.next_key(first, key);
      if (next == json_text::Cursor::Next::fail) return false;
      if (next == json_text::Cursor::Next::end) break;
      const Own which = own_member(key);
      if (which == Own::none) {
        // The key is only a view, so the name is copied into a string of its own before the cursor
        // reads on to the value.
        std::string name(key);
        nlohmann::json value;
        if (!c.object_colon() || !c.read_value(value)) return false;
        rest.emplace_back(std::move(name), std::move(value));
        continue;
      }
      // thread has the value 3, so its mask is 8. A second "thread" key finds that bit set and
      // fails the read. A parsed object holds each key once, so the other reader has no such
      // check. Repeated row keys are both set aside for read_flattened to deal with.
      const unsigned bit = 1u << static_cast<unsigned>(which);
      if (seen & bit) return c.custom_error(json_detail::duplicate_field_text(key));
      seen |= bit;
      if (!c.object_colon() || !read_own(which, c, out)) return false;
    }
    auto row = read_flattened<MessageRow>(rest);
    if (!row) return c.custom_error(std::move(row.error().message));
    out.row = std::move(*row);
    return true;
  }();
  // Pairs with the successful enter above and so must run on failure too. end_map is given the
  // outcome so far and may change it, which is why its result replaces ok.
  c.leave();
  ok = c.end_map(ok);
  if (!ok) c.fix_position();
  return ok;
}

// J decides the member order: the plain json type sorts the keys, while ordered_json keeps the
// order of the assignments below, with the row's members first.
template <typename J>
J Codec<MessageDetail>::write(const MessageDetail& v) {
  J out = write_record<MessageRow, J>(v.row);
  // The stored form leaves these out when absent rather than writing null.
  if (!v.row.thread_count) out.erase("threadCount");
  if (!v.row.thread_has_me) out.erase("threadHasMe");
  out["bodyText"] = Codec<std::optional<std::string>>::write<J>(v.body_text);
  out["bodyHtml"] = Codec<std::optional<std::string>>::write<J>(v.body_html);
  out["bodyExpiredAt"] = Codec<std::optional<DateTime>>::write<J>(v.body_expired_at);
  out["thread"] = Codec<std::optional<ThreadView>>::write<J>(v.thread);
  out["attachments"] = Codec<std::vector<AttachmentView>>::write<J>(v.attachments);
  // Attachments are written in vector order, so index i names the same attachment in the array and
  // in the vector. An absent verdict loses its key here instead of staying null.
  for (std::size_t i = 0; i < v.attachments.size(); ++i)
    if (!v.attachments[i].file_safety) out["attachments"][i].erase("fileSafety");
  out["authentication"] = Codec<std::optional<Authentication>>::write<J>(v.authentication);
  out["safety"] = Codec<std::optional<MessageSafety>>::write<J>(v.safety);
  return out;
}

// The template's body is in this source file, so other files can link only against the two forms
// instantiated here. A further JSON type needs its own line.
template nlohmann::json Codec<MessageDetail>::write<nlohmann::json>(const MessageDetail&);
template nlohmann::ordered_json Codec<MessageDetail>::write<nlohmann::ordered_json>(const MessageDetail&);

ReadResult<MessageDetail> read_message_detail(const nlohmann::json& value) {
  return read_record<MessageDetail>(value);
}

ReadResult<MessageDetail> read_message_detail_text(std::string_view text) {
  return read_record_text<MessageDetail>(text);
}

// Uses ordered_json so that the text keeps the order in which write adds the members.
std::string write_message_detail_text(const MessageDetail& detail) {
  return dump_json(write_record<MessageDetail, nlohmann::ordered_json>(detail));
}

}  // namespace mail_records
