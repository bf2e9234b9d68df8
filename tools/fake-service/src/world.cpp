/*
 * Runs a mail service in memory: requests go in, replies and pushed events come out, and what they
 * change sits in one shared State guarded by one mutex. handle_in sends control paths to control,
 * and takes a /v1/ request through stalls, session lookup, scripted faults and idempotency replay
 * before the route functions see it. The State methods and route functions defined here take no
 * lock, so their callers must hold it; control is entered unlocked because helpers such as
 * deliver_in and state_in lock for themselves. Events raised under the lock wait in State and are
 * pushed to the server after the lock is released.
 */
#include "fake_service/world.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include <unordered_set>

#include "workspace_data.hpp"
#include "world_state.hpp"

namespace fake_service {

using detail::error_reply;
using detail::json;
using detail::Mailbox;
using detail::Message;
using detail::Session;
using detail::validation_reply;

namespace detail {

// Scans from the front and returns the first match, or null. The pointer aims into messages, so
// adding or erasing messages can leave it dangling; use it at once and do not keep it.
Message* Mailbox::find(std::string_view id) {
  for (auto& m : messages) {
    // Compared in place: a copy of every id made a long mailbox's lookups slow.
    auto it = m.fields.find("id");
    // The is_string test must come before get_ref, which throws on a value of another type. A
    // message with no text id is simply passed over.
    if (it != m.fields.end() && it->is_string() && it->get_ref<const std::string&>() == id) return &m;
  }
  return nullptr;
}

// Strips spaces, tabs, carriage returns and line feeds from both ends only; inner ones stay. A
// text made of nothing else becomes empty.
std::string trim_ws(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Encodes with the standard alphabet first, then swaps the two characters that are special in URLs
// and drops the padding. The bytes FB FF give "+/8=" and come out as "-_8".
std::string base64url(std::string_view bytes) {
  // EVP_EncodeBlock writes a closing NUL after its output, so the buffer needs one byte more than
  // the text: one input byte takes 4 * 1 + 1 = 5. The resize below cuts that NUL off again.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

// Decodes the standard alphabet, not the URL one that base64url writes. Whitespace is dropped
// first, so text wrapped over several lines works; after that a length that is no multiple of
// four, or a character outside the alphabet, gives nullopt.
std::optional<std::string> base64_decode(std::string_view text) {
  std::string clean;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) clean += c;
  if (clean.size() % 4 != 0) return std::nullopt;
  std::string out(clean.size() / 4 * 3, '\0');
  int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes, so its length is a multiple of three and must be
  // shortened by hand. "QQ==" decodes to n = 3 with pad = 2, which leaves the single byte "A".
  std::size_t pad = 0;
  if (!clean.empty() && clean.back() == '=') ++pad;
  if (clean.size() > 1 && clean[clean.size() - 2] == '=') ++pad;
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

// Puts code and message under one "error" object. The detail member is left out entirely when
// null, so a client sees it only when there is something in it.
Reply error_reply(int status, std::string_view code, std::string_view message, const json& detail) {
  json error = {{"code", code}, {"message", message}};
  if (!detail.is_null()) error["detail"] = detail;
  return Reply::json(status, {{"error", error}});
}

// Uses another shape than error_reply: the messages are an array at the top level beside
// statusCode, with no "error" object. A client has to handle both shapes.
Reply validation_reply(std::vector<std::string> messages) {
  return Reply::json(400, {{"message", messages}, {"statusCode", 400}});
}

Reply route_missing(const RecordedRequest& request) {
  return error_reply(404, "not_found", fmt::format("Cannot {} {}", request.method, request.path));
}

}  // namespace detail

namespace {

// Turns %XX into its byte: "%4a" is 4 * 16 + 10 = 74, the letter J. A percent sign without two hex
// digits after it stays as written, and a plus sign is not turned into a space.
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // The bound on i + 2 comes first, so a text ending in "%" or "%4" is never read past its end.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits on slashes first and decodes each piece afterwards, so an encoded slash stays inside its
// segment. Empty pieces vanish: "/a//b%2Fc" gives "a" and "b/c".
std::vector<std::string> segments(std::string_view path) {
  std::vector<std::string> out;
  while (!path.empty()) {
    if (path.front() == '/') {
      path.remove_prefix(1);
      continue;
    }
    auto slash = path.find('/');
    out.push_back(percent_decode(path.substr(0, slash)));
    // With no slash left, substr has already taken the whole rest. Going on would call
    // remove_prefix with npos, which is far past the end.
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash);
  }
  return out;
}

// Accepts 1 to 64 characters and lowercase letters only, so callers trim and lowercase the input
// before asking. An "@" is refused, which lets them append the domain without a second check.
bool valid_local_part(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == '+';
  });
}

// The body as a JSON object, or nullopt.
std::optional<json> object_body(const RecordedRequest& r) {
  auto body = r.json_body();
  if (!body.is_object()) return std::nullopt;
  return body;
}

// A text member of an object; nullopt when absent or not text.
std::optional<std::string> text(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The scheme must be spelled exactly "Bearer" and be followed by a space; 7 is the length of that
// prefix. Any other Authorization header counts as no token.
std::optional<std::string> bearer(const RecordedRequest& r) {
  auto h = r.header("Authorization");
  if (!h || !h->starts_with("Bearer ")) return std::nullopt;
  return h->substr(7);
}

// Notes a problem and returns an empty string instead of stopping, so a route can check several
// fields and report them all in one reply. The caller must look at problems before it uses the
// value.
std::string require_text(const json& o, const char* key, std::vector<std::string>& problems) {
  auto t = text(o, key);
  if (!t) problems.push_back(fmt::format("{} must be a string", key));
  return t.value_or("");
}

}  // namespace

// ---- State helpers ---------------------------------------------------------

std::int64_t World::State::now() const {
  // The offset is added to the real clock, so time keeps running after an advance, and session
  // expiry, which compares against this value, follows the shift without any waiting.
  auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  return wall + clock_offset_ms;
}

// Gives strictly rising times even when calls fall in the same millisecond or the clock was moved
// back: with last_stamp at 1000 and now() at 1000 it returns 1001. Messages stamped here therefore
// never tie with one another.
std::int64_t World::State::stamp() {
  last_stamp = std::max(now(), last_stamp + 1);
  return last_stamp;
}

// One counter serves every prefix. With the counter at 4, asking for "mb-" and then "al-" gives
// mb-5 and al-6, so gaps within one kind of id are normal.
std::string World::State::new_id(std::string_view prefix) { return fmt::format("{}{}", prefix, ++counter); }

// Writes 18 random bytes as two hex digits each, so the result is the prefix followed by 36
// characters.
std::string World::State::new_secret(std::string_view prefix) {
  unsigned char bytes[18];
  RAND_bytes(bytes, sizeof bytes);
  std::string out(prefix);
  for (unsigned char b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

// The result points into mailboxes. Adding or removing a mailbox can move the others, so look the
// id up again after such a change.
Mailbox* World::State::by_id(std::string_view id) {
  for (auto& m : mailboxes)
    if (m.id == id) return &m;
  return nullptr;
}

// Only the wanted address is trimmed and lowercased here, so every stored address must already be
// lowercase, as load and the new-inbox route make sure. Aliases are not searched.
Mailbox* World::State::by_address(std::string_view address) {
  auto wanted = mail_base::utf8::ascii_lowercase(detail::trim_ws(address));
  for (auto& m : mailboxes)
    if (m.address == wanted) return &m;
  return nullptr;
}

// Only queues the event, with the mailbox id as its channel; whoever holds the lock hands the
// queue to the server later. The replace handler turns invalid UTF-8 into a replacement character,
// where a plain dump would throw.
void World::State::push(const Mailbox& mailbox, std::string event, const json& data) {
  events.push_back({mailbox.id, std::move(event), data.dump(-1, ' ', false, json::error_handler_t::replace)});
}

// The number is raised before it is used, so every entry of a mailbox's feed carries a higher one
// than the entry before it, and feed_seq is the number last given out.
void World::State::record_change(Mailbox& mailbox, const std::string& id, std::string kind) {
  mailbox.feed.push_back({++mailbox.feed_seq, id, std::move(kind)});
}

// Stores the message, then writes it to the mailbox's feed and queues an event for it, so clients
// that poll and clients that listen both learn of it. A received_ms of 0 means no time was given,
// and the message gets a fresh stamp.
std::string World::State::add_inbound(Mailbox& to, Message message) {
  if (message.received_ms == 0) message.received_ms = stamp();
  // Id and folder are copied out before the message is moved into the mailbox, because the
  // moved-from object can no longer be relied on for them.
  std::string id = message.id();
  std::string folder = message.folder();
  to.messages.push_back(std::move(message));
  record_change(to, id, "created");
  push(to, "message.received", {{"id", id}, {"folder", folder}});
  return id;
}

// ---- World -----------------------------------------------------------------

World::World() : World(WorldOptions{}) {}

// The state is held by a shared pointer so that the callback given to the server in attach can
// share it. A random control token is set from the start, so controls are closed to callers who do
// not hold it.
World::World(WorldOptions options) : state_(std::make_shared<State>()) {
  state_->options = options;
  state_->control_token = state_->new_secret("ctl_");
}

std::string World::control_token() const {
  std::lock_guard lock(state_->mutex);
  return state_->control_token;
}

// An empty token is ignored and the current one stays. If it were stored, a request with an empty
// X-Control-Token header would match it.
void World::set_control_token(std::string token) {
  if (token.empty()) return;
  std::lock_guard lock(state_->mutex);
  state_->control_token = std::move(token);
}

// Builds the request a client would send for a control, token included. A GET carries no body, so
// the body argument is dropped for it. It calls control_token, which takes the lock, so the caller
// must not hold it.
RecordedRequest World::control_request(std::string method, std::string_view name, const json& body) const {
  RecordedRequest r;
  r.method = std::move(method);
  r.path = r.target = "/__control/" + std::string(name);
  r.headers.emplace_back("X-Control-Token", control_token());
  if (r.method != "GET") {
    r.headers.emplace_back("Content-Type", "application/json");
    r.body = body.dump();
  }
  return r;
}

// Goes through handle like a request from outside, so the token check and the routing are the same
// for both. "state" is the one control read with GET.
std::optional<Reply> World::control(std::string_view name, const json& body) {
  return handle(control_request(name == "state" ? "GET" : "POST", name, body));
}

World::~World() = default;

// Replaces the mailboxes, sessions, remembered replies and workspace data with those of the seed.
// The old ones are cleared before the seed is checked, so a failed load does not bring them back.
// The error text names the spot, such as "mailboxes[2].address: missing".
std::expected<void, std::string> World::load(const json& seed) {
  std::lock_guard lock(state_->mutex);
  auto& st = *state_;
  st.mailboxes.clear();
  st.sessions.clear();
  st.refresh.clear();
  st.remembered.clear();
  st.workspace = detail::WorkspaceWorld{};
  detail::reset_templates(st);
  // Each failure below goes through here, so mailboxes already read from earlier entries do not
  // stay behind as half a world.
  auto fail = [&](std::string why) -> std::expected<void, std::string> {
    st.mailboxes.clear();
    return std::unexpected(std::move(why));
  };
  if (!seed.is_object()) return fail("the seed must be a JSON object");
  auto boxes = seed.find("mailboxes");
  if (boxes == seed.end() || !boxes->is_array()) return fail("mailboxes: missing or not an array");
  for (std::size_t i = 0; i < boxes->size(); ++i) {
    const auto& in = (*boxes)[i];
    auto where = fmt::format("mailboxes[{}]", i);
    if (!in.is_object()) return fail(where + ": not an object");
    Mailbox mb;
    auto address = text(in, "address");
    if (!address || address->find('@') == std::string::npos) return fail(where + ".address: missing");
    mb.address = mail_base::utf8::ascii_lowercase(detail::trim_ws(*address));
    if (st.by_address(mb.address)) return fail(where + ".address: taken twice");
    // The argument of value_or is worked out before the call, so the counter moves on even when
    // the seed gives an id. Generated ids in a world with fixed seed ids therefore do not start
    // where one might expect.
    mb.id = text(in, "id").value_or(st.new_id("mb-"));
    mb.password = text(in, "password").value_or("");
    mb.display_name = text(in, "displayName").value_or("");
    mb.color = text(in, "color").value_or("#1795cf");
    mb.can_manage = in.value("canManage", true);
    // Only an unsigned JSON number sets the limit. A negative number, a fraction or a text is
    // passed over without an error and leaves the field at its default.
    if (in.contains("maxAddresses") && in["maxAddresses"].is_number_unsigned())
      mb.max_addresses = in["maxAddresses"].get<std::uint64_t>();
    for (const auto& a : in.value("aliases", json::array())) {
      // An alias may be a plain address or an object. The plain form gets a generated id and is
      // active; the object form may set both.
      auto alias_address = a.is_string() ? a.get<std::string>() : a.value("address", std::string());
      if (alias_address.find('@') == std::string::npos)
        return fail(where + ".aliases: an alias needs an address");
      alias_address = mail_base::utf8::ascii_lowercase(alias_address);
      mb.aliases.push_back({{"id", a.is_object() ? a.value("id", st.new_id("al-")) : st.new_id("al-")},
                            {"address", alias_address},
                            {"localPart", alias_address.substr(0, alias_address.find('@'))},
                            {"domain", alias_address.substr(alias_address.find('@') + 1)},
                            {"active", a.is_object() ? a.value("active", true) : true}});
    }
    for (const auto& l : in.value("labels", json::array())) {
      if (!l.is_object() || !text(l, "name")) return fail(where + ".labels: a label needs a name");
      mb.labels.push_back({{"id", l.value("id", st.new_id("lb-"))},
                           {"name", l["name"]},
                           {"color", l.value("color", std::string("#888888"))}});
    }
    // The mailbox is stored before its templates and messages are read, because those readers are
    // handed the stored one. The reference taken next is good for this round only, since the next
    // push_back can move the mailboxes.
    st.mailboxes.push_back(std::move(mb));
    auto& placed = st.mailboxes.back();
    if (auto problem = detail::load_templates(st, placed, in)) return fail(where + "." + *problem);
    const auto msgs = in.value("messages", json::array());
    // Ids seen so far: a mailbox of 100,000 seeded messages loads in a moment.
    std::unordered_set<std::string> ids;
    for (std::size_t j = 0; j < msgs.size(); ++j) {
      Message m;
      if (auto problem = detail::read_message(st, placed, msgs[j], m))
        return fail(fmt::format("{}.messages[{}]: {}", where, j, *problem));
      if (!ids.insert(m.id()).second) return fail(fmt::format("{}.messages[{}].id: taken twice", where, j));
      placed.messages.push_back(std::move(m));
    }
  }
  // Workspaces come after the loop, when every mailbox of the seed is in place.
  if (auto problem = detail::load_workspaces(st, seed)) return fail(*problem);
  // Set last, so anything that asked for the time while the seed was being read still got the
  // earlier offset. Without this member the offset is not changed here, even if an earlier load or
  // advance had set it.
  if (seed.contains("clockOffsetMs") && seed["clockOffsetMs"].is_number_integer())
    st.clock_offset_ms = seed["clockOffsetMs"].get<std::int64_t>();
  return {};
}

namespace {
std::optional<Reply> handle_in(World::State& st, const RecordedRequest& request);
}  // namespace

void World::attach(FakeServer& server) {
  {
    // The state keeps a plain pointer and does not own the server, so the server must outlive
    // every request, delivery or heartbeat that could push through it.
    std::lock_guard lock(state_->mutex);
    state_->server = &server;
  }
  // The server keeps the state alive while a request may still be running in it.
  server.set_fallback([state = state_](const RecordedRequest& r) { return handle_in(*state, r); });
}

namespace {

// Answers every route that needs no mailbox session, or nullopt.
std::optional<Reply> sign_in_route(World::State& st, const RecordedRequest& r,
                                   const std::vector<std::string>& seg);
std::optional<Reply> account_route(World::State& st, Mailbox& mb, const std::string& token,
                                   const Session& session, const RecordedRequest& r,
                                   const std::vector<std::string>& seg);
Reply control(World::State& st, const RecordedRequest& r, const std::vector<std::string>& seg);
std::string deliver_in(World::State& st, const json& message);
void advance_in(World::State& st, std::int64_t ms);
void expire_in(World::State& st, const std::optional<std::string>& address);
json state_in(const World::State& st);
void set_password_in(World::State& st, const std::string& address, const std::string& password, bool& found);

}  // namespace

namespace {

// Compares in constant time: the token guards what a page could otherwise do.
bool same_secret(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp needs equal lengths, so the sizes are compared first. Only the length can
  // therefore show in the timing, not how many leading characters were right.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Returns nullopt only for a path that is neither a control nor under /v1/. An unknown route under
// /v1/ still gets a reply, the 404 of route_missing. The lock is taken and released in stages, so
// the caller must not hold it.
std::optional<Reply> handle_in(World::State& st, const RecordedRequest& request) {
  if (request.path.starts_with("/__control/")) {
    // Browsers add an Origin header to cross-origin calls, so its mere presence, whatever the
    // value, marks the caller as a page. This is refused before the token is looked at.
    if (request.header("Origin")) return error_reply(403, "forbidden", "Controls are not for web pages.");
    std::string expected;
    {
      // The token is copied in a short locked block. The lock has to be free again before control
      // runs, since control and its helpers take it themselves.
      std::lock_guard lock(st.mutex);
      expected = st.control_token;
    }
    auto given = request.header("X-Control-Token");
    if (!given || !same_secret(*given, expected))
      return error_reply(403, "forbidden", "This control needs the control token.");
    auto seg = segments(request.path.substr(std::string_view("/__control/").size()));
    return control(st, request, seg);
  }
  if (!request.path.starts_with("/v1/")) return std::nullopt;
  // Dropping three characters keeps the slash: "/v1/mailbox/me" becomes "/mailbox/me" and then the
  // segments "mailbox" and "me".
  auto seg = segments(request.path.substr(3));
  // These assets are answered before any session lookup, so no bearer token is asked for. Scripted
  // faults, stalls and idempotency keys do not reach them either.
  if (!seg.empty() && seg[0] == "template-assets") {
    std::lock_guard lock(st.mutex);
    return detail::template_asset_route(st, request, seg);
  }

  // A stalled request is read only after its wait, outside the lock, so the
  // world goes on changing meanwhile.
  std::int64_t stall_ms = 0;
  {
    // Looks only at faults that carry a stall, and only the first match counts. The wait is copied
    // out so that the sleep below can happen with the lock released.
    std::lock_guard lock(st.mutex);
    const std::string path = request.path.substr(3);
    for (auto it = st.mail_faults.begin(); it != st.mail_faults.end(); ++it) {
      if (it->stall_ms <= 0 || !detail::fault_matches(*it, request, path)) continue;
      stall_ms = it->stall_ms;
      // One use is spent per matching request, and a used-up fault is removed. Erasing invalidates
      // the iterator, so the break that follows must stay.
      if (--it->times <= 0) st.mail_faults.erase(it);
      break;
    }
  }
  if (stall_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms));

  Reply reply;
  std::vector<detail::PendingEvent> events;
  FakeServer* server = nullptr;
  {
    std::lock_guard lock(st.mutex);
    // Runs before the session check and the routing, so that the route reads a state brought up to
    // the present clock. Events this raises leave together with those of the request.
    st.run_due_sends();
    std::string caller;  // whose idempotency keys these are: the mailbox, or nobody
    std::optional<std::string> token;
    Mailbox* mb = nullptr;
    Session session;
    // Every path under "auth" is open, but under "mailbox-auth" only the two-part login and
    // refresh are. "mailbox-auth/devices" needs a session like the rest.
    bool open_route = !seg.empty() && (seg[0] == "auth" || (seg[0] == "mailbox-auth" && seg.size() == 2 &&
                                                            (seg[1] == "login" || seg[1] == "refresh")));
    // Workspace routes are asked before the bearer token is looked up. An answer from them becomes
    // early, which skips the mailbox session, the scripted mailbox faults and the idempotency
    // replay below.
    std::optional<Reply> early = detail::workspace_route(st, request, seg);
    if (early) open_route = true;  // answered without a mailbox session
    if (!open_route) {
      token = bearer(request);
      auto it = token ? st.sessions.find(*token) : st.sessions.end();
      if (it == st.sessions.end()) {
        early = error_reply(401, "unauthorized", "Sign in again to continue.");
      } else if (it->second.expires_ms <= st.now()) {
        early = error_reply(401, "token_expired", "Your session expired. Sign in again to continue.");
      } else {
        // Copied on purpose: signing out a device or deleting the mailbox erases entries of
        // st.sessions while the route still reads this session.
        session = it->second;
        mb = st.by_id(session.mailbox_id);
        if (!mb) early = error_reply(401, "unauthorized", "Sign in again to continue.");
      }
      if (mb) {
        // Copied as text because a route may move or erase the mailbox, and the id is needed after
        // it to store the reply under the right caller.
        caller = mb->id;
        for (auto& d : mb->devices)
          if (d.id == session.device_id) d.last_used_ms = st.now();
      }
    }

    // A scripted fault of the mailbox routes: an error in place of the
    // answer, or the answer as it stands now, sent only after the delay.
    std::int64_t held_back_ms = 0;
    // Only a request with a valid mailbox session can use up one of these faults; a 401 leaves
    // their count alone. Faults with a stall are skipped, as the earlier block deals with them.
    if (!early && mb) {
      const std::string path = request.path.substr(3);  // after "/v1"
      for (auto it = st.mail_faults.begin(); it != st.mail_faults.end(); ++it) {
        if (it->stall_ms > 0 || !detail::fault_matches(*it, request, path)) continue;
        // Worked on as a copy, because the erase on the next line may destroy the original while
        // its status, texts and delay are still needed. Without a status, early stays empty and
        // the real route runs.
        detail::RouteFault f = *it;
        if (--it->times <= 0) st.mail_faults.erase(it);
        if (f.status) {
          early = error_reply(*f.status, f.code.empty() ? "scripted" : f.code,
                              f.message.empty() ? fmt::format("Scripted answer {}.", *f.status) : f.message);
          if (f.retry_after) early->with_header("Retry-After", *f.retry_after);
        }
        held_back_ms = f.delay_ms;
        break;
      }
    }

    auto key = request.header("Idempotency-Key");
    // Method, target and body together say whether two requests are the same. Repeating a key with
    // the same three replays the stored reply; changing even one byte of the body gives 422.
    std::string fingerprint = request.method + " " + request.target + "\n" + request.body;
    if (early) {
      // Early answers are not remembered. A client that got a 401 or a scripted error can
      // therefore retry with the same key and reach the route.
      reply = *early;
    } else if (key && st.remembered.contains({caller, *key})) {
      // The map is keyed by mailbox id and key together, so two mailboxes may use the same key
      // without seeing each other's replies. Open routes all share the empty caller.
      const auto& seen = st.remembered.at({caller, *key});
      if (seen.fingerprint == fingerprint) {
        reply = seen.reply;
        reply.with_header("idempotency-replayed", "true");
      } else {
        reply = error_reply(422, "idempotency_key_reused",
                            "This Idempotency-Key was already used for a different request.");
      }
    } else {
      std::optional<Reply> routed;
      if (open_route) {
        routed = sign_in_route(st, request, seg);
      } else {
        // The first function to answer wins, and nullopt passes the request on. Both pointers are
        // set here, since a missing session would have filled early. account_route may move or
        // erase the mailbox, but it then returns an answer, so the later calls do not touch mb.
        routed = account_route(st, *mb, *token, session, request, seg);
        if (!routed) routed = detail::files_route(st, *mb, request, seg);
        if (!routed) routed = detail::drafts_route(st, *mb, request, seg);
        if (!routed) routed = detail::reading_route(st, *mb, request, seg);
        if (!routed) routed = detail::mail_route(st, *mb, session, request, seg);
        if (!routed) routed = detail::templates_route(st, *mb, request, seg);
      }
      reply = routed ? *routed : detail::route_missing(request);
      // Server errors and replies of another kind than respond are not kept, so a retry runs the
      // route again. The copy is made before the delay is added below, so a replay does not repeat
      // that wait.
      if (key && reply.status < 500 && reply.kind == Reply::Kind::respond)
        st.remembered[{caller, *key}] = {fingerprint, reply};
    }
    if (held_back_ms > 0) reply.with_delay(std::chrono::milliseconds(held_back_ms));
    // Takes the whole queue and the server pointer while still locked. The events are pushed after
    // the block, so sending them does not hold up other requests.
    events.swap(st.events);
    server = st.server;
  }
  if (server)
    for (const auto& e : events) server->push_event(e.event, e.data, e.channel);
  return reply;
}

// Puts a message into a mailbox as if it had arrived and returns its id. An empty string means
// that "to" names no mailbox address or that the message could not be read; nothing is stored
// then.
std::string deliver_in(World::State& st, const json& message) {
  std::vector<detail::PendingEvent> events;
  FakeServer* server = nullptr;
  std::string id;
  {
    std::lock_guard lock(st.mutex);
    auto to = message.is_object() ? text(message, "to") : std::nullopt;
    Mailbox* mb = to ? st.by_address(*to) : nullptr;
    if (!mb) return {};
    Message m;
    // Defaults go into a copy and fill only members that are absent, so a caller can still deliver
    // a read message or one in another folder.
    json in = message;
    if (!in.contains("folder")) in["folder"] = "inbox";
    if (!in.contains("unread")) in["unread"] = true;
    if (!in.contains("from")) in["from"] = "someone@example.net";
    if (auto problem = detail::read_message(st, *mb, in, m)) return {};
    // Asks the caller's own message, not the copy. Without a given time the message takes a stamp,
    // which keeps deliveries in order even within one millisecond.
    if (!message.contains("receivedAt")) m.received_ms = st.stamp();
    id = st.add_inbound(*mb, std::move(m));
    events.swap(st.events);
    server = st.server;
  }
  if (server)
    for (const auto& e : events) server->push_event(e.event, e.data, e.channel);
  return id;
}

// Shifts the offset and handles what has thereby come due at once, so its events go out without
// waiting for the next request. A negative value moves the clock back, while stamp still goes on
// rising.
void advance_in(World::State& st, std::int64_t ms) {
  std::vector<detail::PendingEvent> events;
  FakeServer* server = nullptr;
  {
    std::lock_guard lock(st.mutex);
    st.clock_offset_ms += ms;
    st.run_due_sends();
    events.swap(st.events);
    server = st.server;
  }
  if (server)
    for (const auto& e : events) server->push_event(e.event, e.data, e.channel);
}

// No address ends every session; an address that matches no mailbox ends none, because only is
// then null. Refresh tokens are left alone, so a client can still get a new access token.
void expire_in(World::State& st, const std::optional<std::string>& address) {
  std::lock_guard lock(st.mutex);
  Mailbox* only = address ? st.by_address(*address) : nullptr;
  for (auto& [token, s] : st.sessions)
    if (!address || (only && s.mailbox_id == only->id)) s.expires_ms = st.now() - 1;
}

// Takes the lock itself, so call it only without holding it. The result is a copy built mailbox by
// mailbox, and later changes do not show in it.
json state_in(const World::State& st) {
  std::lock_guard lock(st.mutex);
  json out = {{"mailboxes", json::array()}, {"now", rfc3339_millis(st.now())}};
  for (const auto& mb : st.mailboxes) {
    json folders = json::object();
    // Grouped as the folder pages list them: a scheduled send waits among the
    // drafts but is listed under "scheduled".
    json unread = json::array();
    for (const auto& m : mb.messages) {
      // The first id of a folder creates its array, so folders without messages do not appear. A
      // message stored in "drafts" with status "scheduled" is listed under "scheduled" only.
      folders[m.fields.value("status", std::string()) == "scheduled" ? std::string("scheduled") : m.folder()]
          .push_back(m.id());
      if (m.fields.value("unread", false)) unread.push_back(m.id());
    }
    json uploads = json::array();
    for (const auto& [id, blob] : mb.uploads) uploads.push_back(id);
    json devices = json::array();
    for (const auto& d : mb.devices)
      devices.push_back({{"id", d.id}, {"name", d.name}, {"platform", d.platform}});
    out["mailboxes"].push_back({{"id", mb.id},
                                {"address", mb.address},
                                {"folders", folders},
                                {"unreadIds", unread},
                                {"aliases", mb.aliases},
                                {"uploads", uploads},
                                {"devices", devices},
                                {"push", mb.push ? *mb.push : json(nullptr)},
                                {"sent", mb.sent_log},
                                {"recurringSends", detail::templates_state(st, mb)},
                                {"feedSeq", mb.feed_seq}});
  }
  out["files"] = detail::files_state(st);
  return out;
}

// The result comes back through found, which is false for an unknown address. The address is
// looked up as in a sign-in, so case and outer spaces do not matter.
void set_password_in(World::State& st, const std::string& address, const std::string& password, bool& found) {
  std::lock_guard lock(st.mutex);
  Mailbox* mb = st.by_address(address);
  found = mb != nullptr;
  if (!mb) return;
  // As a real service does on a password change: every session of the mailbox ends.
  mb->password = password;
  std::string id = mb->id;
  std::erase_if(st.sessions, [&](const auto& kv) { return kv.second.mailbox_id == id; });
  std::erase_if(st.refresh, [&](const auto& kv) { return kv.second.mailbox_id == id; });
}

}  // namespace

std::optional<Reply> World::handle(const RecordedRequest& request) { return handle_in(*state_, request); }
std::string World::deliver(const json& message) { return deliver_in(*state_, message); }
void World::advance_clock(std::int64_t ms) { advance_in(*state_, ms); }
void World::expire_tokens(std::optional<std::string> address) { expire_in(*state_, address); }
json World::state() const { return state_in(*state_); }

void World::heartbeat() {
  // The pointer is read under the lock and used after it, as with other pushes. No channel is
  // given, so the heartbeat is not tied to one mailbox.
  FakeServer* server;
  {
    std::lock_guard lock(state_->mutex);
    server = state_->server;
  }
  if (server) server->push_event("heartbeat", "{}");
}

// ---- Sign-in and account routes ---------------------------------------------

namespace detail {

// Each call adds a new device to the mailbox, even when the same client signs in again, and ties
// an access token and a refresh token to it. The caller must hold the lock.
json login_response(World::State& st, Mailbox& mb, const json& device_in) {
  detail::Device device;
  device.id = st.new_id("dev-");
  device.name = device_in.is_object() ? device_in.value("name", std::string("device")) : "device";
  device.platform = device_in.is_object() ? device_in.value("platform", std::string("unknown")) : "unknown";
  device.created_ms = device.last_used_ms = st.now();
  mb.devices.push_back(device);
  // The lifetime is in seconds and the clock in milliseconds: 900 s adds 900 * 1000 = 900000. The
  // reply gives the lifetime in seconds, as text.
  Session session{mb.id, device.id, st.now() + st.options.token_lifetime_s * 1000};
  auto token = detail::jwt_like_token(st, mb.id, mb.address, session.expires_ms);
  auto refresh = st.new_secret("rt_");
  st.sessions[token] = session;
  // The refresh route takes the mailbox and device ids from this entry and works out a new expiry
  // for each access token it hands out.
  st.refresh[refresh] = session;
  json mailbox = {{"id", mb.id}, {"address", mb.address}, {"color", mb.color}};
  mailbox["displayName"] = mb.display_name.empty() ? json(nullptr) : json(mb.display_name);
  return {{"token", token},
          {"expiresIn", std::to_string(st.options.token_lifetime_s)},
          {"refreshToken", refresh},
          {"refreshExpiresIn", "30d"},
          {"mailbox", mailbox},
          {"device", {{"id", device.id}, {"name", device.name}, {"platform", device.platform}}}};
}

}  // namespace detail

namespace {

using detail::login_response;

// Returns nullopt for other methods and unknown paths, which handle_in turns into a 404. The
// caller holds the lock and has checked no session.
std::optional<Reply> sign_in_route(World::State& st, const RecordedRequest& r,
                                   const std::vector<std::string>& seg) {
  if (r.method != "POST") return std::nullopt;
  auto body = object_body(r);
  // Both paths share one sign-in. They differ in the name of the address field, "address" or
  // "email", and in the "kind" member that only the second adds to its reply.
  bool login = seg == std::vector<std::string>{"mailbox-auth", "login"};
  bool unified = seg == std::vector<std::string>{"auth", "sign-in"};
  if (login || unified) {
    if (!body) return validation_reply({"the body must be a JSON object"});
    std::vector<std::string> problems;
    auto address = require_text(*body, login ? "address" : "email", problems);
    auto password = require_text(*body, "password", problems);
    if (!problems.empty()) return validation_reply(problems);
    Mailbox* mb = st.by_address(address);
    // An unknown address, a mailbox without a password and a wrong password all get the same
    // answer, so it does not tell which it was. The empty check means such a mailbox cannot be
    // entered with an empty password.
    if (!mb || mb->password.empty() || mb->password != password)
      return error_reply(401, "invalid_credentials", "The address or the password is not right.");
    auto answer = login_response(st, *mb, body->value("device", json(nullptr)));
    if (unified) answer["kind"] = "mailbox";
    return Reply::json(200, answer);
  }
  if (seg == std::vector<std::string>{"mailbox-auth", "refresh"}) {
    if (!body) return validation_reply({"the body must be a JSON object"});
    auto token = text(*body, "refreshToken");
    if (!token) return validation_reply({"refreshToken must be a string"});
    auto it = st.refresh.find(*token);
    // The mailbox may be gone although the token is still known, so it is looked up again. A
    // non-null mb also proves that the iterator is valid, which the copy of its session below
    // relies on.
    Mailbox* mb = it == st.refresh.end() ? nullptr : st.by_id(it->second.mailbox_id);
    if (!mb || st.refuse_refresh)
      return error_reply(401, "invalid_refresh_token", "Sign in again to continue.");
    // Only the access token is new. The session keeps its device, and the same refresh token goes
    // back to the client and stays usable.
    auto session = it->second;
    session.expires_ms = st.now() + st.options.token_lifetime_s * 1000;
    auto access = detail::jwt_like_token(st, mb->id, mb->address, session.expires_ms);
    st.sessions[access] = session;
    std::string device_name, device_platform;
    for (const auto& d : mb->devices)
      if (d.id == session.device_id) device_name = d.name, device_platform = d.platform;
    json mailbox = {{"id", mb->id}, {"address", mb->address}, {"color", mb->color}};
    mailbox["displayName"] = mb->display_name.empty() ? json(nullptr) : json(mb->display_name);
    return Reply::json(
        200, {{"token", access},
              {"expiresIn", std::to_string(st.options.token_lifetime_s)},
              {"refreshToken", *token},
              {"mailbox", mailbox},
              {"device", {{"id", session.device_id}, {"name", device_name}, {"platform", device_platform}}}});
  }
  return std::nullopt;
}

// Removes both kinds of token for one device. If the refresh tokens stayed, the device could fetch
// a new access token right after being signed out.
void end_device_sessions(World::State& st, const std::string& mailbox_id, const std::string& device_id) {
  std::erase_if(st.sessions, [&](const auto& kv) {
    return kv.second.mailbox_id == mailbox_id && kv.second.device_id == device_id;
  });
  std::erase_if(st.refresh, [&](const auto& kv) {
    return kv.second.mailbox_id == mailbox_id && kv.second.device_id == device_id;
  });
}

// A mailbox without a password shows loginEnabled as false, and an empty display name is sent as
// null. The second argument serves only to mark the caller's own entry.
json inbox_view(const Mailbox& of, const Mailbox& me) {
  json v = {{"id", of.id},
            {"address", of.address},
            {"loginEnabled", !of.password.empty()},
            {"catchAll", false},
            {"isMe", of.id == me.id}};
  v["displayName"] = of.display_name.empty() ? json(nullptr) : json(of.display_name);
  return v;
}

// Handles devices, addresses, aliases and inboxes of the signed-in mailbox, and returns nullopt
// for other routes so that handle_in can ask the next function. Adding an inbox or deleting the
// mailbox can invalidate mb, so those branches must not use it afterwards.
std::optional<Reply> account_route(World::State& st, Mailbox& mb, const std::string& token,
                                   const Session& session, const RecordedRequest& r,
                                   const std::vector<std::string>& seg) {
  (void)token;
  const auto& m = r.method;
  // Compares the whole path, part by part; "*" stands for exactly one segment of any value.
  // {"mailbox", "aliases", "*"} fits mailbox/aliases/al-7 but not mailbox/aliases.
  auto is = [&](std::initializer_list<const char*> want) {
    if (seg.size() != want.size()) return false;
    std::size_t i = 0;
    for (auto w : want) {
      if (std::string_view(w) != "*" && seg[i] != w) return false;
      ++i;
    }
    return true;
  };

  if (m == "GET" && is({"mailbox-auth", "devices"})) {
    json data = json::array();
    for (const auto& d : mb.devices)
      data.push_back({{"id", d.id},
                      {"name", d.name},
                      {"platform", d.platform},
                      {"createdAt", rfc3339_millis(d.created_ms)},
                      {"lastUsedAt", rfc3339_millis(d.last_used_ms)},
                      {"current", d.id == session.device_id}});
    return Reply::json(200, {{"data", data}});
  }
  if (m == "DELETE" && is({"mailbox-auth", "devices", "*"})) {
    auto it =
        std::find_if(mb.devices.begin(), mb.devices.end(), [&](const auto& d) { return d.id == seg[2]; });
    if (it == mb.devices.end()) return error_reply(404, "device_not_found", "That device is not signed in.");
    // The id is copied because erase invalidates the iterator. A client may remove its own device:
    // its request still completes, and its token stops working from the next one.
    auto id = it->id;
    mb.devices.erase(it);
    end_device_sessions(st, mb.id, id);
    return Reply::empty(204);
  }
  if (m == "POST" && is({"mailbox", "devices"})) {
    auto body = object_body(r);
    if (!body) return validation_reply({"the body must be a JSON object"});
    std::vector<std::string> problems;
    auto platform = require_text(*body, "platform", problems);
    // The token has to be a string, but its value is not stored; only the platform, device and
    // time are.
    require_text(*body, "token", problems);
    if (!problems.empty()) return validation_reply(problems);
    // A mailbox holds one push registration, so a second device takes the place of the first.
    mb.push = json{
        {"deviceId", session.device_id}, {"platform", platform}, {"registeredAt", rfc3339_millis(st.now())}};
    return Reply::json(200, *mb.push);
  }
  if (m == "DELETE" && is({"mailbox", "devices"})) {
    mb.push.reset();
    return Reply::empty(204);
  }
  if (m == "GET" && is({"mailbox", "addresses"})) {
    json inboxes = json::array();
    std::uint64_t used = 0;
    // Each mailbox of the domain counts once plus once per alias: two mailboxes with three aliases
    // and none give 4 + 1 = 5. All mailboxes are walked, but those of other domains are neither
    // listed nor counted.
    for (const auto& other : st.mailboxes)
      if (other.domain() == mb.domain()) {
        inboxes.push_back(inbox_view(other, mb));
        used += 1 + other.aliases.size();
      }
    json mailbox = {{"id", mb.id}, {"address", mb.address}};
    mailbox["displayName"] = mb.display_name.empty() ? json(nullptr) : json(mb.display_name);
    json usage = {{"domain", mb.domain()}, {"used", used}};
    usage["max"] = mb.max_addresses ? json(*mb.max_addresses) : json(nullptr);
    return Reply::json(200, {{"mailbox", mailbox},
                             {"canManage", mb.can_manage},
                             {"aliases", mb.aliases},
                             {"inboxes", inboxes},
                             {"usage", usage}});
  }
  if (m == "POST" && is({"mailbox", "aliases"})) {
    auto body = object_body(r);
    if (!body) return validation_reply({"the body must be a JSON object"});
    auto local = text(*body, "localPart");
    if (!local) return validation_reply({"localPart must be a string"});
    if (!mb.can_manage) return error_reply(403, "forbidden", "This sign-in may not manage addresses.");
    // Normalised before the check, because valid_local_part refuses capitals: " Sales " becomes
    // "sales" and passes.
    auto lp = mail_base::utf8::ascii_lowercase(detail::trim_ws(*local));
    if (!valid_local_part(lp))
      return validation_reply({"localPart may hold only letters, digits, . _ - and +"});
    auto address = lp + "@" + mb.domain();
    // The new address must differ from every mailbox address and every alias in the world,
    // inactive aliases included. Nothing has been changed yet when a clash returns 409.
    for (const auto& other : st.mailboxes) {
      bool taken = other.address == address;
      for (const auto& a : other.aliases) taken = taken || a["address"] == address;
      if (taken) return error_reply(409, "address_taken", fmt::format("{} is already in use.", address));
    }
    json alias = {{"id", st.new_id("al-")},
                  {"address", address},
                  {"localPart", lp},
                  {"domain", mb.domain()},
                  {"active", true}};
    mb.aliases.push_back(alias);
    return Reply::json(200, alias);
  }
  if (m == "DELETE" && is({"mailbox", "aliases", "*"})) {
    auto& list = mb.aliases;
    auto it = std::find_if(list.begin(), list.end(), [&](const json& a) { return a["id"] == seg[2]; });
    if (it == list.end()) return error_reply(404, "alias_not_found", "That alias does not exist.");
    list.erase(it);
    return Reply::empty(204);
  }
  if (m == "POST" && is({"mailbox", "inboxes"})) {
    auto body = object_body(r);
    if (!body) return validation_reply({"the body must be a JSON object"});
    auto local = text(*body, "localPart");
    if (!local) return validation_reply({"localPart must be a string"});
    if (!mb.can_manage) return error_reply(403, "forbidden", "This sign-in may not create inboxes.");
    auto lp = mail_base::utf8::ascii_lowercase(detail::trim_ws(*local));
    if (!valid_local_part(lp))
      return validation_reply({"localPart may hold only letters, digits, . _ - and +"});
    auto address = lp + "@" + mb.domain();
    if (st.by_address(address))
      return error_reply(409, "address_taken", fmt::format("{} is already in use.", address));
    Mailbox fresh;
    fresh.id = st.new_id("mb-");
    fresh.address = address;
    fresh.display_name = text(*body, "displayName").value_or("");
    fresh.password = text(*body, "password").value_or("");
    fresh.color = "#1795cf";
    std::string me_id = mb.id;
    st.mailboxes.push_back(std::move(fresh));  // `mb` may move: use ids from here on
    return Reply::json(200, inbox_view(st.mailboxes.back(), *st.by_id(me_id)));
  }
  if (m == "DELETE" && is({"mailbox", "me"})) {
    std::string confirm;
    // If confirm is given more than once, the last one counts. Without it the text stays empty and
    // does not match, so the mailbox is kept.
    for (auto& [k, v] : r.query_pairs())
      if (k == "confirm") confirm = v;
    if (mail_base::utf8::ascii_lowercase(detail::trim_ws(confirm)) != mb.address)
      return validation_reply({"confirm: type the address to confirm"});
    // Copied first because the mailbox is destroyed below, and erase_if moves elements while it
    // still compares against this id. Sessions and refresh tokens go too, so none is left pointing
    // to a missing mailbox.
    std::string id = mb.id;
    std::erase_if(st.sessions, [&](const auto& kv) { return kv.second.mailbox_id == id; });
    std::erase_if(st.refresh, [&](const auto& kv) { return kv.second.mailbox_id == id; });
    std::erase_if(st.mailboxes, [&](const Mailbox& x) { return x.id == id; });
    return Reply::empty(204);
  }
  return std::nullopt;
}

// ---- Controls ------------------------------------------------------------------

Reply control(World::State& st, const RecordedRequest& r, const std::vector<std::string>& seg) {
  auto body = r.json_body();
  // A missing or odd body becomes an empty object, so the lookups below work and each control can
  // report its own missing field.
  if (!body.is_object()) body = json::object();
  auto name = seg.empty() ? std::string() : seg[0];
  auto mailbox_of = [&](const json& b) -> std::optional<std::string> { return text(b, "mailbox"); };

  if (r.method == "GET" && name == "state") return Reply::json(200, state_in(st));
  if (r.method != "POST") return detail::route_missing(r);
  // Each helper answers only the names it knows and otherwise passes on, so a name known to two of
  // them goes to the earlier one.
  if (auto answered = detail::auth_control(st, name, body)) return *answered;
  if (auto answered = detail::files_control(st, name, body)) return *answered;
  if (auto answered = detail::workspace_control(st, name, body)) return *answered;
  if (auto answered = detail::workspace_data_control(st, name, body)) return *answered;
  if (auto answered = detail::drafts_control(st, name, body)) return *answered;

  if (name == "mail-fault") {
    auto f = detail::read_route_fault(body);
    if (!f) return validation_reply({f.error()});
    std::lock_guard lock(st.mutex);
    st.mail_faults.push_back(std::move(*f));
    return Reply::json(200, {{"pending", st.mail_faults.size()}});
  }
  if (name == "mail-clear-faults") {
    std::lock_guard lock(st.mutex);
    st.mail_faults.clear();
    return Reply::json(200, json::object());
  }
  if (name == "deliver") {
    auto id = deliver_in(st, body);
    // deliver_in reports an unknown mailbox and an unreadable message alike with an empty id,
    // hence one text for both.
    if (id.empty())
      return validation_reply({"to must name a mailbox of this world, and the message must read"});
    return Reply::json(200, {{"id", id}});
  }
  if (name == "advance") {
    if (!body.contains("ms") || !body["ms"].is_number_integer())
      return validation_reply({"ms must be an integer"});
    advance_in(st, body["ms"].get<std::int64_t>());
    return Reply::json(200, {{"now", state_in(st)["now"]}});
  }
  if (name == "expire-tokens") {
    expire_in(st, mailbox_of(body));
    return Reply::json(200, json::object());
  }
  if (name == "set-password") {
    auto address = mailbox_of(body);
    auto password = text(body, "password");
    // Stays false when either field is missing or the mailbox is unknown, so a single check covers
    // all three cases.
    bool found = false;
    if (address && password) set_password_in(st, *address, *password, found);
    if (!found)
      return validation_reply({"mailbox must name a mailbox of this world and password be a string"});
    return Reply::json(200, json::object());
  }
  FakeServer* server;
  std::string channel;
  {
    // Held for the mailbox part only. The server pointer and the channel are copied out, so the
    // stream and event controls below run with the lock released.
    std::lock_guard lock(st.mutex);
    server = st.server;
    // A mailbox that is named but unknown is an error for every control that gets this far.
    // Without one, channel stays empty, and feed-reset, move and delete fall through to the 404 at
    // the end.
    if (auto address = mailbox_of(body)) {
      auto* mb = st.by_address(*address);
      if (!mb) return validation_reply({"mailbox must name a mailbox of this world"});
      channel = mb->id;
      if (name == "feed-reset") {
        mb->feed_reset_next = true;
        return Reply::json(200, json::object());
      }
      if (name == "move" || name == "delete") {
        auto id = text(body, "id");
        auto* msg = id ? mb->find(*id) : nullptr;
        if (!msg) return error_reply(404, "not_found", "That message does not exist.");
        // Both actions are written to the change feed but queue no event, so a client learns of
        // them by reading the feed. The folder name is stored as given.
        if (name == "move") {
          auto folder = text(body, "folder");
          if (!folder) return validation_reply({"folder must be a string"});
          msg->fields["folder"] = *folder;
          st.record_change(*mb, *id, "updated");
        } else {
          std::erase_if(mb->messages, [&](const Message& m) { return m.id() == *id; });
          st.record_change(*mb, *id, "deleted");
        }
        return Reply::json(200, json::object());
      }
    }
  }
  if (name == "event" && server) {
    auto event = text(body, "event").value_or("message");
    auto data = body.contains("data") ? body["data"].dump() : std::string("{}");
    // A text is sent as it stands, without JSON quotes: "data": "x" pushes x. Any other value is
    // pushed as its JSON, and an absent one as {}.
    if (body.contains("data") && body["data"].is_string()) data = body["data"].get<std::string>();
    server->push_event(event, data, channel.empty() ? std::nullopt : std::optional<std::string>(channel));
    return Reply::json(200, json::object());
  }
  if ((name == "end-streams" || name == "drop-streams") && server) {
    auto which = channel.empty() ? std::nullopt : std::optional<std::string>(channel);
    if (name == "end-streams") {
      server->end_streams(which);
    } else {
      server->drop_streams(which);
    }
    return Reply::json(200, json::object());
  }
  // The service requests seen so far, method and path, in arrival order
  // (controls left out): lets a script wait until a request is under way.
  if (name == "requests" && server) {
    json seen = json::array();
    for (const auto& q : server->requests())
      if (!q.path.starts_with("/__control/")) seen.push_back({{"method", q.method}, {"path", q.path}});
    return Reply::json(200, {{"requests", seen}});
  }
  if (name == "script" && server) {
    auto method = text(body, "method");
    auto path = text(body, "path");
    if (!method || !path) return validation_reply({"method and path must be strings"});
    int status = body.value("status", 200);
    // A "text" string wins over "body". With neither, the reply is an empty JSON object with the
    // given status, or 200.
    Reply reply = body.contains("text") && body["text"].is_string()
                      ? Reply::text(status, body["text"].get<std::string>())
                      : Reply::json(status, body.value("body", json::object()));
    if (body.contains("headers") && body["headers"].is_object())
      for (auto& [k, v] : body["headers"].items())
        if (v.is_string()) reply.with_header(k, v.get<std::string>());
    // Replaces the whole reply, so the status, body and headers set above are lost. The delay is
    // added after this and so applies to a dropped reply as well.
    if (body.value("drop", false)) reply = Reply::drop();
    if (body.contains("delayMs") && body["delayMs"].is_number_unsigned())
      reply.with_delay(std::chrono::milliseconds(body["delayMs"].get<std::int64_t>()));
    server->once(*method, *path, reply);
    return Reply::json(200, json::object());
  }
  // Reached by unknown names, by controls that needed a mailbox and got none, and by event,
  // stream, request and script controls while no server is attached.
  return detail::route_missing(r);
}

}  // namespace

}  // namespace fake_service
