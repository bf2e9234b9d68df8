// The engine's runtime primitives: plain threads woken by a WakeSignal, a
// fixed-slot Broadcast channel for engine events, a worker pool whose quick
// lane cannot be starved by calls that block on the network, cancellation and
// deadlines, a Clock seam with a manual clock for tests, and a seedable jitter
// source. Every type here is safe to use from any thread unless its comment
// says otherwise.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace mail_base {

class CancelToken;
class Clock;

// Names the calling thread for crash records and for the system's tools (which
// see the first 15 bytes). Names longer than 31 bytes are cut.
void set_thread_name(std::string_view name);
// The name this thread was given with set_thread_name, or empty. Safe to call
// from a signal handler.
std::string_view current_thread_name();

// Moves the calling thread to the scheduler's batch class, for upkeep that
// nobody waits on: its wakeups never preempt a running thread, while it keeps
// its share of the processor under load. False when the system refused (the
// thread then runs as before).
bool lower_thread_to_background();

// The slice a thread that answers the user asks for (see ask_for_short_slices):
// well under the ordinary one (about 3 ms on a machine of many cores), and
// still longer than a list call's processor time, so that such a call rarely
// runs past its slice: a thread past its slice gives way at the next tick to
// any thread that is owed time, and then waits out that one's whole slice.
inline constexpr std::chrono::microseconds kAnsweringSlice{1000};

// Asks the scheduler to run the calling thread in short slices, for a thread
// a person waits on: where the kernel honours a thread's own slice (Linux
// 6.12 and later), its wake-up preempts a thread that is in the middle of a
// longer slice at once, rather than waiting for that slice (and the next
// tick) to end. Its weight is unchanged, so it takes no larger share of a busy
// processor and nothing it competes with is starved. False when the system
// refused or does not report the slice back (the thread then runs as before).
bool ask_for_short_slices(std::chrono::microseconds slice = kAnsweringSlice);

// The time slice the scheduler gives the calling thread; nullopt where the
// kernel does not say.
std::optional<std::chrono::microseconds> thread_time_slice();

// Stores at most one wake: a notify() while nobody waits is kept for the next
// wait, and any number of notifies before a wait count as one.
class WakeSignal {
 public:
  WakeSignal() = default;
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  void notify();
  void wait();
  // Whether it was woken (true) rather than timed out (false).
  bool wait_for(std::chrono::milliseconds timeout);

 private:
  friend class CancelToken;
  friend class Clock;
  friend class ManualClock;
  // Wakes a waiter so it re-checks its stop conditions, without storing a wake.
  void poke();

  std::mutex mutex_;
  std::condition_variable cv_;
  bool pending_ = false;
};

// Why a Clock::sleep_for returned.
enum class SleepEnd { elapsed, woken, cancelled };

// A shared cancellation flag. Copies share one state; cancel() is sticky and
// ends every sleep that watches the token at once.
class CancelToken {
 public:
  CancelToken();
  void cancel() const;
  bool cancelled() const;

 private:
  friend class Clock;
  struct State;
  void watch(WakeSignal* signal) const;
  void unwatch(WakeSignal* signal) const;
  std::shared_ptr<State> state_;
};

// Time as the engine sees it. Production code takes a `const Clock&` (usually
// real_clock()); tests pass a ManualClock so rules of minutes and days run in
// milliseconds.
class Clock {
 public:
  virtual ~Clock() = default;
  // Wall time as Unix milliseconds (UTC), sub-millisecond parts cut off.
  virtual std::int64_t wall_ms() const = 0;
  // Wall time as whole Unix seconds (rounded down, also before 1970).
  std::int64_t wall_s() const;
  // Time since an arbitrary fixed origin; never goes back.
  virtual std::chrono::milliseconds monotonic() const = 0;
  // Sleeps for `duration` of this clock's time. A notify on `wake` ends it
  // early (and is consumed), as does cancelling `cancel`; cancellation wins
  // when both happened.
  SleepEnd sleep_for(std::chrono::milliseconds duration, WakeSignal* wake = nullptr,
                     const CancelToken* cancel = nullptr) const;

 protected:
  // Waits on `signal` until the stop conditions hold; `monotonic_end` is in
  // this clock's time.
  virtual SleepEnd do_sleep(std::chrono::milliseconds monotonic_end, WakeSignal& signal,
                            const CancelToken* cancel) const = 0;
  static SleepEnd wait_on(WakeSignal& signal, const CancelToken* cancel, const std::function<bool()>& elapsed,
                          std::optional<std::chrono::steady_clock::time_point> real_end);
};

// The process's real clock (system and steady clocks).
const Clock& real_clock();

// A clock that moves only when a test says so. Sleepers end as soon as
// advance() carries the time past their end.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start_wall_ms = 1'700'000'000'000);
  std::int64_t wall_ms() const override;
  std::chrono::milliseconds monotonic() const override;

  // Moves wall and monotonic time forward together.
  void advance(std::chrono::milliseconds step);
  // Sets wall time only (a clock change); monotonic time stays.
  void set_wall_ms(std::int64_t wall_ms);
  // Sleepers currently inside sleep_for.
  std::size_t sleepers() const;
  // Waits (in real time, at most `timeout`) until at least `count` threads
  // sleep on this clock; whether they do.
  bool wait_for_sleepers(std::size_t count, std::chrono::milliseconds timeout) const;
  // Waits (in real time, at most `timeout`) until `count` sleeps in all have
  // begun on this clock; whether they have. Shows a woken sleeper going back
  // to sleep, which the count of current sleepers cannot.
  bool wait_for_sleeps_begun(std::size_t count, std::chrono::milliseconds timeout) const;
  std::size_t sleeps_begun() const;
  // The monotonic time at which the first of the current sleeps ends; none
  // while no thread sleeps. Shows how long a sleeper waits, with no waiting.
  std::optional<std::chrono::milliseconds> next_wake() const;

 protected:
  SleepEnd do_sleep(std::chrono::milliseconds monotonic_end, WakeSignal& signal,
                    const CancelToken* cancel) const override;

 private:
  std::atomic<std::int64_t> wall_ms_;
  std::atomic<std::int64_t> mono_ms_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable sleepers_cv_;
  struct Sleeper {
    WakeSignal* signal;
    std::chrono::milliseconds end;
  };
  mutable std::vector<Sleeper> sleepers_;
  mutable std::size_t sleeps_begun_ = 0;
};

// A time limit on the monotonic time of one clock, which must outlive it.
class Deadline {
 public:
  Deadline(const Clock& clock, std::chrono::milliseconds budget);
  bool expired() const;
  // Zero once expired.
  std::chrono::milliseconds remaining() const;

 private:
  const Clock* clock_;
  std::chrono::milliseconds end_;
};

// A seedable source of uniform jitter for back-off waits. Seed it for
// reproducible tests; from_os() seeds it from the operating system.
class Jitter {
 public:
  explicit Jitter(std::uint64_t seed);
  static Jitter from_os();
  Jitter(Jitter&& other) noexcept;

  // Uniform in [0, 1).
  double uniform();
  // Uniform in [low, high).
  double between(double low, double high);
  // `base` times a uniform factor in [low, high), rounded down to whole ms.
  std::chrono::milliseconds scale(std::chrono::milliseconds base, double low, double high);

 private:
  std::uint64_t next();
  std::mutex mutex_;
  std::uint64_t state_[4];
};

// Why a Broadcast receive returned without a value.
struct RecvError {
  enum class Kind {
    lagged,     // the receiver fell behind; `missed` values were lost, the next receive gives the oldest kept
    empty,      // nothing new (try_recv)
    timed_out,  // nothing new within the timeout (recv_for)
    closed,     // the channel is gone and everything kept was received
  };
  Kind kind;
  std::uint64_t missed = 0;
};

// One channel of a fixed number of slots. Publishing never fails and never
// waits for a receiver: it overwrites the oldest slot. Every receiver gets
// every value from the moment it subscribed, unless it falls more than the
// slot count behind, in which case it is told how many it lost and goes on
// from the oldest kept value.
template <typename T>
class Broadcast {
  struct Shared {
    explicit Shared(std::size_t n) : slots(n) {}
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::shared_ptr<const T>> slots;
    std::uint64_t next_seq = 0;  // sequence number the next publish gets
    std::atomic<std::size_t> receivers{0};
    bool closed = false;
  };

 public:
  // A receiving end. Used by one thread at a time; movable, not copyable.
  class Receiver {
   public:
    Receiver(Receiver&& other) noexcept : shared_(std::move(other.shared_)), seq_(other.seq_) {}
    Receiver& operator=(Receiver&& other) noexcept {
      if (this != &other) {
        release();
        shared_ = std::move(other.shared_);
        seq_ = other.seq_;
      }
      return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { release(); }

    [[nodiscard]] std::expected<T, RecvError> try_recv() {
      std::unique_lock lock(shared_->mutex);
      return take(lock, RecvError::Kind::empty);
    }
    // Blocks until a value, a lag report or the channel's end.
    [[nodiscard]] std::expected<T, RecvError> recv() {
      std::unique_lock lock(shared_->mutex);
      shared_->cv.wait(lock, [&] { return ready(); });
      return take(lock, RecvError::Kind::empty);
    }
    [[nodiscard]] std::expected<T, RecvError> recv_for(std::chrono::milliseconds timeout) {
      std::unique_lock lock(shared_->mutex);
      shared_->cv.wait_for(lock, timeout, [&] { return ready(); });
      return take(lock, RecvError::Kind::timed_out);
    }

   private:
    friend class Broadcast;
    Receiver(std::shared_ptr<Shared> shared, std::uint64_t seq) : shared_(std::move(shared)), seq_(seq) {
      shared_->receivers.fetch_add(1, std::memory_order_relaxed);
    }
    void release() {
      if (shared_) shared_->receivers.fetch_sub(1, std::memory_order_relaxed);
      shared_.reset();
    }
    bool ready() const { return seq_ < shared_->next_seq || shared_->closed; }
    [[nodiscard]] std::expected<T, RecvError> take(std::unique_lock<std::mutex>& lock,
                                                   RecvError::Kind nothing) {
      Shared& s = *shared_;
      const std::uint64_t cap = s.slots.size();
      if (seq_ + cap < s.next_seq) {
        const std::uint64_t oldest = s.next_seq - cap;
        const std::uint64_t missed = oldest - seq_;
        seq_ = oldest;
        return std::unexpected(RecvError{RecvError::Kind::lagged, missed});
      }
      if (seq_ == s.next_seq) {
        return std::unexpected(RecvError{s.closed ? RecvError::Kind::closed : nothing, 0});
      }
      std::shared_ptr<const T> value = s.slots[seq_ % cap];
      ++seq_;
      lock.unlock();  // the copy happens outside the channel's lock
      return T(*value);
    }

    std::shared_ptr<Shared> shared_;
    std::uint64_t seq_;
  };

  explicit Broadcast(std::size_t slots = 256) : shared_(std::make_shared<Shared>(slots == 0 ? 1 : slots)) {}
  Broadcast(const Broadcast&) = delete;
  Broadcast& operator=(const Broadcast&) = delete;
  // Closes the channel: receivers get what is kept, then `closed`.
  ~Broadcast() {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->closed = true;
    }
    shared_->cv.notify_all();
  }

  // Sends one value to every current receiver; dropped when there is none.
  void publish(T value) {
    if (shared_->receivers.load(std::memory_order_relaxed) == 0) return;
    auto boxed = std::make_shared<const T>(std::move(value));
    {
      std::lock_guard lock(shared_->mutex);
      shared_->slots[shared_->next_seq % shared_->slots.size()].swap(boxed);
      ++shared_->next_seq;
    }
    shared_->cv.notify_all();
    // `boxed` now holds the overwritten value, released outside the lock.
  }

  // A receiver that starts at the newest: it gets values published from now on.
  Receiver subscribe() {
    std::lock_guard lock(shared_->mutex);
    return Receiver(shared_, shared_->next_seq);
  }

  std::size_t receiver_count() const { return shared_->receivers.load(std::memory_order_relaxed); }
  std::size_t capacity() const { return shared_->slots.size(); }

 private:
  std::shared_ptr<Shared> shared_;
};

// Which lane a pool task runs on.
enum class Lane {
  quick,     // a fixed number of threads for calls that finish without waiting on the network
  blocking,  // grows a thread per waiting task (up to a bound) for calls that wait on the network
};

// A worker pool for calls and detached tasks. Tasks must not throw (an escaping
// exception is a broken invariant and ends the process). The destructor
// stops taking tasks and waits for the queued and running ones.
class WorkerPool {
 public:
  using Task = std::move_only_function<void()>;
  struct Options {
    std::size_t quick_threads = 4;
    std::size_t blocking_max = 64;
    // A blocking-lane thread idle this long ends.
    std::chrono::milliseconds blocking_idle = std::chrono::seconds(10);
    // Its threads run calls a person waits on: each asks for short slices.
    bool answers_user = false;
  };

  WorkerPool();
  explicit WorkerPool(Options options);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  // Queues a task; false once shutdown has begun (the task is not run).
  bool submit(Lane lane, Task task);
  // Stops taking tasks, runs what is queued and joins every thread. Idempotent.
  void shutdown();
  // Threads the blocking lane has now.
  std::size_t blocking_threads() const;

 private:
  void quick_loop();
  void blocking_loop();

  Options options_;
  mutable std::mutex mutex_;
  std::condition_variable quick_cv_;
  std::condition_variable blocking_cv_;
  std::deque<Task> quick_queue_;
  std::deque<Task> blocking_queue_;
  std::size_t blocking_threads_ = 0;
  std::size_t blocking_idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> quick_workers_;
  std::vector<std::thread> blocking_workers_;  // joined at shutdown; ended ones are reaped lazily
  std::vector<std::thread::id> blocking_ended_;
};

}  // namespace mail_base
