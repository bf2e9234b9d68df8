// Clang's thread-safety attributes, and the annotated mutex, lock and
// condition variable they need: libstdc++'s own std::mutex carries no
// attributes, so a field guarded by one cannot be checked. Code whose lock
// protocol matters (the store's writer lock, the full-text merges, the
// checkpoints, the reader pool) keeps its shared fields behind these types and
// names what guards each field, and the `check-threads` build compiles the
// engine with clang's -Wthread-safety as an error. Under g++ the attributes are
// empty and the types are thin wrappers of the standard ones. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define OV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define OV_THREAD_ANNOTATION(x)
#endif

#define OV_CAPABILITY(x) OV_THREAD_ANNOTATION(capability(x))
#define OV_SCOPED_CAPABILITY OV_THREAD_ANNOTATION(scoped_lockable)
#define OV_GUARDED_BY(x) OV_THREAD_ANNOTATION(guarded_by(x))
#define OV_PT_GUARDED_BY(x) OV_THREAD_ANNOTATION(pt_guarded_by(x))
#define OV_REQUIRES(...) OV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define OV_ACQUIRE(...) OV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define OV_RELEASE(...) OV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define OV_TRY_ACQUIRE(...) OV_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define OV_EXCLUDES(...) OV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define OV_ACQUIRED_AFTER(...) OV_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define OV_RETURN_CAPABILITY(x) OV_THREAD_ANNOTATION(lock_returned(x))
#define OV_NO_THREAD_SAFETY_ANALYSIS OV_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace mail_base {

class CondVar;

// std::mutex with the attributes.
class OV_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() OV_ACQUIRE() { mutex_.lock(); }
  void unlock() OV_RELEASE() { mutex_.unlock(); }
  bool try_lock() OV_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// std::timed_mutex with the attributes.
class OV_CAPABILITY("mutex") TimedMutex {
 public:
  TimedMutex() = default;
  TimedMutex(const TimedMutex&) = delete;
  TimedMutex& operator=(const TimedMutex&) = delete;

  void lock() OV_ACQUIRE() { mutex_.lock(); }
  void unlock() OV_RELEASE() { mutex_.unlock(); }
  template <typename Rep, typename Period>
  bool try_lock_for(std::chrono::duration<Rep, Period> wait) OV_TRY_ACQUIRE(true) {
    return mutex_.try_lock_for(wait);
  }

 private:
  std::timed_mutex mutex_;
};

// Holds a Mutex (or a TimedMutex) for its scope, as std::lock_guard does;
// `unlock`/`lock` let a loop leave the mutex across work it must not hold it
// for.
template <typename M>
class OV_SCOPED_CAPABILITY BasicMutexLock {
 public:
  explicit BasicMutexLock(M& mutex) OV_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~BasicMutexLock() OV_RELEASE() {
    if (held_) mutex_.unlock();
  }
  BasicMutexLock(const BasicMutexLock&) = delete;
  BasicMutexLock& operator=(const BasicMutexLock&) = delete;

  void unlock() OV_RELEASE() {
    mutex_.unlock();
    held_ = false;
  }
  void lock() OV_ACQUIRE() {
    mutex_.lock();
    held_ = true;
  }

 private:
  M& mutex_;
  bool held_ = true;
};
using MutexLock = BasicMutexLock<Mutex>;
using TimedMutexLock = BasicMutexLock<TimedMutex>;

// A condition variable over a held Mutex. The caller loops on its own
// condition (`while (!ready()) cv.wait(mutex);`), so the analysis sees the
// condition read the guarded fields under the mutex, which a predicate
// lambda would hide from it; `wait` holds the mutex again when it returns.
class CondVar {
 public:
  CondVar() = default;
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  void wait(Mutex& mutex) OV_REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    cv_.wait(lock);
    lock.release();
  }
  void notify_one() { cv_.notify_one(); }
  void notify_all() { cv_.notify_all(); }

 private:
  std::condition_variable cv_;
};

}  // namespace mail_base
