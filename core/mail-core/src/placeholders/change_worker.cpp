// Idle until its module lands: the loop only waits on its wake signal, so
// wakes are absorbed and the thread costs nothing. Replays queued local changes once the pending-operations
// worker lands.
#include "mail_core/engine.hpp"
#include "mail_core/loops.hpp"

namespace mail_core {

void run_change_worker(std::shared_ptr<Engine> engine) {
  for (;;) engine->change_wake.wait();
}

}  // namespace mail_core
