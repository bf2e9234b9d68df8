/*
 * Checks the pieces that run and time background work: thread scheduling, wake signals, a
 * broadcast channel, a worker pool with two lanes, clocks, deadlines and jitter. Worker threads
 * hand results back through captured variables, futures or atomics, and the plain variables are
 * read only after a join. Many waits are bounded by kPatience, so a lost wake shows as a failed
 * check and not as a hang. Long sleeps run on a ManualClock, which the test moves forward itself.
 */
#include "mail_base/runtime.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <barrier>
#include <future>
#include <latch>
#include <set>
#include <thread>

using namespace std::chrono_literals;
using namespace mail_base;

namespace {

// Upper bound for anything a test waits on; far above what a pass needs.
constexpr auto kPatience = 5s;

}  // namespace

// Only the thread that asked moves to the batch class, at its own weight: the
// one that started it keeps its class.
TEST(ThreadClass, LoweringToBackgroundMovesOnlyTheCallingThread) {
  const int policy_before = sched_getscheduler(0);
  // Linux keeps the nice value per thread, so the thread id is passed. The process id would name
  // the main thread.
  const int nice_before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  int policy = -1, nice = -1;
  bool lowered = false;
  // The change is made on a thread that ends at once, which keeps the test runner's own thread in
  // its class. The join also makes the captured variables ready to read.
  std::thread([&] {
    lowered = lower_thread_to_background();
    policy = sched_getscheduler(0);
    nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  }).join();
  EXPECT_TRUE(lowered);
  EXPECT_EQ(policy, SCHED_BATCH);
  EXPECT_EQ(nice, nice_before);
  EXPECT_EQ(sched_getscheduler(0), policy_before);
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), nice_before);
}

// The thread that asked runs in the slice it asked for, at its own class and
// weight; the thread that started it, and any thread it starts, keep the
// ordinary slice. Skipped where the kernel keeps no slice per thread (before
// Linux 6.12).
TEST(ThreadClass, ShortSlicesAreForTheCallingThreadAlone) {
  const auto slice_before = thread_time_slice();
  const int policy_before = sched_getscheduler(0);
  const int nice_before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  bool asked = false;
  std::optional<std::chrono::microseconds> slice, started_slice;
  int policy = -1, nice = -1;
  std::thread([&] {
    asked = ask_for_short_slices();
    slice = thread_time_slice();
    policy = sched_getscheduler(0);
    nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    // Started after the request, so it shows whether a new thread inherits the short slice from
    // its parent.
    std::thread([&] { started_slice = thread_time_slice(); }).join();
  }).join();
  // The request is made on the other thread, so its answer is known only after the join. Skipping
  // here comes before any comparison that an older kernel would fail.
  if (!asked) GTEST_SKIP() << "this kernel keeps no time slice per thread";
  EXPECT_EQ(slice, kAnsweringSlice);
  // Linux reports the reset-on-fork flag in the same number as the policy. It is masked out so
  // that only the class is compared.
  EXPECT_EQ(policy & ~SCHED_RESET_ON_FORK, policy_before);
  EXPECT_EQ(nice, nice_before);
  EXPECT_EQ(thread_time_slice(), slice_before);
  EXPECT_EQ(started_slice, slice_before);
}

// Both lanes of a pool that answers the user run in short slices; a plain
// pool's threads keep the slice they started with.
TEST(WorkerPool, ThreadsThatAnswerTheUserRunInShortSlices) {
  const auto ordinary = thread_time_slice();
  if (!ordinary) GTEST_SKIP() << "this kernel keeps no time slice per thread";
  for (const bool answers_user : {true, false}) {
    WorkerPool pool(WorkerPool::Options{.quick_threads = 1, .answers_user = answers_user});
    // Each lane has threads of its own, so one task per lane reads the slice from inside that
    // lane.
    for (const Lane lane : {Lane::quick, Lane::blocking}) {
      std::promise<std::optional<std::chrono::microseconds>> seen;
      auto got = seen.get_future();
      ASSERT_TRUE(pool.submit(lane, [&] { seen.set_value(thread_time_slice()); }));
      ASSERT_EQ(got.wait_for(kPatience), std::future_status::ready);
      EXPECT_EQ(got.get(), answers_user ? std::optional(kAnsweringSlice) : ordinary)
          << "answers_user " << answers_user << ", lane " << (lane == Lane::quick ? "quick" : "blocking");
    }
  }
}

TEST(WakeSignal, KeepsOneWakeForTheNextWait) {
  WakeSignal s;
  // A wait of zero length only polls, so this shows that a new signal has no wake pending.
  EXPECT_FALSE(s.wait_for(0ms));
  s.notify();
  s.notify();
  EXPECT_TRUE(s.wait_for(0ms));
  EXPECT_FALSE(s.wait_for(1ms)) << "two notifies before a wait count as one";
}

TEST(WakeSignal, PingPongLosesNoWake) {
  // Each side waits for the other before its next notify, so at most one wake is pending per
  // signal and none may merge. If one were lost, both loops would end after their timeout and the
  // counts would fall short of kRounds.
  WakeSignal to_b, to_a;
  constexpr int kRounds = 2000;
  std::atomic<int> b_seen{0};
  std::thread b([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (!to_b.wait_for(kPatience)) return;
      ++b_seen;
      to_a.notify();
    }
  });
  int a_seen = 0;
  for (int i = 0; i < kRounds; ++i) {
    to_b.notify();
    if (!to_a.wait_for(kPatience)) break;
    ++a_seen;
  }
  b.join();
  EXPECT_EQ(a_seen, kRounds);
  EXPECT_EQ(b_seen.load(), kRounds);
}

TEST(Broadcast, LaggingReceiverLearnsHowManyItLost) {
  Broadcast<int> ch(4);
  auto rx = ch.subscribe();
  for (int i = 0; i < 10; ++i) ch.publish(i);

  auto first = rx.try_recv();
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().kind, RecvError::Kind::lagged);
  // Ten values went through four places, so 0 to 5 were overwritten and 6 to 9 remain. The lag is
  // reported once, as an error, and the receiver then goes on from the oldest value still kept.
  EXPECT_EQ(first.error().missed, 6u);
  for (int want = 6; want < 10; ++want) {
    auto v = rx.try_recv();
    ASSERT_TRUE(v.has_value()) << want;
    EXPECT_EQ(*v, want);
  }
  EXPECT_EQ(rx.try_recv().error().kind, RecvError::Kind::empty);
}

TEST(Broadcast, SubscriberStartsAtNewestAndEachGetsEveryValue) {
  Broadcast<std::string> ch;
  EXPECT_EQ(ch.capacity(), 256u);
  ch.publish("before anyone listens");
  // A receiver gets only what is published after it subscribes. This one misses the first text,
  // and the second receiver also misses "one".
  auto a = ch.subscribe();
  ch.publish("one");
  auto b = ch.subscribe();
  ch.publish("two");

  EXPECT_EQ(a.try_recv().value(), "one");
  EXPECT_EQ(a.try_recv().value(), "two");
  EXPECT_EQ(b.try_recv().value(), "two");
  EXPECT_FALSE(b.try_recv().has_value());
  EXPECT_EQ(ch.receiver_count(), 2u);
}

TEST(Broadcast, ClosingLetsReceiversDrainThenReportsClosed) {
  // The optional lets the test destroy the channel at a chosen point while the receiver lives on.
  std::optional<Broadcast<int>> ch(std::in_place, 8);
  auto rx = ch->subscribe();
  ch->publish(7);
  ch.reset();
  // The value published before the end is still delivered, and only an empty buffer reports
  // closed. Both calls block without a time limit, so a receiver that missed the closing would
  // hang here.
  EXPECT_EQ(rx.recv().value(), 7);
  EXPECT_EQ(rx.recv().error().kind, RecvError::Kind::closed);
}

TEST(Broadcast, BlockingReceiveWakesOnPublishAndTimesOut) {
  Broadcast<int> ch(8);
  auto rx = ch.subscribe();
  EXPECT_EQ(rx.recv_for(5ms).error().kind, RecvError::Kind::timed_out);
  auto got = std::async(std::launch::async, [&] { return rx.recv_for(kPatience); });
  // Gives the receiver time to block first, so that the publish has to wake it. If it is late, the
  // value waits in the buffer and the test still passes.
  std::this_thread::sleep_for(10ms);
  ch.publish(42);
  auto v = got.get();
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, 42);
}

TEST(Broadcast, ConcurrentPublishersAccountForEveryValue) {
  Broadcast<int> ch(16);
  auto rx = ch.subscribe();
  constexpr int kThreads = 4, kEach = 5000;
  std::vector<std::thread> pubs;
  for (int t = 0; t < kThreads; ++t)
    pubs.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) ch.publish(i);
    });
  std::uint64_t received = 0, missed = 0;
  // Reads until the channel is empty. A lag adds its count and reading goes on, so each value ends
  // up either in received or in missed.
  auto account = [&] {
    for (;;) {
      auto v = rx.try_recv();
      if (v) {
        ++received;
      } else if (v.error().kind == RecvError::Kind::lagged) {
        missed += v.error().missed;
      } else {
        return;
      }
    }
  };
  while (received + missed < kThreads * kEach / 2) account();
  // The loop above reads about half the values while the publishers still run, which mixes reads
  // with overwrites. Joining before the last pass makes sure nothing is published after it, so the
  // total must be exactly 20,000.
  for (auto& p : pubs) p.join();
  account();
  EXPECT_EQ(received + missed, std::uint64_t{kThreads * kEach});
}

TEST(WorkerPool, BlockedNetworkCallsStarveNeitherQuickCallsNorEachOther) {
  WorkerPool pool({.quick_threads = 2, .blocking_max = 16});
  constexpr int kBlocked = 12;
  std::latch release(1);
  std::latch all_running(kBlocked);
  for (int i = 0; i < kBlocked; ++i) {
    ASSERT_TRUE(pool.submit(Lane::blocking, [&] {
      all_running.count_down();
      release.wait();
    }));
  }
  // Every blocked call has a thread of its own, so they all run at once...
  std::promise<void> quick_ran;
  auto quick_done = quick_ran.get_future();
  pool.submit(Lane::quick, [&] { quick_ran.set_value(); });
  // ...and the quick lane still answers while they wait.
  EXPECT_EQ(quick_done.wait_for(kPatience), std::future_status::ready);
  // A latch has no timed wait, so a helper thread waits on it and its future supplies the time
  // limit.
  auto running = std::async(std::launch::async, [&] { all_running.wait(); });
  EXPECT_EQ(running.wait_for(kPatience), std::future_status::ready);
  // Nothing else lets the twelve waiting tasks return.
  release.count_down();
}

TEST(WorkerPool, BlockingLaneStopsAtItsBoundAndQueuesTheRest) {
  WorkerPool pool({.quick_threads = 1, .blocking_max = 2});
  std::atomic<int> concurrent{0}, peak{0}, done{0};
  for (int i = 0; i < 8; ++i) {
    pool.submit(Lane::blocking, [&] {
      int now = ++concurrent;
      int p = peak.load();
      // Raises the peak without a lock. A failed exchange loads the present peak into p, and the
      // loop ends once that is at least as high as this task's count.
      while (now > p && !peak.compare_exchange_weak(p, now)) {
      }
      std::this_thread::sleep_for(2ms);
      --concurrent;
      ++done;
    });
  }
  // Shutdown returns only after the queued tasks have run, so both counters are final when they
  // are read.
  pool.shutdown();
  EXPECT_EQ(done.load(), 8) << "shutdown runs what is queued";
  EXPECT_LE(peak.load(), 2);
  EXPECT_FALSE(pool.submit(Lane::quick, [] {})) << "no task is taken after shutdown";
}

TEST(WorkerPool, IdleBlockingThreadsEndAndTheLaneGrowsAgain) {
  WorkerPool pool({.quick_threads = 1, .blocking_max = 4, .blocking_idle = 5ms});
  // No task can finish until all three have arrived, which forces the lane to run three threads at
  // once. Two threads would wait for ever.
  std::latch first(3);
  for (int i = 0; i < 3; ++i) pool.submit(Lane::blocking, [&] { first.arrive_and_wait(); });
  first.wait();
  auto until = std::chrono::steady_clock::now() + kPatience;
  // The loop polls until the count falls to zero. It gives up at the deadline and leaves the check
  // below to report the failure.
  while (pool.blocking_threads() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(pool.blocking_threads(), 0u);

  // The lane is at zero threads now, so this task runs only if submitting starts a new one.
  std::promise<void> ran;
  auto f = ran.get_future();
  pool.submit(Lane::blocking, [&] { ran.set_value(); });
  EXPECT_EQ(f.wait_for(kPatience), std::future_status::ready);
}

TEST(Clock, ManualSleepEndsOnlyWhenAdvancedPastItsEnd) {
  ManualClock clock;
  auto sleeper = std::async(std::launch::async, [&] { return clock.sleep_for(std::chrono::hours(24)); });
  // The sleep has to begin before the clock moves. Otherwise its end would be counted from the
  // later time, and 23 plus 1 hours would not reach it.
  ASSERT_TRUE(clock.wait_for_sleepers(1, kPatience));
  clock.advance(std::chrono::hours(23));
  EXPECT_EQ(sleeper.wait_for(20ms), std::future_status::timeout);
  // The clock now stands exactly at the 24-hour end, and reaching the end is enough.
  clock.advance(std::chrono::hours(1));
  ASSERT_EQ(sleeper.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(sleeper.get(), SleepEnd::elapsed);
  EXPECT_EQ(clock.sleepers(), 0u);
}

// A sleep must end early on a wake or a cancel, on either clock.
TEST(Clock, WakeAndCancelEndASleepEarly) {
  ManualClock manual;
  // The cast gives both entries the same pointer type, which the braced list needs.
  for (const Clock* clock : {static_cast<const Clock*>(&manual), &real_clock()}) {
    WakeSignal wake;
    CancelToken cancel;
    auto s1 = std::async(std::launch::async,
                         [&] { return clock->sleep_for(std::chrono::hours(1), &wake, &cancel); });
    // Makes it likely that the sleeper is already waiting. A notify that comes first is kept by
    // the signal, so the result is the same.
    std::this_thread::sleep_for(5ms);
    wake.notify();
    ASSERT_EQ(s1.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(s1.get(), SleepEnd::woken);
    EXPECT_FALSE(wake.wait_for(0ms)) << "the sleep consumed the wake";

    auto s2 = std::async(std::launch::async,
                         [&] { return clock->sleep_for(std::chrono::hours(1), &wake, &cancel); });
    std::this_thread::sleep_for(5ms);
    cancel.cancel();
    ASSERT_EQ(s2.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(s2.get(), SleepEnd::cancelled);

    // Already cancelled: returns at once, and cancellation wins over a pending wake.
    wake.notify();
    EXPECT_EQ(clock->sleep_for(std::chrono::hours(1), &wake, &cancel), SleepEnd::cancelled);
    EXPECT_TRUE(wake.wait_for(0ms)) << "a cancelled sleep leaves the wake for the next wait";
  }
}

TEST(Clock, RealSleepElapsesAndWallTimeIsUnix) {
  const Clock& clock = real_clock();
  auto t0 = clock.monotonic();
  EXPECT_EQ(clock.sleep_for(15ms), SleepEnd::elapsed);
  EXPECT_GE(clock.monotonic() - t0, 15ms);
  EXPECT_GT(clock.wall_ms(), 1'600'000'000'000);
  // The two readings may fall on either side of a full second, hence the tolerance of one.
  EXPECT_NEAR(static_cast<double>(clock.wall_s()), static_cast<double>(clock.wall_ms() / 1000), 1.0);
}

TEST(Clock, WallSecondsRoundDownAndDeadlinesFollowTheClock) {
  struct Case {
    std::int64_t ms, s;
  } cases[] = {{0, 0}, {999, 0}, {1000, 1}, {-1, -1}, {-1000, -1}, {-1001, -2}};
  for (auto c : cases) {
    ManualClock clock(c.ms);
    EXPECT_EQ(clock.wall_s(), c.s) << c.ms;
  }

  ManualClock clock;
  Deadline d(clock, 30s);
  EXPECT_FALSE(d.expired());
  clock.set_wall_ms(0);  // a wall clock change does not move deadlines
  clock.advance(29s);
  EXPECT_EQ(d.remaining(), 1s);
  clock.advance(1s);
  // The deadline counts as expired at the moment the remaining time reaches zero, not one step
  // later.
  EXPECT_TRUE(d.expired());
  EXPECT_EQ(d.remaining(), 0ms);
}

TEST(Jitter, SeededSequenceRepeatsAndStaysInRange) {
  Jitter a(7), b(7), c(8);
  bool differs = false;
  double sum = 0;
  constexpr int kDraws = 20000;
  for (int i = 0; i < kDraws; ++i) {
    double x = a.between(0.8, 1.2);
    EXPECT_EQ(x, b.between(0.8, 1.2));
    // The |= operator evaluates its right side each time, so c draws once a round and stays in
    // step with a and b. A short-circuit "or" would stop drawing after the first difference.
    differs |= x != c.between(0.8, 1.2);
    ASSERT_GE(x, 0.8);
    ASSERT_LT(x, 1.2);
    sum += x;
  }
  EXPECT_TRUE(differs);
  // Even draws from 0.8 to 1.2 average 1.0, and over 20,000 of them the expected error is about
  // 0.0008, far inside the tolerance. The fixed seed also makes the sum the same on each run.
  EXPECT_NEAR(sum / kDraws, 1.0, 0.01);
  // The range is so narrow that the factor is 2 in effect, which makes the scaled result exact
  // despite the random draw.
  EXPECT_EQ(Jitter(3).scale(1000ms, 2.0, 2.0 + 1e-12), 2000ms);
}
