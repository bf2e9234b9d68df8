// The store: what every statement of the engine goes through. It owns the
// writer's connection to the encrypted mail.db behind one mutex, the pool of
// read-only connections beside it and the thread that checkpoints the WAL,
// and keeps the clock its rows are stamped with and the order of the
// service's answers against the writes they may cross. The Engine holds one
// (`Engine::store()`); the store's functions take it, or a held guard, and
// nothing else of the engine.
//
// The writer is reached only through a `DbGuard`; reads that never write
// (the list, counts, search, opens) go through a `ReadGuard` to a read-only
// connection of their own. A function that needs a connection takes the held
// guard as a parameter (a `DbHold&` when it only reads), a function that
// takes one itself takes the `Store`. The lock is not reentrant, is held for
// one statement, one read of a result set or one transaction, and never
// across a network wait, a sleep or a publish. Any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mail_base/runtime.hpp"
#include "mail_base/thread_annotations.hpp"
#include "mail_core/guarded.hpp"
#include "mail_core/store/database.hpp"

namespace mail_core {

class Checkpointer;
class ReaderPool;
class SearchMerger;
class Store;

// The order of the service's answers against the writes they may cross.
// Every read of the service whose answer will be stored takes a stamp when it
// is sent (`ServiceRead`, store/messages.hpp); every write that changes a
// message's place or flags after that (another answer stored, a removal, a
// local change the service confirmed) takes a later one. An answer then
// never overwrites a message written after it was sent: it may tell the
// service's state before that write. Only while reads are under way is
// anything kept; an answer cannot outlive the process, so none of it is stored.
struct AnswerOrder {
  std::uint64_t clock = 0;                      // the last stamp handed out
  std::multiset<std::uint64_t> reading;         // the stamps of the reads under way
  std::map<std::string, std::uint64_t> writes;  // message id -> stamp of its last write
};

// Upkeep that runs between the writer's transactions (the full-text merges,
// the WAL's checkpoints). A DbGuard tells each what it needs to know of the
// writer's lock and knows nothing else of them. Called on the guard's thread,
// without the lock for `writer_released`; each call only reads an atomic,
// wakes a thread or interrupts a statement (a forced checkpoint excepted).
class WriterUpkeep {
 public:
  virtual ~WriterUpkeep() = default;
  // How long a new guard waits for the lock before `writer_kept_waiting`;
  // none: the guard simply waits.
  virtual std::optional<std::chrono::microseconds> patience() const { return std::nullopt; }
  // A guard has waited out the patience: upkeep holding the lock cuts short.
  virtual void writer_kept_waiting() {}
  // A guard released the lock; `nobody_waits` when no other thread holds or
  // waits for it.
  virtual void writer_released(bool nobody_waits) = 0;
};

// A connection the caller holds, for reads: the base of both guards below,
// so a function that only reads takes a `DbHold&` and runs as well inside a
// writer's transaction (a read-modify-write) as on a reader of its own.
class DbHold {
 public:
  DbHold(const DbHold&) = delete;
  DbHold& operator=(const DbHold&) = delete;

  Database& db() { return *db_; }
  Database* operator->() { return db_; }

 protected:
  DbHold() = default;
  ~DbHold() = default;
  Database* db_ = nullptr;
};

class Store {
 public:
  Store(Database writer, const mail_base::Clock& clock);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store();

  // Stamps rows (account locks, drafts, sync batches); never changes.
  const mail_base::Clock& clock;
  // The store's writes, the sync, reading, compose and the change worker.
  Guarded<AnswerOrder> answer_order;

  // From then on the WAL's checkpoints run off the commit path through
  // `connection` (a second keyed connection to mail.db); called by open_engine
  // once the open succeeded. A store without it keeps SQLite's own.
  void start_checkpoints(Database connection);
  Checkpointer* checkpointer() { return checkpointer_.get(); }
  // From then on ReadGuards lend these read-only keyed connections to
  // mail.db; called by open_engine once the schema is in place on the writer.
  void start_readers(std::vector<Database> connections);
  // From then on the full-text index is merged in short steps whenever the
  // writer is free (store/search_merger.hpp); called by open_engine. The
  // schema keeps FTS5's own merging inside the commits off.
  void start_search_merges();
  SearchMerger* search_merger() { return search_merger_.get(); }
  // Tests and benchmarks, with no guard held: while held no merge step starts
  // (one under way ends first); the wait ends once the steps find nothing
  // left to merge (never while held). Nothing happens before the merges start.
  void hold_search_merges(bool held);
  void wait_search_merges();
  // Whether no thread holds or waits for the writer's lock.
  bool writer_free() const { return writer_users_.load(std::memory_order_acquire) == 0; }

 private:
  friend class DbGuard;
  friend class ReadGuard;
  void add_upkeep(WriterUpkeep& upkeep);
  // Timed: a guard that has waited out an upkeep's patience cuts what it
  // runs short (store/search_merger.hpp).
  mail_base::TimedMutex db_mutex_;
  // Threads inside a DbGuard, waiting for the lock or holding it.
  std::atomic<int> writer_users_{0};
  // Reached through a DbGuard, which holds db_mutex_ for its life (the
  // guard's pointer to it is what the analysis does not follow).
  Database db_ OV_GUARDED_BY(db_mutex_);
  // The checkpointer and the merger, as the DbGuard sees them. Filled by the
  // open before any other thread uses the store, read-only after.
  std::vector<WriterUpkeep*> upkeep_;
  // After the writer, so they close before it; before the checkpointer, so
  // they are idle when its last truncating checkpoint runs.
  std::unique_ptr<ReaderPool> readers_;
  // After the connection, so it ends first: its last truncating checkpoint
  // runs while the writer is still open but idle.
  std::unique_ptr<Checkpointer> checkpointer_;
  // Last, so it ends first: it writes through db_ and wakes the checkpointer.
  std::unique_ptr<SearchMerger> search_merger_;
};

// Proof that the caller holds the store's database lock, and the way to the
// writer's connection. Construct one to take the lock; it is released when
// the guard ends. Never construct a second one (nor a ReadGuard) on the same
// thread while one lives.
class OV_SCOPED_CAPABILITY DbGuard : public DbHold {
 public:
  explicit DbGuard(Store& store) OV_ACQUIRE(store.db_mutex_);
  ~DbGuard() OV_RELEASE();

 private:
  Store* store_;
};

// One of the store's read-only connections to the same WAL file, lent for
// the guard's life: its reads never wait for the writer's lock, and each read
// transaction sees every transaction committed before it began. Held for one
// read of a result set or one read transaction, never across a network wait,
// a sleep or a publish, and never together with a DbGuard on one thread.
// Until the open has started the readers it lends the writer under its lock.
class ReadGuard : public DbHold {
 public:
  explicit ReadGuard(Store& store);
  ~ReadGuard();

 private:
  Store* store_;
  std::optional<DbGuard> writer_;  // before the readers start
};

// Whether the calling thread holds a DbGuard.
bool db_guard_held();

// In debug builds a broken invariant when the calling thread holds a DbGuard:
// called before a service request, a wait or a publish.
void assert_no_db_guard(const char* where);

}  // namespace mail_core
