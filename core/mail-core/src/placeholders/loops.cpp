// Idle loop bodies until sync, the change queue, the outbox and live events
// land: each only waits on its wake signal, so wakes are absorbed and the
// threads cost nothing. Replace a body here when its module arrives.
#include "mail_core/loops.hpp"

#include "mail_core/engine.hpp"

namespace mail_core {

namespace {
[[noreturn]] void idle_on(WakeSignal& signal) {
  for (;;) signal.wait();
}
}  // namespace

void run_sync_loop(std::shared_ptr<Engine> engine) { idle_on(engine->sync_wake); }
void run_change_worker(std::shared_ptr<Engine> engine) { idle_on(engine->change_wake); }
void run_outbox_loop(std::shared_ptr<Engine> engine) { idle_on(engine->outbox_wake); }
void run_live_supervisor(std::shared_ptr<Engine> engine) { idle_on(engine->live_wake); }

}  // namespace mail_core
