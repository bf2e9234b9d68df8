// Idle until its module lands: the loop only waits on its wake signal, so
// wakes are absorbed and the thread costs nothing. Sends outbox rows once the outbox worker lands.
#include "mail_core/engine.hpp"
#include "mail_core/loops.hpp"

namespace mail_core {

void run_outbox_loop(std::shared_ptr<Engine> engine) {
  for (;;) engine->outbox_wake.wait();
}

}  // namespace mail_core
