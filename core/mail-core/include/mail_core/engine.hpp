// The engine: the one shared state of the mail engine, built once per process
// by `open_engine` over the encrypted mail.db and alive until the process ends.
// Every engine module receives it; each member with state sits behind its own
// lock. The database connection is behind `db` and is reached only through a
// `DbGuard`: a function that needs the connection takes the held guard as a
// parameter, a function that takes the lock itself takes the `Engine`. The
// lock is not reentrant, is held for one statement, one read of a result set
// or one transaction, and never across a network wait, a sleep or a publish.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "mail_api/client.hpp"
#include "mail_base/runtime.hpp"
#include "mail_core/core_event.hpp"
#include "mail_core/guarded.hpp"
#include "mail_core/store/database.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/template_answers.hpp"

namespace mail_core {

// What the shell hands to `open_engine`.
struct OpenConfig {
  std::string api_base;                     // service base URL, "/v1" at its end
  std::filesystem::path data_dir;           // mail.db, files-cache and logs live here
  std::string db_key;                       // 64 lower-case hex characters; used for the key statement only
  bool background = false;                  // start diagnostics first, and the loops and crash reports last
  const mail_base::Clock* clock = nullptr;  // tests pass a manual clock; none means the real one
};

struct DeviceInfo {
  std::string name;      // the device label sent when signing in
  std::string platform;  // "windows", "android" or "other"
};

// One account's access token as kept in memory.
struct CachedToken {
  std::string token;
  std::int64_t expiry = 0;  // Unix seconds
};

// What the web interface shows; replaced by `set_view` (store/settings.hpp).
struct ViewState {
  bool focused = true;
  std::optional<std::string> account;
  std::string folder = "inbox";

  bool operator==(const ViewState&) const = default;
};

// A rate-limited answer of the service, remembered for every later call.
struct ApiBackoff {
  std::int64_t until = 0;  // Unix ms: no service call starts before it
  std::int64_t stamp = 0;  // Unix ms: the sync loop doubles its waits until it
};

enum class LiveMode : std::uint8_t { never = 0, focused = 1, always = 2 };

struct LiveSession;  // one running live session (live.hpp)

// The live loop's per-account bookkeeping: the running session and the
// generation it was started with, so a session that was stopped can never
// mark its account live again.
struct LiveAccountState {
  std::shared_ptr<LiveSession> session;
  std::uint64_t generation = 0;
};

struct LiveControl {
  std::set<std::string> up;                          // accounts whose live stream is up
  std::map<std::string, LiveAccountState> accounts;  // per-account bookkeeping
  std::int64_t session_ms = 2000;                    // read by the live sessions
  LiveMode mode = LiveMode::focused;
  std::uint64_t next_generation = 1;
};

// The templates the `template` call fetched, by (account id, template id as
// asked); previews and a draft's template read them (templates.hpp). An
// account's entries go when it is locked, signed out or removed.
struct TemplateCache {
  std::map<std::pair<std::string, std::string>, mail_records::TemplateView> entries;

  void forget_account(std::string_view account_id) {
    std::erase_if(entries, [&](const auto& entry) { return entry.first.first == account_id; });
  }
};

// A workspace login waiting for its two-factor code (memory only).
struct PendingTwoFactor {
  std::string email;  // the workspace e-mail as the login used it
  std::string challenge_token;
  std::string password;  // possibly empty (browser sign-in)
  bool ask_password = false;
};

// The browser (Google/Apple) sign-in in progress: its PKCE verifier and which
// provider the last start was for, each behind its own mutex.
struct PendingBrowserSignIn {
  Guarded<std::optional<std::string>> verifier;
  Guarded<std::optional<std::string>> provider;
};

struct Engine;

// Proof that the caller holds the engine's database lock, and the way to the
// connection. Construct one to take the lock; it is released when the guard
// ends. Never construct a second one on the same thread while one lives.
class DbGuard {
 public:
  explicit DbGuard(Engine& engine);
  ~DbGuard();
  DbGuard(const DbGuard&) = delete;
  DbGuard& operator=(const DbGuard&) = delete;

  Database& db() { return *db_; }
  Database* operator->() { return db_; }

 private:
  std::unique_lock<std::mutex> lock_;
  Database* db_;
};

// Whether the calling thread holds a DbGuard.
bool db_guard_held();

// In debug builds a broken invariant when the calling thread holds a DbGuard:
// called before a service request, a wait or a publish.
void assert_no_db_guard(const char* where);

// Always held through a shared reference (open_engine answers one), so a task
// started from any engine call can keep the engine alive: shared_from_this().
struct Engine : std::enable_shared_from_this<Engine> {
  Engine(std::filesystem::path data_dir, Database db, mail_api::ApiClient api, const mail_base::Clock& clock);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Never change after the open.
  const mail_api::ApiClient api;  // the service client; copies share its connections
  const std::filesystem::path data_dir;
  const mail_base::Clock& clock;

  mail_base::Broadcast<CoreEvent> events{256};

  Guarded<std::map<std::string, CachedToken>> token_cache;
  // One lock per account so that one session renewal per account runs at a
  // time; held across the renewal request only. The map's own lock is held
  // only to find or insert an entry (`renew_lock`).
  Guarded<std::map<std::string, std::shared_ptr<std::mutex>>> renew_locks;
  Guarded<DeviceInfo> device_info;
  Guarded<ViewState> view;
  mail_base::WakeSignal sync_wake;
  mail_base::WakeSignal change_wake;
  mail_base::WakeSignal outbox_wake;
  mail_base::WakeSignal live_wake;
  mail_base::WakeSignal sign_in_wake;  // ends a browser sign-in's wait between two polls
  Guarded<std::optional<PendingTwoFactor>> pending_two_factor;
  PendingBrowserSignIn browser_sign_in;
  Guarded<LiveControl> live_control;
  Guarded<ApiBackoff> backoff;
  Guarded<TemplateCache> template_cache;
  // Account id -> Unix ms before which no push registration is tried again.
  Guarded<std::map<std::string, std::int64_t>> push_retry;
  // Files the user chose to attach, by canonical path, with the Unix ms until
  // which `attach` may read them (draft_attachments.hpp).
  Guarded<std::map<std::string, std::int64_t>> attach_grants;
  // Destinations the user chose in a save dialog, likewise (diagnostics.hpp).
  Guarded<std::map<std::string, std::int64_t>> save_grants;

  // The renewal lock of one account, made on first use.
  std::shared_ptr<std::mutex> renew_lock(const std::string& account_id);

 private:
  friend class DbGuard;
  std::mutex db_mutex_;
  Database db_;
};

// Sends one event to every subscriber; dropped when there is none. Never
// waits and never fails. Must not be called while holding a DbGuard.
void publish_event(Engine& engine, CoreEvent event);

// Opens the engine over data_dir/mail.db, step by step: the data directory,
// the keyed connection and its pragmas, the schema, the token cache, the purge
// of long-locked accounts, the files-cache sweep, the outbox reset and the
// crash-sharing choice; with `background` also diagnostics, the loops and the
// crash-report task. Blocks the calling thread; a failed step answers its
// error and nothing further runs (what earlier steps did stays done).
[[nodiscard]] std::expected<std::shared_ptr<Engine>, mail_records::CoreError> open_engine(OpenConfig config);

// Starts the four background loops (sync, pending operations, outbox, live),
// each on its own detached thread holding its own reference to the engine.
void start_engine(const std::shared_ptr<Engine>& engine);

}  // namespace mail_core
