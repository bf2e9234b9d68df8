#include "mail_base/each.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace mail_base {

namespace {

// Shared with the helper tasks, which may outlive the call: a late one reads
// only `next` and `count`, never `item`.
struct Items {
  std::size_t count;
  const std::function<void(std::size_t)>* item;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t done = 0;

  void work() {
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      (*item)(i);
      {
        std::lock_guard lock(mutex);
        ++done;
      }
      finished.notify_all();
    }
  }
};

}  // namespace

void run_each(WorkerPool& pool, std::size_t count, std::size_t helpers,
              const std::function<void(std::size_t)>& item) {
  auto items = std::make_shared<Items>();
  items->count = count;
  items->item = &item;
  for (std::size_t i = 0; i < helpers; ++i) (void)pool.submit(Lane::quick, [items] { items->work(); });
  items->work();
  std::unique_lock lock(items->mutex);
  items->finished.wait(lock, [&] { return items->done == items->count; });
}

}  // namespace mail_base
