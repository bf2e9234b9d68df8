// Several bodies at once: opening a conversation sanitises one body per
// message, and the parse of each is independent, so a few helper threads
// share them with the caller. The helpers live for the process, which keeps
// the parse arenas' spare chunks warm on their threads.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "mail_base/runtime.hpp"
#include "mail_html/html.hpp"

using mail_base::Lane;
using mail_base::WorkerPool;

namespace mail_html {

namespace {

// Other work runs beside an opening (sync, the shell); three helpers and the
// caller use half of a common eight-core machine at most.
constexpr std::size_t kHelpers = 3;

WorkerPool& helpers() {
  static WorkerPool pool(WorkerPool::Options{.quick_threads = kHelpers});
  return pool;
}

struct Batch {
  std::vector<std::string_view> bodies;
  std::vector<SanitizedHtml> out;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t done = 0;

  // Takes bodies until none is left. A helper that starts after the last
  // body was taken finds nothing and touches no body.
  void work() {
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= bodies.size()) return;
      SanitizedHtml clean = sanitize_message_html(bodies[i]);
      {
        std::lock_guard lock(mutex);
        out[i] = std::move(clean);
        ++done;
      }
      finished.notify_all();
    }
  }
};

}  // namespace

std::vector<SanitizedHtml> sanitize_message_html_each(const std::vector<std::string_view>& bodies) {
  if (bodies.size() < 2) {
    std::vector<SanitizedHtml> out;
    for (std::string_view body : bodies) out.push_back(sanitize_message_html(body));
    return out;
  }
  auto batch = std::make_shared<Batch>();
  batch->bodies = bodies;
  batch->out.resize(bodies.size());
  const std::size_t wanted = std::min(kHelpers, bodies.size() - 1);
  for (std::size_t i = 0; i < wanted; ++i) {
    // A pool that is shutting down runs nothing: the caller then does it all.
    (void)helpers().submit(Lane::quick, [batch] { batch->work(); });
  }
  batch->work();
  std::unique_lock lock(batch->mutex);
  batch->finished.wait(lock, [&] { return batch->done == batch->bodies.size(); });
  return std::move(batch->out);
}

}  // namespace mail_html
