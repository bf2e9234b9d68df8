// A small in-memory Ornevo: mailboxes with passwords and sessions, templates,
// signatures and recurring sends (world_templates.cpp), messages in
// folders, the change feed, the live event stream, drafts, sends, uploaded
// attachments and the Files list, answered under "/v1" on a FakeServer, plus
// test-only controls under "/__control". Seeded from JSON (see
// tools/fake-service/demo-world.json for the shape). Every member is safe to
// call from any thread; one mutex guards the whole world.
//
//   fake_service::FakeServer server;
//   fake_service::World world;
//   world.load(seed_json);          // std::expected<void, std::string>
//   world.attach(server);           // unscripted requests now reach the world
//   ... scripted replies (server.on / once) still win over the world ...
//
// Idempotency: a request with an "Idempotency-Key" is remembered per caller
// (the mailbox of its token, or nobody) and key; the same key with the same
// method, target and body answers the first answer again with the header
// "idempotency-replayed: true"; the same key with a different request answers
// 422 "idempotency_key_reused". Answers of 500 and above are not remembered.
//
// Workspaces (seed "workspaces": [{"email", "password", "twoFactorCode", "mailboxes": [address],
// "audiences", "contacts", "companies", "role", "userName", "workspaceName", "postalAddress", "demo"}]):
// the workspace API (workspace_data.hpp) serves the seeded lists as given; "demo": true makes every list
// the seed leaves out (a few hundred contacts, a few dozen companies, audiences, offers, templates,
// sandboxes with trapped mail), the same on every run; "demoContacts": n makes n demo contacts (320 by
// default), for measuring the pages over a large list.
// POST /auth/login and the unified sign-in answer an operator token, or with a
// "twoFactorCode" a challenge that POST /auth/2fa/login completes within 300 s
// (401 "invalid_code", 401 "challenge_expired"); POST /mailbox-auth/operator
// hands out one mailbox session per listed mailbox.
//
// Controls (JSON bodies). Each needs the header "X-Control-Token" with the
// world's control token (random per world unless set), and is refused with 403
// when it carries an "Origin" header: a web page in a browser on this machine
// can reach the port but must not drive the world.
//   POST /__control/deliver   {"to": address, "from", "fromName", "subject", "bodyText", "bodyHtml",
//                              "folder", "attachments": [...]}  -> {"id"}: new mail, feed entry, event
//   POST /__control/event     {"mailbox": address, "event": name, "data": json}: pushed to its streams
//   POST /__control/end-streams {"mailbox": address (optional)}: clean end of its streams
//   POST /__control/drop-streams {"mailbox": address (optional)}: connections cut mid-body
//   POST /__control/expire-tokens {"mailbox": address (optional)}: access tokens stop working
//   POST /__control/set-password {"mailbox": address, "password"}: every session of it ends
//   POST /__control/refuse-refresh {"on": bool}: every token refresh answers 401 while on
//   POST /__control/revoke    {"mailbox": address}: every session and refresh token of it ends
//   POST /__control/feed-reset {"mailbox": address}: the next feed page answers reset
//   POST /__control/move      {"mailbox": address, "id", "folder"}: moved elsewhere, a feed entry
//   POST /__control/delete    {"mailbox": address, "id"}: gone from the mailbox, a feed removal
//   POST /__control/advance   {"ms": n}: moves the world's clock (scheduled sends fall due)
//   POST /__control/mail-fault {"method" ("*" by default), "path" (after "/v1"; a trailing "*" matches
//                              any rest), "status", "code", "message", "retryAfter", "delayMs", "times" (1 by
//                              default)}: the next matching mailbox API calls answer that error, or without
//                              a status, the answer as the world stands when the request arrives, sent only
//                              after the delay (a slow service whose answer crosses later changes); with
//                              "stallMs" the request waits that long before the world reads it, and its
//                              answer tells what the world became meanwhile (a busy service)
//   POST /__control/mail-clear-faults {}: no scripted mailbox fault is left
//   POST /__control/script    {"method", "path", "status", "headers": {..}, "body": json | "text": str}
//                              one-shot scripted reply on the server
//   POST /__control/files     {"mailbox": address, "files": [{"id", "filename", "contentType", "content" |
//                              "contentBase64", "repeat", "kind", "direction", "counterpart", "occurredAt",
//                              "message", "fileSafety", "sizeBytes", "download":
//                              "normal"|"slow"|"truncated"|"chunked", "disposition"}], "attachable": bool,
//                              "unavailable": bool}: the mailbox's Files list (before its messages'
//                              attachments); "unavailable" makes every Files path answer as a route the
//                              service does not serve
//   POST /__control/browser-sign-in {"email": workspace, "challenge": PKCE challenge}: the browser
//                              sign-in of that challenge completes as that workspace
//   POST /__control/workspace-mailboxes {"email": workspace, "mailboxes": [address]}: what it hands out
//   POST /__control/expire-operator {"email": workspace}: its operator tokens stop working
//   POST /__control/workspace-password {"email": workspace, "password": text}: its sign-in takes that now
//   POST /__control/workspace-fault {"email" (default: the first workspace), "method" ("*" by default),
//                              "path" (after "/v1"; a trailing "*" matches any rest), "status", "code",
//                              "message", "retryAfter", "delayMs", "times" (1 by default)}: the next
//                              matching workspace API calls answer that error (with Retry-After when
//                              given), or without a status, their own answer after the delay
//   POST /__control/workspace-clear-faults {"email"}: no scripted fault is left
//   POST /__control/workspace-role {"email", "role": "Owner"|"Admin"|"Developer"|"Viewer"}: GET /auth/me's
//                              role, and which changes the workspace API lets through
//   POST /__control/workspace-ai {"email", "serverAi": bool, "enrichMs": n, "streamGapMs": n}: whether the
//                              API server has an AI installed, how long an enrichment runs on the
//                              world's clock (see "advance"), the pause between streamed lines
//   POST /__control/workspace-trap {"email", "sandboxId", "subject", "bodyText", "bodyHtml", "fromAddress",
//                              "fromName", "toAddresses"}: a message trapped by a sandbox
//   GET  /__control/state     the world as JSON (mailboxes, folders, message ids, drafts, sends)
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "fake_service/fake_server.hpp"

namespace fake_service {

struct WorldOptions {
  std::int64_t token_lifetime_s = 3600;  // sent as the text "expiresIn"
  std::uint64_t heartbeat_ms = 25000;    // announced in the stream's "ready" event
  std::uint64_t max_attachment_bytes = 10 * 1024 * 1024;
  std::uint64_t max_message_bytes = 25 * 1024 * 1024;
  std::uint32_t max_attachment_count = 20;
};

class World {
 public:
  World();
  explicit World(WorldOptions options);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Replaces the world with the seed; on error the world is left empty and the
  // text names the first problem ("mailboxes[0].address: missing").
  [[nodiscard]] std::expected<void, std::string> load(const nlohmann::json& seed);

  // Routes the server's unscripted requests to this world and lets the world
  // push events to its streams. The world's state lives on inside the server
  // for as long as the server may call it; the server must outlive every
  // direct call (deliver, advance_clock) that pushes events to it.
  void attach(FakeServer& server);

  // Answers one request under "/v1" or "/__control"; nullopt for other paths.
  std::optional<Reply> handle(const RecordedRequest& request);

  // The token every control request must carry; set_control_token replaces it
  // (an empty text is ignored).
  std::string control_token() const;
  void set_control_token(std::string token);
  // A control request as a test's own client would send it, token included.
  RecordedRequest control_request(std::string method, std::string_view name,
                                  const nlohmann::json& body = nlohmann::json::object()) const;
  // Runs one control in process: the reply, or nullopt for an unknown path.
  std::optional<Reply> control(std::string_view name, const nlohmann::json& body = nlohmann::json::object());

  // Test-side forms of the controls above.
  std::string deliver(const nlohmann::json& message);
  void advance_clock(std::int64_t ms);
  void expire_tokens(std::optional<std::string> address = {});
  // Pushes a "heartbeat" event to every open stream (the program does this on a timer).
  void heartbeat();
  nlohmann::json state() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Unix milliseconds as "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string rfc3339_millis(std::int64_t ms);
// Reads an RFC 3339 date-time ("2024-03-01T10:00:00.5+02:00", "...Z") as Unix ms.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

}  // namespace fake_service
