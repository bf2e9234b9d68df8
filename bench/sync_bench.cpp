// Sync's hot paths. Seeding a 2,000-message mailbox from the stand-in service
// on loopback (the seeding pass, then older pages to the end) beside the bare
// fetch of the same pages; a 200-entry change-feed page applied into 100,000
// stored messages beside the store call alone; and a 50-message page upsert
// with its full-text rows (and with 2 KB bodies already stored) beside a bare
// SQL write of the same rows and full-text rows; each at 100,000 and at 1,000,000 stored
// messages. The longest wait of a `list` call while feed pages are written is
// printed per repetition (`max_list_wait_ms`), beside the same probe over an
// idle second and over a second of plain busy threads (the scheduler's own
// floor on those cores); the first page of one address
// and of both addresses, with about 1,000 snoozed inbox rows an address,
// beside the bare SELECT of its rows (and the same page right after a commit
// by another connection), and a narrow search beside the bare
// full-text query, on the same grown stores, idle and right after a sync
// write. A probe
// thread takes the database lock every half millisecond while a sync runs and
// reports its longest wait as `max_lock_wait_ms`: how long the message list
// could have waited on the sync. And the check of everything held after the
// change feed took a new starting point, over 1,000 and 100,000 held
// messages, with the requests and passes it takes, beside the bare listing.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_smoke.hpp"
#include "fake_service/fake_server.hpp"
#include "fake_service/world.hpp"
#include "mail_api/message_endpoints.hpp"
#include "mail_core/engine.hpp"
#include "mail_core/store/list_query.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_core/store/search.hpp"
#include "mail_core/sync/account_sync.hpp"
#include "mail_core/sync/folder_sync.hpp"
#include "mail_core/token_cache.hpp"
#include "mail_records/records/list_response.hpp"

namespace {

using namespace mail_base;
using namespace mail_core;
using namespace mail_records;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kDbKey = "4c6e8a0b2d4f6a8c0e2b4d6f8a0c2e4b6d8f0a2c4e6b8d0f2a4c6e8b0d2f4a6c";
constexpr std::int64_t kT0 = 1'704'067'200'000;

std::filesystem::path fresh_dir(const std::string& name) {
  static int n = 0;
  auto dir = std::filesystem::temp_directory_path() /
             ("ov-sync-bench-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
  std::filesystem::remove_all(dir);
  return dir;
}

std::shared_ptr<Engine> open_at(const std::filesystem::path& dir, const std::string& api_base) {
  OpenConfig config;
  config.api_base = api_base;
  config.data_dir = dir;
  config.db_key = kDbKey;
  return *open_engine(config);
}

void add_account(Engine& engine, const std::string& token) {
  {
    DbGuard db(engine.store());
    (void)db->run(
        "INSERT INTO accounts (id, address, display_name, color, state, added_at, position)"
        " VALUES ('acc1', 'ann@example.test', 'Ann', '#123456', 'active', 1, 0)");
  }
  remember_token(engine, "acc1", CachedToken{token, real_clock().wall_s() + 86'400});
}

// Takes the database lock over and over while it lives; keeps the longest wait.
class LockProbe {
 public:
  explicit LockProbe(Engine& engine)
      : thread_([this, &engine] {
          while (!stop_) {
            auto asked = Clock::now();
            { DbGuard db(engine.store()); }
            longest_ = std::max(longest_.load(), Clock::now() - asked);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
          }
        }) {}
  ~LockProbe() { stop(); }
  double stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return std::chrono::duration<double, std::milli>(longest_.load()).count();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<Clock::duration> longest_{Clock::duration::zero()};
  std::thread thread_;
};

// Loads Ann's one mailbox with `messages` into the stand-in, serves it, and
// answers an access token of hers.
std::string load_and_sign_in(fake_service::World& world, fake_service::FakeServer& server, json messages) {
  (void)world.load({{"mailboxes", json::array({{{"id", "mb"},
                                                {"address", "ann@example.test"},
                                                {"password", "pw"},
                                                {"messages", std::move(messages)}}})}});
  world.attach(server);
  fake_service::RecordedRequest r;
  r.method = "POST";
  r.path = r.target = "/v1/mailbox-auth/login";
  r.body = json{{"address", "ann@example.test"}, {"password", "pw"}}.dump();
  return json::parse(world.handle(r)->body).value("token", "");
}

// The stand-in with one mailbox of 2,000 recent inbox messages.
struct SeedWorld {
  fake_service::FakeServer server;
  fake_service::World world;
  std::string token;

  SeedWorld() {
    json messages = json::array();
    const std::int64_t now = real_clock().wall_ms();
    for (int i = 0; i < 2000; ++i)
      messages.push_back({{"id", "m" + std::to_string(i)},
                          {"folder", "inbox"},
                          {"from", "bob" + std::to_string(i % 70) + "@example.net"},
                          {"fromName", "Bob " + std::to_string(i % 70)},
                          {"to", "ann@example.test"},
                          {"subject", "Weekly note number " + std::to_string(i)},
                          {"snippet", "A few words about the week, the plans and the numbers."},
                          {"threadId", "t" + std::to_string(i / 4)},
                          {"unread", i % 3 == 0},
                          {"receivedAt", fake_service::rfc3339_millis(now - 60'000 - i * 120'000LL)}});
    token = load_and_sign_in(world, server, std::move(messages));
  }
};

SeedWorld& seed_world() {
  static SeedWorld w;
  return w;
}

void BM_SeedMailbox2000(benchmark::State& state) {
  auto& w = seed_world();
  double worst_wait = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = fresh_dir("seed");
    auto engine = open_at(dir, w.server.api_base());
    add_account(*engine, w.token);
    LockProbe probe(*engine);
    state.ResumeTiming();
    bool ok = sync_folder_page(*engine, "acc1", "inbox").has_value();
    for (;;) {
      auto more = load_older(*engine, std::string("acc1"), "inbox");
      if (!more) ok = false;
      if (!more || !*more) break;
    }
    state.PauseTiming();
    worst_wait = std::max(worst_wait, probe.stop());
    std::int64_t stored = 0;
    {
      DbGuard db(engine->store());
      auto st = db->prepare("SELECT COUNT(*) FROM messages");
      if (st && st->step().value_or(false)) stored = st->column_int64(0);
    }
    engine.reset();
    std::filesystem::remove_all(dir);
    if (!ok || stored != 2000) {
      state.SkipWithError("seeding did not store the 2,000 messages");
      break;
    }
    state.ResumeTiming();
  }
  state.counters["max_lock_wait_ms"] = worst_wait;
}

// The baseline of the lock probe: its longest wait over a second in which
// nothing else takes the lock (what this machine's scheduling adds).
void BM_LockProbeIdle(benchmark::State& state) {
  auto& w = seed_world();
  auto dir = fresh_dir("idle");
  auto engine = open_at(dir, w.server.api_base());
  double worst_wait = 0;
  for (auto _ : state) {
    LockProbe probe(*engine);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    worst_wait = std::max(worst_wait, probe.stop());
  }
  state.counters["max_lock_wait_ms"] = worst_wait;
  engine.reset();
  std::filesystem::remove_all(dir);
}

// The baseline: the same 40 pages fetched and read, nothing stored.
void BM_FetchMailbox2000Pages(benchmark::State& state) {
  auto& w = seed_world();
  auto api = mail_api::ApiClient::create(w.server.api_base()).value();
  for (auto _ : state) {
    mail_api::MessagesQuery q;
    q.folder = "inbox";
    q.limit = 50;
    int pages = 0;
    for (;;) {
      auto page = mail_api::get_messages(api, w.token, q);
      if (!page) break;
      auto list = read_list_response(*page);
      ++pages;
      if (!list || !list->page || !list->page->has_more) break;
      q.cursor = list->page->cursor;
    }
    if (pages != 40) {
      state.SkipWithError("the stand-in did not answer 40 pages");
      break;
    }
  }
}

MessageRow bench_row(int i, std::mt19937& rng) {
  MessageRow r;
  r.id = "msg-" + std::to_string(i);
  r.folder = i % 10 < 7 ? "inbox" : "archive";
  r.from = "sender" + std::to_string(rng() % 500) + "@example.com";
  r.from_name = "Sender " + std::to_string(rng() % 500);
  r.to = "ann@example.test";
  r.subject = "Subject " + std::to_string(rng() % 100000) + " about " + std::to_string(i);
  r.snippet = "A snippet of text about message " + std::to_string(i) + " and its plans.";
  r.unread = rng() % 3 == 0;
  r.received_at = DateTime::from_unix_ms(kT0 + std::int64_t{i} * 60'000);
  r.thread_id = "thread-" + std::to_string(i / 3);
  return r;
}

// Snoozed far past any run, so the seed's rows stay snoozed: the inbox's
// first page walks past them and its counts take them off.
constexpr std::int64_t kSnoozedUntil = 4'102'444'800'000;  // 2100-01-01

// About 1,000 snoozed inbox rows an address, as a long-used mailbox holds
// them, and a second address of 20,000 messages for the all-addresses page.
void add_snoozes_and_a_second_address(Engine& engine, int messages) {
  {
    DbGuard db(engine.store());
    (void)db->run(
        // Every 701st row: a step of 700 would land on archive rows only.
        "WITH RECURSIVE n(r) AS (SELECT 701 UNION ALL SELECT r + 701 FROM n WHERE r < ?1)\n"
        " UPDATE messages SET snoozed_until = ?2 WHERE rowid IN n AND account_id = 'acc1' AND folder = "
        "'inbox' AND snoozed_until IS NULL",
        std::int64_t{messages}, kSnoozedUntil);
    auto found = db->prepare("SELECT 1 FROM accounts WHERE id = 'acc2'");
    if (found && found->step().value_or(false)) return;
    (void)db->run(
        "INSERT INTO accounts (id, address, display_name, color, state, added_at, position)"
        " VALUES ('acc2', 'bob@example.test', 'Bob', '#654321', 'active', 2, 1)");
  }
  std::mt19937 rng(7);
  std::vector<MessageRow> page;
  for (int i = 0; i < 20'000; ++i) {
    MessageRow r = bench_row(i, rng);
    r.id = "two-" + std::to_string(i);
    r.to = "bob@example.test";
    if (r.folder == "inbox" && i % 14 == 0) r.snoozed_until = DateTime::from_unix_ms(kSnoozedUntil);
    page.push_back(std::move(r));
    if (page.size() == 1000) {
      (void)upsert_server_message(engine.store(), "acc2", page);
      page.clear();
    }
  }
}

// The 1,000,000-message store takes minutes to make, so it is made once per
// build folder into a seed beside the benchmark binary, closed (its last
// truncating checkpoint folds the WAL into the file), and each run works on a
// copy of the seed's file that it removes at its end. A run's writes (its new
// messages and full-text segments) so never reach a later run: the figures
// taken right after a write follow the store's size and its segments, and a
// store kept and written by every run gave figures that depended on how many
// runs came before.
std::filesystem::path bench_stores_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  auto base = ec ? std::filesystem::temp_directory_path() : exe.parent_path();
  return base / "bench-stores";
}

std::filesystem::path seed_dir(int messages) {
  return bench_stores_dir() / ("seed-" + std::to_string(messages));
}

// Removes the folders named `prefix` and a pid whose process is gone: a
// copy or a half-made seed that a killed run left, each as large as the seed.
void remove_left_behind(const std::string& prefix) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(bench_stores_dir(), ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str() + prefix.size()));
    if (pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH) {
      std::filesystem::remove_all(entry.path(), ec);
    }
  }
}

// This run's copy of the seed.
std::filesystem::path run_copy_dir(int messages) {
  const std::string prefix = "sync-" + std::to_string(messages) + "-run-";
  remove_left_behind(prefix);
  return bench_stores_dir() / (prefix + std::to_string(::getpid()));
}

// Fills a new store: acc1's `messages` messages from `rng`, its snoozes and
// the second address, and the full-text merges they leave ended, as in a
// store left idle a moment.
void fill_store(Engine& engine, int messages, std::mt19937& rng) {
  add_account(engine, "bench-token");
  {
    DbGuard db(engine.store());
    (void)db->run("UPDATE accounts SET inbox_seeded = 1");
    (void)db->run("INSERT INTO feed_state (account_id, cursor) VALUES ('acc1', 'c0')");
  }
  std::vector<MessageRow> page;
  for (int i = 0; i < messages; ++i) {
    page.push_back(bench_row(i, rng));
    if (page.size() == 1000) {
      (void)upsert_server_message(engine.store(), "acc1", page);
      page.clear();
    }
  }
  add_snoozes_and_a_second_address(engine, messages);
  engine.store().wait_search_merges();
}

// The seed of `messages` messages, made now unless an earlier run made it:
// made in a folder of its own, closed, and renamed into place once its file
// holds everything, so a run killed while making it leaves no seed behind.
std::filesystem::path made_seed(int messages, const std::string& api_base) {
  const auto seed = seed_dir(messages);
  if (std::filesystem::exists(seed / "complete")) return seed;
  const std::string prefix = seed.filename().string() + "-making-";
  remove_left_behind(prefix);
  const auto making = bench_stores_dir() / (prefix + std::to_string(::getpid()));
  std::filesystem::remove_all(seed);
  std::filesystem::remove_all(making);
  {
    auto engine = open_at(making, api_base);
    std::mt19937 rng(42);
    fill_store(*engine, messages, rng);
  }  // the close's truncating checkpoint folds the WAL into mail.db
  std::error_code ec;
  if (std::filesystem::exists(making / "mail.db-wal") &&
      std::filesystem::file_size(making / "mail.db-wal", ec) != 0) {
    fmt::print(stderr, "the seed store's WAL was not folded into its file at close\n");
    std::filesystem::remove_all(making);
    std::exit(1);
  }
  std::ofstream(making / "complete") << messages << "\n";
  std::filesystem::rename(making, seed);
  return seed;
}

// A stored mailbox of `messages` messages and a scripted change feed of 200
// updates of stored ones, made once for the benchmarks below. The 100,000
// store is made afresh in a temporary folder; the 1,000,000 one is a copy of
// the seed, removed at the end of the run.
struct BigStore {
  const int messages;
  const bool kept;
  fake_service::FakeServer server;
  std::filesystem::path dir;
  std::shared_ptr<Engine> engine;
  std::vector<MessageRow> feed_rows;
  std::atomic<int> feed_round{0};
  const std::int64_t run_started = real_clock().wall_ms();
  const std::string run_prefix = "run" + std::to_string(run_started) + "-";
  // Within each minute of the new messages' times, the millisecond this run
  // takes, as when every run wrote into one kept store: two runs' messages in
  // one millisecond would share its search slots (the bare anchor claims the
  // slot after the highest taken, which can then run into the next
  // millisecond's).
  const std::int64_t run_millisecond = 1 + run_started % 59'999;
  int next_new = 0;

  // A new message's row: never stored before in this store.
  MessageRow new_row(std::mt19937& rng) {
    MessageRow r = bench_row(messages + next_new, rng);
    r.id = run_prefix + std::to_string(next_new++);
    r.received_at = DateTime::from_unix_ms(r.received_at.unix_ms() + run_millisecond);
    return r;
  }

  explicit BigStore(int count) : messages(count), kept(count >= 1'000'000) {
    std::mt19937 rng(42);
    if (kept) {
      const auto seed = made_seed(count, server.api_base());
      dir = run_copy_dir(count);
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
      // The seed was closed with its WAL folded in: its file is the whole store.
      std::filesystem::copy_file(seed / "mail.db", dir / "mail.db");
      engine = open_at(dir, server.api_base());
      remember_token(*engine, "acc1", CachedToken{"bench-token", real_clock().wall_s() + 86'400});
      for (int i = 0; i < messages; ++i) (void)bench_row(i, rng);  // replayed, so the feed rows below match
    } else {
      dir = fresh_dir("big");
      engine = open_at(dir, server.api_base());
      fill_store(*engine, messages, rng);
    }
    for (int i = 0; i < 200; ++i) feed_rows.push_back(bench_row(messages - 1 - i * 37, rng));
    server.on("GET", "/v1/mailbox/changes", [this](const fake_service::RecordedRequest&) {
      const int round = ++feed_round;
      json changes = json::array();
      for (auto row : feed_rows) {
        row.unread = round % 2 == 0;  // every page changes the rows it names
        json m = {{"id", row.id},
                  {"folder", row.folder},
                  {"from", row.from},
                  {"fromName", row.from_name},
                  {"to", row.to},
                  {"subject", row.subject},
                  {"snippet", row.snippet},
                  {"unread", row.unread},
                  {"starred", false},
                  {"threadId", *row.thread_id},
                  {"receivedAt", format_rfc3339(row.received_at)}};
        changes.push_back({{"id", row.id}, {"kind", "updated"}, {"message", m}});
      }
      return fake_service::Reply::json(
          200, {{"changes", changes}, {"cursor", "c" + std::to_string(round)}, {"hasMore", false}});
    });
  }
  ~BigStore() {
    engine.reset();
    std::filesystem::remove_all(dir);
  }
};

// The page every list figure here reads: the first 50 rows of acc1's inbox.
ListQuery inbox_first_page() {
  ListQuery q;
  q.account_id = "acc1";
  q.folder = "inbox";
  q.limit = 50;
  return q;
}

BigStore& big_store(const benchmark::State& state) {
  if (state.range(0) >= 1'000'000) {
    static BigStore million(1'000'000);
    return million;
  }
  static BigStore hundred_thousand(bench_smoke::sized(100'000, 10'000));
  return hundred_thousand;
}

// The same store once the full-text merges that earlier writes left behind
// have ended, as a store left idle for a moment is: the reads measured warm
// start from it, so no merge step's commit lands among their rounds.
BigStore& settled_store(const benchmark::State& state) {
  BigStore& s = big_store(state);
  s.engine->store().wait_search_merges();
  return s;
}

// Calls `list` for the inbox's first page over and over while it lives, and
// keeps the longest call beyond the quickest one: how long a list waited on
// whatever else ran. The thread's first call (its start, a cold cache) is
// made before the constructor returns and counts for neither. The calls run
// where the desktop shell runs the page's engine calls: on a pool that
// answers the user, in its blocking lane.
class ListProbe {
 public:
  explicit ListProbe(Engine& engine) {
    (void)pool_.submit(mail_base::Lane::blocking, [this, &engine] {
      const ListQuery q = inbox_first_page();
      (void)list_messages(engine.store(), q);
      warm_.test_and_set();
      warm_.notify_one();
      auto quickest = Clock::duration::max();
      auto longest = Clock::duration::zero();
      while (!stop_) {
        auto asked = Clock::now();
        (void)list_messages(engine.store(), q);
        auto took = Clock::now() - asked;
        quickest = std::min(quickest, took);
        longest = std::max(longest, took);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      wait_ = longest - std::min(quickest, longest);
      done_.test_and_set();
      done_.notify_one();
    });
    warm_.wait(false);
  }
  ~ListProbe() { stop(); }
  double stop() {
    stop_ = true;
    done_.wait(false);
    return std::chrono::duration<double, std::milli>(wait_).count();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic_flag warm_;
  std::atomic_flag done_;
  Clock::duration wait_{};
  mail_base::WorkerPool pool_{mail_base::WorkerPool::Options{.quick_threads = 1, .answers_user = true}};
};

// Runs `body` on a thread of its own set up as the engine's sync loop thread
// is, and waits for it: the feed pages measured beside a list then compete
// for the processor as the sync loop's do.
template <typename Body>
void on_a_sync_thread(Body&& body) {
  std::thread([&body] {
    mail_core::set_up_sync_thread();
    body();
  }).join();
}

void BM_FeedPage200Into100k(benchmark::State& state) {
  auto& s = big_store(state);
  LockProbe probe(*s.engine);
  for (auto _ : state) {
    if (!sync_account(*s.engine, "acc1")) {
      state.SkipWithError("the feed page did not apply");
      break;
    }
  }
  state.counters["max_lock_wait_ms"] = probe.stop();
}

// The longest wait of a `list` call while feed pages of 200 are written, one
// figure per repetition (the goal: at most 5 ms in every one). The pages are
// fetched, decoded and written on a thread that stands for the sync loop's,
// the lists run on one that stands for the shell's pool, and the store's own
// upkeep threads (its checkpoints and full-text merges) run as they do in the
// program.
void BM_ListWaitDuringFeedPage200(benchmark::State& state) {
  auto& s = big_store(state);
  ListProbe probe(*s.engine);
  on_a_sync_thread([&] {
    for (auto _ : state) {
      if (!sync_account(*s.engine, "acc1")) {
        state.SkipWithError("the feed page did not apply");
        break;
      }
    }
  });
  state.counters["max_list_wait_ms"] = probe.stop();
  state.counters["target_ms"] = 5;
}

// The baseline of the list's wait: the same probe over a second in which
// nothing is written (what this machine's scheduling adds).
void BM_ListWaitIdle(benchmark::State& state) {
  auto& s = settled_store(state);
  ListProbe probe(*s.engine);
  for (auto _ : state) std::this_thread::sleep_for(std::chrono::seconds(1));
  state.counters["max_list_wait_ms"] = probe.stop();
}

// One plain thread per core this process may run on, each spinning at the
// ordinary class and slice and touching no database while this lives.
class Spinners {
 public:
  Spinners() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 2;
    for (int i = 0; i < cores; ++i)
      threads_.emplace_back([this] {
        std::uint64_t x = 1;
        while (!stop_.load(std::memory_order_relaxed)) x = x * 6364136223846793005ULL + 1;
        benchmark::DoNotOptimize(x);
      });
  }
  ~Spinners() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }
  Spinners(const Spinners&) = delete;
  Spinners& operator=(const Spinners&) = delete;
  double count() const { return static_cast<double>(threads_.size()); }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The scheduler's floor under the list's wait: the same probe over a second
// in which one plain thread per allowed core spins at the ordinary priority,
// touching no database. On two cores a feed page keeps about as many busy
// (the page's decode and write, the checkpoint), so a list that wakes there
// waits for a processor this long whatever the engine does. The spinners
// stand for any other program's busy threads, which the engine does not set
// up: they keep the ordinary class and slice.
void BM_ListWaitBesideBusyThreads(benchmark::State& state) {
  auto& s = settled_store(state);
  Spinners spinners;
  ListProbe probe(*s.engine);
  for (auto _ : state) std::this_thread::sleep_for(std::chrono::milliseconds(bench_smoke::sized(1000, 100)));
  state.counters["max_list_wait_ms"] = probe.stop();
  state.counters["busy_threads"] = spinners.count();
}

// How long the page waits for a list it asks for now and then (every 20 ms,
// as when rows arrive or a person scrolls) while one plain thread per allowed
// core spins, as in the floor above: from the call's hand-over to the pool to
// its answer, so the pool thread's wake-up counts. A thread of the
// benchmark's stands for the window's, which hands the page's calls over and
// takes their answers back. Second arg: 1 for the pool and that thread set up
// as the shell sets them up (both answer the user), 0 for plain ones, the
// baseline.
void BM_ListAnswerBesideBusyThreads(benchmark::State& state) {
  auto& s = settled_store(state);
  const bool answering = state.range(1) == 1;
  WorkerPool pool(WorkerPool::Options{.quick_threads = 1, .answers_user = answering});
  const ListQuery q = inbox_first_page();
  auto ask = [&] {
    std::promise<void> answered;
    auto done = answered.get_future();
    const auto asked = Clock::now();
    (void)pool.submit(Lane::blocking, [&] {
      (void)list_messages(s.engine->store(), q);
      answered.set_value();
    });
    done.wait();
    return Clock::now() - asked;
  };
  (void)ask();  // the pool thread's start and a cold cache count for nothing
  Spinners spinners;
  auto longest = Clock::duration::zero();
  for (auto _ : state) {
    // The window's thread, set up as the shell sets it up in each arm.
    std::thread window([&] {
      if (answering) (void)mail_base::ask_for_short_slices();
      for (int i = 0; i < bench_smoke::sized(50, 5); ++i) {
        longest = std::max(longest, ask());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    window.join();
  }
  state.counters["max_list_answer_ms"] = std::chrono::duration<double, std::milli>(longest).count();
  state.counters["busy_threads"] = spinners.count();
}

// The baseline: the store call that applies the same 200 rows, no request.
void BM_Upsert200FeedRowsInto100k(benchmark::State& state) {
  auto& s = big_store(state);
  auto rows = s.feed_rows;
  bool flip = false;
  for (auto _ : state) {
    for (auto& r : rows) r.unread = flip;
    flip = !flip;
    if (!upsert_server_message(s.engine->store(), "acc1", rows)) {
      state.SkipWithError("upsert failed");
      break;
    }
  }
}

// Each round of this and of its bare anchor below starts from a store whose
// full-text merges have ended: otherwise each one paid for whatever merging
// the benchmarks before it (or its own earlier rounds) left, and whichever ran
// first met the most.
void BM_UpsertNew50WithFullTextInto100k(benchmark::State& state) {
  auto& s = settled_store(state);
  std::mt19937 rng(9);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<MessageRow> page;
    for (int i = 0; i < 50; ++i) page.push_back(s.new_row(rng));
    s.engine->store().wait_search_merges();
    state.ResumeTiming();
    auto ids = upsert_server_message(s.engine->store(), "acc1", page);
    if (!ids || ids->size() != 50) {
      state.SkipWithError("rows were not new");
      break;
    }
  }
}

// Each round's own time, for the spread the mean hides: the quickest, the
// median and the slowest round of the run, printed as counters.
class RoundTimes {
 public:
  void start() { started_ = Clock::now(); }
  void stop() {
    rounds_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started_).count());
  }
  void report(benchmark::State& state) {
    if (rounds_.empty()) return;
    std::sort(rounds_.begin(), rounds_.end());
    state.counters["round_min_ms"] = rounds_.front();
    state.counters["round_median_ms"] = rounds_[rounds_.size() / 2];
    state.counters["round_max_ms"] = rounds_.back();
  }

 private:
  Clock::time_point started_;
  std::vector<double> rounds_;
};

// A page of 50 new messages whose 2 KB bodies are already on the device (a
// message opened from its notification before the page that lists it): each
// full-text row takes its body's words too.
void BM_UpsertNew50With2KBodiesInto100k(benchmark::State& state) {
  auto& s = big_store(state);
  std::mt19937 rng(13);
  std::string body;
  for (int w = 0; body.size() < 2048; ++w) body += "word" + std::to_string(w * 7919 % 5000) + " ";
  body.resize(2048);
  RoundTimes rounds;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<MessageRow> page;
    for (int i = 0; i < 50; ++i) page.push_back(s.new_row(rng));
    {
      DbGuard db(s.engine->store());
      for (const auto& r : page)
        (void)db->run(
            "INSERT INTO bodies (message_id, text, detail_json, fetched_at) VALUES (?1, ?2, '{}', 1)", r.id,
            body);
    }
    state.ResumeTiming();
    rounds.start();
    auto ids = upsert_server_message(s.engine->store(), "acc1", page);
    rounds.stop();
    if (!ids || ids->size() != 50) {
      state.SkipWithError("rows were not new");
      break;
    }
  }
  rounds.report(state);
  state.counters["target_ms"] = 40;
}

// The baseline: the same 50 new rows in bare SQL, with the same full-text
// upkeep the store must do: each messages row, its search-row entry at a
// free slot of its millisecond, then the page's full-text rows in one
// statement, all in one transaction on the same file and indexes. What it
// leaves out is the store's own logic: the queued-change and stored-row
// checks, the stored body's words and the conversations' cached bodies.
void BM_BareMessagesUpsert50Into100k(benchmark::State& state) {
  auto& s = settled_store(state);
  std::mt19937 rng(11);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<MessageRow> page;
    for (int i = 0; i < 50; ++i) page.push_back(s.new_row(rng));
    std::string fts_sql =
        "INSERT INTO messages_fts (rowid, message_id, subject, people, snippet, body) VALUES (?,?,?,?,?,'')";
    for (std::size_t i = 1; i < page.size(); ++i) fts_sql += ",(?,?,?,?,?,'')";
    s.engine->store().wait_search_merges();
    state.ResumeTiming();
    DbGuard db(s.engine->store());
    auto tx = db->begin();
    auto st = db->prepare_cached(
        "INSERT INTO messages (id, account_id, folder, thread_id, from_addr, from_name, to_addr, subject,"
        " snippet, unread, starred, received_at) VALUES (?1, 'acc1', ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 0, ?10)"
        " ON CONFLICT(id) DO UPDATE SET folder = excluded.folder, unread = excluded.unread,"
        " subject = excluded.subject, snippet = excluded.snippet");
    auto claim = db->prepare_cached(
        "INSERT INTO message_search_rows (fts_rowid, message_id) SELECT coalesce(max(fts_rowid) + 1, ?1), ?2"
        " FROM message_search_rows WHERE fts_rowid BETWEEN ?1 AND ?1 + 1023 RETURNING fts_rowid");
    auto fts = db->prepare_cached(fts_sql);
    bool ok = tx && st && claim && fts;
    std::vector<std::int64_t> rowids;
    for (const auto& r : page) {
      if (!ok) break;
      (*st)->reset();
      ok = (*st)->bind_all(r.id, r.folder, *r.thread_id, r.from, r.from_name, r.to, r.subject, r.snippet,
                           r.unread, r.received_at.unix_ms()) &&
           (*st)->run();
      (*claim)->reset();
      ok = ok && (*claim)->bind_all(*search_time_rowid(r.received_at.unix_ms(), 0), r.id) &&
           (*claim)->step().value_or(false);
      if (ok) rowids.push_back((*claim)->column_int64(0));
      ok = ok && (*claim)->run();
    }
    int index = 0;
    for (std::size_t i = 0; ok && i < page.size(); ++i) {
      const MessageRow& r = page[i];
      ok = (*fts)->bind(++index, rowids[i]) && (*fts)->bind(++index, r.id) &&
           (*fts)->bind(++index, r.subject) &&
           (*fts)->bind(++index, fmt::format("{} {} {} ", r.from_name, r.from, r.to)) &&
           (*fts)->bind(++index, r.snippet);
    }
    ok = ok && (*fts)->run();
    if (!ok || !tx->commit()) {
      state.SkipWithError("bare upsert failed");
      break;
    }
  }
}

// The page's count of snoozed rows: the rows its first page walks past.
std::uint64_t snoozed_count(const MessagePage& page) {
  for (const auto& c : page.counts)
    if (c.folder == "snoozed") return c.count;
  return 0;
}

// Calls `list` for `q` on the grown store (50 rows, the totals, the sidebar
// counts and the labels) and prints how many snoozed rows the page walked past.
void run_first_page(benchmark::State& state, const ListQuery& q) {
  auto& s = settled_store(state);
  std::uint64_t snoozed = 0;
  for (auto _ : state) {
    auto page = list_messages(s.engine->store(), q);
    if (!page || page->rows.size() != 50) {
      state.SkipWithError(page ? "short page" : page.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(page);
    snoozed = snoozed_count(*page);
  }
  state.counters["target_ms"] = 1.5;
  state.counters["snoozed"] = static_cast<double>(snoozed);
}

// The first page of one address's inbox.
void BM_ListFirstPageOneAddress(benchmark::State& state) { run_first_page(state, inbox_first_page()); }

// The first page of every address's inbox together.
void BM_ListFirstPageAllAddresses(benchmark::State& state) {
  ListQuery q = inbox_first_page();
  q.account_id = std::nullopt;
  run_first_page(state, q);
}

// The same first page right after another connection committed: SQLite drops
// a reader's page cache at the next read after any commit, so this is the
// list's cost with its pages read and decrypted again, the part of a list's
// wait during a feed that is its own work.
void BM_ListFirstPageAfterACommit(benchmark::State& state) {
  auto& s = settled_store(state);
  const ListQuery q = inbox_first_page();
  int flip = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      DbGuard db(s.engine->store());
      (void)db->run("UPDATE messages SET unread = ?1 WHERE id = 'msg-0'", ++flip % 2);
    }
    state.ResumeTiming();
    auto page = list_messages(s.engine->store(), q);
    if (!page || page->rows.size() != 50) {
      state.SkipWithError(page ? "short page" : page.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(page);
  }
}

// The baseline: the same 50 rows straight from the list index, no counts.
void BM_BareListSelect(benchmark::State& state) {
  auto& s = settled_store(state);
  for (auto _ : state) {
    ReadGuard db(s.engine->store());
    auto stmt = db->prepare_cached(
        "SELECT id, subject, snippet, from_addr, received_at FROM messages WHERE account_id = 'acc1'"
        " AND folder = 'inbox' ORDER BY received_at DESC LIMIT 50");
    int n = 0;
    while (stmt && (*stmt)->step().value_or(false)) {
      benchmark::DoNotOptimize((*stmt)->column_text(1));
      ++n;
    }
    if (n != 50) {
      state.SkipWithError("bare select failed");
      break;
    }
  }
}

// A narrow search: the messages whose number, as their snippet names it
// ("... about message 123456 and its plans"), begins with 1234; 111 of the
// 1,000,000. At 100,000 the store as made holds 11, and the new messages the
// upsert benchmarks add (numbered from 100,000 up) can match too. The dotted
// word is one search term, a phrase of the full-text index with its last word
// a prefix: the same expression `search_local` builds, which the bare query
// below runs alone.
constexpr const char* kNarrowSearch = "message.1234";
constexpr const char* kNarrowMatch = "\"message.1234\"*";

// One narrow search through the store; false (with the benchmark skipped)
// when it fails or finds nothing.
bool search_narrow(benchmark::State& state, Engine& engine) {
  auto rows = search_local(engine.store(), kNarrowSearch, std::nullopt, std::nullopt);
  if (!rows || rows->empty()) {
    state.SkipWithError(rows ? "no hits" : rows.error().message.c_str());
    return false;
  }
  state.counters["hits"] = static_cast<double>(rows->size());
  benchmark::DoNotOptimize(rows);
  return true;
}

void BM_SearchNarrow(benchmark::State& state) {
  auto& s = settled_store(state);
  for (auto _ : state)
    if (!search_narrow(state, *s.engine)) break;
  state.counters["target_ms"] = 5;
}

// The baseline: the full-text index alone, its newest 200 rowids for the
// same expression; false (with the benchmark skipped) when it fails.
bool bare_fts_narrow(benchmark::State& state, Engine& engine) {
  ReadGuard db(engine.store());
  auto stmt = db->prepare_cached(
      "SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?1 ORDER BY rowid DESC LIMIT 200");
  if (!stmt || !(*stmt)->bind(1, kNarrowMatch)) {
    state.SkipWithError("bare search failed");
    return false;
  }
  int n = 0;
  while ((*stmt)->step().value_or(false)) {
    benchmark::DoNotOptimize((*stmt)->column_int64(0));
    ++n;
  }
  state.counters["hits"] = n;
  return true;
}

void BM_BareFtsNarrow(benchmark::State& state) {
  auto& s = settled_store(state);
  for (auto _ : state)
    if (!bare_fts_narrow(state, *s.engine)) break;
}

// The write a sync pass makes before the search below: the feed's 200 rows
// with their unread flag flipped, and a page of 50 new messages with their
// full-text rows, committed by the writer connection.
void sync_write(BigStore& s, std::mt19937& rng, bool flip) {
  auto rows = s.feed_rows;
  for (auto& r : rows) r.unread = flip;
  (void)upsert_server_message(s.engine->store(), "acc1", rows);
  std::vector<MessageRow> page;
  for (int i = 0; i < 50; ++i) page.push_back(s.new_row(rng));
  (void)upsert_server_message(s.engine->store(), "acc1", page);
}

// The narrow search right after a sync wrote: SQLite drops the reader's page
// cache at its next read after the writer's commit, so the pages the search
// needs come again from the file (and the WAL the commit just wrote).
void BM_SearchNarrowAfterASyncWrite(benchmark::State& state) {
  auto& s = big_store(state);
  std::mt19937 rng(17);
  bool flip = false;
  RoundTimes rounds;
  for (auto _ : state) {
    state.PauseTiming();
    sync_write(s, rng, flip = !flip);
    state.ResumeTiming();
    rounds.start();
    const bool found = search_narrow(state, *s.engine);
    rounds.stop();
    if (!found) break;
  }
  rounds.report(state);
  state.counters["target_ms"] = 5;
}

// The narrow search, warm, over the index as 15 sync pages left it with its
// merges held back: a segment for each page on top of the merged ones (one
// short of the 16 at which FTS5 merges a level inside the commit). Beside
// BM_SearchNarrow: what a search pays while the merges wait for the writer.
void BM_SearchNarrowOverUnmergedPages(benchmark::State& state) {
  auto& s = big_store(state);
  Store& store = s.engine->store();
  store.wait_search_merges();
  store.hold_search_merges(true);
  std::mt19937 rng(23);
  for (int p = 0; p < 15; ++p) {
    std::vector<MessageRow> page;
    for (int i = 0; i < 50; ++i) page.push_back(s.new_row(rng));
    (void)upsert_server_message(store, "acc1", page);
  }
  for (auto _ : state)
    if (!search_narrow(state, *s.engine)) break;
  store.hold_search_merges(false);
  store.wait_search_merges();
  state.counters["target_ms"] = 5;
}

// Its baseline: the bare full-text query after the same write.
void BM_BareFtsNarrowAfterASyncWrite(benchmark::State& state) {
  auto& s = big_store(state);
  std::mt19937 rng(19);
  bool flip = false;
  RoundTimes rounds;
  for (auto _ : state) {
    state.PauseTiming();
    sync_write(s, rng, flip = !flip);
    state.ResumeTiming();
    rounds.start();
    const bool found = bare_fts_narrow(state, *s.engine);
    rounds.stop();
    if (!found) break;
  }
  rounds.report(state);
}

// A mailbox of `n` inbox messages on the stand-in, all of them held by the
// device and its feed followed: what the check after a restart of the feed
// goes through.
struct HeldMail {
  const int n;
  fake_service::FakeServer server;
  fake_service::World world;
  std::string token;
  std::filesystem::path dir = fresh_dir("held");
  std::shared_ptr<Engine> engine;
  int round = 0;

  explicit HeldMail(int count) : n(count) {
    const std::int64_t now = real_clock().wall_ms();
    json messages = json::array();
    for (int i = 0; i < n; ++i)
      messages.push_back({{"id", "h" + std::to_string(i)},
                          {"folder", "inbox"},
                          {"from", "bob" + std::to_string(i % 70) + "@example.net"},
                          {"fromName", "Bob " + std::to_string(i % 70)},
                          {"to", "ann@example.test"},
                          {"subject", "Held note number " + std::to_string(i)},
                          {"snippet", "A few words about the week."},
                          {"threadId", "t" + std::to_string(i)},
                          // Given, so the stand-in does not work them out over the whole mailbox per row.
                          {"threadCount", 1},
                          {"threadHasMe", false},
                          {"unread", i % 3 == 0},
                          {"starred", false},
                          {"receivedAt", fake_service::rfc3339_millis(now - 60'000 - i * 30'000LL)}});
    token = load_and_sign_in(world, server, std::move(messages));
    engine = open_at(dir, server.api_base());
    add_account(*engine, token);
    for (std::size_t start = 0; start < messages.size(); start += 1000) {
      json items = json::array();
      for (std::size_t i = start; i < std::min(messages.size(), start + 1000); ++i)
        items.push_back(messages[i]);
      auto rows = read_list_response(json{{"items", items}});
      if (rows) (void)upsert_server_message(engine->store(), "acc1", rows->items);
    }
    {
      // Following the feed from the world's start, the inbox listed before.
      DbGuard db(engine->store());
      (void)db->run("UPDATE accounts SET inbox_seeded = 1");
      (void)db->run("INSERT INTO feed_state (account_id, cursor) VALUES ('acc1', 's0')");
      (void)db->run("INSERT INTO sync_state (account_id, folder, last_sync) VALUES ('acc1', 'inbox', 1)");
    }
    engine->store().wait_search_merges();
  }
  ~HeldMail() {
    engine.reset();
    std::filesystem::remove_all(dir);
  }

  std::int64_t checks_left() {
    DbGuard db(engine->store());
    auto st = db->prepare("SELECT COUNT(*) FROM reconcile_state");
    return st && st->step().value_or(false) ? st->column_int64(0) : -1;
  }
  // One message in a hundred deleted elsewhere, different ones each round.
  void delete_some() {
    ++round;
    for (int i = round % 100; i < n; i += 100)
      (void)world.control("delete", {{"mailbox", "ann@example.test"}, {"id", "h" + std::to_string(i)}});
  }
};

HeldMail& held_mail(const benchmark::State& state) {
  if (state.range(0) >= 100'000) {
    static HeldMail large(100'000);
    return large;
  }
  static HeldMail small(1'000);
  return small;
}

// The check of everything held after a restart of the feed, pass after pass
// until it is done, with 1 % of the mail deleted elsewhere before the restart:
// the requests it makes (`list_requests`, `looks`: single-message requests
// of the inbox page and the check), the passes it takes and the longest wait
// of the database lock meanwhile.
void BM_CheckHeldMailAfterAFeedReset(benchmark::State& state) {
  auto& h = held_mail(state);
  double worst_wait = 0;
  std::size_t lists = 0, looks = 0, passes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    h.delete_some();
    (void)h.world.control("feed-reset", {{"mailbox", "ann@example.test"}});
    h.server.clear_requests();
    LockProbe probe(*h.engine);
    state.ResumeTiming();
    std::size_t pass = 0;
    do {
      (void)sync_account(*h.engine, "acc1");
      ++pass;
    } while (h.checks_left() > 0 && pass < 1000);
    state.PauseTiming();
    worst_wait = std::max(worst_wait, probe.stop());
    passes += pass;
    for (const auto& r : h.server.requests()) {
      if (r.path == "/v1/mailbox/messages") ++lists;
      if (r.path.starts_with("/v1/mailbox/messages/")) ++looks;
    }
    if (h.checks_left() != 0) {
      state.SkipWithError("the check did not end");
      break;
    }
    state.ResumeTiming();
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["list_requests"] = static_cast<double>(lists) / rounds;
  state.counters["looks"] = static_cast<double>(looks) / rounds;
  state.counters["passes"] = static_cast<double>(passes) / rounds;
  state.counters["max_lock_wait_ms"] = worst_wait;
}

// The baseline: the same mailbox's listing fetched and read in pages of 200,
// nothing stored.
void BM_BareListingOfHeldMail(benchmark::State& state) {
  auto& h = held_mail(state);
  auto api = mail_api::ApiClient::create(h.server.api_base()).value();
  std::size_t pages = 0;
  for (auto _ : state) {
    mail_api::MessagesQuery q;
    q.folder = "inbox";
    q.limit = 200;
    for (;;) {
      auto page = mail_api::get_messages(api, h.token, q);
      if (!page) break;
      auto list = read_list_response(*page);
      ++pages;
      if (!list || !list->page || !list->page->has_more) break;
      q.cursor = list->page->cursor;
    }
  }
  state.counters["list_requests"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
}

}  // namespace

// Arg: the messages held, 1,000 or 100,000 (the smaller alone in a smoke run).
static benchmark::internal::Benchmark* held_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1'000);
  if (!bench_smoke::on()) b->Arg(100'000);
  return b->Unit(benchmark::kMillisecond)->Iterations(1);
}
BENCHMARK(BM_CheckHeldMailAfterAFeedReset)->Apply([](benchmark::internal::Benchmark* b) { held_sizes(b); });
BENCHMARK(BM_BareListingOfHeldMail)->Apply([](benchmark::internal::Benchmark* b) { held_sizes(b); });
BENCHMARK(BM_LockProbeIdle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FetchMailbox2000Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeedMailbox2000)->Unit(benchmark::kMillisecond)->Iterations(5);
// Arg: the messages stored, 100,000 or 1,000,000 (the smaller store alone,
// and smaller still, in a smoke run). The bare anchors run in the same
// repetitions, interleaved, on the same file.
static benchmark::internal::Benchmark* store_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(100'000);
  if (!bench_smoke::on()) b->Arg(1'000'000);
  return b->Unit(benchmark::kMillisecond);
}
#define OV_STORE_SIZES(b) store_sizes(b)
BENCHMARK(BM_Upsert200FeedRowsInto100k)->Apply([](benchmark::internal::Benchmark* b) { OV_STORE_SIZES(b); });
BENCHMARK(BM_FeedPage200Into100k)->Apply([](benchmark::internal::Benchmark* b) { OV_STORE_SIZES(b); });
BENCHMARK(BM_ListWaitDuringFeedPage200)->Apply([](benchmark::internal::Benchmark* b) {
  OV_STORE_SIZES(b)->Repetitions(7);
});
BENCHMARK(BM_ListWaitIdle)->Apply([](benchmark::internal::Benchmark* b) {
  OV_STORE_SIZES(b)->Iterations(1)->Repetitions(7);
});
BENCHMARK(BM_ListWaitBesideBusyThreads)->Apply([](benchmark::internal::Benchmark* b) {
  OV_STORE_SIZES(b)->Iterations(1)->Repetitions(bench_smoke::sized(7, 1));
});
BENCHMARK(BM_ListAnswerBesideBusyThreads)->Apply([](benchmark::internal::Benchmark* b) {
  for (const int answering : {0, 1}) {
    b->Args({bench_smoke::sized(100'000, 10'000), answering});
    if (!bench_smoke::on()) b->Args({1'000'000, answering});
  }
  b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench_smoke::sized(7, 1));
});
BENCHMARK(BM_BareMessagesUpsert50Into100k)->Apply([](benchmark::internal::Benchmark* b) {
  OV_STORE_SIZES(b);
});
BENCHMARK(BM_UpsertNew50WithFullTextInto100k)->Apply([](benchmark::internal::Benchmark* b) {
  OV_STORE_SIZES(b);
});
BENCHMARK(BM_UpsertNew50With2KBodiesInto100k)->Apply([](benchmark::internal::Benchmark* b) {
  OV_STORE_SIZES(b);
});
BENCHMARK(BM_BareListSelect)->Apply([](benchmark::internal::Benchmark* b) { OV_STORE_SIZES(b); });
BENCHMARK(BM_ListFirstPageOneAddress)->Apply([](benchmark::internal::Benchmark* b) { OV_STORE_SIZES(b); });
BENCHMARK(BM_ListFirstPageAllAddresses)->Apply([](benchmark::internal::Benchmark* b) { OV_STORE_SIZES(b); });
BENCHMARK(BM_ListFirstPageAfterACommit)->Apply([](benchmark::internal::Benchmark* b) { OV_STORE_SIZES(b); });
BENCHMARK(BM_BareFtsNarrow)->Apply([](benchmark::internal::Benchmark* b) { OV_STORE_SIZES(b); });
BENCHMARK(BM_SearchNarrow)->Apply([](benchmark::internal::Benchmark* b) { OV_STORE_SIZES(b); });
BENCHMARK(BM_SearchNarrowOverUnmergedPages)->Apply([](benchmark::internal::Benchmark* b) {
  OV_STORE_SIZES(b);
});
BENCHMARK(BM_BareFtsNarrowAfterASyncWrite)->Apply([](benchmark::internal::Benchmark* b) {
  OV_STORE_SIZES(b);
});
BENCHMARK(BM_SearchNarrowAfterASyncWrite)->Apply([](benchmark::internal::Benchmark* b) {
  OV_STORE_SIZES(b);
});
