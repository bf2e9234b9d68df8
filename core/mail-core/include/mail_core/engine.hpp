// The engine: the one shared state of the mail engine, built once per process
// by `open_engine` over the encrypted mail.db and alive until the process ends.
// Every engine module receives it; each member with state sits behind its own
// lock. The writer's connection is behind `db` and is reached only through a
// `DbGuard`; reads that never write (the list, counts, search, opens) go
// through a `ReadGuard` to a read-only connection of their own. A function
// that needs a connection takes the held guard as a parameter (a `DbHold&`
// when it only reads), a function that takes one itself takes the `Engine`.
// The lock is not reentrant, is held for one statement, one read of a result
// set or one transaction, and never across a network wait, a sleep or a
// publish.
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
#include <vector>

#include "mail_api/client.hpp"
#include "mail_base/runtime.hpp"
#include "mail_core/core_event.hpp"
#include "mail_core/guarded.hpp"
#include "mail_core/store/database.hpp"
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

// The order of the service's answers against the writes they may cross.
// Every read of the service whose answer will be stored takes a stamp when it
// is sent (`ServiceRead`, store/messages.hpp); every write that changes a
// message's place or flags after that (another answer stored, a removal, a
// local change the service confirmed) takes a later one. An answer then
// never overwrites a message written after it was sent: it may tell the
// service's state before that write. Only while reads are under way is
// anything kept; an answer cannot outlive the process, so none of it is stored.
struct AnswerOrder {
  std::uint64_t clock = 0;                      // the last stamp handed out
  std::multiset<std::uint64_t> reading;         // the stamps of the reads under way
  std::map<std::string, std::uint64_t> writes;  // message id -> stamp of its last write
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
class Checkpointer;
class ReaderPool;

// A connection the caller holds, for reads: the base of both guards below,
// so a function that only reads takes a `DbHold&` and runs as well inside a
// writer's transaction (a read-modify-write) as on a reader of its own.
class DbHold {
 public:
  DbHold(const DbHold&) = delete;
  DbHold& operator=(const DbHold&) = delete;

  Database& db() { return *db_; }
  Database* operator->() { return db_; }

 protected:
  DbHold() = default;
  ~DbHold() = default;
  Database* db_ = nullptr;
};

// Proof that the caller holds the engine's database lock, and the way to the
// writer's connection. Construct one to take the lock; it is released when
// the guard ends. Never construct a second one (nor a ReadGuard) on the same
// thread while one lives.
class DbGuard : public DbHold {
 public:
  explicit DbGuard(Engine& engine);
  ~DbGuard();

 private:
  std::unique_lock<std::mutex> lock_;
  Engine* engine_;
};

// One of the engine's read-only connections to the same WAL file, lent for
// the guard's life: its reads never wait for the writer's lock, and each read
// transaction sees every transaction committed before it began. Held for one
// read of a result set or one read transaction, never across a network wait,
// a sleep or a publish, and never together with a DbGuard on one thread.
// Until the open has started the readers it lends the writer under its lock.
class ReadGuard : public DbHold {
 public:
  explicit ReadGuard(Engine& engine);
  ~ReadGuard();

 private:
  Engine* engine_;
  std::optional<DbGuard> writer_;  // before the readers start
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
  Guarded<AnswerOrder> answer_order;  // the store, the sync, reading, compose and the change worker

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

  // From then on the WAL's checkpoints run off the commit path through
  // `connection` (a second keyed connection to mail.db); called by open_engine
  // once the open succeeded. An engine without it keeps SQLite's own.
  void start_checkpoints(Database connection);
  Checkpointer* checkpointer() { return checkpointer_.get(); }
  // From then on ReadGuards lend these read-only keyed connections to
  // mail.db; called by open_engine once the schema is in place on the writer.
  void start_readers(std::vector<Database> connections);

 private:
  friend class DbGuard;
  friend class ReadGuard;
  // Before the connection, so they end after it, as they always have.
  std::unique_ptr<AuthState> auth_state_;
  std::unique_ptr<LiveState> live_state_;
  std::unique_ptr<TemplatesState> templates_state_;
  std::unique_ptr<PushState> push_state_;
  std::unique_ptr<ComposeState> compose_state_;
  std::unique_ptr<DiagnosticsState> diagnostics_state_;
  std::unique_ptr<WorkspaceState> workspace_state_;
  std::mutex db_mutex_;
  Database db_;
  // After the writer, so they close before it; before the checkpointer, so
  // they are idle when its last truncating checkpoint runs.
  std::unique_ptr<ReaderPool> readers_;
  // After the connection, so it ends first: its last truncating checkpoint
  // runs while the writer is still open but idle.
  std::unique_ptr<Checkpointer> checkpointer_;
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
