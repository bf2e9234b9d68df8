#include "mail_core/store/store.hpp"

#include <cstring>
#include <utility>

#include "mail_base/lock_rule.hpp"
#include "store/checkpointer.hpp"
#include "store/reader_pool.hpp"
#include "store/search_merger.hpp"

using mail_base::assert_db_lock_not_held;
using mail_base::db_lock_held;
using mail_base::mark_db_lock_released;
using mail_base::mark_db_lock_taken;

namespace mail_core {

DbGuard::DbGuard(Store& store) : store_(&store) {
  db_ = &store.db_;
  // The mutex is not reentrant: a second guard on this thread would deadlock,
  // so the mark is checked before the lock is taken.
  mark_db_lock_taken();
  // Counted before the wait, so upkeep leaves the lock to us.
  store.writer_users_.fetch_add(1, std::memory_order_acq_rel);
  std::optional<std::chrono::microseconds> patience;
  for (const WriterUpkeep* upkeep : store.upkeep_) {
    if (auto wait = upkeep->patience(); wait && (!patience || *wait < *patience)) patience = wait;
  }
  if (!patience) {
    store.db_mutex_.lock();
    return;
  }
  // Upkeep never keeps a writer waiting long: a merge step still holding the
  // lock after its patience (a common word's long list) is cut short and
  // rolls back, to run again once the writer is free.
  if (store.db_mutex_.try_lock_for(*patience)) return;
  for (WriterUpkeep* upkeep : store.upkeep_) upkeep->writer_kept_waiting();
  store.db_mutex_.lock();
}

DbGuard::~DbGuard() {
  store_->db_mutex_.unlock();
  mark_db_lock_released();
  const bool nobody_waits = store_->writer_users_.fetch_sub(1, std::memory_order_acq_rel) == 1;
  for (WriterUpkeep* upkeep : store_->upkeep_) upkeep->writer_released(nobody_waits);
}

ReadGuard::ReadGuard(Store& store) : store_(&store) {
  if (!store.readers_) {
    db_ = &writer_.emplace(store).db();
    return;
  }
  // The same mark as the writer's: a reader held across a wait would keep its
  // snapshot (and the WAL behind it) for as long, and a guard taken while one
  // is held could wait on the pool from inside it.
  mark_db_lock_taken();
  db_ = &store.readers_->acquire();
}

ReadGuard::~ReadGuard() {
  if (writer_) return;
  store_->readers_->release(*db_);
  mark_db_lock_released();
}

bool db_guard_held() { return db_lock_held(); }

void assert_no_db_guard(const char* where) { assert_db_lock_not_held(where); }

Store::Store(Database writer, const mail_base::Clock& clk) : clock(clk), db_(std::move(writer)) {}

Store::~Store() = default;

void Store::start_checkpoints(Database connection) {
  auto checkpointer = std::make_unique<Checkpointer>(std::move(connection));
  Checkpointer* target = checkpointer.get();
  {
    mail_base::TimedMutexLock hold(db_mutex_);
    db_.on_wal_commit([target](int frames) { target->note_commit(frames); });
  }
  add_upkeep(*target);
  checkpointer_ = std::move(checkpointer);
}

void Store::add_upkeep(WriterUpkeep& upkeep) { upkeep_.push_back(&upkeep); }

void Store::start_search_merges() {
  auto merger = std::make_unique<SearchMerger>(*this);
  SearchMerger* target = merger.get();
  {
    mail_base::TimedMutexLock hold(db_mutex_);
    // Every row FTS5 writes for the full-text table lands in one of its own
    // tables, all named after it.
    db_.on_row_change([target](const char* table) {
      if (std::strncmp(table, "messages_fts", 12) == 0) target->note_written();
    });
  }
  add_upkeep(*target);
  search_merger_ = std::move(merger);
  // Last: its first step takes a DbGuard at once, which reads the upkeep
  // list and the merger pointer set above.
  target->start();
}

void Store::hold_search_merges(bool held) {
  if (!search_merger_) return;
  if (held) {
    search_merger_->hold();
  } else {
    search_merger_->release();
  }
}

void Store::wait_search_merges() {
  if (search_merger_) search_merger_->wait_caught_up();
}

void Store::start_readers(std::vector<Database> connections) {
  if (connections.empty()) return;
  readers_ = std::make_unique<ReaderPool>(std::move(connections));
}

}  // namespace mail_core
