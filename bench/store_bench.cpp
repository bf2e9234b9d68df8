// The message store's hot paths over 100,000 stored messages in 2 accounts,
// in an encrypted mail.db: the first inbox page of the message list (beside
// the bare indexed SELECT of the same rows), writing a 50-row sync page with
// its full-text rows, and local search with a narrow and a broad query.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_core/store/list_query.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_core/store/search.hpp"

namespace {

using namespace mail_core;

constexpr int MESSAGES = 100'000;
constexpr std::int64_t T0 = 1'704'067'200'000;
constexpr const char* KEY = "3b5d7f91a2c4e6f80b1d3f5a7c9e1b3d5f7a9c1e3b5d7f90a2c4e6f81b3d5f7a";

// A vocabulary of 3,000 made-up words of two or three syllables, so a
// two-word query is narrow and a one-letter prefix is broad.
const std::vector<std::string>& words() {
  static const std::vector<std::string> list = [] {
    const char* const syllables[] = {"ka", "ri", "to", "me", "su", "lo", "na", "pe",  "vi",  "do",
                                     "ra", "ze", "mu", "ti", "go", "be", "fa", "sho", "qui", "len"};
    std::mt19937 rng(1);
    std::vector<std::string> out;
    while (out.size() < 3000) {
      std::string w;
      for (int n = 2 + static_cast<int>(rng() % 2); n > 0; --n) w += syllables[rng() % std::size(syllables)];
      out.push_back(w);
    }
    return out;
  }();
  return list;
}

MessageRow bench_row(int i, std::mt19937& rng) {
  auto word = [&] { return words()[rng() % words().size()]; };
  MessageRow r;
  r.id = "msg-" + std::to_string(i);
  r.folder = i % 10 < 7 ? "inbox" : (i % 10 < 9 ? "archive" : "sent");
  r.from = "sender" + std::to_string(rng() % 500) + "@example.com";
  r.from_name = "Sender " + std::to_string(rng() % 500);
  r.to = "me@example.com";
  r.subject = word() + " " + word() + " " + word();
  r.snippet = "About the " + word() + " and the " + word() + ", see the " + word() + " notes attached.";
  r.unread = rng() % 3 == 0;
  r.starred = rng() % 20 == 0;
  r.received_at = DateTime::from_unix_ms(T0 + std::int64_t{i} * 60'000);
  r.thread_id = "thread-" + std::to_string(i / 3);
  r.thread_count = 3;
  if (rng() % 10 == 0) r.label = "Work";
  return r;
}

// One engine over a filled store, made once for every benchmark.
struct Store {
  std::filesystem::path dir;
  std::shared_ptr<Engine> engine;

  Store() {
    dir = std::filesystem::temp_directory_path() / ("ov-store-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    OpenConfig config;
    config.api_base = "http://127.0.0.1:9/v1";
    config.data_dir = dir;
    config.db_key = KEY;
    engine = *open_engine(config);
    {
      DbGuard db(*engine);
      (void)db->exec(
          "INSERT INTO accounts (id, address, display_name, added_at, position) VALUES"
          " ('acc1', 'me@example.com', 'Me', 1, 0), ('acc2', 'two@example.com', 'Two', 2, 1);"
          "INSERT INTO labels (account_id, name, color) VALUES ('acc1', 'Work', '#aa'), ('acc2', 'Work', "
          "'#bb');");
    }
    std::mt19937 rng(42);
    std::vector<MessageRow> page;
    for (int i = 0; i < MESSAGES; ++i) {
      page.push_back(bench_row(i, rng));
      if (page.size() == 1000) {
        (void)upsert_server_message(*engine, i % 2000 < 1000 ? "acc1" : "acc2", page);
        page.clear();
      }
    }
  }
  ~Store() {
    engine.reset();
    std::filesystem::remove_all(dir);
  }
};

Store& store() {
  static Store s;
  return s;
}

void BM_ListFirstInboxPage(benchmark::State& state) {
  Engine& engine = *store().engine;
  ListQuery q;
  q.folder = "inbox";
  q.limit = 50;
  for (auto _ : state) {
    auto page = list_messages(engine, q);
    if (!page || page->rows.size() != 50) {
      state.SkipWithError("list failed");
      break;
    }
    benchmark::DoNotOptimize(page);
  }
}

// The baseline: the same 50 rows straight from the list index, no counts.
void BM_BaselineIndexedSelect(benchmark::State& state) {
  Engine& engine = *store().engine;
  for (auto _ : state) {
    DbGuard db(engine);
    auto stmt = db->prepare(
        "SELECT id, subject, snippet, from_addr, received_at FROM messages WHERE account_id = 'acc1'"
        " AND folder = 'inbox' ORDER BY received_at DESC LIMIT 50");
    int n = 0;
    while (stmt && stmt->step().value_or(false)) {
      benchmark::DoNotOptimize(stmt->column_text(1));
      ++n;
    }
    if (n != 50) state.SkipWithError("baseline failed");
  }
}

void BM_UpsertSyncPage(benchmark::State& state) {
  Engine& engine = *store().engine;
  std::mt19937 rng(7);
  std::vector<MessageRow> page;
  for (int i = 0; i < 50; ++i) page.push_back(bench_row(MESSAGES - 200 + i * 4, rng));  // stored ones
  for (auto _ : state) {
    auto ids = upsert_server_message(engine, "acc1", page);
    if (!ids) {
      state.SkipWithError(ids.error().message.c_str());
      break;
    }
  }
}

void BM_UpsertNewPage(benchmark::State& state) {
  Engine& engine = *store().engine;
  std::mt19937 rng(9);
  static int next = MESSAGES;  // the benchmark runs more than once: every page stays new
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<MessageRow> page;
    for (int i = 0; i < 50; ++i) page.push_back(bench_row(next++, rng));
    state.ResumeTiming();
    auto ids = upsert_server_message(engine, "acc2", page);
    if (!ids || ids->size() != 50) {
      state.SkipWithError(ids ? "rows were not new" : ids.error().message.c_str());
      break;
    }
  }
}

void search(benchmark::State& state, const char* text) {
  Engine& engine = *store().engine;
  for (auto _ : state) {
    auto rows = search_local(engine, text, std::nullopt, std::nullopt);
    if (!rows) {
      state.SkipWithError("search failed");
      break;
    }
    benchmark::DoNotOptimize(rows);
  }
}
void BM_SearchNarrowTwoWords(benchmark::State& state) {
  search(state, (words()[10] + " " + words()[20]).c_str());
}
void BM_SearchBroadOneLetter(benchmark::State& state) { search(state, "r"); }

BENCHMARK(BM_BaselineIndexedSelect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFirstInboxPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpsertSyncPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpsertNewPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchNarrowTwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBroadOneLetter)->Unit(benchmark::kMillisecond);

}  // namespace
