// run_each: every item once, whether the pool helps or not.
#include "mail_base/each.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace mail_base;

TEST(RunEach, EveryItemRunsOnceWithHelpersOrWithoutThem) {
  WorkerPool running({.quick_threads = 3});
  WorkerPool stopped({.quick_threads = 1});
  stopped.shutdown();
  for (WorkerPool* pool : {&running, &stopped}) {
    for (std::size_t count : {0u, 1u, 2u, 500u}) {
      std::vector<std::atomic<int>> calls(count);
      std::vector<std::thread::id> threads(count);
      run_each(*pool, count, 3, [&](std::size_t i) {
        calls[i].fetch_add(1);
        threads[i] = std::this_thread::get_id();
      });
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << i;
      if (pool == &stopped) {
        // Nothing was handed to a helper: the caller did it all.
        for (const auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());
      }
    }
  }
}
