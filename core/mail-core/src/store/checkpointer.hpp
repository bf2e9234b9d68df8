// The WAL's checkpoints, off the commit path. The store's writer connection
// runs with SQLite's automatic checkpoint off (that one runs inside COMMIT,
// under the database lock, and made every read wait behind it); instead the
// writer's commit hook counts the WAL's frames, and once the lock is released
// with enough of them a thread of this type runs a passive checkpoint through
// its own keyed connection, beside whatever the engine does next. Its end runs
// a truncating checkpoint, so a closed store leaves an empty WAL.
//
// Built by `open_engine`; `note_commit` is called by the writer's commit hook
// (any thread, under the database lock), `writer_idle` by the DbGuard as it
// releases the lock; both only read an atomic or wake the thread, but for a
// forced checkpoint (kForceFrames).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "mail_base/thread_annotations.hpp"
#include "mail_core/store/database.hpp"
#include "mail_core/store/store.hpp"

namespace mail_core {

class Checkpointer final : public WriterUpkeep {
 public:
  // WAL frames that make a checkpoint due: about 4 MiB of pages.
  static constexpr int kDueFrames = 1000;
  // WAL frames past which the thread releasing the lock runs the checkpoint
  // itself (about 16 MiB). A writer that starts its next transaction before
  // the thread's checkpoint caught up keeps the log from starting over, so a
  // writer that never pauses (a long feed) would grow it without end; run on
  // the writer's own thread, the checkpoint ends before its next transaction.
  static constexpr int kForceFrames = 4 * kDueFrames;
  // What the WAL file is cut back to when the log starts over.
  static constexpr std::int64_t kWalLimitBytes = std::int64_t{64} << 20;

  // `connection` is keyed, on the same file as the writer, used by this
  // object alone.
  explicit Checkpointer(Database connection);
  ~Checkpointer() override;
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  void note_commit(int frames) { frames_.store(frames, std::memory_order_relaxed); }
  // The writer is idle now: a due checkpoint starts beside what comes next.
  void writer_released(bool /*nobody_waits*/) override { writer_idle(); }
  void writer_idle() OV_EXCLUDES(mutex_, db_mutex_);
  // Runs a passive checkpoint now, on the calling thread (tests).
  DbResult<CheckpointResult> checkpoint_now() OV_EXCLUDES(db_mutex_);
  // Tests only: smaller thresholds, so a short feed shows the bound.
  void set_thresholds_for_tests(int due_frames, int force_frames) {
    due_frames_ = due_frames;
    force_frames_ = force_frames;
  }

 private:
  void run() OV_EXCLUDES(mutex_);

  Database db_ OV_GUARDED_BY(db_mutex_);
  std::atomic<int> frames_{0};
  std::atomic<int> due_frames_{kDueFrames};
  std::atomic<int> force_frames_{kForceFrames};
  mail_base::Mutex db_mutex_;
  mail_base::Mutex mutex_;  // never held across a checkpoint
  mail_base::CondVar wake_;
  bool due_ OV_GUARDED_BY(mutex_) = false;
  bool stop_ OV_GUARDED_BY(mutex_) = false;
  std::thread thread_;
};

}  // namespace mail_core
