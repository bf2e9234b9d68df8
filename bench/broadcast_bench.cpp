// The broadcast channel's publish path, beside a baseline of a bare
// mutex-guarded ring write of the same value type.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <vector>

#include "mail_base/runtime.hpp"

namespace {

struct Event {
  std::string type;
  std::string account_id;
};

Event sample() { return Event{"messagesChanged", "acc-0123456789abcdef"}; }

void BM_BaselineMutexRing(benchmark::State& state) {
  std::mutex m;
  std::vector<Event> ring(256);
  std::size_t next = 0;
  for (auto _ : state) {
    Event e = sample();
    std::lock_guard lock(m);
    ring[next++ % ring.size()] = std::move(e);
  }
  benchmark::DoNotOptimize(ring.data());
}
BENCHMARK(BM_BaselineMutexRing);

// Receivers that never read: every publish overwrites a slot, the worst case.
void BM_BroadcastPublish(benchmark::State& state) {
  mail_base::Broadcast<Event> ch(256);
  std::vector<mail_base::Broadcast<Event>::Receiver> receivers;
  for (int i = 0; i < state.range(0); ++i) receivers.push_back(ch.subscribe());
  for (auto _ : state) ch.publish(sample());
  state.SetLabel(std::to_string(state.range(0)) + " receivers");
}
BENCHMARK(BM_BroadcastPublish)->Arg(0)->Arg(1)->Arg(8);

// One receiver draining on another thread while this one publishes.
void BM_BroadcastPublishWithReader(benchmark::State& state) {
  mail_base::Broadcast<Event> ch(256);
  auto rx = ch.subscribe();
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load(std::memory_order_relaxed))
      benchmark::DoNotOptimize(rx.recv_for(std::chrono::milliseconds(1)));
  });
  for (auto _ : state) ch.publish(sample());
  stop = true;
  reader.join();
}
BENCHMARK(BM_BroadcastPublishWithReader)->UseRealTime();

}  // namespace
