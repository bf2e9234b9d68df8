// One job cut into independent items, shared between the calling thread and
// a few tasks of a helper pool: the caller takes items too, so the work is
// done even when the pool runs nothing (it is shutting down, or busy).
// Callable from any thread that may block.
#pragma once

#include <cstddef>
#include <functional>

#include "mail_base/runtime.hpp"

namespace mail_base {

// Calls `item(i)` once for every i below `count`, on this thread and on up
// to `helpers` tasks of `pool`'s quick lane, and returns when every call has
// returned. Calls for different i may run at once; each writes only what is
// its own. A helper that starts after the last item was taken calls nothing.
void run_each(WorkerPool& pool, std::size_t count, std::size_t helpers,
              const std::function<void(std::size_t)>& item);

}  // namespace mail_base
