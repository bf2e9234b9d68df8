#include "store/search_merger.hpp"

#include <sqlite3.h>

#include <string>

#include "mail_base/log.hpp"
#include "mail_base/runtime.hpp"
#include "mail_base/try.hpp"
#include "mail_core/store/store.hpp"
#include "mail_sqlcipher/vfs.hpp"

namespace mail_core {

SearchMerger::SearchMerger(Store& store) : store_(store) {}

void SearchMerger::start() {
  thread_ = std::thread([this] {
    // Upkeep nobody waits on, as the checkpoints are: it keeps its share of
    // a busy processor (a writer may wait on the step it holds), but never
    // preempts the thread answering a list or a search.
    (void)mail_base::lower_thread_to_background();
    // Named once lowered: whoever finds the thread by its name sees its class.
    mail_base::set_thread_name("ov-search-merge");
    run();
  });
}

SearchMerger::~SearchMerger() {
  {
    mail_base::MutexLock hold(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  caught_up_.notify_all();
  // A step under way ends first; what is left waits for the next open.
  if (thread_.joinable()) thread_.join();
}

void SearchMerger::writer_free() {
  if (!pending_.load(std::memory_order_relaxed)) return;
  // Under the mutex, so the thread cannot miss it between looking at the
  // lock and starting to wait.
  { mail_base::MutexLock hold(mutex_); }
  wake_.notify_one();
}

DbResult<bool> SearchMerger::merge_step(Database& writer, int pages) {
  const std::int64_t before = writer.total_changes();
  // Upkeep: the step reads its input segments once, to write them out as one
  // new segment; a reader's search keeps what it reads itself.
  mail_sqlcipher::UpkeepReads upkeep;
  OV_CHECK(writer.run("INSERT INTO messages_fts (messages_fts, rank) VALUES ('merge', ?1)", pages));
  // The command counts as one change; a step that merged wrote at least its
  // output and the index's structure besides.
  return writer.total_changes() - before >= 2;
}

void SearchMerger::cut_step_short() {
  // Under the step's mutex: while the pointer is set the step still holds
  // the lock, so no other statement runs on the connection (one that has
  // ended ignores the call).
  mail_base::MutexLock hold(step_mutex_);
  if (in_step_) in_step_->interrupt();
}

void SearchMerger::hold() {
  mail_base::MutexLock lock(mutex_);
  ++holds_;
  while (stepping_) caught_up_.wait(mutex_);
}

void SearchMerger::release() {
  {
    mail_base::MutexLock lock(mutex_);
    --holds_;
  }
  wake_.notify_one();
}

bool SearchMerger::caught_up() const {
  return stop_ || (!stepping_ && !pending_.load(std::memory_order_relaxed));
}

void SearchMerger::wait_caught_up() {
  mail_base::MutexLock lock(mutex_);
  while (!caught_up()) caught_up_.wait(mutex_);
}

bool SearchMerger::step_due() const {
  return stop_ || (holds_ == 0 && pending_.load(std::memory_order_relaxed) && store_.writer_free());
}

void SearchMerger::run() {
  mail_base::MutexLock lock(mutex_);
  bool warned = false;
  int streak = 0;  // steps in a row that merged
  while (true) {
    while (!step_due()) wake_.wait(mutex_);
    if (stop_) return;
    stepping_ = true;
    lock.unlock();
    DbResult<bool> step;
    {
      DbGuard db(store_);
      // Cleared under the lock: this step's own writes, or any other
      // transaction's writes of the table, set it again.
      pending_.store(false, std::memory_order_relaxed);
      {
        mail_base::MutexLock hold(step_mutex_);
        in_step_ = &db.db();
      }
      step = merge_step(db.db());
      if (step && *step) {
        ++streak;
      } else if (step) {
        // Caught up after a long backlog (a start after many sync pages): the
        // pages those steps went through fill the writer's page cache, tens
        // of MiB that no sync reads again, held for as long as the program
        // is idle. The steps one sync page brings are too few to count here,
        // so a sync keeps its warm cache. (A step cut short counts on.)
        if (streak >= kBacklogSteps) (void)db.db().exec("PRAGMA shrink_memory");
        streak = 0;
      }
      {
        mail_base::MutexLock hold(step_mutex_);
        in_step_ = nullptr;
      }
      if (!step && step.error().code == SQLITE_INTERRUPT) {
        // Cut short by a writer that waited: the work is still due.
        pending_.store(true, std::memory_order_relaxed);
        cut_steps_.fetch_add(1, std::memory_order_relaxed);
        step = false;
      } else if (!step) {
        // A step that failed rolled back what it wrote: only the next write
        // of the table makes another one due, or a fault would repeat at once.
        pending_.store(false, std::memory_order_relaxed);
      }
    }
    if (!step && !warned) {
      mail_base::log::warn("store", "a full-text merge step failed", {{"error", step.error().message}});
      warned = true;
    }
    lock.lock();
    stepping_ = false;
    caught_up_.notify_all();
  }
}

}  // namespace mail_core
