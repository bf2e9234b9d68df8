/*
 * Keeps idle connections as a stack of pointers into `all_`, which `acquire` pops and `release`
 * pushes.
 */
#include "store/reader_pool.hpp"

#include <utility>

namespace mail_core {

ReaderPool::ReaderPool(std::vector<Database> connections) : all_(std::move(connections)) {
  mail_base::MutexLock hold(mutex_);
  for (Database& db : all_) idle_.push_back(&db);
}

Database& ReaderPool::acquire() {
  mail_base::MutexLock hold(mutex_);
  while (idle_.empty()) returned_.wait(mutex_);
  Database* db = idle_.back();
  idle_.pop_back();
  return *db;
}

void ReaderPool::release(Database& connection) {
  {
    mail_base::MutexLock hold(mutex_);
    idle_.push_back(&connection);
  }
  // Notified after the unlock, so the woken thread need not block on the mutex.
  returned_.notify_one();
}

}  // namespace mail_core
