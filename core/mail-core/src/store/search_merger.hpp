// The full-text index's merging, off the commit path. FTS5 writes each
// transaction's new entries (and its deletions) as a small segment, and by
// default merges segments inside the commits that follow ('automerge'): a
// sync page now and then paid for rewriting many times what it wrote, at
// the end of its own statement, under the database lock.
//
// The store's full-text table runs with automerge off (a value in the
// table's own config rows, set at every open: the file's format does not
// change, and any SQLite reads and writes it as before; a build without
// this thread would merge only at FTS5's crisis bound). A thread of this
// type does the same merging in steps of about `kStepPages` pages written
// (FTS5's 'merge' command), each one short transaction on the writer's
// connection under the database lock, taken only while no other thread
// holds or waits for it. A merge step is transactional like any write: a
// step cut short by a crash or a quit leaves the index as the previous one
// left it. Should the steps fall behind, FTS5's crisis merge (16 segments on
// a level) still bounds the segments a search reads.
//
// Woken by the store as the writer's lock is released after a transaction
// that wrote the full-text table, and once as it starts (a store closed
// before its merges ended). Built by `Store::start_search_merges`.
//
// Its locks: the store's writer lock (a DbGuard) is taken only by the thread,
// never while it holds `mutex_`; `step_mutex_` is taken under the writer lock
// by the thread and by any waiting writer, and guards nothing but the pointer
// to the connection a step runs on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

#include "mail_base/thread_annotations.hpp"
#include "mail_core/store/database.hpp"
#include "mail_core/store/store.hpp"

namespace mail_core {

class Store;

class SearchMerger final : public WriterUpkeep {
 public:
  // Pages a step writes: a few milliseconds of the writer's time, what
  // another writer usually waits on a step it meets. FTS5 ends a step only
  // between words, so a step over a common word of a large level (or one of
  // its one- and two-letter prefixes) writes that word's whole list.
  static constexpr int kStepPages = 32;
  // Steps in a row after which the writer lets go of the pages they read.
  static constexpr int kBacklogSteps = 64;

  // How long a writer waits on a step before it cuts the step short.
  static constexpr std::chrono::microseconds kGrace{5000};

  explicit SearchMerger(Store& store);
  // Starts the thread; called once the store can hand it a DbGuard (its
  // upkeep registered: a guard reads that list without a lock).
  void start();
  ~SearchMerger() override;
  SearchMerger(const SearchMerger&) = delete;
  SearchMerger& operator=(const SearchMerger&) = delete;

  // A transaction of the writer changed the full-text table (called with the
  // database lock held, from the writer's change hook).
  void note_written() { pending_.store(true, std::memory_order_relaxed); }
  // A writer waits this long on a step before cutting it short.
  std::optional<std::chrono::microseconds> patience() const override { return grace(); }
  void writer_kept_waiting() override { cut_step_short(); }
  // A step may start once nobody holds or waits for the writer's lock.
  void writer_released(bool nobody_waits) override {
    if (nobody_waits) writer_free();
  }
  void writer_free() OV_EXCLUDES(mutex_);

  std::chrono::microseconds grace() const { return std::chrono::microseconds(grace_us_.load()); }
  // Tests: a shorter grace, so that writers cut steps short often.
  void set_grace_for_tests(std::chrono::microseconds grace) { grace_us_.store(grace.count()); }
  // How many steps writers have cut short.
  std::uint64_t cut_steps() const { return cut_steps_.load(std::memory_order_relaxed); }
  // Cuts the step under way short (it fails, rolls back and is tried again
  // once the writer is free); nothing when no step runs. Any thread.
  void cut_step_short() OV_EXCLUDES(step_mutex_);

  // Runs one merge step on the held writer, now, on the calling thread:
  // true when it merged something, false when nothing was due.
  static DbResult<bool> merge_step(Database& writer, int pages = kStepPages);

  // Tests and benchmarks: while held, no step starts (one under way ends
  // first); `wait_caught_up` waits until the steps found nothing to merge.
  void hold() OV_EXCLUDES(mutex_);
  void release() OV_EXCLUDES(mutex_);
  void wait_caught_up() OV_EXCLUDES(mutex_);

 private:
  void run() OV_EXCLUDES(mutex_);
  // Whether a step may start: not stopping, not held, work due, writer free.
  bool step_due() const OV_REQUIRES(mutex_);
  bool caught_up() const OV_REQUIRES(mutex_);

  Store& store_;
  // Set under the database lock by the change hook, cleared by this thread
  // under the same lock before each step: a step that merges, or any other
  // write of the table meanwhile, sets it again.
  std::atomic<bool> pending_{true};
  std::atomic<std::int64_t> grace_us_{kGrace.count()};
  std::atomic<std::uint64_t> cut_steps_{0};
  mail_base::Mutex step_mutex_;
  // The writer's connection while a step runs on it, else null.
  Database* in_step_ OV_GUARDED_BY(step_mutex_) = nullptr;
  mail_base::Mutex mutex_;  // never held across a step
  mail_base::CondVar wake_;
  mail_base::CondVar caught_up_;
  int holds_ OV_GUARDED_BY(mutex_) = 0;
  bool stepping_ OV_GUARDED_BY(mutex_) = false;
  bool stop_ OV_GUARDED_BY(mutex_) = false;
  std::thread thread_;
};

}  // namespace mail_core
