// Session tokens and the session controls of the world.
#include "world_state.hpp"

namespace fake_service::detail {

// The expiry arrives in milliseconds and goes into exp as whole seconds, cut down, so 61999
// becomes 61. The fresh secret in jti keeps two tokens apart even when subject, address and expiry
// are the same.
std::string jwt_like_token(World::State& state, const std::string& subject, const std::string& email,
                           std::int64_t expires_ms) {
  const json header = {{"alg", "none"}, {"typ", "JWT"}};
  const json claims = {
      {"sub", subject}, {"email", email}, {"exp", expires_ms / 1000}, {"jti", state.new_secret("")}};
  // Unsigned: the third segment stays empty, as the client never checks it.
  return base64url(header.dump()) + "." + base64url(claims.dump()) + ".";
}

// An unknown name gives nullopt, not an error reply, so the caller can tell "not handled here"
// from a refusal.
std::optional<Reply> auth_control(World::State& state, const std::string& name, const json& body) {
  if (name == "refuse-refresh") {
    std::lock_guard lock(state.mutex);
    state.refuse_refresh = body.value("on", true);
    return Reply::json(200, json::object());
  }
  if (name == "revoke") {
    std::lock_guard lock(state.mutex);
    auto address =
        body.contains("mailbox") && body["mailbox"].is_string() ? body["mailbox"].get<std::string>() : "";
    Mailbox* mb = state.by_address(address);
    if (!mb) return validation_reply({"mailbox must name a mailbox of this world"});
    // Sessions and refresh entries point at the mailbox by id, not address. Both maps are cleared,
    // or one kind would outlive the revoke.
    const std::string id = mb->id;
    std::erase_if(state.sessions, [&](const auto& kv) { return kv.second.mailbox_id == id; });
    std::erase_if(state.refresh, [&](const auto& kv) { return kv.second.mailbox_id == id; });
    return Reply::json(200, json::object());
  }
  return std::nullopt;
}

}  // namespace fake_service::detail
