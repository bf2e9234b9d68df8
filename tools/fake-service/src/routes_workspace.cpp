// The workspace API's entry: scripted faults, the role check, and the routes
// that are neither contacts nor companies (the signed-in user, the workspace,
// its mailboxes, sandboxes with trapped mail, templates and personalised
// sends), with the controls that drive them.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "workspace_data.hpp"

namespace fake_service::detail {

bool fault_matches(const RouteFault& f, const RecordedRequest& r, std::string_view path) {
  if (f.method != "*" && f.method != r.method) return false;
  if (f.path.ends_with("*")) return path.starts_with(std::string_view(f.path).substr(0, f.path.size() - 1));
  return f.path == path;
}

// Builds a fault from a control's body, or returns the sentence that goes into the validation
// reply. A member of the wrong type that is not tested here makes value() throw, which
// workspace_data_control catches.
std::expected<RouteFault, std::string> read_route_fault(const json& body) {
  RouteFault f;
  f.method = body.value("method", std::string("*"));
  f.path = body.value("path", std::string());
  // Drops just "/v1", so "/v1/contacts" becomes "/contacts", the form route_in compares against. A
  // path left out is empty and fails the next test.
  if (f.path.starts_with("/v1/")) f.path.erase(0, 3);
  if (!f.path.starts_with("/")) return std::unexpected("path must begin with \"/\"");
  if (body.contains("status")) {
    if (!body["status"].is_number_integer()) return std::unexpected("status must be an integer");
    f.status = body["status"].get<int>();
  }
  f.code = body.value("code", std::string());
  f.message = body.value("message", std::string());
  if (body.contains("retryAfter"))
    f.retry_after =
        body["retryAfter"].is_string() ? body["retryAfter"].get<std::string>() : body["retryAfter"].dump();
  f.delay_ms = body.value("delayMs", 0);
  f.stall_ms = body.value("stallMs", 0);
  f.times = body.value("times", 1);
  if (!f.status && f.delay_ms <= 0 && f.stall_ms <= 0)
    return std::unexpected("give a status, a delayMs, a stallMs or more of them");
  return f;
}

// ---- Shared helpers ----------------------------------------------------------

WsContactRow* WorkspaceData::contact(std::string_view id) {
  // Like the lookups below, this scans the workspace's own rows and returns a pointer into them,
  // not a copy: writing through it changes the stored record, and adding or erasing rows can leave
  // it dangling. No match gives null.
  for (auto& c : contacts)
    if (c.id() == id) return &c;
  return nullptr;
}
WsCompanyRow* WorkspaceData::company(std::string_view id) {
  for (auto& c : companies)
    if (c.id() == id) return &c;
  return nullptr;
}
WsCompanyRow* WorkspaceData::company_by_domain(std::string_view domain) {
  // Companies without a domain read as "" in the loop, so an empty search would otherwise hit the
  // first of them.
  if (domain.empty()) return nullptr;
  // Each company is tested whole, its own domain and then its autoLinkDomains, before the next
  // one. An earlier company's linked domain therefore wins over a later company's main domain. The
  // comparison is exact, letter case included.
  for (auto& c : companies) {
    if (c.rec.value("domain", std::string()) == domain) return &c;
    for (const auto& d : c.rec.value("autoLinkDomains", json::array()))
      if (d.is_string() && d.get<std::string>() == domain) return &c;
  }
  return nullptr;
}
WsAudienceRow* WorkspaceData::audience(std::string_view id) {
  for (auto& a : audiences)
    if (a.rec.value("id", std::string()) == id) return &a;
  return nullptr;
}
WsSandbox* WorkspaceData::sandbox(std::string_view id) {
  for (auto& s : sandboxes)
    if (s.rec.value("id", std::string()) == id) return &s;
  return nullptr;
}
json* WorkspaceData::offer(std::string_view id) {
  for (auto& o : offers)
    if (o.value("id", std::string()) == id) return &o;
  return nullptr;
}
json* WorkspaceData::template_rec(std::string_view id) {
  for (auto& t : templates)
    if (t.value("id", std::string()) == id) return &t;
  return nullptr;
}

std::optional<std::string> WsCtx::query(std::string_view key) const {
  for (auto& [k, v] : r.query_pairs())
    if (k == key) return v;
  return std::nullopt;
}

// Lets callers write the path as a braced list. The span only borrows the list's array, which
// lives until the full call expression ends, so the other overload must not keep it.
bool WsCtx::is(std::string_view method, std::initializer_list<std::string_view> path) const {
  return is(method, std::span<const std::string_view>(path.begin(), path.size()));
}

// The segment count must be equal, and "*" stands for exactly one segment: {"sandboxes", "*"} fits
// sandboxes/sbx-1 but not sandboxes/sbx-1/messages. Routes of different lengths therefore cannot
// shadow each other, whatever order they are tested in.
bool WsCtx::is(std::string_view method, std::span<const std::string_view> path) const {
  if (r.method != method || seg.size() != path.size()) return false;
  std::size_t i = 0;
  for (auto p : path) {
    if (p != "*" && seg[i] != p) return false;
    ++i;
  }
  return true;
}

std::string ws_lower(std::string_view s) { return mail_base::utf8::ascii_lowercase(s); }

std::string ws_domain_of_email(std::string_view email) {
  auto at = email.rfind('@');
  return at == std::string_view::npos ? std::string() : ws_lower(email.substr(at + 1));
}

// The comparison is exact and the list is in lower case, so pass a domain that is already lowered,
// as ws_domain_of_email returns it.
bool ws_personal_domain(std::string_view domain) {
  static const std::vector<std::string_view> kFree = {"gmail.com",    "gmail.example", "outlook.com",
                                                      "hotmail.com",  "yahoo.com",     "icloud.com",
                                                      "mail.example", "proton.me",     "gmx.net"};
  return std::find(kFree.begin(), kFree.end(), domain) != kFree.end();
}

bool ws_valid_email(std::string_view email) {
  auto at = email.find('@');
  if (at == 0 || at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos)
    return false;
  auto domain = email.substr(at + 1);
  auto dot = domain.find('.');
  // The order matters: an empty domain has no dot, so the middle test ends the expression before
  // back() is called on an empty view.
  if (dot == 0 || dot == std::string_view::npos || domain.back() == '.') return false;
  // Spaces, commas and angle brackets point to a list or a name with an address, not one bare
  // address. The cast is needed because isspace is undefined for negative char values.
  return std::none_of(email.begin(), email.end(), [](char ch) {
    return std::isspace(static_cast<unsigned char>(ch)) || ch == ',' || ch == '<' || ch == '>';
  });
}

std::optional<std::string> ws_domain_of_site(std::string_view website) {
  std::string s = ws_lower(trim_ws(website));
  for (std::string_view scheme : {"https://", "http://"})
    if (s.starts_with(scheme)) s.erase(0, scheme.size());
  // The scheme has to be gone by now, or the cut at the first "/" would leave just "https:".
  s = s.substr(0, s.find_first_of("/?#"));
  if (s.starts_with("www.")) s.erase(0, 4);
  if (s.empty() || s.find('.') == std::string::npos || s.front() == '.' || s.back() == '.')
    return std::nullopt;
  for (char ch : s)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-')) return std::nullopt;
  return s;
}

std::optional<std::int64_t> ws_int(std::string_view text) {
  // Nine digits keep the value at 999999999 or less, so the sum below cannot overflow. Signs and
  // spaces are refused: "007" gives 7, "-1" gives nullopt.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + (ch - '0');
  }
  return v;
}

Reply ws_assist_stream(const WorkspaceData& d, std::vector<json> lines) {
  std::vector<std::string> pieces;
  // One JSON object to a line, each line a piece of its own. Invalid UTF-8 is replaced, since dump
  // would otherwise throw on it.
  for (const auto& l : lines) pieces.push_back(l.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
  return Reply::chunked(200, std::move(pieces), "application/x-ndjson; charset=utf-8",
                        std::chrono::milliseconds(d.stream_gap_ms));
}

namespace {

Reply not_found(std::string_view what) {
  return error_reply(404, "not_found", fmt::format("That {} does not exist.", what));
}

// Which roles a change needs: sends, sandboxes and templates are the
// developers' too; every other change is the owners' and admins'.
bool role_allows(const std::string& role, const RecordedRequest& r, const std::vector<std::string>& seg) {
  if (role == "Owner" || role == "Admin") return true;
  const std::string& root = seg[0];
  // POSTs that count as reads, such as previews, recipient lists and AI drafts. They are open to
  // every role, Viewer included.
  const bool read_post =
      seg.size() >= 2 && r.method == "POST" &&
      ((root == "personalized-emails" && (seg[1] == "recipients" || seg[1] == "ai")) ||
       (root == "companies" && seg.size() >= 3 && (seg[2] == "opening-line" || seg[2] == "ai")) ||
       (root == "contacts" && seg.size() == 3 && seg[1] == "import" && seg[2] == "preview") ||
       (root == "companies" && seg.size() == 3 && seg[1] == "import" && seg[2] == "preview"));
  // Has to come before the GET rule, which would otherwise show a sandbox's credentials to a
  // Viewer. Owner and Admin have already returned.
  if (root == "sandboxes" && seg.size() >= 3 && seg[2] == "credentials") return role == "Developer";
  if (r.method == "GET" || read_post) return true;
  // What is left are changes. A Developer may make those under sandboxes and templates, post to
  // personalized-emails itself and use a company's emails path; the remaining roles may make none.
  if (role != "Developer") return false;
  if (root == "sandboxes" || root == "templates") return true;
  if (root == "personalized-emails" && seg.size() == 1) return true;
  return root == "companies" && seg.size() == 3 && seg[2] == "emails";
}

std::string iso(std::int64_t ms) { return rfc3339_millis(ms); }

json sandbox_json(const WsSandbox& s) {
  // The counts are worked out from the messages on each call and put on a copy, so the stored
  // record has no numbers to keep in step. A message without "read" counts as unread.
  json out = s.rec;
  std::int64_t unread = 0;
  for (const auto& m : s.messages) unread += m.value("read", false) ? 0 : 1;
  out["unread"] = unread;
  out["total"] = s.messages.size();
  return out;
}

json trapped_row(const json& m) {
  json row = json::object();
  for (const char* k : {"id", "subject", "read", "trappedAt", "toAddresses", "fromName", "fromAddress"})
    row[k] = m.value(k, json(nullptr));
  return row;
}

// Letters and digits are lowered and each run of other characters becomes one "-", with none at
// either end: " My App!! 2 " gives "my-app-2". A name without letters or digits gives "sandbox".
std::string slug_of(std::string_view name) {
  std::string out;
  for (char ch : name) {
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "sandbox" : out;
}

json credentials_json(const WsSandbox& s) {
  const std::string id = s.rec.value("id", std::string());
  // Just the last four characters of a longer API token go out here. The SMTP password below is
  // built from the id instead, so a new token leaves it unchanged.
  const std::string hint = s.api_token.size() > 4 ? s.api_token.substr(s.api_token.size() - 4) : s.api_token;
  return {{"host", "smtp.sandbox.ornevo.example"},
          {"port", 2525},
          {"username", s.rec.value("slug", std::string())},
          {"password", "sbx-" + id + "-smtp"},
          {"tls", "optional"},
          {"maxRecipients", 50},
          {"maxMessageBytes", 10 * 1024 * 1024},
          {"retentionDays", s.rec.value("retentionDays", 7)},
          {"apiEndpoint", "https://api.ornevo.example/v1/sandboxes/" + id + "/messages"},
          {"inboxId", id},
          {"apiTokenHint", hint},
          {"inboxAddress", s.rec.value("inboxAddress", std::string())},
          {"inboundDomain", "in.sandbox.ornevo.example"},
          {"inboundLive", s.rec.value("inboundLive", false)}};
}

// The merge-field values of one contact (names as the pages' merge fields read them).
json recipient_values(WorkspaceData& d, const WsContactRow& c) {
  const json contact = ws_contact_json(d, c);
  const std::string name = contact.value("name", std::string());
  // Without a space find gives npos and the whole name becomes the first name.
  const std::string first = name.substr(0, name.find(' '));
  json values = {{"contact.name", name.empty() ? json(nullptr) : json(name)},
                 {"contact.first_name", first.empty() ? json(nullptr) : json(first)},
                 {"contact.email", contact["email"]},
                 {"contact.role", contact.value("role", json(nullptr))}};
  const WsCompanyRow* co = c.company_id ? d.company(*c.company_id) : nullptr;
  // These keys are set even when the contact has no company or its company_id finds none; their
  // values are null then.
  for (const char* k : {"name", "city", "country", "what", "category", "domain"})
    values[std::string("company.") + k] = co ? co->rec.value(k, json(nullptr)) : json(nullptr);
  std::string opening;
  if (co) {
    // The company's first talking point serves as the opening line; an empty list or a first entry
    // that is not a string gives null.
    auto points = co->rec.value("talkingPoints", json::array());
    if (!points.empty() && points[0].is_string()) opening = points[0].get<std::string>();
  }
  values["ai.opening_line"] = opening.empty() ? json(nullptr) : json(opening);
  return values;
}

// The contacts a selection names: contact ids, an audience or companies.
std::vector<WsContactRow*> selected(WorkspaceData& d, const json& body) {
  std::vector<WsContactRow*> out;
  // The first kind present with the right type decides and the others are ignored: contactIds,
  // then audienceId, then companyIds. An empty contactIds array still decides, and selects nobody.
  // Ids that match nothing are dropped without an error. The pointers go into d.contacts, so they
  // hold only while that list is unchanged.
  if (body.contains("contactIds") && body["contactIds"].is_array()) {
    for (const auto& id : body["contactIds"])
      if (id.is_string())
        if (auto* c = d.contact(id.get<std::string>())) out.push_back(c);
  } else if (body.contains("audienceId") && body["audienceId"].is_string()) {
    const std::string a = body["audienceId"].get<std::string>();
    for (auto& c : d.contacts)
      if (std::find(c.audience_ids.begin(), c.audience_ids.end(), a) != c.audience_ids.end())
        out.push_back(&c);
  } else if (body.contains("companyIds") && body["companyIds"].is_array()) {
    for (const auto& id : body["companyIds"])
      for (auto& c : d.contacts)
        if (id.is_string() && c.company_id == id.get<std::string>()) out.push_back(&c);
  }
  return out;
}

// Looks only at whether a member is there, not at its type or content, so an empty contactIds list
// passes and then yields no recipients.
bool has_selection(const json& body) {
  return body.is_object() &&
         (body.contains("contactIds") || body.contains("audienceId") || body.contains("companyIds"));
}

json recipient_json(WorkspaceData& d, const WsContactRow& c) {
  const json contact = ws_contact_json(d, c);
  // A contact without a status counts as subscribed. Each later test replaces the reason before
  // it, so a held-out contact that also bounced reports "Held out of marketing". Any reason at all
  // makes the contact unsendable.
  const std::string status = contact.value("status", std::string("subscribed"));
  std::optional<std::string> reason;
  if (status == "unsubscribed") reason = "Unsubscribed";
  if (status == "bounced") reason = "Their address bounced";
  if (contact.value("heldOutOfMarketing", false)) reason = "Held out of marketing";
  json company = nullptr;
  if (const WsCompanyRow* co = c.company_id ? d.company(*c.company_id) : nullptr) {
    company = {{"id", co->id()},
               {"name", co->rec.value("name", "")},
               {"color", co->rec.value("color", "")},
               {"mono", co->rec.value("mono", "")},
               {"logoUrl", co->rec.contains("logo") && co->rec["logo"].is_object()
                               ? co->rec["logo"].value("url", json(nullptr))
                               : json(nullptr)}};
  }
  json lines = json::array();
  if (const WsCompanyRow* co = c.company_id ? d.company(*c.company_id) : nullptr)
    for (const auto& p : co->rec.value("talkingPoints", json::array())) lines.push_back(p);
  const std::string name = contact.value("name", std::string());
  return {{"contactId", c.id()},
          {"name", name.empty() ? json(nullptr) : json(name)},
          {"email", c.email()},
          {"sendable", !reason},
          {"reason", reason ? json(*reason) : json(nullptr)},
          {"company", company},
          {"values", recipient_values(d, c)},
          {"openingLines", lines}};
}

json providers_json(bool installed) {
  return json::array({{{"id", "claude"},
                       {"label", "Claude"},
                       {"installed", installed},
                       {"defaultModel", "claude-sonnet"},
                       {"models",
                        {{{"id", "claude-sonnet"}, {"label", "Sonnet"}, {"note", "Balanced"}},
                         {{"id", "claude-opus"}, {"label", "Opus"}, {"note", "Most capable"}}}}},
                      {{"id", "codex"},
                       {"label", "Codex"},
                       {"installed", false},
                       {"defaultModel", "gpt-codex"},
                       {"models", {{{"id", "gpt-codex"}, {"label", "GPT Codex"}, {"note", "Default"}}}}}});
}

// Works inward: the collection itself, then routes that need a sandbox, then routes that need one
// of its messages. The lookup ahead of each inner stage answers 404 for an id that is not there.
// nullopt means that no route here has this shape, and route_in then falls back to route_missing.
std::optional<Reply> sandbox_routes(WsCtx& c) {
  auto& d = c.d;
  const auto& seg = c.seg;
  if (c.is("GET", {"sandboxes"})) {
    json out = json::array();
    for (const auto& s : d.sandboxes) out.push_back(sandbox_json(s));
    return Reply::json(200, out);
  }
  if (c.is("POST", {"sandboxes"}) || c.is("PATCH", {"sandboxes", "*"})) {
    const json body = c.body();
    if (!body.is_object()) return validation_reply({"the body must be a JSON object"});
    // s stays null for a create and points at the stored row for a PATCH; the code below branches
    // on that. Only a create must bring a name.
    WsSandbox* s = nullptr;
    if (c.r.method == "PATCH") {
      s = d.sandbox(seg[1]);
      if (!s) return not_found("sandbox");
    }
    std::vector<std::string> problems;
    for (const char* k : {"name", "projectLabel", "color"})
      if (body.contains(k) && !body[k].is_string()) problems.push_back(fmt::format("{} must be a string", k));
    if (!s && trim_ws(body.value("name", std::string())).empty())
      problems.push_back("name should not be empty");
    if (!problems.empty()) return validation_reply(problems);
    if (!s) {
      WsSandbox fresh;
      const std::string id = d.next_id("sbx-");
      // The slug is fixed here from the first name and also becomes the inbox address. A later
      // PATCH writes only name, projectLabel and color, so a renamed sandbox keeps its address.
      const std::string slug = slug_of(body.value("name", ""));
      fresh.rec = {{"id", id},
                   {"name", trim_ws(body.value("name", ""))},
                   {"projectLabel", body.value("projectLabel", "")},
                   {"color", body.value("color", "#6366f1")},
                   {"slug", slug},
                   {"messageCap", 500},
                   {"inboxAddress", slug + "@in.sandbox.ornevo.example"},
                   {"inboundLive", true},
                   {"inboxAddressSuffixed", false},
                   {"retentionDays", 7}};
      // Kept beside rec, not in it, so sandbox_json, which copies rec, does not give the token
      // away.
      fresh.api_token = c.st.new_secret("sbt_");
      d.sandboxes.push_back(std::move(fresh));
      return Reply::json(201, sandbox_json(d.sandboxes.back()));
    }
    for (const char* k : {"name", "projectLabel", "color"})
      if (body.contains(k)) s->rec[k] = body[k];
    return Reply::json(200, sandbox_json(*s));
  }
  if (seg.size() < 2) return std::nullopt;
  WsSandbox* s = d.sandbox(seg[1]);
  if (!s) return not_found("sandbox");
  if (c.is("DELETE", {"sandboxes", "*"})) {
    // Compares addresses, so exactly the row found above goes, and its messages with it. s must
    // not be used after this.
    std::erase_if(d.sandboxes, [&](const WsSandbox& x) { return &x == s; });
    return Reply::empty(204);
  }
  if (c.is("GET", {"sandboxes", "*", "credentials"})) return Reply::json(200, credentials_json(*s));
  if (c.is("POST", {"sandboxes", "*", "credentials"})) {
    // The old token is overwritten at once. This reply carries the new one whole, while the GET
    // shows only its end.
    s->api_token = c.st.new_secret("sbt_");
    return Reply::json(200, {{"apiToken", s->api_token}});
  }
  if (c.is("GET", {"sandboxes", "*", "messages"})) {
    // A missing or blank search leaves q empty and lists all messages. Otherwise the lowered text
    // is sought in the subject, the sender address and the recipients' JSON text. toAddresses is
    // read with [] on a const message, so a stored message must have that member; control_in
    // writes it.
    const std::string q = ws_lower(trim_ws(c.query("search").value_or("")));
    json rows = json::array();
    for (const auto& m : s->messages) {
      if (!q.empty()) {
        const std::string hay = ws_lower(m.value("subject", "") + " " + m.value("fromAddress", "") + " " +
                                         m["toAddresses"].dump());
        if (hay.find(q) == std::string::npos) continue;
      }
      rows.push_back(trapped_row(m));
    }
    return Reply::json(200, rows);
  }
  if (c.is("DELETE", {"sandboxes", "*", "messages"})) {
    s->messages.clear();
    return Reply::empty(204);
  }
  if (c.is("POST", {"sandboxes", "*", "read-all"})) {
    for (auto& m : s->messages) m["read"] = true;
    return Reply::empty(204);
  }
  // From here on the path must name a message, and the size test is what makes seg[3] valid.
  if (seg.size() < 4 || seg[2] != "messages") return std::nullopt;
  auto it = std::find_if(s->messages.begin(), s->messages.end(),
                         [&](const json& m) { return m.value("id", "") == seg[3]; });
  if (it == s->messages.end()) return not_found("message");
  if (c.is("GET", {"sandboxes", "*", "messages", "*"})) {
    (*it)["read"] = true;
    // Copied after the flag is set, so the reply already says read. The raw source has its own
    // route, which leaves the flag alone.
    json out = *it;
    out.erase("raw");
    return Reply::json(200, out);
  }
  if (c.is("DELETE", {"sandboxes", "*", "messages", "*"})) {
    s->messages.erase(it);
    return Reply::empty(204);
  }
  if (c.is("GET", {"sandboxes", "*", "messages", "*", "raw"}))
    return Reply::text(200, it->value("raw", ""), "message/rfc822");
  return std::nullopt;
}

std::optional<Reply> template_routes(WsCtx& c) {
  auto& d = c.d;
  if (c.is("GET", {"templates"})) {
    const auto tag = c.query("tag");
    json out = json::array();
    for (const auto& t : d.templates) {
      if (tag) {
        const auto tags = t.value("tags", json::array());
        if (std::find(tags.begin(), tags.end(), json(*tag)) == tags.end()) continue;
      }
      json row = t;
      row.erase("html");
      row.erase("blocks");
      out.push_back(row);
    }
    return Reply::json(200, out);
  }
  // Must stay ahead of the lookup by id below, which would take "ai" for a template id and answer
  // 404.
  if (c.is("GET", {"templates", "ai", "providers"})) return Reply::json(200, providers_json(d.server_ai));
  if (c.is("POST", {"templates"})) {
    const json body = c.body();
    if (!body.is_object() || trim_ws(body.value("name", std::string())).empty())
      return validation_reply({"name should not be empty"});
    std::string html;
    // Only blocks of type "text" reach the HTML, one paragraph each in their order. The other
    // blocks are still stored under "blocks".
    for (const auto& b : body.value("blocks", json::array()))
      if (b.is_object() && b.value("type", "") == "text") html += "<p>" + b.value("text", "") + "</p>";
    json t = {{"id", d.next_id("tpl-")},
              {"name", trim_ws(body.value("name", ""))},
              {"subject", body.value("subject", "")},
              {"status", "draft"},
              {"tags", json::array()},
              {"blocks", body.value("blocks", json::array())},
              {"updatedAt", iso(c.st.now())},
              {"html", "<!doctype html><html><body>" + html + "</body></html>"}};
    // Newest first. The list takes a copy of t with its HTML, so the erase after it trims only the
    // reply.
    d.templates.insert(d.templates.begin(), t);
    t.erase("html");
    return Reply::json(201, t);
  }
  if (c.seg.size() < 2) return std::nullopt;
  json* t = d.template_rec(c.seg[1]);
  if (!t) return not_found("template");
  if (c.is("GET", {"templates", "*"})) {
    json out = *t;
    out.erase("html");
    return Reply::json(200, out);
  }
  if (c.is("GET", {"templates", "*", "html"}))
    return Reply::text(200, t->value("html", ""), "text/html; charset=utf-8");
  if (c.is("POST", {"templates", "*", "publish"})) {
    (*t)["status"] = "published";
    (*t)["updatedAt"] = iso(c.st.now());
    json out = *t;
    out.erase("html");
    return Reply::json(200, out);
  }
  return std::nullopt;
}

std::optional<Reply> personalised_routes(WsCtx& c) {
  auto& d = c.d;
  const json body = c.body();
  if (c.r.method == "POST" && !body.is_object()) return validation_reply({"the body must be a JSON object"});
  if (c.is("POST", {"personalized-emails", "recipients"})) {
    if (!has_selection(body)) return validation_reply({"pick contactIds, an audienceId or companyIds"});
    json list = json::array();
    std::int64_t sendable = 0;
    for (auto* ct : selected(d, body)) {
      list.push_back(recipient_json(d, *ct));
      sendable += list.back()["sendable"].get<bool>() ? 1 : 0;
    }
    return Reply::json(200, {{"recipients", list}, {"sendable", sendable}});
  }
  if (c.is("POST", {"personalized-emails"})) {
    if (!has_selection(body)) return validation_reply({"pick contactIds, an audienceId or companyIds"});
    const std::string from = body.value("from", "");
    bool can_send = false;
    for (const auto& m : d.mailboxes)
      can_send = can_send || (m.value("address", "") == from && m.value("canSend", false));
    if (!can_send) return error_reply(400, "sender_not_allowed", "That address cannot send.");
    // A templateId that is null or not a string counts as none, and the send then needs its own
    // subject and body.
    const bool templated = body.contains("templateId") && body["templateId"].is_string();
    if (templated) {
      json* t = d.template_rec(body["templateId"].get<std::string>());
      if (!t || t->value("status", "") != "published")
        return error_reply(400, "template_not_published", "Pick a published template.");
    } else if (trim_ws(body.value("subject", std::string())).empty() ||
               trim_ws(body.value("body", std::string())).empty()) {
      return validation_reply({"subject should not be empty", "body should not be empty"});
    }
    std::vector<std::string> excluded;
    for (const auto& e : body.value("excludeContactIds", json::array()))
      if (e.is_string()) excluded.push_back(e.get<std::string>());
    json queued = json::array(), skipped = json::array();
    for (auto* ct : selected(d, body)) {
      // An excluded contact is in neither list of the reply, unlike an unsendable one, which is
      // reported under skipped with its reason. For three contacts, one excluded, one bounced and
      // one sendable, queued and skipped hold one each.
      if (std::find(excluded.begin(), excluded.end(), ct->id()) != excluded.end()) continue;
      json rec = recipient_json(d, *ct);
      if (!rec["sendable"].get<bool>()) {
        skipped.push_back({{"contactId", ct->id()}, {"email", ct->email()}, {"message", rec["reason"]}});
        continue;
      }
      queued.push_back({{"contactId", ct->id()}, {"email", ct->email()}, {"id", d.next_id("em-")}});
    }
    // Logged for the workspace-sent control with the request body as it came, even when queued is
    // 0.
    d.sent.push_back({{"kind", "personalized"}, {"body", body}, {"queued", queued.size()}});
    return Reply::json(202, {{"queued", queued}, {"skipped", skipped}});
  }
  if (c.is("POST", {"personalized-emails", "ai", "context"})) {
    // Works on a copy so the selection can be tidied. An empty contactIds list would make selected
    // stop at nobody; with it erased, a body of contactIds [] and audienceId "a1" picks that
    // audience's contacts.
    json sel = body;
    for (const char* k : {"contactIds", "companyIds", "audienceId"})
      if (sel.contains(k) && sel[k].is_null()) sel.erase(k);
    if (sel.contains("contactIds") && sel["contactIds"].empty()) sel.erase("contactIds");
    if (sel.contains("companyIds") && sel["companyIds"].empty()) sel.erase("companyIds");
    auto people = selected(d, sel);
    std::int64_t with_company = 0;
    json sample = json::array();
    for (auto* ct : people) {
      with_company += ct->company_id ? 1 : 0;
      // The total counts everyone, while the sample stops at the first five: 12 people give a
      // total of 12 and 5 samples.
      if (sample.size() < 5) sample.push_back(recipient_json(d, *ct));
    }
    return Reply::json(
        200, {{"context",
               {{"recipients", {{"total", people.size()}, {"withCompany", with_company}}},
                {"sample", sample},
                {"fields", {"contact.first_name", "company.name", "company.city", "ai.opening_line"}},
                {"draft", body.value("draft", json(nullptr))}}}});
  }
  if (c.is("POST", {"personalized-emails", "ai", "assist"})) {
    if (!d.server_ai) return error_reply(503, "ai_unavailable", "No AI is installed on the API server.");
    const std::string message = body.value("message", "");
    if (trim_ws(message).empty()) return validation_reply({"message should not be empty"});
    const auto people = has_selection(body) ? selected(d, body).size() : 0;
    // A fixed script: only the count of people and the model named in the body change with the
    // request. The double braces in subject and body are merge fields and stay as they are because
    // those strings do not go through fmt::format, which would turn "{{" into "{".
    return ws_assist_stream(
        d,
        {{{"type", "status"}, {"text", fmt::format("Reading {} people", people)}},
         {{"type", "thinking"}, {"tokens", 120}},
         {{"type", "tool"}, {"id", "t1"}, {"name", "read_fields"}, {"input", "company.name, company.city"}},
         {{"type", "tool_end"}, {"id", "t1"}, {"ok", true}},
         {{"type", "progress"}, {"chars", 420}},
         {{"type", "result"},
          {"reply", "Here is a short intro that fits everyone you picked."},
          {"subject", "A quick idea for {{company.name|your team}}"},
          {"body",
           "Hi {{contact.first_name|there}},\n\n{{ai.opening_line|I came across your work recently.}}\n\n"
           "Would a short call next week suit you?\n\nBest,\nAda"},
          {"model", body.value("model", std::string("claude-sonnet"))},
          {"durationMs", 2300},
          {"fixed", json::array()},
          {"warnings", json::array()}}});
  }
  return std::nullopt;
}

}  // namespace

std::optional<Reply> misc_workspace_routes(WsCtx& c) {
  const auto& root = c.seg[0];
  if (c.is("GET", {"auth", "me"})) {
    // "email" at the top stays for the engine's own account check.
    return Reply::json(
        200, {{"email", c.ws.email},
              {"user",
               {{"role", c.d.role}, {"email", c.ws.email}, {"name", c.d.user_name}, {"id", "usr-owner"}}}});
  }
  if (c.is("GET", {"workspace"})) return Reply::json(200, c.d.workspace);
  if (c.is("GET", {"mailboxes"})) {
    // Only the exact text "true" includes archived mailboxes; "1" or no parameter leaves them out.
    const bool archived = c.query("includeArchived") == "true";
    json out = json::array();
    for (const auto& m : c.d.mailboxes)
      if (archived || !m.value("archived", false)) out.push_back(m);
    return Reply::json(200, out);
  }
  if (c.is("GET", {"site-logo"}))
    return Reply::text(200, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml");
  if (root == "sandboxes") return sandbox_routes(c);
  if (root == "templates") return template_routes(c);
  if (root == "personalized-emails") return personalised_routes(c);
  return std::nullopt;
}

bool workspace_data_root(const std::vector<std::string>& seg) {
  static const std::vector<std::string> kRoots = {
      "audiences", "contacts",  "companies", "company-offers", "company-research", "personalized-emails",
      "templates", "sandboxes", "workspace", "mailboxes",      "site-logo"};
  if (seg.empty()) return false;
  // Of the auth paths only auth/me belongs here; the whole path is compared, so auth/me/x is
  // refused too.
  if (seg[0] == "auth") return seg == std::vector<std::string>{"auth", "me"};
  return std::find(kRoots.begin(), kRoots.end(), seg[0]) != kRoots.end();
}

namespace {

// Takes a request through fixed steps: scripted faults, enrichment, replay of a known
// Idempotency-Key, role check, routes, then storing the answer. The order carries meaning, since a
// step that answers early keeps the later ones from running. The workspace's data is made on the
// first use.
std::optional<Reply> route_in(World::State& st, Workspace& ws, const RecordedRequest& r,
                              const std::vector<std::string>& seg) {
  if (!ws.data) ws.data = std::make_shared<WorkspaceData>();
  WorkspaceData& d = *ws.data;
  const std::string path = r.path.substr(3);  // after "/v1"
  std::int64_t delay = 0;
  auto& faults = d.faults;
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (!fault_matches(*it, r, path)) continue;
    // Copied before the count goes down, because erase destroys the stored fault. With times 2 the
    // first hit leaves 1, and the second leaves 0 and removes it; a times of 0 or less still works
    // once.
    RouteFault f = *it;
    if (--it->times <= 0) faults.erase(it);
    // Without a status the request is carried out as usual and its answer gets the delay. The
    // break also means that one request uses up at most one fault.
    if (!f.status) {
      delay = f.delay_ms;
      break;
    }
    // Returns before any route runs, so the request changes nothing and its answer is not stored
    // under an Idempotency-Key.
    Reply reply = error_reply(*f.status, f.code.empty() ? "scripted" : f.code,
                              f.message.empty() ? fmt::format("Scripted answer {}.", *f.status) : f.message);
    if (f.retry_after) reply.with_header("Retry-After", *f.retry_after);
    reply.with_delay(std::chrono::milliseconds(f.delay_ms));
    return reply;
  }
  ws_settle_enrichment(st, d);
  // A write repeated with its Idempotency-Key gets the first answer again instead of a second change.
  const auto key = r.method == "GET" ? std::nullopt : r.header("Idempotency-Key");
  // Method, target and body together identify a write. The same key with any of them different
  // gets 422, not the old answer.
  const std::string fingerprint = r.method + " " + r.target + "\n" + r.body;
  if (key) {
    auto seen = d.remembered.find(*key);
    if (seen != d.remembered.end()) {
      if (seen->second.first != fingerprint)
        return error_reply(422, "idempotency_key_reused",
                           "This Idempotency-Key was already used for a different request.");
      // A copy, so the replay header does not end up on the stored answer.
      Reply again = seen->second.second;
      again.with_header("idempotency-replayed", "true");
      return again;
    }
  }
  std::optional<Reply> out;
  if (!role_allows(d.role, r, seg)) {
    out = error_reply(403, "forbidden", fmt::format("The {} role cannot do that.", d.role));
  } else {
    WsCtx ctx{st, ws, d, r, seg};
    // nullopt hands the request on to the next group, and the first answer wins. route_missing
    // closes the chain, as out is dereferenced below without a test.
    out = contacts_routes(ctx);
    if (!out) out = companies_routes(ctx);
    if (!out) out = misc_workspace_routes(ctx);
    if (!out) out = route_missing(r);
  }
  // Answers of 500 and above and 429 are not kept, so a retry with the same key is tried afresh.
  // Refusals below that are: a 403 once given for a key is repeated for it.
  if (key && out->status < 500 && out->status != 429 && out->kind == Reply::Kind::respond)
    d.remembered.emplace(*key, std::pair{fingerprint, *out});
  // Added after the answer is stored, so a replay does not inherit the delay.
  if (delay > 0) out->with_delay(std::chrono::milliseconds(delay));
  return out;
}

// nullopt means the name is not one of these controls. A control acts on the workspace its email
// names; without an email member the first workspace is used, while an email that matches none is
// an error.
std::optional<Reply> control_in(World::State& st, const std::string& name, const json& body) {
  static const std::vector<std::string> kNames = {"workspace-fault", "workspace-clear-faults",
                                                  "workspace-role",  "workspace-ai",
                                                  "workspace-trap",  "workspace-sent"};
  if (std::find(kNames.begin(), kNames.end(), name) == kNames.end()) return std::nullopt;
  // Taken once the name is known to belong here and held to the end, as everything below reads or
  // changes the shared world state.
  std::lock_guard lock(st.mutex);
  Workspace* ws = st.workspace.by_email(body.value("email", std::string()));
  if (!ws && !st.workspace.workspaces.empty() && !body.contains("email"))
    ws = &st.workspace.workspaces.front();
  if (!ws) return validation_reply({"email must name a workspace of this world"});
  if (!ws->data) ws->data = std::make_shared<WorkspaceData>();
  WorkspaceData& d = *ws->data;
  if (name == "workspace-fault") {
    auto f = read_route_fault(body);
    if (!f) return validation_reply({f.error()});
    // Faults are tried in the order they were added; pending counts those still waiting, this one
    // included.
    d.faults.push_back(std::move(*f));
    return Reply::json(200, {{"pending", d.faults.size()}});
  }
  if (name == "workspace-clear-faults") {
    d.faults.clear();
    return Reply::json(200, json::object());
  }
  if (name == "workspace-role") {
    const std::string role = body.value("role", std::string());
    if (role != "Owner" && role != "Admin" && role != "Developer" && role != "Viewer")
      return validation_reply({"role must be Owner, Admin, Developer or Viewer"});
    d.role = role;
    return Reply::json(200, {{"role", role}});
  }
  // workspace-sent: the personalised and company sends the workspace accepted, as they came.
  if (name == "workspace-sent") return Reply::json(200, {{"sent", d.sent}});
  if (name == "workspace-ai") {
    // Members left out keep their setting, and the reply shows all three as they now stand.
    // Negative times are raised to 0.
    if (body.contains("serverAi")) d.server_ai = body.value("serverAi", true);
    if (body.contains("enrichMs")) d.enrich_ms = std::max<std::int64_t>(0, body.value("enrichMs", 6000));
    if (body.contains("streamGapMs"))
      d.stream_gap_ms = std::max<std::int64_t>(0, body.value("streamGapMs", 40));
    return Reply::json(
        200, {{"serverAi", d.server_ai}, {"enrichMs", d.enrich_ms}, {"streamGapMs", d.stream_gap_ms}});
  }
  // workspace-trap: a message caught by a sandbox, as if an app had sent it there.
  WsSandbox* s = d.sandbox(body.value("sandboxId", std::string()));
  // Only a body without sandboxId falls back to the first sandbox; an id that matches none is an
  // error.
  if (!s && !body.contains("sandboxId") && !d.sandboxes.empty()) s = &d.sandboxes.front();
  if (!s) return validation_reply({"sandboxId must name a sandbox of that workspace"});
  const std::string id = d.next_id("msg-");
  const std::string subject = body.value("subject", std::string("Trapped message"));
  const std::string text = body.value("bodyText", std::string("Hello from the sandbox."));
  const json to = body.value("toAddresses", json::array({"someone@example.test"}));
  const std::string from = body.value("fromAddress", std::string("app@acme.example"));
  const std::string when = iso(st.now());
  // The envelope repeats the header addresses. sizeBytes is the text's length plus 200, so the
  // default 23-character text gives 223. raw names only the first recipient, and a first recipient
  // that is not a string throws here, before the message is stored.
  json m = {{"id", id},
            {"subject", subject},
            {"read", false},
            {"trappedAt", when},
            {"toAddresses", to},
            {"ccAddresses", json::array()},
            {"fromName", body.value("fromName", std::string("Acme App"))},
            {"fromAddress", from},
            {"bodyHtml", body.value("bodyHtml", json(nullptr))},
            {"bodyText", text},
            {"envelopeFrom", from},
            {"envelopeTo", to},
            {"transport", "smtp"},
            {"clientIp", "127.0.0.1"},
            {"sizeBytes", text.size() + 200},
            {"headers", {{{"name", "Subject"}, {"value", subject}}, {{"name", "From"}, {"value", from}}}},
            {"raw", fmt::format("From: {}\r\nTo: {}\r\nSubject: {}\r\n\r\n{}\r\n", from,
                                to.empty() ? "" : to[0].get<std::string>(), subject, text)}};
  s->messages.insert(s->messages.begin(), std::move(m));
  return Reply::json(200, {{"id", id}});
}

}  // namespace

// A member of the wrong type in a body is the caller's fault, never the world's end.
std::optional<Reply> workspace_data_route(World::State& st, Workspace& ws, const RecordedRequest& r,
                                          const std::vector<std::string>& seg) {
  try {
    // route_in reads members with value() and get(), which throw on a wrong type. The throw also
    // skips the storing step, so no answer is kept for that request's key.
    return route_in(st, ws, r, seg);
  } catch (const json::exception& e) {
    return validation_reply({fmt::format("the body does not read: {}", e.what())});
  }
}

std::optional<Reply> workspace_data_control(World::State& st, const std::string& name, const json& body) {
  try {
    return control_in(st, name, body);
  } catch (const json::exception& e) {
    // The lock control_in holds is released as the exception unwinds, before this reply is built.
    return validation_reply({fmt::format("the body does not read: {}", e.what())});
  }
}

}  // namespace fake_service::detail
