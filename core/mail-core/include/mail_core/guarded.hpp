// `Guarded<T>`: a value behind its own mutex, the form every piece of engine
// and module state with a writer takes (engine.hpp). Any thread.
#pragma once

#include <mutex>
#include <utility>

namespace mail_core {

// A value with its own mutex. lock() answers a handle that holds the mutex for
// its lifetime; keep it for a short read or update only.
template <typename T>
class Guarded {
 public:
  class Locked {
   public:
    T* operator->() { return value_; }
    T& operator*() { return *value_; }

   private:
    friend class Guarded;
    Locked(std::mutex& m, T& v) : lock_(m), value_(&v) {}
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Locked lock() { return Locked(mutex_, value_); }
  // A copy taken under the lock.
  T get() {
    std::lock_guard hold(mutex_);
    return value_;
  }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace mail_core
