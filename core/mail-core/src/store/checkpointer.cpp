#include "store/checkpointer.hpp"

#include <utility>

#include "mail_base/runtime.hpp"

namespace mail_core {

Checkpointer::Checkpointer(Database connection) : db_(std::move(connection)) {
  thread_ = std::thread([this] {
    // A checkpoint is upkeep nobody waits on: woken as a commit ends, it
    // would otherwise preempt the thread answering a list or a search and
    // keep it off the processor for the checkpoint's milliseconds.
    (void)mail_base::lower_thread_to_background();
    // Named once lowered: whoever finds the thread by its name sees its class.
    mail_base::set_thread_name("ov-checkpoint");
    run();
  });
}

Checkpointer::~Checkpointer() {
  {
    mail_base::MutexLock hold(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
  mail_base::MutexLock hold(db_mutex_);
  // The store closes with its WAL folded in and emptied. A failure (a reader
  // still inside the log) leaves the WAL for the next open to fold in.
  (void)db_.checkpoint(CheckpointMode::truncate);
}

void Checkpointer::writer_idle() {
  const int frames = frames_.load(std::memory_order_relaxed);
  if (frames < due_frames_) return;
  if (frames >= force_frames_) {
    if (auto done = checkpoint_now(); done && done->checkpointed_frames >= done->log_frames)
      frames_.store(0, std::memory_order_relaxed);
    return;
  }
  {
    mail_base::MutexLock hold(mutex_);
    due_ = true;
  }
  wake_.notify_one();
}

DbResult<CheckpointResult> Checkpointer::checkpoint_now() {
  mail_base::MutexLock hold(db_mutex_);
  return db_.checkpoint(CheckpointMode::passive);
}

void Checkpointer::run() {
  mail_base::MutexLock hold(mutex_);
  while (true) {
    while (!due_ && !stop_) wake_.wait(mutex_);
    if (stop_) return;
    due_ = false;
    hold.unlock();
    // Passive: it waits on no reader and no writer; frames a reader still
    // needs stay for the next round. The writer starts the log over once
    // every frame is in the file, and cuts the file back to kWalLimitBytes.
    if (auto done = checkpoint_now(); done && done->checkpointed_frames >= done->log_frames)
      frames_.store(0, std::memory_order_relaxed);
    hold.lock();
  }
}

}  // namespace mail_core
