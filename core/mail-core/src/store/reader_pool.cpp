#include "store/reader_pool.hpp"

#include <utility>

namespace mail_core {

ReaderPool::ReaderPool(std::vector<Database> connections) : all_(std::move(connections)) {
  for (Database& db : all_) idle_.push_back(&db);
}

Database& ReaderPool::acquire() {
  std::unique_lock hold(mutex_);
  returned_.wait(hold, [this] { return !idle_.empty(); });
  Database* db = idle_.back();
  idle_.pop_back();
  return *db;
}

void ReaderPool::release(Database& connection) {
  {
    std::lock_guard hold(mutex_);
    idle_.push_back(&connection);
  }
  returned_.notify_one();
}

}  // namespace mail_core
