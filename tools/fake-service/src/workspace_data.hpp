// The records of one workspace as the workspace API serves them (contacts,
// audiences, companies, offers, sandboxes, templates, settings), and the
// helpers its route files share. Every function expects the caller to hold
// World::State::mutex.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "world_state.hpp"

namespace fake_service::detail {

// One contact. `rec` keeps the members as seeded or written (id, name, email,
// role, phone, status, heldOutOfMarketing, createdAt and anything else); the
// company and the audiences are held apart and put back when it is answered.
struct WsContactRow {
  json rec = json::object();
  std::vector<std::string> audience_ids;
  json audience_refs = json::object();    // audience id -> the seed's own {id, name, color}
  std::optional<std::string> company_id;  // a company of this workspace
  json raw_company = nullptr;             // a seeded company object naming no company here
  std::string link = "nomatch";           // "domain", "manual", "removed", "personal", "nomatch"
  std::string id() const { return rec.value("id", std::string()); }
  std::string email() const { return rec.value("email", std::string()); }
};

struct WsAudienceRow {
  json rec = json::object();          // id, name, color
  std::optional<std::int64_t> count;  // a seeded count, kept until the members change
};

// A company record as the company pages read it; `running_until` is when a
// running enrichment ends on the world's clock.
struct WsCompanyRow {
  json rec = json::object();
  std::optional<std::int64_t> enrich_started, running_until;
  // The scores estimated before a person picked categories: what going back
  // to automatic brings back.
  std::optional<json> auto_scores;
  // The fields an enrichment filled that nobody has changed since: a later run fills them again
  // instead of counting them as kept for the person.
  std::set<std::string> from_run;
  std::string id() const { return rec.value("id", std::string()); }
};

struct WsSandbox {
  json rec = json::object();   // id, name, projectLabel, color, slug, messageCap, inboxAddress, ...
  std::vector<json> messages;  // trapped messages, newest first, each with "raw" and "read"
  std::string api_token;
};

struct WorkspaceData {
  std::string role = "Owner";  // "Owner", "Admin", "Developer" or "Viewer"
  std::string user_name;
  std::vector<WsContactRow> contacts;
  std::vector<WsAudienceRow> audiences;
  std::vector<WsCompanyRow> companies;
  std::vector<json> offers;
  std::vector<WsSandbox> sandboxes;
  std::vector<json> templates;  // each with "html"
  json mailboxes = json::array();
  json workspace = json::object();               // name, postalAddress
  json agent_settings = nullptr;                 // null: the defaults
  json agent_updated = nullptr;                  // {"at", "by"} of the last change
  json research_keys = json::object();           // provider -> {"hint", "updatedAt"}
  std::map<std::string, std::string> ai_tokens;  // token of /ai/context -> company id
  json sent = json::array();                     // personalised and company sends accepted
  std::vector<RouteFault> faults;                // scripted, used up in order
  bool server_ai = true;                         // the API server has an AI provider installed
  std::int64_t enrich_ms = 6000;                 // how long an enrichment runs on the world's clock
  std::int64_t stream_gap_ms = 40;               // pause between the lines of an assist stream
  std::uint64_t counter = 1000;                  // new ids stay clear of the seed's and the demo's own
  // Writes sent with an Idempotency-Key: key -> the request's fingerprint and the answer given.
  std::map<std::string, std::pair<std::string, Reply>> remembered;
  std::string next_id(std::string_view prefix) { return std::string(prefix) + std::to_string(++counter); }

  WsContactRow* contact(std::string_view id);
  WsCompanyRow* company(std::string_view id);
  WsCompanyRow* company_by_domain(std::string_view domain);
  WsAudienceRow* audience(std::string_view id);
  WsSandbox* sandbox(std::string_view id);
  json* offer(std::string_view id);
  json* template_rec(std::string_view id);
};

// The workspace records of a seed's workspace entry: the given lists as they
// stand, and with "demo": true a generated demo workspace for every list not
// given. The text names the first problem.
std::optional<std::string> load_workspace_data(World::State& st, Workspace& ws, const json& in);

// Every route under "/v1" that the workspace API serves for a signed-in
// operator of `ws` (faults first); nullopt for paths outside it.
std::optional<Reply> workspace_data_route(World::State& st, Workspace& ws, const RecordedRequest& r,
                                          const std::vector<std::string>& seg);
// Whether the first path segment belongs to the workspace API.
bool workspace_data_root(const std::vector<std::string>& seg);

// The controls "workspace-fault", "workspace-role", "workspace-ai",
// "workspace-trap" and "workspace-clear-faults"; take the mutex themselves.
std::optional<Reply> workspace_data_control(World::State& st, const std::string& name, const json& body);

// Shared by the route files.
struct WsCtx {
  World::State& st;
  Workspace& ws;
  WorkspaceData& d;
  const RecordedRequest& r;
  const std::vector<std::string>& seg;
  std::optional<std::string> query(std::string_view key) const;
  json body() const { return r.json_body(); }
  // Whether the request is this method and path ("*" matches any one segment).
  bool is(std::string_view method, std::initializer_list<std::string_view> path) const;
  bool is(std::string_view method, std::span<const std::string_view> path) const;
};

std::string ws_lower(std::string_view s);
std::string ws_domain_of_email(std::string_view email);
bool ws_personal_domain(std::string_view domain);
bool ws_valid_email(std::string_view email);
// The company of a website or domain text ("https://www.Acme.example/about" -> "acme.example").
std::optional<std::string> ws_domain_of_site(std::string_view website);
json ws_contact_json(const WorkspaceData& d, const WsContactRow& c);
json ws_company_json(const World::State& st, WorkspaceData& d, WsCompanyRow& c, bool detail);
json ws_company_ref(const WsCompanyRow& c);
std::int64_t ws_audience_count(const WorkspaceData& d, const WsAudienceRow& a);
void ws_autolink(WorkspaceData& d, WsContactRow& c);
void ws_settle_enrichment(World::State& st, WorkspaceData& d);
std::vector<std::vector<std::string>> ws_parse_csv(std::string_view text);
// The text of an uploaded file as UTF-8: UTF-8 as it is (a byte-order mark dropped), UTF-16 with a
// byte-order mark (or, without one, with every other byte zero) decoded, any other bytes read as
// Latin-1. nullopt for a file that is not text (a picture, an archive, a spreadsheet's binary).
std::optional<std::string> ws_file_text(std::string_view bytes);
// The refusal of an import file above `limit` bytes or not text; nullopt when it may be read, and
// then `content` holds its text as UTF-8.
std::optional<Reply> ws_refuse_import_file(std::string& content, std::size_t limit, std::string_view kind,
                                           int megabytes);
std::string ws_csv_cell(std::string_view text);
// A cell read back: the apostrophe that ws_csv_cell put before a formula taken off.
std::string ws_csv_unguard(std::string cell);
// "ada.lovelace@example.com" -> "Ada Lovelace": the name of a row that gives none.
std::string ws_name_from_email(std::string_view email);
// An assist answer: the lines given, then a result line, as lines of JSON sent one by one.
Reply ws_assist_stream(const WorkspaceData& d, std::vector<json> lines);
std::optional<std::int64_t> ws_int(std::string_view text);

// Route families (world_contacts.cpp, world_companies.cpp, routes_workspace.cpp).
std::optional<Reply> contacts_routes(WsCtx& c);
std::optional<Reply> companies_routes(WsCtx& c);
std::optional<Reply> misc_workspace_routes(WsCtx& c);

// The demo workspace (workspace_demo.cpp): fills every list the seed left out.
void ws_generate_demo(World::State& st, Workspace& ws, WorkspaceData& d, bool contacts, bool audiences,
                      bool companies, std::size_t contact_count = 320);

}  // namespace fake_service::detail
