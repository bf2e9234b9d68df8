/*
 * Supplies thread naming and scheduling, a per-thread mark for the database lock, wake signals,
 * cancel tokens, clocks, deadlines, jitter and a worker pool. A sleep waits on a WakeSignal, its
 * own or the caller's; a cancel or a manual clock's step pokes that signal, and the sleeper checks
 * its conditions again. Those checks read atomics or the signal's own flag and take no further
 * lock, so a poke made under another mutex cannot deadlock with them. The pool runs quick tasks on
 * fixed threads and blocking ones on threads added on demand.
 */
#include "mail_base/runtime.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <random>

#include "mail_base/diagnostics.hpp"
#include "mail_base/lock_rule.hpp"

namespace mail_base {

// ---- Thread names -----------------------------------------------------------

namespace {
thread_local char t_name[32] = {};
thread_local std::size_t t_name_len = 0;
}  // namespace

// Cuts by bytes: 31 are kept for current_thread_name, and 15 go to the kernel, whose limit is 16
// with the terminator. The view current_thread_name returns points into this thread's buffer, so a
// later call here changes what it shows.
void set_thread_name(std::string_view name) {
  const std::size_t n = std::min(name.size(), sizeof t_name - 1);
  std::copy_n(name.data(), n, t_name);
  t_name[n] = '\0';
  t_name_len = n;
  char os_name[16] = {};
  std::copy_n(name.data(), std::min<std::size_t>(n, 15), os_name);
  pthread_setname_np(pthread_self(), os_name);
}

std::string_view current_thread_name() { return std::string_view(t_name, t_name_len); }

bool lower_thread_to_background() {
  // The weight stays: a thread of this class still gets its fair share of a
  // busy processor, so whoever waits on what it holds is not starved with it.
  sched_param param{};
  param.sched_priority = 0;
  return pthread_setschedparam(pthread_self(), SCHED_BATCH, &param) == 0;
}

namespace {

// The kernel's sched_attr (its first, 48-byte form), which glibc does not
// declare; the kernel's own header clashes with <sched.h>.
struct SchedAttr {
  std::uint32_t size;
  std::uint32_t sched_policy;
  std::uint64_t sched_flags;
  std::int32_t sched_nice;
  std::uint32_t sched_priority;
  std::uint64_t sched_runtime;
  std::uint64_t sched_deadline;
  std::uint64_t sched_period;
};
static_assert(sizeof(SchedAttr) == 48);

constexpr std::uint64_t kResetOnFork = 0x01;

bool read_sched_attr(SchedAttr& attr) {
  attr = SchedAttr{};
  return ::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0;
}

}  // namespace

// Writes the slice, then reads it back, since a successful call does not prove it was taken. The
// kernel may raise a small request, so up to 100 microseconds passes: a request of 50 that reads
// back as 100 succeeds, while 500 that reads back as 3000 returns false.
bool ask_for_short_slices(std::chrono::microseconds slice) {
  SchedAttr attr;
  if (!read_sched_attr(attr)) return false;
  // Only the ordinary and batch classes take a slice of their own; the nice
  // value read back is passed on, so the thread's weight stays as it is.
  if (attr.sched_policy != SCHED_OTHER && attr.sched_policy != SCHED_BATCH) return false;
  const auto want = static_cast<std::uint64_t>(std::chrono::nanoseconds(slice).count());
  attr.size = sizeof attr;
  // Threads this one starts (an upkeep thread begun by a call, say) begin
  // with the ordinary slice rather than inheriting this one.
  attr.sched_flags = kResetOnFork;
  attr.sched_runtime = want;
  if (::syscall(SYS_sched_setattr, 0, &attr, 0) != 0) return false;
  // A kernel without slices of its own takes the call and ignores the slice;
  // the kernel may also round it into its bounds.
  const auto now = thread_time_slice();
  return now && now->count() > 0 && *now <= std::max(slice, std::chrono::microseconds(100));
}

// Empty for other scheduling classes, where the runtime field means something else, and when the
// kernel reports zero.
std::optional<std::chrono::microseconds> thread_time_slice() {
  SchedAttr attr;
  if (!read_sched_attr(attr) || attr.sched_runtime == 0) return std::nullopt;
  if (attr.sched_policy != SCHED_OTHER && attr.sched_policy != SCHED_BATCH) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(attr.sched_runtime));
}

// ---- The database lock's mark -------------------------------------------------

namespace {
thread_local int t_db_locks = 0;
}  // namespace

// The count is thread-local, so the lock must be marked taken and released on the same thread.
void mark_db_lock_taken() {
  if (t_db_locks > 0) fault("the database lock was taken twice on one thread");
  ++t_db_locks;
}

void mark_db_lock_released() { --t_db_locks; }

bool db_lock_held() { return t_db_locks > 0; }

void assert_db_lock_not_held([[maybe_unused]] const char* where) {
  assert(t_db_locks == 0 && "the database lock is held across a wait, a sleep or a service request");
}

// ---- WakeSignal -------------------------------------------------------------

void WakeSignal::notify() {
  {
    std::lock_guard lock(mutex_);
    // The flag latches: a notify with no waiter is kept for the next wait, and several before it
    // count as one. Among several waiters, the first to run takes it and the others wait on.
    pending_ = true;
  }
  cv_.notify_all();
}

void WakeSignal::wait() {
  assert_db_lock_not_held("WakeSignal::wait");
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return pending_; });
  pending_ = false;
}

bool WakeSignal::wait_for(std::chrono::milliseconds timeout) {
  assert_db_lock_not_held("WakeSignal::wait_for");
  std::unique_lock lock(mutex_);
  if (!cv_.wait_for(lock, timeout, [&] { return pending_; })) return false;
  pending_ = false;
  return true;
}

// Wakes waiters without setting the flag, so wait() and wait_for() go back to sleep, while
// wait_on() checks again for cancel and time.
void WakeSignal::poke() {
  // Taking the lock orders this after a waiter's check of its stop conditions,
  // so the change that caused the poke cannot slip between check and wait.
  { std::lock_guard lock(mutex_); }
  cv_.notify_all();
}

// ---- CancelToken ------------------------------------------------------------

struct CancelToken::State {
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::vector<WakeSignal*> watchers;
};

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel() const {
  // Set before the list is walked: a sleeper is either listed and poked, or joins later and sees
  // the flag at its first check in wait_on().
  state_->cancelled.store(true, std::memory_order_release);
  std::lock_guard lock(state_->mutex);
  for (WakeSignal* s : state_->watchers) s->poke();
}

bool CancelToken::cancelled() const { return state_->cancelled.load(std::memory_order_acquire); }

void CancelToken::watch(WakeSignal* signal) const {
  std::lock_guard lock(state_->mutex);
  state_->watchers.push_back(signal);
}

// Takes the mutex that cancel() holds while poking, so once a signal's last entry is gone the
// token no longer touches it and its owner may destroy it. A signal watched twice needs two calls.
void CancelToken::unwatch(WakeSignal* signal) const {
  std::lock_guard lock(state_->mutex);
  auto& w = state_->watchers;
  if (auto it = std::find(w.begin(), w.end(), signal); it != w.end()) w.erase(it);
}

// ---- Clock ------------------------------------------------------------------

std::int64_t Clock::wall_s() const {
  const std::int64_t ms = wall_ms();
  // Rounds down before the epoch too, where plain division would round toward zero: -1500 gives
  // -(2499 / 1000) = -2, and -1000 gives -1.
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

// The token is unwatched before `local` goes out of scope, so a cancel never pokes a dead signal.
// A negative duration counts as zero, yet a cancelled token or a pending wake is still reported
// ahead of elapsed time.
SleepEnd Clock::sleep_for(std::chrono::milliseconds duration, WakeSignal* wake,
                          const CancelToken* cancel) const {
  assert_db_lock_not_held("Clock::sleep_for");
  WakeSignal local;
  WakeSignal& signal = wake ? *wake : local;
  if (cancel) cancel->watch(&signal);
  const auto end = monotonic() + std::max(duration, std::chrono::milliseconds(0));
  const SleepEnd result = do_sleep(end, signal, cancel);
  if (cancel) cancel->unwatch(&signal);
  return result;
}

// The order of the checks settles ties: cancel beats a wake and leaves the flag for the next wait,
// and a wake beats elapsed time. `elapsed` runs with the signal's mutex held, so it must not take
// a lock under which the signal is poked. Without `real_end` the wait depends on a notify or poke
// to check again.
SleepEnd Clock::wait_on(WakeSignal& signal, const CancelToken* cancel, const std::function<bool()>& elapsed,
                        std::optional<std::chrono::steady_clock::time_point> real_end) {
  std::unique_lock lock(signal.mutex_);
  for (;;) {
    if (cancel && cancel->cancelled()) return SleepEnd::cancelled;
    if (signal.pending_) {
      signal.pending_ = false;
      return SleepEnd::woken;
    }
    if (elapsed()) return SleepEnd::elapsed;
    if (real_end) {
      signal.cv_.wait_until(lock, *real_end);
    } else {
      signal.cv_.wait(lock);
    }
  }
}

namespace {

class RealClock final : public Clock {
 public:
  std::int64_t wall_ms() const override {
    using namespace std::chrono;
    return floor<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  std::chrono::milliseconds monotonic() const override {
    using namespace std::chrono;
    return floor<milliseconds>(steady_clock::now().time_since_epoch());
  }

 protected:
  SleepEnd do_sleep(std::chrono::milliseconds monotonic_end, WakeSignal& signal,
                    const CancelToken* cancel) const override {
    using namespace std::chrono;
    const steady_clock::time_point end{duration_cast<steady_clock::duration>(monotonic_end)};
    return wait_on(
        signal, cancel, [&] { return steady_clock::now() >= end; }, end);
  }
};

}  // namespace

const Clock& real_clock() {
  static const RealClock clock;
  return clock;
}

// ---- ManualClock ------------------------------------------------------------

ManualClock::ManualClock(std::int64_t start_wall_ms) : wall_ms_(start_wall_ms) {}

std::int64_t ManualClock::wall_ms() const { return wall_ms_.load(std::memory_order_acquire); }

std::chrono::milliseconds ManualClock::monotonic() const {
  return std::chrono::milliseconds(mono_ms_.load(std::memory_order_acquire));
}

// Both times move before the pokes, so a woken sleeper sees the new time. The signal pointers are
// good here because do_sleep removes its entry under the same mutex before returning. Negative
// steps count as zero, which keeps monotonic time from going back.
void ManualClock::advance(std::chrono::milliseconds step) {
  if (step.count() < 0) step = std::chrono::milliseconds(0);
  std::lock_guard lock(mutex_);
  mono_ms_.fetch_add(step.count(), std::memory_order_acq_rel);
  wall_ms_.fetch_add(step.count(), std::memory_order_acq_rel);
  for (const Sleeper& s : sleepers_) s.signal->poke();
}

// Moves the wall clock alone; sleepers follow monotonic time and are not woken.
void ManualClock::set_wall_ms(std::int64_t wall_ms) { wall_ms_.store(wall_ms, std::memory_order_release); }

std::size_t ManualClock::sleepers() const {
  std::lock_guard lock(mutex_);
  return sleepers_.size();
}

bool ManualClock::wait_for_sleepers(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return sleepers_cv_.wait_for(lock, timeout, [&] { return sleepers_.size() >= count; });
}

// The count of begun sleeps never falls, so this also catches a sleep that has already ended,
// which wait_for_sleepers() can miss.
bool ManualClock::wait_for_sleeps_begun(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return sleepers_cv_.wait_for(lock, timeout, [&] { return sleeps_begun_ >= count; });
}

std::size_t ManualClock::sleeps_begun() const {
  std::lock_guard lock(mutex_);
  return sleeps_begun_;
}

// The result is a point on the monotonic scale, not a duration.
std::optional<std::chrono::milliseconds> ManualClock::next_wake() const {
  std::lock_guard lock(mutex_);
  if (sleepers_.empty()) return std::nullopt;
  return std::ranges::min_element(sleepers_, {}, &Sleeper::end)->end;
}

SleepEnd ManualClock::do_sleep(std::chrono::milliseconds monotonic_end, WakeSignal& signal,
                               const CancelToken* cancel) const {
  {
    std::lock_guard lock(mutex_);
    // Listed before the wait begins, so an advance from here on either shows in the first check or
    // pokes the signal.
    sleepers_.push_back({&signal, monotonic_end});
    ++sleeps_begun_;
  }
  sleepers_cv_.notify_all();
  const SleepEnd result = wait_on(
      signal, cancel, [&] { return monotonic() >= monotonic_end; }, std::nullopt);
  std::lock_guard lock(mutex_);
  if (auto it = std::ranges::find(sleepers_, &signal, &Sleeper::signal); it != sleepers_.end())
    sleepers_.erase(it);
  return result;
}

// ---- Deadline ---------------------------------------------------------------

Deadline::Deadline(const Clock& clock, std::chrono::milliseconds budget)
    : clock_(&clock), end_(clock.monotonic() + budget) {}

// The end itself counts as expired, which agrees with remaining() being zero there. The clock is
// held by pointer and must outlive the deadline.
bool Deadline::expired() const { return clock_->monotonic() >= end_; }

std::chrono::milliseconds Deadline::remaining() const {
  return std::max(end_ - clock_->monotonic(), std::chrono::milliseconds(0));
}

// ---- Jitter -----------------------------------------------------------------
// xoshiro256** seeded through splitmix64: small, fast and the same sequence
// for the same seed on every build.

Jitter::Jitter(std::uint64_t seed) {
  // The mixing maps different inputs to different outputs, and each word gets a different input.
  // At most one word can be zero, so the state is never all zeros, which xoshiro could not leave.
  for (auto& word : state_) {
    seed += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    word = z ^ (z >> 31);
  }
}

Jitter Jitter::from_os() {
  std::uint64_t seed = 0;
  if (getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
    std::random_device rd;
    seed = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  }
  return Jitter(seed);
}

// A mutex cannot be moved, so the new object has its own and copies the state under the other's
// lock. The source keeps its state and would repeat the same sequence.
Jitter::Jitter(Jitter&& other) noexcept {
  std::lock_guard lock(other.mutex_);
  std::copy(std::begin(other.state_), std::end(other.state_), std::begin(state_));
}

// Takes no lock itself; the caller must hold the mutex, as uniform() does.
std::uint64_t Jitter::next() {
  auto rotl = [](std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); };
  std::uint64_t* s = state_;
  const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
  const std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotl(s[3], 45);
  return result;
}

double Jitter::uniform() {
  std::lock_guard lock(mutex_);
  // Keeps the top 53 bits, the precision of a double, and divides by 2^53, so the result runs from
  // 0 to just under 1.
  return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

double Jitter::between(double low, double high) {
  const double r = low + (high - low) * uniform();
  // Rounding can land on `high` itself for a tiny interval; keep it half-open.
  return r < high ? r : low;
}

std::chrono::milliseconds Jitter::scale(std::chrono::milliseconds base, double low, double high) {
  return std::chrono::milliseconds(
      static_cast<std::int64_t>(static_cast<double>(base.count()) * between(low, high)));
}

// ---- WorkerPool -------------------------------------------------------------

namespace {

// With noexcept, an exception leaving a task ends the process instead of unwinding the worker's
// loop.
void run_task(WorkerPool::Task& task) noexcept { task(); }

void name_thread(const char* name) { set_thread_name(name); }

}  // namespace

WorkerPool::WorkerPool() : WorkerPool(Options{}) {}

WorkerPool::WorkerPool(Options options) : options_(options) {
  // With zero threads allowed, a lane would accept tasks and never run them. Quick threads start
  // here, blocking ones when a submit needs them.
  options_.quick_threads = std::max<std::size_t>(options_.quick_threads, 1);
  options_.blocking_max = std::max<std::size_t>(options_.blocking_max, 1);
  for (std::size_t i = 0; i < options_.quick_threads; ++i)
    quick_workers_.emplace_back([this] { quick_loop(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

// False means the task was not taken, because the pool is stopping or the task is empty. Queued
// tasks still run when shutdown begins before their turn.
bool WorkerPool::submit(Lane lane, Task task) {
  std::unique_lock lock(mutex_);
  if (stopping_ || !task) return false;
  if (lane == Lane::quick) {
    quick_queue_.push_back(std::move(task));
    lock.unlock();
    quick_cv_.notify_one();
    return true;
  }
  // A notified thread counts as idle until it wakes, so the idle count is compared with the
  // queue's length. With one idle and two queued, 1 < 2 starts another thread instead of leaving
  // the second task to wait.
  blocking_queue_.push_back(std::move(task));
  // Every queued blocking task gets a thread of its own while the bound allows,
  // so a call waiting on the network never holds up the one behind it.
  if (blocking_idle_ < blocking_queue_.size() && blocking_threads_ < options_.blocking_max) {
    // Joining under the lock is possible because a thread lists its id as its last step under this
    // mutex and does not take it again.
    for (auto id : blocking_ended_) {
      auto it = std::find_if(blocking_workers_.begin(), blocking_workers_.end(),
                             [&](const std::thread& t) { return t.get_id() == id; });
      if (it != blocking_workers_.end()) {
        it->join();  // it has left the loop and only returns now
        blocking_workers_.erase(it);
      }
    }
    blocking_ended_.clear();
    ++blocking_threads_;
    blocking_workers_.emplace_back([this] { blocking_loop(); });
  }
  lock.unlock();
  blocking_cv_.notify_one();
  return true;
}

void WorkerPool::quick_loop() {
  name_thread("ov-quick");
  if (options_.answers_user) (void)ask_for_short_slices();
  std::unique_lock lock(mutex_);
  for (;;) {
    quick_cv_.wait(lock, [&] { return stopping_ || !quick_queue_.empty(); });
    if (quick_queue_.empty()) return;  // stopping and drained
    Task task = std::move(quick_queue_.front());
    quick_queue_.pop_front();
    lock.unlock();
    run_task(task);
    task = nullptr;  // captured state is released outside the lock
    lock.lock();
  }
}

void WorkerPool::blocking_loop() {
  name_thread("ov-blocking");
  if (options_.answers_user) (void)ask_for_short_slices();
  std::unique_lock lock(mutex_);
  for (;;) {
    // The queue is looked at before stopping_, so a shutdown drains it first.
    if (!blocking_queue_.empty()) {
      Task task = std::move(blocking_queue_.front());
      blocking_queue_.pop_front();
      lock.unlock();
      run_task(task);
      task = nullptr;
      lock.lock();
      continue;
    }
    if (stopping_) break;
    ++blocking_idle_;
    const bool work = blocking_cv_.wait_for(lock, options_.blocking_idle,
                                            [&] { return stopping_ || !blocking_queue_.empty(); });
    --blocking_idle_;
    if (!work) break;  // idle long enough: give the thread back
  }
  // The count drops under the same lock that found the queue empty, so the next submit no longer
  // relies on this thread. During shutdown the id is not listed, since shutdown() has the handle.
  --blocking_threads_;
  if (!stopping_) blocking_ended_.push_back(std::this_thread::get_id());
}

// Takes the handles under the lock but joins without it, because workers need the mutex to drain
// the queues and leave. The early return lets the destructor follow an explicit call.
void WorkerPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && quick_workers_.empty() && blocking_workers_.empty()) return;
    stopping_ = true;
    threads = std::move(quick_workers_);
    quick_workers_.clear();
    for (auto& t : blocking_workers_) threads.push_back(std::move(t));
    blocking_workers_.clear();
    blocking_ended_.clear();
  }
  quick_cv_.notify_all();
  blocking_cv_.notify_all();
  for (auto& t : threads) {
    if (!t.joinable()) continue;
    // A task that shuts its own pool down cannot join its own thread.
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else {
      t.join();
    }
  }
}

std::size_t WorkerPool::blocking_threads() const {
  std::lock_guard lock(mutex_);
  return blocking_threads_;
}

}  // namespace mail_base
