// Several bodies at once: opening a conversation sanitises one body per
// message, and the parse of each is independent, so a few helper threads
// share them with the caller. The helpers live for the process, which keeps
// the parse arenas' spare chunks warm on their threads.
#include <algorithm>

#include "mail_base/each.hpp"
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

}  // namespace

std::vector<SanitizedHtml> sanitize_message_html_each(const std::vector<std::string_view>& bodies) {
  if (bodies.size() < 2) {
    std::vector<SanitizedHtml> out;
    for (std::string_view body : bodies) out.push_back(sanitize_message_html(body));
    return out;
  }
  std::vector<SanitizedHtml> out(bodies.size());
  // A pool that is shutting down runs nothing: the caller then does it all.
  mail_base::run_each(helpers(), bodies.size(), std::min(kHelpers, bodies.size() - 1),
                      [&](std::size_t i) { out[i] = sanitize_message_html(bodies[i]); });
  return out;
}

}  // namespace mail_html
