// The store's read-only connections to mail.db, lent one at a time to the
// ReadGuards (store/store.hpp). In WAL mode a reader runs beside the one writer:
// a long sync transaction delays no list, count, search or open. Each
// connection is keyed as the writer is and refuses every write, so nothing
// that must read inside the writer's transaction can land here by mistake.
//
// `acquire` waits while every connection is lent; a holder never waits on
// anything else (the lock rule forbids a second guard on its thread), so the
// wait ends. Any thread.
#pragma once

#include <vector>

#include "mail_base/thread_annotations.hpp"
#include "mail_core/store/database.hpp"

namespace mail_core {

class ReaderPool {
 public:
  // How many the open makes: the list, a search and an open at once.
  static constexpr int kSize = 3;

  explicit ReaderPool(std::vector<Database> connections);
  ReaderPool(const ReaderPool&) = delete;
  ReaderPool& operator=(const ReaderPool&) = delete;

  Database& acquire() OV_EXCLUDES(mutex_);
  void release(Database& connection) OV_EXCLUDES(mutex_);

 private:
  // Never changes after the constructor; each is used by its borrower alone.
  std::vector<Database> all_;
  mail_base::Mutex mutex_;
  mail_base::CondVar returned_;
  // The last returned is lent first: its page cache is the warmest.
  std::vector<Database*> idle_ OV_GUARDED_BY(mutex_);
};

}  // namespace mail_core
