#include "mail_base/background.hpp"

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "mail_base/runtime.hpp"

namespace mail_base {

namespace {

struct Task {
  std::thread thread;
  bool done = false;
};

struct Registry {
  std::mutex mutex;
  std::condition_variable changed;
  std::list<Task> tasks;
};

// Never destroyed: detached work may still reach it while statics are torn down.
Registry& registry() {
  static auto* r = new Registry;
  return *r;
}

// Joins the tasks that have finished; called with the registry's lock held.
void reap_finished(Registry& r) {
  for (auto it = r.tasks.begin(); it != r.tasks.end();) {
    if (it->done) {
      it->thread.join();
      it = r.tasks.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

void spawn_background_task(std::string name, std::function<void()> work) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  reap_finished(r);
  Task& task = r.tasks.emplace_back();
  task.thread = std::thread([&r, &task, name = std::move(name), work = std::move(work)]() mutable {
    set_thread_name(name);
    work();
    // Drop what the work captured (engine references above all) before the
    // task counts as done.
    work = nullptr;
    std::lock_guard done_lock(r.mutex);
    task.done = true;
    r.changed.notify_all();
  });
}

bool join_background_tasks(std::chrono::milliseconds limit) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  bool all_done = r.changed.wait_for(lock, limit, [&] {
    for (const Task& t : r.tasks)
      if (!t.done) return false;
    return true;
  });
  reap_finished(r);
  return all_done;
}

}  // namespace mail_base
