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
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "mail_core/store/database.hpp"

namespace mail_core {

class Store;

class SearchMerger {
 public:
  // Pages a step writes: a few milliseconds of the writer's time, what
  // another writer usually waits on a step it meets. FTS5 ends a step only
  // between words, so a step over a common word of a large level (or one of
  // its one- and two-letter prefixes) writes that word's whole list.
  static constexpr int kStepPages = 32;

  // How long a writer waits on a step before it cuts the step short.
  static constexpr std::chrono::microseconds kGrace{5000};

  explicit SearchMerger(Store& store);
  ~SearchMerger();
  SearchMerger(const SearchMerger&) = delete;
  SearchMerger& operator=(const SearchMerger&) = delete;

  // A transaction of the writer changed the full-text table (called with the
  // database lock held, from the writer's change hook).
  void note_written() { pending_.store(true, std::memory_order_relaxed); }
  // The writer's lock was released and nobody else holds or waits for it.
  void writer_free();

  std::chrono::microseconds grace() const { return std::chrono::microseconds(grace_us_.load()); }
  // Tests: a shorter grace, so that writers cut steps short often.
  void set_grace_for_tests(std::chrono::microseconds grace) { grace_us_.store(grace.count()); }
  // How many steps writers have cut short.
  std::uint64_t cut_steps() const { return cut_steps_.load(std::memory_order_relaxed); }
  // Cuts the step under way short (it fails, rolls back and is tried again
  // once the writer is free); nothing when no step runs. Any thread.
  void cut_step_short();

  // Runs one merge step on the held writer, now, on the calling thread:
  // true when it merged something, false when nothing was due.
  static DbResult<bool> merge_step(Database& writer, int pages = kStepPages);

  // Tests and benchmarks: while held, no step starts (one under way ends
  // first); `wait_caught_up` waits until the steps found nothing to merge.
  void hold();
  void release();
  void wait_caught_up();

 private:
  void run();

  Store& store_;
  // Set under the database lock by the change hook, cleared by this thread
  // under the same lock before each step: a step that merges, or any other
  // write of the table meanwhile, sets it again.
  std::atomic<bool> pending_{true};
  std::atomic<std::int64_t> grace_us_{kGrace.count()};
  std::atomic<std::uint64_t> cut_steps_{0};
  std::mutex step_mutex_;  // guards in_step_
  // The writer's connection while a step runs on it, else null.
  Database* in_step_ = nullptr;
  std::mutex mutex_;  // guards the fields below; never held across a step
  std::condition_variable wake_;
  std::condition_variable caught_up_;
  std::uint64_t frees_ = 0;  // writer_free calls, so a free lock is not missed
  int holds_ = 0;
  bool stepping_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace mail_core
