// The page codec against plain SQLite on the same data in the same run:
// inserting 100,000 message-like rows with an FTS5 index, an indexed range
// query of 50 rows served from the page cache, and a full scan from a cold page
// cache (a fresh connection; the operating system's cache stays warm). Each
// encrypted benchmark reports `vs_plain`, its time over the plain one's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "bench_smoke.hpp"
#include "mail_core/store/database.hpp"

namespace {

using mail_core::Database;
namespace fs = std::filesystem;

// Runs the same three workloads on a plain and an encrypted database and reports the encrypted
// time as a ratio of the plain one. Argument 0 means plain and 1 encrypted; plain is registered
// first because timed() stores its figure for the encrypted run to divide by. The insert benchmark
// leaves its finished database behind for the two read benchmarks, which build one themselves if
// it was filtered out.
constexpr const char* kKey = "3c6e0b8a9c15224a8228b9a98ca1531d3c6e0b8a9c15224a8228b9a98ca1531d";
const int kRows = bench_smoke::sized(100'000, 2'000);

fs::path bench_dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("ov-codec-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    // The handler works the path out again instead of using dir: it is registered while dir is
    // still being initialised, so at exit dir is destroyed before the handler runs.
    std::atexit(
        [] { fs::remove_all(fs::temp_directory_path() / ("ov-codec-bench-" + std::to_string(::getpid()))); });
    return d;
  }();
  return dir;
}

fs::path db_path(bool encrypted) { return bench_dir() / (encrypted ? "encrypted.db" : "plain.db"); }

Database open(bool encrypted) {
  mail_core::OpenOptions options;
  options.plain = !encrypted;
  auto db = Database::open(db_path(encrypted), options);
  if (!db) std::abort();
  if (encrypted && !db->key(kKey)) std::abort();
  if (!db->exec("PRAGMA journal_mode = 'WAL'") || !db->exec("PRAGMA synchronous = 'NORMAL'")) std::abort();
  return std::move(*db);
}

void must(const mail_core::DbResult<>& r) {
  if (!r) std::abort();
}

// Indexed by the encrypted flag: [0] plain, [1] encrypted. Set at the very end of build(), once
// the data is complete.
bool built[2] = {false, false};

// Builds the data set: message rows with an FTS5 index over subject and body.
void build(bool encrypted) {
  fs::remove(db_path(encrypted));
  fs::remove(db_path(encrypted).string() + "-wal");
  Database db = open(encrypted);
  must(
      db.exec("CREATE TABLE messages(id INTEGER PRIMARY KEY, account_id TEXT, folder TEXT, date INTEGER,"
              " from_addr TEXT, subject TEXT, snippet TEXT, flags INTEGER);"
              "CREATE INDEX idx_messages_date ON messages(account_id, folder, date);"
              "CREATE VIRTUAL TABLE messages_fts USING fts5(subject, snippet, from_addr)"));
  auto ins = db.prepare("INSERT INTO messages VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  auto fts =
      db.prepare("INSERT INTO messages_fts(rowid, subject, snippet, from_addr) VALUES (?1, ?2, ?3, ?4)");
  if (!ins || !fts) std::abort();
  static const char* words[] = {"invoice", "meeting", "quarterly", "report", "lunch",  "travel",   "budget",
                                "review",  "project", "deadline",  "update", "photos", "contract", "offer"};
  // Commits every 1,000 rows: 100 transactions in a full run, 2 in a smoke run.
  for (int batch = 0; batch < kRows / 1000; ++batch) {
    auto tx = db.begin();
    for (int j = 0; j < 1000; ++j) {
      // Everything in a row follows from i, so both databases hold identical data. Row 20 gets the
      // subject "budget meeting #20" (20 % 14 = 6, 20 / 14 = 1), the folder "archive" and the id
      // 21, which is also its rowid in the FTS table.
      int i = batch * 1000 + j;
      std::string subject =
          std::string(words[i % 14]) + " " + words[(i / 14) % 14] + " #" + std::to_string(i);
      std::string snippet;
      for (int w = 0; w < 24; ++w) snippet += std::string(words[(i * 7 + w * 3) % 14]) + " ";
      std::string from = "sender" + std::to_string(i % 500) + "@example.com";
      must(ins->bind_all(i + 1, "acct-1", i % 10 == 0 ? "archive" : "inbox",
                         1'600'000'000'000LL + i * 60'000LL, from, subject, snippet, i % 3));
      must(ins->run());
      ins->reset();
      must(fts->bind_all(i + 1, subject, snippet, from));
      must(fts->run());
      fts->reset();
    }
    must(tx->commit());
  }
  // Moves the write-ahead log into the database file and empties it, so later scans read their
  // pages from the main file. This is part of the insert benchmark's time.
  must(db.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  built[encrypted] = true;
}

void ensure_built(bool encrypted) {
  if (!built[encrypted]) build(encrypted);
}

// Seconds per iteration of the plain run of each benchmark, for the ratio.
std::map<std::string, double>& plain_seconds() {
  static std::map<std::string, double> m;
  return m;
}

template <typename Body>
void timed(benchmark::State& state, const std::string& name, Body body) {
  bool encrypted = state.range(0) != 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  double per = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
               static_cast<double>(state.iterations());
  if (!encrypted) {
    // The library may call a benchmark several times with growing iteration counts; each call
    // overwrites the figure, so the last one stays. If the plain run was filtered out, vs_plain is
    // left off.
    plain_seconds()[name] = per;
  } else if (auto it = plain_seconds().find(name); it != plain_seconds().end()) {
    state.counters["vs_plain"] = per / it->second;
  }
  state.SetLabel(encrypted ? "encrypted" : "plain");
}

void BM_Insert100kWithFts(benchmark::State& state) {
  bool encrypted = state.range(0) != 0;
  timed(state, "insert", [&] { build(encrypted); });
}

void BM_RangeQuery50Warm(benchmark::State& state) {
  bool encrypted = state.range(0) != 0;
  ensure_built(encrypted);
  Database db = open(encrypted);
  auto q = db.prepare(
      "SELECT id, subject, from_addr, date FROM messages WHERE account_id = ?1 AND folder = ?2 AND date < ?3"
      " ORDER BY date DESC LIMIT 50");
  if (!q) std::abort();
  std::int64_t i = 0;
  // Rows lie 60,000 ms apart, so the added 3,000,000 ms is 50 rows. Turn 0 sees rows 0 to 49, of
  // which 45 are in the inbox; turn 1 in a full run starts below row 9,973 + 50 = 10,023 and
  // reaches the limit of 50.
  timed(state, "range", [&] {
    // Eight ranges in turn: their pages stay in the connection's page cache.
    std::int64_t before = 1'600'000'000'000LL + ((i++ % 8) * 9973 % kRows) * 60'000LL + 3'000'000LL;
    must(q->bind_all("acct-1", "inbox", before));
    int rows = 0;
    while (*q->step()) ++rows;
    // SQLite refuses new bindings on a statement that was stepped and not reset, so without this
    // the next pass would abort in must().
    q->reset();
    benchmark::DoNotOptimize(rows);
  });
}

void BM_FullScanCold(benchmark::State& state) {
  bool encrypted = state.range(0) != 0;
  ensure_built(encrypted);
  timed(state, "scan", [&] {
    // Opening inside the timed body gives each pass an empty page cache; the cost of opening and
    // keying is therefore in the figure too.
    Database db = open(encrypted);
    // Summing the snippet lengths makes SQLite visit the table's rows, where a bare count(*) could
    // be answered from the smaller index.
    auto q = db.prepare("SELECT count(*), sum(length(snippet)), max(subject) FROM messages");
    if (!q || !*q->step()) std::abort();
    benchmark::DoNotOptimize(q->column_int64(1));
  });
}

BENCHMARK(BM_Insert100kWithFts)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeQuery50Warm)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullScanCold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
