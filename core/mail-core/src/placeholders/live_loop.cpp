// Idle until its module lands: the loop only waits on its wake signal, so
// wakes are absorbed and the thread costs nothing. Keeps live event streams once the live supervisor lands.
#include "mail_core/engine.hpp"
#include "mail_core/loops.hpp"

namespace mail_core {

void run_live_supervisor(std::shared_ptr<Engine> engine) {
  for (;;) engine->live_wake.wait();
}

}  // namespace mail_core
