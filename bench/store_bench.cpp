// The message store's hot paths over 100,000 messages shaped like a real
// mailbox: one address with 54,000 in its inbox, 13.5% unread, 40,000
// threads, 2 KB bodies, a second address with labels of its own; snoozed and
// resurfaced rows. Each figure runs beside its baseline in the same run:
//   - the first inbox page with counts and labels (one address, all
//     addresses, at offset 5,000) beside the bare indexed SELECT of its rows
//     and beside the plain statements that define the page;
//   - a cold open plus the first page, with the files evicted from the OS
//     cache (posix_fadvise DONTNEED);
//   - a narrow two-word search and a one-letter prefix search beside the bare
//     full-text rowid query and the plain defining statement;
//   - a 50-message sync page that only flips flags, and one of 50 new
//     messages without bodies, beside 50 bare UPDATEs in one transaction;
//   - the warm list and search on a plain (unencrypted) twin of the same data,
//     for the encrypted/plain ratio;
//   - the web page's own list call (500 rows of every address through the
//     call surface, as JSON text) beside the same page from list_messages,
//     and the Calendar tab's 5,000-row call beside that 500-row page;
//   - the account listing with its unread counts beside the statement that
//     counts the unread inbox rows one by one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench_smoke.hpp"
#include "mail_api/client.hpp"
#include "mail_core/engine.hpp"
#include "mail_core/rpc.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_core/store/list_query.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_core/store/schema.hpp"
#include "mail_core/store/search.hpp"

namespace {

using namespace mail_base;
using namespace mail_core;
using namespace mail_records;

const int kMessages = bench_smoke::sized(100'000, 2'000);
constexpr std::int64_t kT0 = 1'704'067'200'000;
// Snoozes are set around the real time: the engines run on the real clock.
const std::int64_t kNow = real_clock().wall_ms();
constexpr const char* kDbKey = "3b5d7f91a2c4e6f80b1d3f5a7c9e1b3d5f7a9c1e3b5d7f90a2c4e6f81b3d5f7a";
// Each in about 1% of the bodies, independently: together in about 10.
constexpr const char* kRareA = "quillon";
constexpr const char* kRareB = "marzipane";

// 3,000 made-up words of two or three syllables: any one-letter prefix is
// broad.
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

// Where message i lives: the first address holds 80% of the mail (54,000 in
// its inbox), the second the rest.
struct Placement {
  const char* account;
  const char* folder;
};
Placement place(int i) {
  const int k = i % 100;
  if (k < 80) {
    if (k < 54) return {"acc1", "inbox"};
    if (k < 68) return {"acc1", "archive"};
    if (k < 76) return {"acc1", "sent"};
    if (k < 78) return {"acc1", "spam"};
    return {"acc1", "trash"};
  }
  if (k < 92) return {"acc2", "inbox"};
  if (k < 97) return {"acc2", "archive"};
  return {"acc2", "sent"};
}

// Message i, the same on every call.
MessageRow bench_row(int i) {
  std::mt19937 rng(static_cast<unsigned>(i) * 2654435761u + 17);
  auto word = [&] { return words()[rng() % words().size()]; };
  const Placement p = place(i);
  MessageRow r;
  r.id = "msg-" + std::to_string(i);
  r.folder = p.folder;
  // A few frequent correspondents and a long tail.
  const unsigned sender = rng() % 4 == 0 ? rng() % 20 : rng() % 3000;
  r.from = "sender" + std::to_string(sender) + "@example.com";
  r.from_name = "Sender " + std::to_string(sender);
  r.to = std::string(p.folder) == "sent" ? "sender" + std::to_string(rng() % 3000) + "@example.com"
         : std::string(p.account) == std::string("acc1") ? "me@example.com"
                                                         : "two@example.com";
  r.subject = word() + " " + word() + " " + word();
  r.snippet = "About the " + word() + " and the " + word() + ", see the " + word() + " notes attached.";
  r.unread = rng() % 1000 < 135;
  r.starred = rng() % 20 == 0;
  r.received_at = DateTime::from_unix_ms(kT0 + std::int64_t{i} * 60'000);
  r.thread_id = "thread-" + std::to_string(i * 2 / 5);  // 40,000 threads
  r.thread_count = 3;
  if (rng() % 100 < 12) {
    static const char* const own[] = {"Work", "Family", "Receipts"};
    static const char* const other[] = {"Clients", "Invoices", "Legal", "Work"};
    r.label = std::string(p.account) == "acc1" ? own[rng() % 3] : other[rng() % 4];
  }
  if (std::string(p.folder) == "inbox") {
    const unsigned s = rng() % 1000;
    if (s < 3) r.snoozed_until = DateTime::from_unix_ms(kNow + 3'600'000 + i);  // hidden until later
    if (s >= 3 && s < 6) {
      r.snoozed_until = DateTime::from_unix_ms(kNow - 7'200'000 + i);
      r.resurfaced_at = DateTime::from_unix_ms(kNow - 3'600'000 + i);
    }
  }
  return r;
}

std::string bench_body(int i) {
  std::mt19937 rng(static_cast<unsigned>(i) * 40503u + 5);
  std::string body;
  while (body.size() < 2000) {
    body += words()[rng() % words().size()];
    body += rng() % 12 == 0 ? ".\n" : " ";
  }
  if (rng() % 100 == 0) body += std::string(" ") + kRareA;
  if (rng() % 100 == 0) body += std::string(" ") + kRareB;
  return body;
}

std::shared_ptr<Engine> open_encrypted(const std::filesystem::path& dir) {
  OpenConfig config;
  config.api_base = "http://127.0.0.1:9/v1";
  config.data_dir = dir;
  config.db_key = kDbKey;
  auto engine = open_engine(config);
  if (!engine) {
    fmt::print(stderr, "open failed: {}\n", engine.error().message);
    std::abort();
  }
  return *engine;
}

// The same engine over an ordinary SQLite file, for the plain twin.
std::shared_ptr<Engine> open_plain(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  auto db = Database::open(dir / "mail.db", OpenOptions{.plain = true});
  if (!db ||
      !db->exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536;"
                " PRAGMA recursive_triggers = ON;") ||
      !apply_schema(*db))
    std::abort();
  auto api = mail_api::ApiClient::create("http://127.0.0.1:9/v1");
  auto engine = std::make_shared<Engine>(dir, std::move(*db), std::move(*api), real_clock());
  // Its full-text index merges as the encrypted one's does, between writes.
  engine->store().start_search_merges();
  return engine;
}

void fill(Engine& engine) {
  {
    DbGuard db(engine.store());
    (void)db->exec(
        "INSERT INTO accounts (id, address, display_name, added_at, position) VALUES"
        " ('acc1', 'me@example.com', 'Me', 1, 0), ('acc2', 'two@example.com', 'Two', 2, 1);"
        "INSERT INTO labels (account_id, name, color) VALUES ('acc1', 'Work', '#aa0000'),"
        " ('acc1', 'Family', '#00aa00'), ('acc1', 'Receipts', '#0000aa'), ('acc2', 'Clients', '#aaaa00'),"
        " ('acc2', 'Invoices', '#00aaaa'), ('acc2', 'Legal', '#aa00aa'), ('acc2', 'Work', '#bb0000');");
  }
  for (int start = 0; start < kMessages; start += 1000) {
    std::vector<MessageRow> acc1, acc2;
    {
      DbGuard db(engine.store());
      auto tx = db->begin();
      for (int i = start; i < start + 1000; ++i) {
        (void)db->run(
            "INSERT INTO bodies (message_id, text, detail_json, fetched_at) VALUES (?1, ?2, '{}', 1)",
            "msg-" + std::to_string(i), bench_body(i));
      }
      (void)tx->commit();
    }
    for (int i = start; i < start + 1000; ++i) {
      (std::string(place(i).account) == "acc1" ? acc1 : acc2).push_back(bench_row(i));
    }
    if (!upsert_server_message(engine.store(), "acc1", acc1) ||
        !upsert_server_message(engine.store(), "acc2", acc2))
      std::abort();
  }
  // The full-text merges the pages left end first, as in a store left idle
  // for a moment: none of their commits lands among the reads measured.
  engine.store().wait_search_merges();
  DbGuard db(engine.store());
  (void)db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

struct Twin {
  std::filesystem::path dir;
  std::shared_ptr<Engine> engine;
  Twin(const char* name, bool plain) {
    dir = std::filesystem::temp_directory_path() / fmt::format("ov-store-bench-{}-{}", name, ::getpid());
    std::filesystem::remove_all(dir);
    engine = plain ? open_plain(dir) : open_encrypted(dir);
    fill(*engine);
  }
  ~Twin() {
    engine.reset();
    std::filesystem::remove_all(dir);
  }
};

Twin& encrypted() {
  static Twin t("encrypted", false);
  return t;
}
Twin& plain() {
  static Twin t("plain", true);
  return t;
}

ListQuery inbox(std::optional<std::string> account, std::uint32_t offset = 0) {
  ListQuery q;
  q.account_id = std::move(account);
  q.folder = "inbox";
  q.limit = 50;
  if (offset) q.offset = offset;
  return q;
}

void run_list(benchmark::State& state, Engine& engine, const ListQuery& q) {
  for (auto _ : state) {
    auto page = list_messages(engine.store(), q);
    if (!page || page->rows.size() != 50 || page->labels.empty()) {
      state.SkipWithError(page ? "short page" : page.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(page);
  }
}

void BM_ListFirstPageOneAddress(benchmark::State& state) {
  run_list(state, *encrypted().engine, inbox("acc1"));
}
void BM_ListFirstPageAllAddresses(benchmark::State& state) {
  run_list(state, *encrypted().engine, inbox(std::nullopt));
}
void BM_ListPageAtOffset5000(benchmark::State& state) {
  run_list(state, *encrypted().engine, inbox("acc1", 5000));
}
void BM_ListFirstPageOneAddressPlain(benchmark::State& state) {
  run_list(state, *plain().engine, inbox("acc1"));
}
void BM_ListFirstPageAllAddressesPlain(benchmark::State& state) {
  run_list(state, *plain().engine, inbox(std::nullopt));
}

// The page's own call as the development host answers it: 500 rows of every
// address through the call surface, written as JSON text; beside the same
// page from list_messages alone.
nlohmann::json page_call_args(int limit = 500) {
  return {{"query",
           {{"accountId", nullptr},
            {"folder", "inbox"},
            {"filter", "all"},
            {"label", nullptr},
            {"limit", limit}}}};
}
void BM_ListPage500AllAddresses(benchmark::State& state) {
  ListQuery q = inbox(std::nullopt);
  q.limit = 500;
  for (auto _ : state) {
    auto page = list_messages(encrypted().engine->store(), q);
    if (!page || page->rows.size() != 500) {
      state.SkipWithError("short page");
      break;
    }
    benchmark::DoNotOptimize(page);
  }
}
// The argument is the row limit: 500 for the mail list's page, 5,000 for one
// source of the Calendar tab.
void BM_ListPageCallAsJsonText(benchmark::State& state) {
  const auto limit = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto answer = rpc_call(*encrypted().engine, "list", page_call_args(limit));
    if (!answer) {
      state.SkipWithError(answer.error().message.c_str());
      break;
    }
    const auto* rows = answer->contains("rows") ? &(*answer)["rows"] : nullptr;
    if (!rows || rows->size() != static_cast<std::size_t>(limit)) {
      state.SkipWithError("short page");
      break;
    }
    std::string text = nlohmann::json{{"ok", std::move(*answer)}}.dump();
    benchmark::DoNotOptimize(text);
  }
}

// The same call as the shell and the development host make it now: the
// answer written as JSON text straight from the rows (byte for byte the text
// above), beside the store's own time (BM_ListPage500AllAddresses) and the
// object-then-dump path (BM_ListPageCallAsJsonText) in the same run.
void BM_ListPageCallAsText(benchmark::State& state) {
  const auto limit = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto answer = rpc_call_text(*encrypted().engine, "list", page_call_args(limit));
    if (!answer) {
      state.SkipWithError(answer.error().message.c_str());
      break;
    }
    std::string text = "{\"ok\":" + *answer + "}";
    benchmark::DoNotOptimize(text);
  }
  state.counters["target_ms"] = 12;
}

// Anchors of a long page (the Calendar's 5,000 rows): the newest inbox rows of
// both addresses, chosen by merging a walk of each address's list index as the
// page does, with their stored columns only; and the same rows with every list
// column worked out row by row, each conversation counted again for each of
// its rows (how the list page used to read them).
void run_page_select(benchmark::State& state, std::string_view columns) {
  Engine& engine = *encrypted().engine;
  const auto limit = state.range(0);
  const std::string sql = fmt::format(
      "SELECT {0} FROM (SELECT m.rowid AS r, m.received_at AS k FROM messages m WHERE m.account_id = 'acc1'"
      " AND m.folder = 'inbox' UNION ALL SELECT m.rowid, m.received_at FROM messages m WHERE m.account_id ="
      " 'acc2' AND m.folder = 'inbox' ORDER BY 2 DESC LIMIT {1}) p CROSS JOIN messages m ON m.rowid = p.r"
      " JOIN accounts a ON a.id = m.account_id ORDER BY p.k DESC",
      columns, limit);
  for (auto _ : state) {
    DbGuard db(engine.store());
    auto stmt = db->prepare(sql);
    std::int64_t n = 0;
    while (stmt && stmt->step().value_or(false)) {
      benchmark::DoNotOptimize(stmt->column_text(0));
      ++n;
    }
    if (n != limit) {
      state.SkipWithError("short page");
      break;
    }
  }
}
void BM_BaselineBarePageSelect(benchmark::State& state) {
  run_page_select(state,
                  "m.id, m.account_id, a.address, m.folder, m.thread_id, m.from_addr, m.from_name, m.to_addr,"
                  " m.subject, m.snippet, m.label, m.avatar_color, m.unread, m.starred, m.has_attach,"
                  " m.received_at, m.status, m.scheduled_at, m.snoozed_until");
}
void BM_BaselineRowByRowListColumns(benchmark::State& state) { run_page_select(state, kListColumns); }

// The account listing (with each address's unread count) over this store,
// beside the statement that counts the unread inbox rows one by one.
void BM_ListAccountsOverTheStore(benchmark::State& state) {
  for (auto _ : state) {
    auto accounts = list_accounts(encrypted().engine->store());
    if (!accounts || accounts->size() != 2) {
      state.SkipWithError("listing failed");
      break;
    }
    benchmark::DoNotOptimize(accounts);
  }
}
void BM_BaselineCountedUnread(benchmark::State& state) {
  Engine& engine = *encrypted().engine;
  const std::string now = std::to_string(real_clock().wall_ms());
  for (auto _ : state) {
    DbGuard db(engine.store());
    auto stmt = db->prepare(
        "SELECT a.id, (SELECT count(*) FROM messages m WHERE m.account_id = a.id AND m.folder = 'inbox' AND "
        "m.unread = 1 AND (m.snoozed_until IS NULL OR m.snoozed_until <= " +
        now + ")) FROM accounts a");
    std::int64_t sum = 0;
    while (auto row = stmt->step()) {
      if (!*row) break;
      sum += stmt->column_int64(1);
    }
    benchmark::DoNotOptimize(sum);
  }
}

// Baseline: the same 50 rows straight from the list index, no counts.
void BM_BaselineBareIndexedSelect(benchmark::State& state) {
  Engine& engine = *encrypted().engine;
  for (auto _ : state) {
    DbGuard db(engine.store());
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

// Baseline: the page as its defining statements compute it, one statement
// per step: the ordered list, the count, the more-pages check, the six
// sidebar counts and the labels in use.
void BM_BaselineDefiningStatements(benchmark::State& state) {
  Engine& engine = *encrypted().engine;
  const bool all = state.range(0) == 1;
  const std::string ph = all ? "?,?" : "?";
  std::vector<std::string> ids{"acc1"};
  if (all) ids.emplace_back("acc2");
  const std::string now = std::to_string(engine.clock.wall_ms());
  const std::string where = fmt::format(
      "m.account_id IN ({}) AND m.folder = ? AND (m.snoozed_until IS NULL OR m.snoozed_until <= ?)", ph);
  std::vector<std::string> statements{
      fmt::format("SELECT {} FROM messages m JOIN accounts a ON a.id = m.account_id WHERE {}\n"
                  "             ORDER BY coalesce(m.resurfaced_at, CASE WHEN m.snoozed_until <= {} THEN "
                  "m.snoozed_until END, m.received_at) DESC LIMIT 50 OFFSET 0",
                  kListColumns, where, now),
      fmt::format("SELECT count(*), coalesce(sum(m.unread), 0) FROM messages m WHERE {}", where),
  };
  std::vector<std::string> counts{
      fmt::format(
          "SELECT count(*) FROM messages WHERE account_id IN ({}) AND folder = 'inbox' AND unread = 1 AND "
          "(snoozed_until IS NULL OR snoozed_until <= {})",
          ph, now),
      fmt::format(
          "SELECT count(*) FROM messages WHERE account_id IN ({}) AND folder = 'drafts' AND scheduled_at "
          "IS NULL AND id NOT IN (SELECT server_id FROM draft_sync WHERE server_id IS NOT NULL)",
          ph),
      fmt::format(
          "SELECT count(*) FROM drafts d WHERE account_id IN ({}) AND NOT EXISTS (SELECT 1 FROM outbox o "
          "WHERE o.draft_id = d.id AND o.state != 'refused')",
          ph),
      fmt::format("SELECT count(*) FROM messages WHERE account_id IN ({}) AND folder = 'spam' AND unread = 1",
                  ph),
      fmt::format(
          "SELECT count(*) FROM messages WHERE account_id IN ({}) AND folder = 'drafts' AND scheduled_at "
          "IS NOT NULL",
          ph),
      fmt::format("SELECT count(*) FROM messages WHERE account_id IN ({}) AND folder = 'inbox' AND "
                  "snoozed_until > {}",
                  ph, now),
  };
  const std::string labels = fmt::format(
      "SELECT name, min(color) FROM labels WHERE account_id IN ({0}) AND name IN (SELECT DISTINCT label FROM "
      "messages WHERE label IS NOT NULL AND account_id IN ({0})) GROUP BY name ORDER BY name",
      ph);
  auto run = [&](const std::string& sql, const std::vector<std::string>& params) {
    DbGuard db(engine.store());
    auto stmt = db->prepare(sql);
    if (!stmt) return false;
    for (std::size_t i = 0; i < params.size(); ++i)
      (void)stmt->bind(static_cast<int>(i + 1), std::string_view(params[i]));
    while (stmt->step().value_or(false)) benchmark::DoNotOptimize(stmt->column_int64(0));
    return true;
  };
  std::vector<std::string> page_params = ids;
  page_params.emplace_back("inbox");
  page_params.push_back(now);
  std::vector<std::string> twice = ids;
  twice.insert(twice.end(), ids.begin(), ids.end());
  for (auto _ : state) {
    bool ok = true;
    for (const auto& sql : statements) ok = run(sql, page_params) && ok;
    for (const auto& sql : counts) ok = run(sql, ids) && ok;
    ok = run(labels, twice) && ok;
    if (!ok) state.SkipWithError("statement failed");
  }
}

// The files leave the OS cache, the engine opens afresh and reads the page.
void BM_ColdOpenFirstPage(benchmark::State& state) {
  Twin& twin = encrypted();
  for (auto _ : state) {
    state.PauseTiming();
    twin.engine.reset();
    for (const char* name : {"mail.db", "mail.db-wal", "mail.db-shm"}) {
      const int fd = ::open((twin.dir / name).c_str(), O_RDONLY);
      if (fd < 0) continue;
      ::fdatasync(fd);
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
    state.ResumeTiming();
    twin.engine = open_encrypted(twin.dir);
    auto page = list_messages(twin.engine->store(), inbox("acc1"));
    if (!page || page->rows.size() != 50) {
      state.SkipWithError("cold page failed");
      break;
    }
  }
}

// Baseline: the cold open alone.
void BM_ColdOpenOnly(benchmark::State& state) {
  Twin& twin = encrypted();
  for (auto _ : state) {
    state.PauseTiming();
    twin.engine.reset();
    for (const char* name : {"mail.db", "mail.db-wal", "mail.db-shm"}) {
      const int fd = ::open((twin.dir / name).c_str(), O_RDONLY);
      if (fd < 0) continue;
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
    state.ResumeTiming();
    twin.engine = open_encrypted(twin.dir);
  }
}

void run_search(benchmark::State& state, Engine& engine, const std::string& text) {
  for (auto _ : state) {
    auto rows = search_local(engine.store(), text, std::nullopt, std::nullopt);
    if (!rows || rows->empty()) {
      state.SkipWithError(rows ? "no hits" : rows.error().message.c_str());
      break;
    }
    state.counters["hits"] = static_cast<double>(rows->size());
    benchmark::DoNotOptimize(rows);
  }
}
const std::string kNarrow = std::string(kRareA) + " " + kRareB;
void BM_SearchNarrowTwoWords(benchmark::State& state) { run_search(state, *encrypted().engine, kNarrow); }
void BM_SearchOneLetterPrefix(benchmark::State& state) { run_search(state, *encrypted().engine, "r"); }
void BM_SearchNarrowTwoWordsPlain(benchmark::State& state) { run_search(state, *plain().engine, kNarrow); }
void BM_SearchOneLetterPrefixPlain(benchmark::State& state) { run_search(state, *plain().engine, "r"); }

void run_statement(benchmark::State& state, const std::string& sql, const std::string& match) {
  Engine& engine = *encrypted().engine;
  for (auto _ : state) {
    DbGuard db(engine.store());
    auto stmt = db->prepare(sql);
    if (!stmt || !stmt->bind(1, std::string_view(match))) {
      state.SkipWithError("statement failed");
      break;
    }
    while (stmt->step().value_or(false)) benchmark::DoNotOptimize(stmt->column_int64(0));
  }
}
const std::string kNarrowMatch = fmt::format("\"{}\"* AND \"{}\"*", kRareA, kRareB);
// Baseline: the full-text index alone, newest 200 rowids.
void BM_BaselineBareFtsRowidQuery(benchmark::State& state) {
  run_statement(state,
                "SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?1 ORDER BY rowid DESC LIMIT 200",
                state.range(0) ? "\"r\"*" : kNarrowMatch);
}
// Baseline: the defining search statement.
void BM_BaselineDefiningSearch(benchmark::State& state) {
  run_statement(
      state,
      fmt::format("SELECT {} FROM messages_fts f JOIN messages m ON m.id = f.message_id JOIN accounts a "
                  "ON a.id = m.account_id WHERE messages_fts MATCH ?1 AND m.account_id IN ('acc1', "
                  "'acc2') ORDER BY m.received_at DESC LIMIT 200",
                  kListColumns),
      state.range(0) ? "\"r\"*" : kNarrowMatch);
}

// 50 stored inbox messages of the first address, newest first.
std::vector<MessageRow> stored_page() {
  std::vector<MessageRow> page;
  for (int i = kMessages - 1; page.size() < 50; --i) {
    if (std::string(place(i).account) == "acc1") page.push_back(bench_row(i));
  }
  return page;
}

void BM_SyncPageFlagsOnly(benchmark::State& state) {
  Engine& engine = *encrypted().engine;
  std::vector<MessageRow> page = stored_page();
  for (auto _ : state) {
    for (auto& r : page) r.unread = !r.unread;
    auto ids = upsert_server_message(engine.store(), "acc1", page);
    if (!ids || !ids->empty()) {
      state.SkipWithError(ids ? "rows were new" : ids.error().message.c_str());
      break;
    }
  }
}

void BM_SyncPageNewWithoutBodies(benchmark::State& state) {
  Engine& engine = *encrypted().engine;
  static int next = kMessages;  // the benchmark runs more than once: every page stays new
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<MessageRow> page;
    for (int i = 0; i < 50; ++i) {
      MessageRow r = bench_row(next++);
      r.folder = "inbox";
      page.push_back(std::move(r));
    }
    state.ResumeTiming();
    auto ids = upsert_server_message(engine.store(), "acc2", page);
    if (!ids || ids->size() != 50) {
      state.SkipWithError(ids ? "rows were not new" : ids.error().message.c_str());
      break;
    }
  }
}

// Baseline: the least a flag page can cost, 50 bare UPDATEs in one transaction.
void BM_BaselineBareFlagUpdates(benchmark::State& state) {
  Engine& engine = *encrypted().engine;
  std::vector<MessageRow> page = stored_page();
  for (auto _ : state) {
    DbGuard db(engine.store());
    auto tx = db->begin();
    auto stmt = db->prepare("UPDATE messages SET unread = 1 - unread WHERE id = ?1");
    for (const auto& r : page) {
      (void)stmt->bind(1, std::string_view(r.id));
      (void)stmt->run();
      stmt->reset();
    }
    (void)tx->commit();
  }
}

BENCHMARK(BM_BaselineBareIndexedSelect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFirstPageOneAddress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFirstPageAllAddresses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPageAtOffset5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPage500AllAddresses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPageCallAsJsonText)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPageCallAsText)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineBarePageSelect)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineRowByRowListColumns)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineCountedUnread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAccountsOverTheStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineDefiningStatements)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdOpenOnly)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdOpenFirstPage)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineBareFtsRowidQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchNarrowTwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchOneLetterPrefix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineDefiningSearch)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineBareFlagUpdates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncPageFlagsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncPageNewWithoutBodies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFirstPageOneAddressPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFirstPageAllAddressesPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchNarrowTwoWordsPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchOneLetterPrefixPlain)->Unit(benchmark::kMillisecond);

}  // namespace
