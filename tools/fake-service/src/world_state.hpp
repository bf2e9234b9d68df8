// The world's state and the helpers its endpoint files share. Every function
// here expects the caller to hold State::mutex.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fake_service/world.hpp"
#include "mail_base/utf8.hpp"

namespace fake_service::detail {

using nlohmann::json;

struct Blob {
  std::string id;
  std::string filename;
  std::string content_type;
  std::string bytes;
  json verdicts = json::object();  // "safety" and "fileSafety" as seeded
  // How GET .../parts/{id} delivers the bytes: after a pause between the
  // headers and the body ("delayMs"), or cut off after this many bytes with
  // the full length promised ("truncateAfter").
  std::int64_t delay_ms = 0;
  std::optional<std::size_t> truncate_after;
  // The size the message view declares, when a test wants it to lie.
  std::optional<std::size_t> declared_size;
};

struct Message {
  // The row's members and the detail's own ones (bodyText, bodyHtml,
  // authentication, safety), without attachments and receivedAt.
  json fields = json::object();
  std::vector<Blob> attachments;
  std::int64_t received_ms = 0;

  std::string id() const { return fields.value("id", std::string()); }
  std::string folder() const { return fields.value("folder", std::string()); }
};

struct Change {
  std::uint64_t seq = 0;
  std::string id;
  std::string kind;  // "created", "updated", "deleted"
};

struct Device {
  std::string id, name, platform;
  std::int64_t created_ms = 0, last_used_ms = 0;
};

struct Mailbox {
  std::string id, address, password, display_name, color;
  bool can_manage = true;
  std::optional<std::uint64_t> max_addresses;
  json aliases = json::array();  // AliasView objects
  json labels = json::array();   // LabelView objects
  std::vector<Message> messages;
  std::vector<Change> feed;
  std::uint64_t feed_seq = 0;
  bool feed_reset_next = false;
  std::map<std::string, Blob> uploads;  // uploaded, not yet sent
  std::vector<Device> devices;
  std::optional<json> push;
  json sent_log = json::array();  // every accepted send body, for tests and the state dump

  Message* find(std::string_view id);
  std::string domain() const { return address.substr(address.find('@') + 1); }
};

struct Session {
  std::string mailbox_id;
  std::string device_id;
  std::int64_t expires_ms = 0;
};

struct Remembered {
  std::string fingerprint;
  Reply reply;
};

// A scripted fault of a route: answered in place of the route, or (without a
// status) the route's own answer, worked out when the request arrives and held
// back by the delay, as a slow service answers what it read before.
struct RouteFault {
  std::string method = "*";
  std::string path;  // after "/v1", without the query; a trailing "*" matches any rest
  std::optional<int> status;
  std::string code, message;
  std::optional<std::string> retry_after;
  std::int64_t delay_ms = 0;
  // Mailbox routes only: the request waits this long before the world reads
  // it, so its answer tells what the world became meanwhile (a busy service).
  std::int64_t stall_ms = 0;
  int times = 1;
};

bool fault_matches(const RouteFault& f, const RecordedRequest& r, std::string_view path);
// Reads the body of a "workspace-fault" or "mail-fault" control; the text
// names what is wrong with it.
std::expected<RouteFault, std::string> read_route_fault(const json& body);

struct TemplatesWorld;  // world_templates.cpp

struct PendingEvent {
  std::string channel, event, data;
};

// A file of a mailbox's Files list seeded through the "files" control, and
// how its download behaves.
struct ListedFile {
  json row;                                // the FileRow as listed (id, filename, contentType, kind, ...)
  std::string bytes;                       // the content
  std::string download = "normal";         // "normal", "slow", "truncated", "chunked"
  std::optional<std::string> disposition;  // the Content-Disposition header, when not the usual one
};

// The Files list state: seeded files per mailbox, the attachable flag the
// list answers, whether the route exists at all, and how many downloads ran.
struct FilesState {
  std::map<std::string, std::vector<ListedFile>> seeded;  // mailbox id -> files, in list order
  bool attachable = true;
  bool unavailable = false;  // the service answers its "Cannot GET" for every Files path
  std::uint64_t downloads = 0;
};

struct WorkspaceData;  // workspace_data.hpp

// A workspace (operator) account: its e-mail, password, optional two-factor
// code and the mailboxes it may hand out, by address.
struct Workspace {
  std::string email, password;
  std::optional<std::string> two_factor_code;  // the code its authenticator shows
  std::vector<std::string> mailboxes;
  json audiences = json::array();       // WsAudience objects, answered as seeded
  json contacts = json::array();        // WsContact objects
  json companies = json::array();       // CompanyDetail objects (the list leaves out "people")
  std::shared_ptr<WorkspaceData> data;  // what the workspace API serves, made from the lists above
};

struct TwoFactorChallenge {
  std::string email;
  std::int64_t expires_ms = 0;
};

struct OperatorSession {
  std::string email;
  std::int64_t expires_ms = 0;
};

// Everything of the workspace endpoints, kept apart from the mailboxes.
struct WorkspaceWorld {
  std::vector<Workspace> workspaces;
  std::map<std::string, TwoFactorChallenge> challenges;  // challenge token -> login waiting for its code
  std::map<std::string, OperatorSession> operator_tokens;
  std::map<std::string, std::string> browser_done;  // PKCE challenge -> workspace e-mail, once completed
  std::int64_t operator_lifetime_s = 6 * 86'400;
  Workspace* by_email(std::string_view email);
};

// What the drafts routes keep beyond the messages of the Drafts folder.
struct DraftsState {
  // false: the service answers its drafts routes as routes it does not
  // serve at all, the way a service without drafts does.
  bool served = true;
};

}  // namespace fake_service::detail

namespace fake_service {
struct World::State {
  WorldOptions options;
  mutable std::mutex mutex;
  std::vector<detail::Mailbox> mailboxes;
  std::map<std::string, detail::Session> sessions;  // access token -> session
  std::map<std::string, detail::Session> refresh;   // refresh token -> session (expiry unused)
  std::map<std::pair<std::string, std::string>, detail::Remembered> remembered;
  std::int64_t clock_offset_ms = 0;
  std::int64_t last_stamp = 0;
  std::uint64_t counter = 0;
  FakeServer* server = nullptr;
  std::vector<detail::PendingEvent> events;           // pushed once the mutex is released
  bool refuse_refresh = false;                        // every refresh answers 401 (tests)
  detail::FilesState files;                           // world_files.cpp
  std::string control_token;                          // what "/__control" requests must carry
  detail::WorkspaceWorld workspace;                   // world_workspace.cpp
  detail::DraftsState drafts;                         // world_drafts.cpp
  std::vector<detail::RouteFault> mail_faults;        // "mail-fault": used up in order
  std::shared_ptr<detail::TemplatesWorld> templates;  // made at first use

  std::int64_t now() const;
  // `now()`, but strictly later than every stamp before: message times stay unique.
  std::int64_t stamp();
  std::string new_id(std::string_view prefix);
  std::string new_secret(std::string_view prefix);
  detail::Mailbox* by_id(std::string_view id);
  detail::Mailbox* by_address(std::string_view address);
  void push(const detail::Mailbox& mailbox, std::string event, const nlohmann::json& data);
  void record_change(detail::Mailbox& mailbox, const std::string& id, std::string kind);
  // Moves scheduled sends whose time has come to Sent and delivers them.
  void run_due_sends();
  // Delivers a copy of `sent` into every local recipient's inbox.
  void deliver_copies(const detail::Mailbox& sender, const detail::Message& sent);
  // Adds an inbound message to a mailbox: feed entry and event. Answers its id.
  std::string add_inbound(detail::Mailbox& to, detail::Message message);
};

namespace detail {

// Each conversation's message count and whether the mailbox's owner wrote in
// it, by the conversation's id as JSON text: worked out in one pass for the
// rows of a page, which would otherwise each walk the whole mailbox.
struct ThreadFacts {
  std::uint32_t count = 0;
  bool has_me = false;
};
using ThreadIndex = std::unordered_map<std::string, ThreadFacts>;
ThreadIndex thread_index(const Mailbox& mailbox);

// Row and detail JSON of a stored message; `threads` (of the same mailbox, as
// it is now) spares the walk over the mailbox.
json row_json(const Mailbox& mailbox, const Message& message, const ThreadIndex* threads = nullptr);
json detail_json(const Mailbox& mailbox, const Message& message);
// The verdict the service gives a file that reaches an address: what its name
// and first bytes say it is (only names and a program's first bytes are read).
json examine_file(const Blob& blob);
json attachment_view(const Blob& blob);

// Reads one seeded or delivered message; the error names the member at fault.
std::optional<std::string> read_message(World::State& state, const Mailbox& mailbox, const json& in,
                                        Message& out);

// The service's error answers.
Reply error_reply(int status, std::string_view code, std::string_view message, const json& detail = nullptr);
Reply validation_reply(std::vector<std::string> messages);
Reply route_missing(const RecordedRequest& request);

std::string trim_ws(std::string_view s);
// The stand-in's one base64: the URL-safe form without padding (tokens,
// PKCE challenges) and the decoder of the standard form in request bodies.
std::string base64url(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

// Sessions (world_auth.cpp): an access token shaped like an unsigned JSON
// Web Token whose "exp" claim is the session's end; the controls
// "refuse-refresh" {"on": bool} and "revoke" {"mailbox": address}, which ends
// every session and refresh token of the mailbox (nullopt for other names).
std::string jwt_like_token(World::State& state, const std::string& subject, const std::string& email,
                           std::int64_t expires_ms);
std::optional<Reply> auth_control(World::State& state, const std::string& name, const json& body);

// Helpers of the mail endpoints that the Files endpoints share (world_mail.cpp).
std::vector<std::string> split_addresses(std::string_view text);
std::string file_kind(std::string_view content_type, std::string_view filename);
// The Files id of a message attachment: a UUID made from the part's id, the
// form the service gives its files, stable for as long as the part lives.
std::string files_id_for(std::string_view part_id);
std::optional<std::size_t> read_offset_cursor(std::string_view cursor);
std::optional<std::uint32_t> read_limit(const RecordedRequest& r, std::uint32_t fallback, bool& bad);
std::optional<std::string> query_value(const RecordedRequest& r, std::string_view key);
std::vector<const Message*> sorted(const Mailbox& mb);

// The Files list and file downloads (world_files.cpp), and the control
// "files" {"mailbox", "files": [...], "attachable", "unavailable"}; nullopt
// when no route matches.
std::optional<Reply> files_route(World::State& state, Mailbox& mailbox, const RecordedRequest& request,
                                 const std::vector<std::string>& seg);
std::optional<Reply> files_control(World::State& state, const std::string& name, const json& body);
json files_state(const World::State& state);

// A fresh mailbox session for this device (a new device row), as
// POST /mailbox-auth/login answers it.
json login_response(World::State& state, Mailbox& mailbox, const json& device);

// Workspace endpoints (world_workspace.cpp): the workspace login, its
// two-factor step and renewal, the operator's mailbox sessions, the workspace
// side of the unified sign-in and the browser sign-in poll. Answered before
// any mailbox session is looked for; nullopt for other routes.
std::optional<Reply> workspace_route(World::State& state, const RecordedRequest& request,
                                     const std::vector<std::string>& seg);
// The seed's "workspaces"; the text names the first problem.
std::optional<std::string> load_workspaces(World::State& state, const json& seed);
// The controls "browser-sign-in" {"challenge", "email"}, "workspace-mailboxes"
// {"email", "mailboxes": [address]} and "expire-operator" {"email"}; takes the
// mutex itself. nullopt for other names.
std::optional<Reply> workspace_control(World::State& state, const std::string& name, const json& body);

// Drafts (world_drafts.cpp): answers the drafts requests that need more than
// mail_route's writes (a service without drafts, a reply to a message that is
// gone), or nullopt to leave them to it; and the controls "drafts-route"
// {"served": bool} and "edit-draft" {"mailbox", "id", and any of "subject",
// "body", "to"}, an edit made on another device (nullopt for other names).
std::optional<Reply> drafts_route(World::State& state, Mailbox& mailbox, const RecordedRequest& request,
                                  const std::vector<std::string>& seg);
std::optional<Reply> drafts_control(World::State& state, const std::string& name, const json& body);

// Reading endpoints: part downloads with their delivery modes. nullopt when
// no route matches.
std::optional<Reply> reading_route(World::State& state, Mailbox& mailbox, const RecordedRequest& request,
                                   const std::vector<std::string>& seg);

// Mail endpoints (messages, feed, events, send, drafts, attachments);
// nullopt when no route matches. `seg` are the decoded path segments after "/v1".
std::optional<Reply> mail_route(World::State& state, Mailbox& mailbox, const Session& session,
                                const RecordedRequest& request, const std::vector<std::string>& seg);

// Templates, signatures, template pictures and recurring sends
// (world_templates.cpp). A mailbox seed may hold "templates" [{id, publicId,
// name, status, subject, preheader, html, required, optional, updatedAt}],
// "signatures" [{address, name, html}] and "templateAssets" [{id,
// contentType, base64}]; the picture route needs no token.
void reset_templates(World::State& state);
std::optional<std::string> load_templates(World::State& state, const Mailbox& mailbox, const json& seed);
std::optional<Reply> template_asset_route(World::State& state, const RecordedRequest& request,
                                          const std::vector<std::string>& seg);
std::optional<Reply> templates_route(World::State& state, Mailbox& mailbox, const RecordedRequest& request,
                                     const std::vector<std::string>& seg);
// The recurring sends of the mailbox for the state dump.
json templates_state(const World::State& state, const Mailbox& mailbox);

}  // namespace detail
}  // namespace fake_service
