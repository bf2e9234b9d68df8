// The loop both queues of local work run (the change queue and the outbox):
// take the row due first, wait until it is due or the wake signal, run it, and
// hold a row that failed on this device back longer each time instead of
// taking it up again at once. Runs on the calling loop's thread, forever.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "mail_base/log.hpp"
#include "mail_base/runtime.hpp"
#include "mail_core/changes.hpp"
#include "mail_core/engine.hpp"

namespace mail_core {

// The row due first: its id and when it is due (Unix ms).
template <typename Id>
using DueRow = std::pair<Id, std::int64_t>;

struct DueQueue {
  std::string_view log_target;
  // Logged once when reads of the queue start failing.
  std::string_view unreadable;
  std::int64_t retry_cap_ms;
  mail_base::WakeSignal& wake;
};

// `next()` answers the row due first, none when the queue is empty, or an
// error when the queue could not be read (the loop then looks again after a
// while: rows may be waiting, and a wake may never come). `run(id)` answers
// true when the row is settled. `hold(id, until_ms)` keeps a row that failed on
// this device back; when it answers false the loop sleeps out the hold itself.
template <typename Id, typename Next, typename Run, typename Hold>
[[noreturn]] void run_due_queue(Engine& engine, const DueQueue& queue, Next next, Run run, Hold hold) {
  std::map<Id, std::int64_t> local_failures;
  std::int64_t read_failures = 0;
  for (;;) {
    std::optional<DueRow<Id>> row;
    if (auto read = next(); !read) {
      if (read_failures == 0) mail_base::log::warn(queue.log_target, queue.unreadable);
      engine.clock.sleep_for(std::chrono::milliseconds(retry_delay_ms(read_failures++, queue.retry_cap_ms)),
                             &queue.wake);
      continue;
    } else {
      row = std::move(*read);
    }
    read_failures = 0;
    if (!row) {
      queue.wake.wait();
      continue;
    }
    const auto& [id, due] = *row;
    const std::int64_t now = engine.clock.wall_ms();
    if (due > now) {
      engine.clock.sleep_for(queue_wait(due, now), &queue.wake);
      continue;
    }
    if (run(id)) {
      local_failures.erase(id);
      continue;
    }
    const std::int64_t failures = ++local_failures[id];
    const std::int64_t held_ms = retry_delay_ms(failures - 1, queue.retry_cap_ms);
    if (!hold(id, engine.clock.wall_ms() + held_ms))
      engine.clock.sleep_for(std::chrono::milliseconds(held_ms), &queue.wake);
  }
}

}  // namespace mail_core
