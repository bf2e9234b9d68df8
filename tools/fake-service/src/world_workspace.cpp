// Workspace (operator) accounts: the workspace login and its two-factor step,
// the operator token's renewal, the mailbox sessions a workspace hands out,
// the workspace side of the unified sign-in and the browser (Google/Apple)
// sign-in poll, completed through a control.
#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <variant>

#include "workspace_data.hpp"
#include "world_state.hpp"

namespace fake_service::detail {

namespace {

// Added to st.now() when a two-factor challenge is issued: 300'000 ms is five minutes, so that
// clock has to count milliseconds too.
constexpr std::int64_t kChallengeLifetimeMs = 300'000;

// A non-object, an absent key and a value of another type all come back as nullopt, so callers
// cannot tell them apart. An empty string still counts as a value.
std::optional<std::string> text_of(const json& o, const char* key) {
  if (!o.is_object()) return std::nullopt;
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> bearer_of(const RecordedRequest& r) {
  auto h = r.header("Authorization");
  if (!h || !h->starts_with("Bearer ")) return std::nullopt;
  // "Bearer " is seven characters, so "Bearer abc" yields "abc". The prefix match is
  // case-sensitive.
  return h->substr(7);
}

// The S256 challenge of a PKCE verifier (RFC 7636).
std::string s256(std::string_view verifier) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(verifier.data(), verifier.size(), digest, &len, EVP_sha256(), nullptr);
  // Only the first len bytes were written, 32 for SHA-256; the rest of the buffer is uninitialised
  // and must stay out of the encoding.
  return base64url(std::string_view(reinterpret_cast<const char*>(digest), len));
}

Reply bad_credentials() {
  return error_reply(401, "invalid_credentials", "The email or the password is not right.");
}

std::string new_operator_token(World::State& st, const Workspace& ws) {
  // The lifetime is kept in seconds and the clock in milliseconds: 3600 becomes 3'600'000.
  const std::int64_t expires = st.now() + st.workspace.operator_lifetime_s * 1000;
  auto token = jwt_like_token(st, "op:" + ws.email, ws.email, expires);
  // operator_of checks this map entry, not the contents of the token, so changing or erasing the
  // entry is what expires or revokes a token. Tokens issued earlier to the same workspace stay
  // usable.
  st.workspace.operator_tokens[token] = {ws.email, expires};
  return token;
}

// The answer of a workspace login that got its password (or browser sign-in)
// right: the operator token, or the demand for the two-factor code.
json operator_login(World::State& st, const Workspace& ws) {
  if (ws.two_factor_code) {
    // No operator token exists yet at this point; the challenge records which workspace passed the
    // first step, and the two-factor route trades it for a token.
    auto challenge = st.new_secret("ch_");
    st.workspace.challenges[challenge] = {ws.email, st.now() + kChallengeLifetimeMs};
    return {{"mfaRequired", true}, {"challengeToken", challenge}};
  }
  return {{"token", new_operator_token(st, ws)}, {"mfaRequired", false}};
}

// The workspace of a usable operator token, or the 401 to answer.
std::variant<Workspace*, Reply> operator_of(World::State& st, const RecordedRequest& r) {
  auto token = bearer_of(r);
  // A missing or malformed header is mapped to end(), so it gets the same 401 as an unknown token.
  auto it = token ? st.workspace.operator_tokens.find(*token) : st.workspace.operator_tokens.end();
  if (it == st.workspace.operator_tokens.end())
    return error_reply(401, "unauthorized", "Sign in again to continue.");
  // The limit itself counts as expired: expires_ms 1000 is refused when now is 1000. The entry is
  // left in place, so repeated requests keep getting token_expired rather than unauthorized.
  if (it->second.expires_ms <= st.now())
    return error_reply(401, "token_expired", "Your session expired. Sign in again to continue.");
  Workspace* ws = st.workspace.by_email(it->second.email);
  if (!ws) return error_reply(401, "unauthorized", "Sign in again to continue.");
  return ws;
}

json operator_mailboxes(World::State& st, const Workspace& ws) {
  json out = json::array();
  for (const auto& address : ws.mailboxes) {
    Mailbox* mb = st.by_address(address);
    // An address with no mailbox behind it is left out instead of failing the whole answer.
    if (!mb) continue;
    out.push_back(login_response(st, *mb, {{"name", "Ornevo workspace sign-in"}, {"platform", "other"}}));
  }
  return {{"mailboxes", out}};
}

}  // namespace

// Only the argument is trimmed and lowercased, so stored emails must already be in that form, as
// load_workspaces makes them. The pointer leads into the stored list, which is how
// workspace_control changes a workspace in place.
Workspace* WorkspaceWorld::by_email(std::string_view email) {
  const std::string wanted = mail_base::utf8::ascii_lowercase(trim_ws(email));
  for (auto& ws : workspaces)
    if (ws.email == wanted) return &ws;
  return nullptr;
}

// Returns nullopt on success, or the first problem with its place, such as "workspaces[1].email:
// missing". Workspaces before the faulty one have already been added by then. Mailboxes must be in
// the world before this runs, because addresses are checked against it.
std::optional<std::string> load_workspaces(World::State& st, const json& seed) {
  auto list = seed.find("workspaces");
  if (list == seed.end()) return std::nullopt;
  if (!list->is_array()) return "workspaces: not an array";
  for (std::size_t i = 0; i < list->size(); ++i) {
    const json& in = (*list)[i];
    const std::string where = fmt::format("workspaces[{}]", i);
    auto email = text_of(in, "email");
    if (!email || email->find('@') == std::string::npos) return where + ".email: missing";
    Workspace ws;
    ws.email = mail_base::utf8::ascii_lowercase(trim_ws(*email));
    if (st.workspace.by_email(ws.email)) return where + ".email: taken twice";
    ws.password = text_of(in, "password").value_or("");
    ws.two_factor_code = text_of(in, "twoFactorCode");
    // value() throws on anything but an object; finding the email above has already proved that in
    // is one.
    for (const auto& a : in.value("mailboxes", json::array())) {
      if (!a.is_string() || !st.by_address(a.get<std::string>()))
        return where + ".mailboxes: each must name a mailbox of this world";
      ws.mailboxes.push_back(mail_base::utf8::ascii_lowercase(a.get<std::string>()));
    }
    // Each pair joins a seed key to the address of its field, so writing through the inner list,
    // which hides the outer one, fills ws. An absent key gives an empty array.
    for (auto [key, list] :
         {std::pair{"audiences", &ws.audiences}, {"contacts", &ws.contacts}, {"companies", &ws.companies}}) {
      *list = in.value(key, json::array());
      if (!list->is_array()) return where + "." + key + ": not an array";
    }
    if (auto problem = load_workspace_data(st, ws, in)) return where + "." + *problem;
    // Added last, so a workspace that fails a check never enters the list.
    st.workspace.workspaces.push_back(std::move(ws));
  }
  return std::nullopt;
}

// The workspace API itself (workspace_data.hpp), authorised with the
// operator token.
std::optional<Reply> workspace_api(World::State& st, const RecordedRequest& r,
                                   const std::vector<std::string>& seg) {
  // The path is tested before the token, so a request for some other route falls through instead
  // of being answered 401.
  if (!workspace_data_root(seg)) return std::nullopt;
  auto who = operator_of(st, r);
  if (auto* refused = std::get_if<Reply>(&who)) return *refused;
  return workspace_data_route(st, *std::get<Workspace*>(who), r, seg);
}

std::optional<Reply> workspace_route(World::State& st, const RecordedRequest& r,
                                     const std::vector<std::string>& seg) {
  using Path = std::vector<std::string>;
  // Tried ahead of the POST filter so that the API can receive other methods. Here and below,
  // nullopt means the request was not taken.
  if (auto api = workspace_api(st, r, seg)) return api;
  if (r.method != "POST") return std::nullopt;
  const json body = r.json_body();

  if (seg == Path{"auth", "login"} || seg == Path{"auth", "sign-in"}) {
    const bool unified = seg[1] == "sign-in";
    if (!body.is_object()) return validation_reply({"the body must be a JSON object"});
    auto email = text_of(body, "email");
    auto password = text_of(body, "password");
    Workspace* ws = email ? st.workspace.by_email(*email) : nullptr;
    // The unified sign-in answers mailboxes in world.cpp.
    if (unified && !ws) return std::nullopt;
    if (!email || !password) return validation_reply({"email and password must be strings"});
    // An unknown email and a wrong password get the same answer. The empty() test refuses a
    // workspace with an empty stored password even if the request sends an empty one.
    if (!ws || ws->password.empty() || ws->password != *password) return bad_credentials();
    json answer = operator_login(st, *ws);
    if (unified) answer["kind"] = "account";
    return Reply::json(200, answer);
  }
  if (seg == Path{"auth", "2fa", "login"}) {
    auto challenge = text_of(body, "challengeToken");
    auto code = text_of(body, "code");
    if (!challenge || !code) return validation_reply({"challengeToken and code must be strings"});
    auto it = st.workspace.challenges.find(*challenge);
    if (it == st.workspace.challenges.end() || it->second.expires_ms <= st.now()) {
      // An unknown challenge is also end(), which must not be passed to erase.
      if (it != st.workspace.challenges.end()) st.workspace.challenges.erase(it);
      return error_reply(401, "challenge_expired", "That sign-in timed out. Sign in again.");
    }
    Workspace* ws = st.workspace.by_email(it->second.email);
    // A wrong code leaves the challenge in place, so the client can try again until it expires.
    if (!ws || !ws->two_factor_code || *code != *ws->two_factor_code)
      return error_reply(401, "invalid_code", "That code is not right.");
    // A challenge works once. The erase invalidates it, so the email had to be read first.
    st.workspace.challenges.erase(it);
    return Reply::json(200, {{"token", new_operator_token(st, *ws)}, {"mfaRequired", false}});
  }
  if (seg == Path{"auth", "session", "renew"}) {
    // Passing this check proves that the header carries a known token, which is why bearer_of can
    // be dereferenced below. An expired token cannot be renewed.
    auto who = operator_of(st, r);
    if (auto* refused = std::get_if<Reply>(&who)) return *refused;
    Workspace* ws = std::get<Workspace*>(who);
    // The old token stops working once a new one is out.
    st.workspace.operator_tokens.erase(*bearer_of(r));
    return Reply::json(200, {{"token", new_operator_token(st, *ws)}, {"mfaRequired", false}});
  }
  if (seg == Path{"mailbox-auth", "operator"}) {
    auto who = operator_of(st, r);
    if (auto* refused = std::get_if<Reply>(&who)) return *refused;
    return Reply::json(200, operator_mailboxes(st, *std::get<Workspace*>(who)));
  }
  if (seg == Path{"auth", "google", "app-session"}) {
    auto verifier = text_of(body, "verifier");
    if (!verifier) return validation_reply({"verifier must be a string"});
    // The control stored the sign-in under its challenge, while the app polls with the verifier;
    // hashing the verifier gives the key to look up.
    auto it = st.workspace.browser_done.find(s256(*verifier));
    if (it == st.workspace.browser_done.end()) return Reply::json(200, {{"pending", true}});
    Workspace* ws = st.workspace.by_email(it->second);
    // The result is handed out once: a second poll with the same verifier is told pending again.
    st.workspace.browser_done.erase(it);
    if (!ws) return error_reply(401, "unauthorized", "That sign-in is no longer valid.");
    // A browser sign-in does not skip the second factor: with a code set, the answer holds a
    // challengeToken instead of a token.
    json answer = operator_login(st, *ws);
    answer["pending"] = false;
    answer["email"] = ws->email;
    return Reply::json(200, answer);
  }
  return std::nullopt;
}

// Names other than these four return nullopt before the lock is taken.
std::optional<Reply> workspace_control(World::State& st, const std::string& name, const json& body) {
  if (name != "browser-sign-in" && name != "workspace-mailboxes" && name != "expire-operator" &&
      name != "workspace-password")
    return std::nullopt;
  std::lock_guard lock(st.mutex);
  Workspace* ws = st.workspace.by_email(text_of(body, "email").value_or(""));
  if (!ws) return validation_reply({"email must name a workspace of this world"});
  if (name == "browser-sign-in") {
    auto challenge = text_of(body, "challenge");
    if (!challenge) return validation_reply({"challenge must be a string"});
    // A repeated challenge overwrites the earlier workspace. The entry waits here until the
    // app-session poll collects it.
    st.workspace.browser_done[*challenge] = ws->email;
  } else if (name == "workspace-mailboxes") {
    // Gathered aside first, so one bad address leaves the current mailboxes untouched. A body
    // without the key empties the list.
    std::vector<std::string> listed;
    for (const auto& a : body.value("mailboxes", json::array())) {
      if (!a.is_string() || !st.by_address(a.get<std::string>()))
        return validation_reply({"mailboxes must name mailboxes of this world"});
      listed.push_back(mail_base::utf8::ascii_lowercase(a.get<std::string>()));
    }
    ws->mailboxes = std::move(listed);
  } else if (name == "workspace-password") {
    // As if changed on the dashboard: the next sign-in with the old one fails.
    auto password = text_of(body, "password");
    if (!password) return validation_reply({"password must be a string"});
    // Operator tokens and challenges already handed out are not affected.
    ws->password = *password;
  } else {
    // Entries are back-dated rather than erased, so operator_of answers token_expired: at now 5000
    // they hold 4999.
    for (auto& [token, session] : st.workspace.operator_tokens)
      if (session.email == ws->email) session.expires_ms = st.now() - 1;
  }
  return Reply::json(200, json::object());
}

}  // namespace fake_service::detail
