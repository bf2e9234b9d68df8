// The engine's four background loops. `start_engine` runs each on its own
// detached thread with its own reference to the engine; none of them returns.
// Each waits on its wake signal of the engine (sync_wake, change_wake,
// outbox_wake, live_wake).
#pragma once

#include <memory>

namespace mail_core {

struct Engine;

// Folder sync and the change feed; woken by `sync_wake`.
void run_sync_loop(std::shared_ptr<Engine> engine);
// Replays queued local changes (pending_ops); woken by `change_wake`.
void run_change_worker(std::shared_ptr<Engine> engine);
// Sends outbox rows; woken by `outbox_wake`. Relies on the open having put
// rows left in 'sending' back to 'queued'.
void run_outbox_loop(std::shared_ptr<Engine> engine);
// Keeps one live event stream per unlocked account as the live mode allows;
// woken by `live_wake`.
void run_live_supervisor(std::shared_ptr<Engine> engine);

}  // namespace mail_core
