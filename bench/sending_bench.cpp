// Queueing a send (checks, the outbox row, reading it back, the events) with
// 10,000 outbox rows present, beside the bare INSERT of one such row.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench_smoke.hpp"
#include "bench_store.hpp"
#include "mail_core/drafts.hpp"
#include "mail_core/engine.hpp"
#include "mail_core/sending.hpp"
#include "mail_core/store/drafts.hpp"

namespace {

using namespace mail_base;
using namespace mail_core;
using namespace mail_records;

// Measures queueing a send against a bare insert into the same outbox table. Both benchmarks share
// one store, opened and filled on first use. Each queued send is cancelled with the clock stopped,
// so that the one saved draft can serve every iteration.
const int kRows = bench_smoke::sized(10'000, 500);

struct Outbox : BenchStore {
  std::string draft_id;

  Outbox() : BenchStore("sending") {
    {
      // The guard lives only in this inner block, so the database is given back before save_draft
      // works on the same engine.
      DbGuard db(engine->store());
      (void)db->exec(
          "INSERT INTO accounts (id, address, display_name, added_at, position) VALUES"
          " ('acc1', 'me@example.com', 'Me', 1, 0)");
      // One transaction covers all the rows, which spares a commit per row while filling.
      auto tx = db->begin();
      auto insert = db->prepare(
          "INSERT INTO outbox (id, account_id, draft_id, payload, idem_key, state, send_after, created_at)"
          " VALUES (?1, 'acc1', ?2, '{\"sendAt\":null,\"subject\":\"Old\",\"to\":\"a@example.com\"}', ?3, "
          "'sent',"
          " ?4, ?4)");
      // Ids, draft ids and keys differ per row, and none names the draft saved below. Row 3 gets
      // 1'700'000'000'003 as both send_after and created_at.
      for (int i = 0; i < kRows; ++i) {
        (void)insert->bind_all("row-" + std::to_string(i), "old-draft-" + std::to_string(i),
                               "key-" + std::to_string(i), std::int64_t{1'700'000'000'000} + i);
        (void)insert->run();
        // SQLite refuses new bindings on a stepped statement until it is reset.
        insert->reset();
      }
      (void)tx->commit();
    }
    Draft d;
    d.account_id = "acc1";
    d.to = {"bob@example.net", "carol@example.net"};
    d.cc = {"dan@example.net"};
    d.subject = "Quarterly report";
    d.body = "Hi Bob,\n\nthe figures are attached.\n\nAda";
    draft_id = save_draft(*engine, d, false)->id;
  }
};

Outbox& outbox() {
  // Constructed by whichever benchmark runs first, ahead of its loop, so filling is never timed.
  static Outbox o;
  return o;
}

void BM_QueueSend(benchmark::State& state) {
  Outbox& o = outbox();
  for (auto _ : state) {
    auto item = queue_send(*o.engine, o.draft_id, 10'000, std::nullopt);
    if (!item) {
      state.SkipWithError(item.error().message.c_str());
      break;
    }
    state.PauseTiming();
    (void)cancel_send(*o.engine, item->id);
    state.ResumeTiming();
  }
}

// The baseline: one outbox row written by a single bound INSERT.
void BM_BaselineBareInsert(benchmark::State& state) {
  Outbox& o = outbox();
  int n = 0;
  for (auto _ : state) {
    // Taken anew in each iteration, so the baseline includes acquiring the database. The single
    // bound value fills both id and idem_key.
    DbGuard db(o.engine->store());
    (void)db->run(
        "INSERT INTO outbox (id, account_id, draft_id, payload, idem_key, state, send_after, created_at)"
        " VALUES (?1, 'acc1', 'bench', '{}', ?1, 'sent', 0, 0)",
        "bench-" + std::to_string(n++));
  }
}

BENCHMARK(BM_BaselineBareInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueueSend)->Unit(benchmark::kMillisecond);

}  // namespace
