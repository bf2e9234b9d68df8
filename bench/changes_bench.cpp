// Local-first changes over 100,000 stored messages in an encrypted mail.db:
// archiving a 500-message conversation with setFlags (and moving it back,
// which cancels the unsent move), starring 500 selected messages, beside the
// bare one-transaction UPDATE of the same 500 rows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_smoke.hpp"
#include "bench_store.hpp"
#include "mail_core/changes.hpp"
#include "mail_core/engine.hpp"

namespace {

using namespace mail_base;
using namespace mail_core;
using namespace mail_records;

const int kMessages = bench_smoke::sized(100'000, 2'000);
constexpr int kSelected = 500;

struct Store : BenchStore {
  std::vector<std::string> selected;

  Store() : BenchStore("changes") {
    DbGuard db(engine->store());
    (void)db->exec(
        "INSERT INTO accounts (id, address, display_name, added_at, position) VALUES"
        " ('acc1', 'me@example.com', 'Me', 1, 0)");
    auto tx = db->begin();
    auto insert = db->prepare(
        "INSERT INTO messages (id, account_id, folder, thread_id, from_addr, subject, snippet, unread,"
        " received_at) VALUES (?1, 'acc1', ?2, ?3, 'ann@example.com', 'A subject line', 'A snippet', 1, ?4)");
    for (int i = 0; i < kMessages; ++i) {
      const bool big = i < kSelected;  // the first 500 form one conversation
      const std::string id = "msg-" + std::to_string(i);
      (void)insert->bind_all(id, i % 10 < 7 || big ? "inbox" : "archive",
                             big ? std::string("thread-big") : "thread-" + std::to_string(i / 3),
                             std::int64_t{1'704'067'200'000} + i * 60'000);
      (void)insert->run();
      insert->reset();
      if (big) selected.push_back(id);
    }
    (void)tx->commit();
  }
};

Store& store() {
  static Store s;
  return s;
}

// Archive, then back to the Inbox: two calls an iteration.
void BM_SetFlagsConversationArchiveAndBack(benchmark::State& state) {
  Store& s = store();
  for (auto _ : state) {
    for (const char* folder : {"archive", "inbox"}) {
      auto done = set_flags(*s.engine, {s.selected.front()}, {.folder = folder, .conversation = true});
      if (!done) state.SkipWithError(done.error().message.c_str());
    }
  }
  state.counters["calls"] = benchmark::Counter(2 * state.iterations());
}

// The first archive of the conversation only: the pending operations are
// cleared outside the timing so every iteration queues 500 afresh.
void BM_SetFlagsConversationArchive(benchmark::State& state) {
  Store& s = store();
  for (auto _ : state) {
    auto done = set_flags(*s.engine, {s.selected.front()}, {.folder = "archive", .conversation = true});
    if (!done) state.SkipWithError(done.error().message.c_str());
    state.PauseTiming();
    {
      DbGuard db(s.engine->store());
      (void)db->exec(
          "DELETE FROM pending_ops; UPDATE messages SET folder = 'inbox' WHERE thread_id = 'thread-big'");
    }
    state.ResumeTiming();
  }
}

void BM_SetFlagsStar500(benchmark::State& state) {
  Store& s = store();
  bool on = true;
  for (auto _ : state) {
    auto done = set_flags(*s.engine, s.selected, {.starred = on});
    if (!done) state.SkipWithError(done.error().message.c_str());
    on = !on;
  }
}

// The baseline: the same 500 rows moved by one UPDATE in one transaction.
void BM_BaselineBareUpdate500(benchmark::State& state) {
  Store& s = store();
  bool archive = true;
  for (auto _ : state) {
    DbGuard db(s.engine->store());
    auto tx = db->begin();
    (void)db->run("UPDATE messages SET folder = ?1 WHERE account_id = 'acc1' AND thread_id = 'thread-big'",
                  archive ? "archive" : "inbox");
    (void)tx->commit();
    archive = !archive;
  }
}

BENCHMARK(BM_BaselineBareUpdate500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetFlagsConversationArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetFlagsConversationArchiveAndBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetFlagsStar500)->Unit(benchmark::kMillisecond);

}  // namespace
