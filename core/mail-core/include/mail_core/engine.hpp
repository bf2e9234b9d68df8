// The engine: the one shared state of the mail engine, built once per process
// by `open_engine` over the encrypted mail.db and alive until the process ends.
// Every engine module receives it; each member with state sits behind its own
// lock. The database and its lock are the `Store` it holds
// (mail_core/store/store.hpp): the modules above the store take the Engine
// and hand `store()` down to the store's functions, which take nothing else.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mail_api/client.hpp"
#include "mail_base/runtime.hpp"
#include "mail_core/core_event.hpp"
#include "mail_core/guarded.hpp"
#include "mail_core/store/database.hpp"
#include "mail_core/store/store.hpp"
#include "mail_records/errors.hpp"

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

// What the web interface shows; replaced by `set_view`.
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

struct Engine;

// Each module's own state (see `Engine::auth_state` and the rest).
struct AuthState;
struct LiveState;
struct TemplatesState;
struct PushState;
struct ComposeState;
struct DiagnosticsState;
struct WorkspaceState;

// Always held through a shared reference (open_engine answers one), so a task
// started from any engine call can keep the engine alive: shared_from_this().
struct Engine : std::enable_shared_from_this<Engine> {
  Engine(std::filesystem::path data_dir, Database db, mail_api::ApiClient api, const mail_base::Clock& clock);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // Never change after the open.
  const mail_api::ApiClient api;  // the service client; copies share its connections
  const std::filesystem::path data_dir;
  const mail_base::Clock& clock;

  mail_base::Broadcast<CoreEvent> events{256};

  // Shared by several modules, or set by the shell.
  Guarded<DeviceInfo> device_info;
  Guarded<ViewState> view;
  mail_base::WakeSignal sync_wake;
  mail_base::WakeSignal change_wake;
  mail_base::WakeSignal outbox_wake;
  mail_base::WakeSignal live_wake;
  mail_base::WakeSignal sign_in_wake;  // ends a browser sign-in's wait between two polls
  Guarded<ApiBackoff> backoff;

  // The database: its connections, their lock, the order of the service's
  // answers. The store's functions take this, not the engine.
  Store& store() { return store_; }

  // What one module alone keeps, declared in that module's private header
  // (auth/auth_state.hpp, live/live_state.hpp, ...): only the files that use a
  // module's state include it.
  AuthState& auth_state() { return *auth_state_; }
  LiveState& live_state() { return *live_state_; }
  TemplatesState& templates_state() { return *templates_state_; }
  PushState& push_state() { return *push_state_; }
  ComposeState& compose_state() { return *compose_state_; }
  DiagnosticsState& diagnostics_state() { return *diagnostics_state_; }
  WorkspaceState& workspace_state() { return *workspace_state_; }

 private:
  // Before the connection, so they end after it, as they always have.
  std::unique_ptr<AuthState> auth_state_;
  std::unique_ptr<LiveState> live_state_;
  std::unique_ptr<TemplatesState> templates_state_;
  std::unique_ptr<PushState> push_state_;
  std::unique_ptr<ComposeState> compose_state_;
  std::unique_ptr<DiagnosticsState> diagnostics_state_;
  std::unique_ptr<WorkspaceState> workspace_state_;
  // After the modules' state, so it ends first, as the connection always has.
  Store store_;
};

// Sends one event to every subscriber; dropped when there is none. Never
// waits and never fails. Must not be called while holding a DbGuard.
void publish_event(Engine& engine, CoreEvent event);

// Records a RateLimited error: no call before now + retryAfterMs (1 s without
// one), and a slower sync loop for 10 minutes. Other kinds change nothing.
void note_rate_limit(Engine& engine, const mail_records::CoreError& error);
// How long the next service call must wait, in ms; never negative.
std::int64_t api_backoff_remaining(Engine& engine);

// Replaces the view state; wakes the sync loop when the window gains focus or
// the folder changes, then the live loop when focus changes.
void set_view(Engine& engine, ViewState view);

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
