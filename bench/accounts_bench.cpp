// list_accounts over an encrypted mail.db with 5 accounts (each with 2,000
// inbox messages, two aliases and a few secrets), beside a baseline of the bare
// accounts statement with its unread counts on the same connection.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "mail_core/engine.hpp"
#include "mail_core/store/accounts.hpp"

namespace {

using namespace mail_base;
using namespace mail_core;
using namespace mail_records;

// Times list_accounts against a plain SELECT over one shared store, so the gap between the two
// figures is what the listing adds to the bare query. Whichever benchmark runs first builds the
// store through fixture(), ahead of its timed loop, and the other finds it ready. Both then work
// on the same rows through the same engine, which lives until the static fixture is destroyed at
// exit.
constexpr const char* kBenchKey = "3c5e7a9b1d2f4a6c8e0b1d3f5a7c9e1b2d4f6a8c0e2b4d6f8a1c3e5f7b9d1f3a";

struct Fixture {
  std::filesystem::path dir;
  std::shared_ptr<Engine> engine;

  Fixture() {
    dir = std::filesystem::temp_directory_path() /
          ("ov-accounts-bench-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    OpenConfig config;
    config.api_base = "http://127.0.0.1:9/v1";
    config.data_dir = dir;
    config.db_key = kBenchKey;
    auto opened = open_engine(config);
    if (!opened) std::abort();
    engine = *opened;
    DbGuard db(engine->store());
    // A half-filled store would measure the wrong thing: any failed step stops.
    auto must = [](const auto& done) {
      if (!done) std::abort();
    };
    // One transaction covers all five accounts, so the 10,000 message rows cost a single commit.
    auto tx = db->begin();
    must(tx);
    for (int a = 0; a < 5; ++a) {
      const std::string id = "acct-" + std::to_string(a);
      must(db->run(
          "INSERT INTO accounts (id, address, display_name, position, added_at) VALUES (?1, ?2, 'Name', ?3, "
          "?3)",
          id, id + "@x.test", a));
      must(db->run("INSERT INTO addresses VALUES (?1, ?2, 'al-1'), (?1, ?3, 'al-2'), (?1, ?4, NULL)", id,
                   "one-" + id + "@x.test", "two-" + id + "@x.test", id + "@x.test"));
      must(db->run(
          "INSERT INTO secrets VALUES (?1, 'token', 'tok'), (?1, 'device_id', 'dev'), (?1, 'operator_via', "
          "'google')",
          id));
      auto msg = db->prepare(
          "INSERT INTO messages (id, account_id, folder, unread, received_at) VALUES (?1, ?2, 'inbox', ?3, "
          "?4)");
      must(msg);
      // m % 3 == 0 marks messages 0, 3, ... 1998 unread: 667 of the 2,000, so the baseline's sum
      // comes to 5 * 667 = 3,335.
      for (int m = 0; m < 2000; ++m) {
        msg->reset();
        must(msg->bind_all(id + "-m" + std::to_string(m), id, m % 3 == 0 ? 1 : 0, m));
        must(msg->run());
      }
    }
    must(tx->commit());
  }
  ~Fixture() {
    // The engine is let go before its folder is deleted, so this reference no longer keeps the
    // database open when the files go. With an error code, remove_all reports a failed deletion
    // there instead of throwing out of the destructor.
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ListAccounts(benchmark::State& state) {
  Engine& engine = *fixture().engine;
  for (auto _ : state) {
    auto accounts = list_accounts(engine.store());
    if (!accounts || accounts->size() != 5) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(accounts);
  }
}
BENCHMARK(BM_ListAccounts)->Unit(benchmark::kMicrosecond);

void BM_BaselineBareAccountsSelect(benchmark::State& state) {
  Engine& engine = *fixture().engine;
  for (auto _ : state) {
    // The guard and the statement are made anew in each pass, so the baseline's time includes
    // both.
    DbGuard db(engine.store());
    auto stmt = db->prepare(
        "SELECT a.id, a.address, (SELECT count(*) FROM messages m WHERE m.account_id = a.id AND m.folder = "
        "'inbox' "
        "AND m.unread = 1) FROM accounts a ORDER BY a.position, a.added_at");
    std::int64_t sum = 0;
    // The condition turns false when the step itself fails; a false *row means there are no more
    // rows.
    while (auto row = stmt->step()) {
      if (!*row) break;
      sum += stmt->column_int64(2);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BaselineBareAccountsSelect)->Unit(benchmark::kMicrosecond);

}  // namespace
